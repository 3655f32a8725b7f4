#include "Sombra.h"

#include "shared/ui/WindowLayout.h"

#include "ShadowPictures.h"

Sombra::Sombra(QWidget *parent)
    : vst::BackdropCanvas(parent)
{
    // A shadow takes no focus and leaves every click to what lies beneath it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Sombra::Event_Open()
{
    emit Apertura();
    Redibujar();
}

void Sombra::Redibujar()
{
    // Painted in its band alone: the face beneath the control is transparent. The
    // whole picture is made only for whoever asks for it.
    const QSize shadowSize = size();
    const bool oval = Redonda;
    setBackdrop(vst::shadow::dropShadowParts(shadowSize, oval),
                [shadowSize, oval] { return vst::shadow::dropShadow(shadowSize, oval); });
}

IndexedSombra *IndexedSombra::place(QWidget *container, int index, const QRect &window)
{
    auto *s = new IndexedSombra(index, container);
    s->setObjectName(QStringLiteral("Sombra_cv"));
    vst::layout::place(s, window);
    s->Redonda = false;
    s->open();
    return s;
}

Sombra *Sombra::place(QWidget *parent, const QRect &geometry)
{
    auto *s = new Sombra(parent);
    s->Redonda = false;
    s->setGeometry(geometry);
    s->open();
    return s;
}
