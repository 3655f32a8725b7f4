#pragma once

// The control classes of the catalogue search window.

#include <QColor>
#include <QLabel>
#include <QWidget>

namespace amazon {

// A straight line of one pixel, the strike through a price.
class StrikeLine : public QWidget {
    Q_OBJECT
public:
    explicit StrikeLine(QWidget *parent = nullptr);
    QColor colour{Qt::black};

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A label whose text is drawn at its font's size, or smaller when that does not
// fit its box (a long price, a long title), so that no text is cut off.
class FittedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // The pixel size the text is drawn at now.
    int shownPixelSize() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont fittedFont() const;
};

} // namespace amazon
