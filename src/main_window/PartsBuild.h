#pragma once

// Small construction helpers shared by the main window and its parts: a drop
// shadow that joins one of the window's shadow arrays, a canvas, a single-shot
// timer.

#include "shared/ui/ArrayControls.h"
#include "shared/ui/LayoutHelpers.h"

#include <QTimer>
#include <map>

namespace parts {

template <class S>
S *shadow(std::map<int, S *> &array, int index, QWidget *container, const char *name, const QRect &r,
          const char *anchors = "-", build::At at = build::At::Window)
{
    auto *s = build::make<S>(container, name, r, anchors, at);
    s->Redonda = false;
    array[index] = s;
    return s;
}

inline vst::BackdropCanvas *canvas(QWidget *container, const char *name, const QRect &r, const char *anchors,
                                   bool visible = true)
{
    auto *c = build::make<vst::BackdropCanvas>(container, name, r, anchors);
    c->setVisible(visible);
    return c;
}

inline QTimer *timer(QObject *owner, const char *name, int period, bool running)
{
    auto *t = new QTimer(owner);
    t->setObjectName(QLatin1String(name));
    t->setSingleShot(true);
    t->setInterval(period);
    if (running)
        t->start();
    return t;
}

} // namespace parts
