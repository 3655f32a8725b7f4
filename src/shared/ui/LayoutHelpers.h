#pragma once

// Builders of the main window's controls from their table rows: each makes the
// control in its container, names it, places it in window coordinates with its
// anchors and gives it its settings.

#include "Controls.h"
#include "TextArea.h"
#include "WindowLayout.h"

#include "shared/BevelButton.h"
#include "shared/Looks.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>

namespace build {

inline const QString &handwriting = looks::handwritingFamily;

// The handwriting font; size 0 keeps the default size.
QFont font(int size = 0, bool bold = false);
void setTextColour(QWidget *control, const QColor &colour);
void setBaseColour(QWidget *control, const QColor &colour);

enum class At { Window, Offset };

template <class W>
W *make(QWidget *container, const char *name, const QRect &r, const char *anchors = "-", At at = At::Window)
{
    auto *w = new W(container);
    w->setObjectName(QLatin1String(name));
    if (at == At::Window)
        vst::layout::place(w, r, anchors);
    else
        vst::layout::placeInParent(w, r, anchors);
    return w;
}

Rectangulo *rectangle(QWidget *container, const char *name, const QRect &r, const char *anchors, const QColor &fill,
                      At at = At::Window);

struct TextSettings {
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    QColor colour{Qt::black};
    int size = 0;
    bool bold = false;
    bool multiline = false;
};
QLabel *staticText(QWidget *container, const char *name, const QRect &r, const char *anchors,
                   const TextSettings &s, At at = At::Window);

BevelButton *bevel(QWidget *container, const char *name, const QRect &r, const char *anchors, const QString &caption,
                   const QString &helpTag = {}, int size = 0, bool enabled = true, At at = At::Window);

QCheckBox *checkBox(QWidget *container, const char *name, const QRect &r, const QString &caption, bool ticked);

// A member of a caption array (its object name "Titulo_txt"): plain text in the
// handwriting font, placed at a window rectangle.
Indexed<QLabel> *indexedCaption(QWidget *container, int index, const QRect &r, const QString &text,
                                const QColor &colour, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// A vertical scroll bar: minimum 0, maximum 100, value 0, steps 1 and 20, live.
QScrollBar *scrollBar(QWidget *container, const char *name, const QRect &r, const char *anchors);

struct FieldSettings {
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    int size = 0;
    bool bold = false;
    QColor background{Qt::white};
    bool readOnly = false;
};
QLineEdit *editField(QWidget *container, const char *name, const QRect &r, const FieldSettings &s,
                     At at = At::Window);
// A multi-line field without scroll bars.
TextArea *textArea(QWidget *container, const char *name, const QRect &r, const FieldSettings &s,
                   At at = At::Window);

// A list box with a heading row: rows 18 pixels high, one row selectable, columns
// resizable, a vertical scroll bar only when needed, no horizontal one, no dragging.
QTableWidget *listBox(QWidget *container, const char *name, const QRect &r, const char *anchors, int size,
                      At at = At::Window);

} // namespace build
