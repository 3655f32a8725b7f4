#pragma once

#include "shared/BackdropCanvas.h"

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <vector>

class QWheelEvent;

// A member of a control array that carries its index: captions, fields, bars.
template <class Base>
class Indexed : public Base {
public:
    Indexed(int index, QWidget *parent)
        : Base(parent)
        , Index(index)
    {
    }
    const int Index;
};

// The mouse events a window handles for one of its controls, raised by a small
// object attached to the control. Positions are the control's own coordinates.
// A control whose press is handled keeps the press (it does not reach its container);
// a wheel turn that reaches a control with a wheel handler stops there.
class ControlEvents : public QObject {
    Q_OBJECT
public:
    // The events object of a control, made on first use.
    static ControlEvents *of(QWidget *control);
    // The events object of a control, or null when it has none.
    static ControlEvents *find(const QWidget *control);

signals:
    void mouseDown(int x, int y);
    void mouseEnter(int x, int y);
    void mouseExit();
    // deltaY grows downwards, one unit a pixel.
    void mouseWheel(int x, int y, int deltaX, int deltaY);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ControlEvents(QWidget *control);
};

// The wheel's turn in pixels, downwards and rightwards positive: the device's own
// pixel delta when it gives one (touchpads), else 30 pixels a notch.
QPoint wheelPixels(const QPoint &pixelDelta, const QPoint &angleDelta);

// A filled rectangle with an optional border.
class Rectangulo : public QWidget {
    Q_OBJECT
public:
    explicit Rectangulo(QWidget *parent = nullptr);

    QColor FillColor{Qt::white};
    int BorderWidth = 0;
    QColor BorderColor{Qt::black};

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A filled rectangle with rounded corners: the corners are quarters of an oval of
// OvalWidth by OvalHeight, so a 10 by 10 control with a 10 by 10 oval is a circle.
class RoundRect : public Rectangulo {
    Q_OBJECT
public:
    explicit RoundRect(QWidget *parent = nullptr);

    int OvalWidth = 10;
    int OvalHeight = 10;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A colour dot of the main window's colour bar; its fill colour is the colour it
// stands for. It handles its own events (ClosetBrowser_colour.cpp): a press orders the
// main window's grid by its colour; it grows while the pointer is over it.
class Puntito_color : public RoundRect {
    Q_OBJECT
public:
    explicit Puntito_color(QWidget *parent = nullptr);

    void Event_MouseDown();
    void Event_MouseEnter();
    void Event_MouseExit();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

// The colour dots of the main window, members of its control array Elije_color.
class Elije_color : public Puntito_color {
    Q_OBJECT
public:
    using Puntito_color::Puntito_color;
};

// A canvas whose backdrop picture is repeated over its whole area.
class PatternCanvas : public vst::BackdropCanvas {
    Q_OBJECT
public:
    using vst::BackdropCanvas::BackdropCanvas;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_tile;
    qint64 m_tileKey = 0;
};

// A page panel: pages stacked in one place, one of them shown.
class PagePanel : public QWidget {
    Q_OBJECT
public:
    explicit PagePanel(QWidget *parent = nullptr, int pages = 2);

    QWidget *page(int index) const { return m_pages.at(size_t(index)); }
    int count() const { return int(m_pages.size()); }
    int value() const { return m_value; }
    void setValue(int page);
    // Gives every page the panel's whole area (also while the panel is hidden).
    void fitPages();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::vector<QWidget *> m_pages;
    int m_value = 0;
};
