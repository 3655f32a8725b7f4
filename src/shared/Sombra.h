#pragma once

#include "BackdropCanvas.h"

// The drop shadow of a button, a text field or a panel: a control of the shadowed
// control's size, placed 7 pixels right and 7 pixels down and created before it, so
// that it lies beneath. It shows a black picture whose graded mask leaves the part
// under the control transparent and fades a 7-pixel band along the right and bottom
// edges. The picture is built when the control opens and again on Redibujar; a
// change of size alone keeps the old picture.
class Sombra : public vst::BackdropCanvas {
    Q_OBJECT
public:
    explicit Sombra(QWidget *parent = nullptr);
    // A rectangular shadow at this place in its parent, opened (drawn) at once.
    static Sombra *place(QWidget *parent, const QRect &geometry);

    // False: a rounded-rectangle shadow; true: an oval one.
    bool Redonda = false;

    // Rebuilds the shadow for the current size and Redonda and shows it.
    virtual void Redibujar();

signals:
    // Raised once when the control opens, before the first shadow is drawn.
    void Apertura();

protected:
    void Event_Open() override;
};

// A shadow that is one member of a window's control array of shadows.
class IndexedSombra : public Sombra {
    Q_OBJECT
public:
    IndexedSombra(int index, QWidget *parent)
        : Sombra(parent)
        , Index(index)
    {
    }
    // A rounded-rectangle shadow, member index of its window's shadow array
    // (object name "Sombra_cv"), placed at a rectangle in window coordinates.
    static IndexedSombra *place(QWidget *container, int index, const QRect &window);
    const int Index;
};
