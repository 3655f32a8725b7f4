/*
 * Implements the control builders. Most go through make, which creates, names and places the
 * control in window or parent coordinates and records its anchors. Each then sets text, font and
 * colours from its arguments or a settings struct. The text controls take their fonts and colours
 * from looks, so they share the handwriting font.
 */
#include "LayoutHelpers.h"

#include <QHeaderView>

namespace build {

QFont font(int size, bool bold)
{
    return looks::handwriting(size, bold);
}

void setTextColour(QWidget *control, const QColor &colour)
{
    looks::setTextColour(control, colour);
}

void setBaseColour(QWidget *control, const QColor &colour)
{
    looks::setBaseColour(control, colour);
}

Rectangulo *rectangle(QWidget *container, const char *name, const QRect &r, const char *anchors, const QColor &fill,
                      At at)
{
    auto *w = make<Rectangulo>(container, name, r, anchors, at);
    w->FillColor = fill;
    return w;
}

QLabel *staticText(QWidget *container, const char *name, const QRect &r, const char *anchors, const TextSettings &s,
                   At at)
{
    auto *w = make<QLabel>(container, name, r, anchors, at);
    w->setText(s.text);
    // Plain text, so a caption is never read as rich text markup.
    w->setTextFormat(Qt::PlainText);
    // A multi-line text starts at the top and wraps; a single line is centred vertically, and the
    // horizontal alignment comes from the settings.
    w->setAlignment(s.align | (s.multiline ? Qt::AlignTop : Qt::AlignVCenter));
    w->setWordWrap(s.multiline);
    w->setFont(font(s.size, s.bold));
    setTextColour(w, s.colour);
    return w;
}

Indexed<QLabel> *indexedCaption(QWidget *container, int index, const QRect &r, const QString &text,
                                const QColor &colour, Qt::Alignment align)
{
    auto *t = new Indexed<QLabel>(index, container);
    // Every caption gets the same object name; the Index tells array members apart.
    t->setObjectName(QStringLiteral("Titulo_txt"));
    vst::layout::place(t, r);
    t->setText(text);
    t->setTextFormat(Qt::PlainText);
    t->setAlignment(align);
    t->setFont(looks::handwriting());
    looks::setTextColour(t, colour);
    return t;
}

BevelButton *bevel(QWidget *container, const char *name, const QRect &r, const char *anchors, const QString &caption,
                   const QString &helpTag, int size, bool enabled, At at)
{
    // Not built by make because the caption goes to the constructor; placing follows the same At
    // rule.
    auto *w = new BevelButton(caption, container);
    w->setObjectName(QLatin1String(name));
    if (at == At::Window)
        vst::layout::place(w, r, anchors);
    else
        vst::layout::placeInParent(w, r, anchors);
    w->setFont(font(size));
    if (!helpTag.isEmpty())
        w->setToolTip(helpTag);
    w->setEnabled(enabled);
    return w;
}

QCheckBox *checkBox(QWidget *container, const char *name, const QRect &r, const QString &caption, bool ticked)
{
    auto *w = make<QCheckBox>(container, name, r);
    w->setText(caption);
    w->setFont(font());
    w->setChecked(ticked);
    // With no focus policy, neither clicks nor Tab move the keyboard focus onto the box.
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

QScrollBar *scrollBar(QWidget *container, const char *name, const QRect &r, const char *anchors)
{
    auto *w = make<QScrollBar>(container, name, r, anchors);
    w->setOrientation(Qt::Vertical);
    w->setRange(0, 100);
    w->setValue(0);
    w->setSingleStep(1);
    // Paging from 0 reaches 100 in five steps of 20.
    w->setPageStep(20);
    // With tracking on, the value changes while the thumb is dragged, not only when it is
    // released.
    w->setTracking(true);
    return w;
}

QLineEdit *editField(QWidget *container, const char *name, const QRect &r, const FieldSettings &s, At at)
{
    // The anchor text "-" holds no L, T, R or B, so the field never follows its container's
    // resizes.
    auto *w = make<QLineEdit>(container, name, r, "-", at);
    w->setText(s.text);
    w->setAlignment(s.align);
    w->setFont(font(s.size, s.bold));
    w->setReadOnly(s.readOnly);
    w->setFrame(true);
    // The text is black whatever background the settings give.
    setBaseColour(w, s.background);
    setTextColour(w, Qt::black);
    return w;
}

TextArea *textArea(QWidget *container, const char *name, const QRect &r, const FieldSettings &s, At at)
{
    auto *w = make<TextArea>(container, name, r, "-", at);
    w->setPlainText(s.text);
    w->setFont(font(s.size, s.bold));
    w->setReadOnly(s.readOnly);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBaseColour(w, s.background);
    setTextColour(w, Qt::black);
    return w;
}

QTableWidget *listBox(QWidget *container, const char *name, const QRect &r, const char *anchors, int size, At at)
{
    auto *w = make<QTableWidget>(container, name, r, anchors, at);
    w->setFont(font(size));
    w->verticalHeader()->hide();
    // The default and minimum section sizes are both 18, so rows are 18 pixels and cannot be made
    // smaller.
    w->verticalHeader()->setDefaultSectionSize(18);
    w->verticalHeader()->setMinimumSectionSize(18);
    w->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A click selects one whole row, and no trigger starts an edit.
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    w->setSelectionBehavior(QAbstractItemView::SelectRows);
    w->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    w->setDragEnabled(false);
    return w;
}

} // namespace build
