/*
 * Builds a modal, frameless 400 by 200 message dialog: a shadow canvas, a wrapped handwriting
 * label that shrinks long text, and two hidden buttons that both close it. showOver fills in the
 * text, centres the dialog, shows Ok alone and shows it. Open moves Ok onto Close's place, above
 * the shadow.
 */
#include "Problema.h"

#include "platform/Seams.h"
#include "shared/Backdrop.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/FittedLabel.h"
#include "shared/Looks.h"
#include "shared/Sombra.h"

#include <QLabel>
#include <cmath>

namespace {

// Makes a button at x 163, 75 by 30, hidden until a caller shows it.
BevelButton *button(QWidget *parent, const QString &caption, int top)
{
    auto *b = new BevelButton(caption, parent);
    b->setGeometry(163, top, 75, 30);
    b->setFont(looks::handwriting());
    b->hide();
    return b;
}

} // namespace

Problema::Problema()
{
    setWindowTitle(QStringLiteral("Vestoria"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(400, 200);
    setWindowBackdrop(this, QColor(0xF0, 0xD8, 0xA6), tramachica());

    // Made first, so that it lies beneath the buttons.
    Sombra_cv = new Sombra(this);
    // Rectangular steps. At (170, 157) the shadow lies 7 right and 7 down from Close at (163,
    // 150), which is where Open puts Ok.
    Sombra_cv->Redonda = false;
    Sombra_cv->setGeometry(170, 157, 75, 30);
    Sombra_cv->open();

    // A long message (two sentences, a web address) is drawn smaller rather than cut.
    Mensaje_txt = new FittedLabel(this);
    Mensaje_txt->setGeometry(70, 20, 260, 102);
    Mensaje_txt->setTextFormat(Qt::PlainText);
    Mensaje_txt->setWordWrap(true);
    Mensaje_txt->setAlignment(Qt::AlignCenter);
    Mensaje_txt->setFont(looks::handwriting(24, true));
    looks::setTextColour(Mensaje_txt, QColor(0x38, 0x34, 0x2D));

    Cerrar_btn = button(this, QStringLiteral("Close"), 150);
    // At top 225, Ok lies below the dialog's 200-pixel height until Open moves it to (163, 150).
    Ok_btn = button(this, QStringLiteral("Ok"), 225);
    connect(Cerrar_btn, &QPushButton::clicked, this, &Problema::Ok_btn_Action);
    connect(Ok_btn, &QPushButton::clicked, this, &Problema::Ok_btn_Action);
}

void Problema::Open()
{
    Ok_btn->move(Cerrar_btn->pos());
}

void Problema::Ok_btn_Action()
{
    close();
}

Problema *Problema::showOver(const QWidget *caller, const QString &text)
{
    Problema *p = vst::win<Problema>();
    QString lines = text;
    // CRLF is replaced first; replacing lone CRs first would turn each CRLF into two line breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    p->Mensaje_txt->setText(lines);

    const QRect over = caller ? caller->window()->geometry() : vst::seams().mainScreen();
    // On a 1920-wide screen at x 0, the left edge is (1920 - 400) / 2 = 760.
    const int left = int(std::floor(over.left() + (over.width() - p->width()) / 2.0));
    const int top = int(std::floor(over.top() + (over.height() - p->height()) / 2.0));
    p->move(left, top);

    p->Cerrar_btn->hide();
    p->Ok_btn->show();
    if (p->isVisible())
        p->activateWindow(); // a second message brings the open dialog forward
    p->show();
    return p;
}
