/*
 * Shows a frameless 150 by 75 note that stays on top without taking focus and closes itself when
 * its single-shot timer fires. The constructor starts that timer, so the count begins when the
 * note is made, not when it is shown. showBeside and showCentred each work out a screen position
 * and pass it to present, which sets the text, moves the note, changes the period if needed and
 * shows it.
 */
#include "Mensajecito.h"

#include "shared/Backdrop.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"

#include <QLabel>
#include <QTimer>
#include <cmath>

Mensajecito::Mensajecito()
{
    setWindowTitle(QString());
    // It must not take the focus from the window the user is working in, and must
    // not fall behind it either.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                   | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(150, 75);
    setWindowBackdrop(this, QColor(0xE1, 0xCB, 0xA2), tramachica());

    Mensaje_txt = new QLabel(QStringLiteral("Mensaje"), this);
    Mensaje_txt->setGeometry(0, 0, 150, 75);
    Mensaje_txt->setTextFormat(Qt::PlainText);
    Mensaje_txt->setAlignment(Qt::AlignCenter);
    Mensaje_txt->setFont(looks::handwriting());
    looks::setTextColour(Mensaje_txt, Qt::black);

    Reloj = new QTimer(this);
    Reloj->setSingleShot(true);
    Reloj->setInterval(DefaultPeriod);
    connect(Reloj, &QTimer::timeout, this, &Mensajecito::Reloj_Action);
    Reloj->start();
}

void Mensajecito::Reloj_Action()
{
    close();
}

Mensajecito *Mensajecito::showBeside(const QString &text, const QWidget *anchor, int dx, int dy, int period)
{
    const QWidget *w = anchor->window();
    // The anchor's top left in its window's coordinates; adding the window's top left gives a
    // screen point. For example, a window at (100, 50), an anchor at (20, 30), and dx -75, dy -100
    // give (45, -20).
    const QPoint inWindow = anchor->mapTo(w, QPoint(0, 0));
    return present(text, w->geometry().topLeft() + inWindow + QPoint(dx, dy), period);
}

Mensajecito *Mensajecito::showCentred(const QString &text, const QWidget *window, int period)
{
    const QRect g = window->geometry();
    // floor rather than int truncation rounds negative halves down. A window 99 wide gives -25.5,
    // which becomes -26, not -25.
    const int left = int(std::floor(g.left() + (g.width() - 150) / 2.0));
    const int top = int(std::floor(g.top() + (g.height() - 75) / 2.0));
    return present(text, QPoint(left, top), period);
}

Mensajecito *Mensajecito::present(const QString &text, QPoint where, int period)
{
    Mensajecito *note = vst::win<Mensajecito>(); // a new note starts counting here
    note->Mensaje_txt->setText(text);
    note->move(where);
    // Only a different period touches the timer, because setting the interval restarts the count.
    // A reused note shown with the default period keeps its running count.
    if (period != DefaultPeriod)
        note->Reloj->setInterval(period);
    note->show();
    return note;
}
