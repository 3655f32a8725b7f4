/*
 * A small dedication window holds one line of text. Open centres it on the main screen and fills
 * the field from App().Regalado_por. Dedicate copies the field back into App().Regalado_por, into
 * the main window's Regalo_txt when that window exists, and into the settings row under
 * regalado_por, then closes the window.
 */
#include "Regalito.h"

#include "shared/ui/WindowLayout.h"
#include "core/Vestoria.h"
#include "main_window/Principal.h"
#include "platform/Seams.h"
#include "shared/Backdrop.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"
#include "shared/Sombra.h"

#include <QLabel>

Regalito::Regalito()
{
    vst::layout::setUpFixedWindow(this, QStringLiteral("Dedicate gift"), QSize(342, 175));
    setWindowBackdrop(this, palette().color(QPalette::Window), tramachica());

    // The shadow is made before the field, 7 pixels right and down of it, so the field stacks
    // above it.
    Sombra_cv = Sombra::place(this, QRect(27, 77, 295, 25));
    Regalo_txt = new QLineEdit(this);
    Regalo_txt->setGeometry(20, 70, 295, 25);
    Regalo_txt->setFont(looks::handwriting(14, true));
    Regalo_txt->setAttribute(Qt::WA_MacShowFocusRect, false);
    Regalo_txt->setStyleSheet(QStringLiteral("QLineEdit { background: #FFFEF9; color: black; }"));

    Sombra1 = Sombra::place(this, QRect(237, 121, 85, 22));
    Dedicar = new QPushButton(QStringLiteral("Dedicate"), this);
    Dedicar->setGeometry(230, 114, 85, 22);
    Dedicar->setFont(looks::handwriting());
    // The button takes no focus, so clicking it leaves the focus in the text field.
    Dedicar->setFocusPolicy(Qt::NoFocus);
    connect(Dedicar, &QPushButton::clicked, this, &Regalito::Dedicar_Action);

    Titulo_txt = new QLabel(QStringLiteral("Vestoria dedication gift"), this);
    Titulo_txt->setGeometry(20, 38, 260, 20);
    Titulo_txt->setFont(looks::handwriting());

    // Created visible.
    setVisible(true);
}

void Regalito::Open()
{
    const QRect screen = vst::seams().mainScreen();
    // For example, on a 1440-wide screen at x 0 the 342-wide window goes to x 549.
    move(screen.x() + int((screen.width() - width()) / 2.0), screen.y() + int((screen.height() - height()) / 2.0));
    Regalo_txt->setText(App().Regalado_por);
}

void Regalito::Dedicar_Action()
{
    // The text is kept exactly as typed, with no trimming.
    App().Regalado_por = Regalo_txt->text();
    if (Principal *main = vst::find<Principal>())
        main->Regalo_txt->setText(App().Regalado_por);
    App().saveSettings([](vst::RecordSet &c) { c.setText(QStringLiteral("regalado_por"), App().Regalado_por); }, true);
    close();
}
