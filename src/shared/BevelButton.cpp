#include "BevelButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

BevelButton::BevelButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void BevelButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, option);
    if (!icon().isNull())
        p.drawPixmap(rect(), icon().pixmap(size()));
    p.setPen(captionColour());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

QColor BevelButton::captionColour() const
{
    const QColor ink = palette().color(QPalette::Active, QPalette::ButtonText);
    if (isEnabled())
        return ink;
    // The windows give their captions one colour for every state; a disabled
    // button still has to look disabled, so its caption fades halfway into the
    // button's face whatever the palette says.
    const QColor face = palette().color(QPalette::Disabled, QPalette::Button);
    return QColor((ink.red() + face.red()) / 2, (ink.green() + face.green()) / 2, (ink.blue() + face.blue()) / 2);
}
