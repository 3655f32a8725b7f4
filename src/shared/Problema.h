#pragma once

#include "platform/Registry.h"

#include <QDialog>

class BevelButton;
class QLabel;
class Sombra;

// The message dialog for what the user must acknowledge: one text in large
// handwriting (smaller when it would not fit) and an Ok button that closes it. Showing it never waits; while it is
// on screen it keeps the user from the other windows, so that a dialog without a
// title bar cannot get lost behind them.
//
//     Problema::showOver(this, QStringLiteral("Artwork needed"));
//
// or, step by step: Problema *p = vst::win<Problema>(); p->Mensaje_txt->setText(…);
// p->move(…); p->Cerrar_btn->hide(); p->Ok_btn->show(); p->show();
// A second message while it is open reuses it; one Ok closes it.
class Problema : public vst::DialogWindow<QDialog> {
    Q_OBJECT
public:
    Problema();

    // Moves Ok to where Close stands, over the shadow.
    void Open() override;

    // Sets the text (a carriage return starts a new line), centres the dialog over
    // the caller's window (over the main screen without one), shows Ok alone and
    // shows the dialog; returns at once.
    static Problema *showOver(const QWidget *caller, const QString &text);

    Sombra *Sombra_cv = nullptr;
    QLabel *Mensaje_txt = nullptr;
    BevelButton *Cerrar_btn = nullptr; // never shown; it would close the dialog too
    BevelButton *Ok_btn = nullptr;

    void Ok_btn_Action();
};
