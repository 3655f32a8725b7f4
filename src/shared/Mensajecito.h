#pragma once

#include "platform/Registry.h"

#include <QWidget>

class QLabel;
class QTimer;

// A small note without frame that confirms a finished action beside the control
// that was pressed, and closes itself. Its countdown starts when the window is
// made, that is when a caller first refers to it to set the text, not when it is
// shown. A caller that finds the note still open changes its text and place and
// the running countdown goes on.
//
//     Mensajecito::showBeside(QStringLiteral("Cloth added"), button, -75, -100);
//     Mensajecito::showCentred(QStringLiteral("Please wait..."), this, 12000);
//
// or, step by step: vst::win<Mensajecito>()->Mensaje_txt->setText(…), move(…),
// optionally Reloj->setInterval(…), show().
class Mensajecito : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Mensajecito();

    static constexpr int DefaultPeriod = 1500;

    // Sets the text, places the note at the anchor's place in its window moved by
    // (dx, dy), gives the countdown another period when it is not the default one,
    // and shows the note. The position is not kept on the screen.
    static Mensajecito *showBeside(const QString &text, const QWidget *anchor, int dx, int dy,
                                   int period = DefaultPeriod);
    // The same, centred over a window.
    static Mensajecito *showCentred(const QString &text, const QWidget *window, int period = DefaultPeriod);

    QLabel *Mensaje_txt = nullptr;
    // Single-shot; changing its period while it runs starts the count again.
    QTimer *Reloj = nullptr;

    // The timer's action: closes the note.
    void Reloj_Action();

private:
    static Mensajecito *present(const QString &text, QPoint where, int period);
};
