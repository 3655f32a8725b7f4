/*
 * Fonts, colours and ready-made controls shared by the windows, so each window asks for them the
 * same way.
 */
#include "Looks.h"

#include "platform/Picture.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace looks {

QFont typeface(const QString &family, int size, bool bold)
{
    QFont f(family);
    // The windows' sizes are in pixels, as their layout is; their default size
    // does not follow the desktop's, so that the fixed-size controls keep their text.
    f.setPixelSize(size > 0 ? size : defaultTextSize);
    f.setBold(bold);
    return f;
}

QFont handwriting(int size, bool bold)
{
    return typeface(handwritingFamily, size, bold);
}

QFont inaiMathi(int size, bool bold)
{
    return typeface(inaiMathiFamily, size, bold);
}

QString shownText(const QString &text)
{
    if (text.size() <= maxShownLength)
        return text;
    qsizetype n = maxShownLength;
    // Cutting after a high surrogate would split one character in two, so the text is cut one unit
    // shorter instead.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

void setTextColour(QWidget *control, const QColor &colour)
{
    QPalette p = control->palette();
    // All three colour groups get the colour, so the text looks the same in an inactive window and
    // in a disabled control.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::WindowText, colour);
        p.setColor(g, QPalette::Text, colour);
        p.setColor(g, QPalette::ButtonText, colour);
    }
    control->setPalette(p);
}

void setBackColour(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    widget->setPalette(p);
    // A widget paints its Window colour only when it fills its background.
    widget->setAutoFillBackground(true);
}

void setBaseColour(QWidget *field, const QColor &colour)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, colour);
    field->setPalette(p);
}

QLabel *nameLabel(QWidget *parent, const QRect &geometry, const QString &text, Qt::Alignment align,
                  const QColor &colour)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setAlignment(align);
    l->setFont(handwriting());
    setTextColour(l, colour);
    return l;
}

QPushButton *pictureButton(QWidget *parent, const QRect &geometry, const vst::Picture *picture)
{
    auto *b = new QPushButton(parent);
    b->setGeometry(geometry);
    b->setFocusPolicy(Qt::NoFocus);
    // A null picture leaves a plain button without icon.
    if (picture) {
        b->setIcon(QIcon(QPixmap::fromImage(picture->composed())));
        b->setIconSize(picture->size());
    }
    return b;
}

} // namespace looks
