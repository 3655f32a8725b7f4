#pragma once

#include "platform/Registry.h"
#include "shared/Problema.h"

#include <QLabel>

namespace vst::test {

// The text of the message dialog while it is up; empty when none shows.
inline QString dialogText()
{
    const Problema *p = vst::find<Problema>();
    return p && p->isVisible() ? p->Mensaje_txt->text() : QString();
}

// Takes the message dialog down, as its Ok button does.
inline void dismissDialog()
{
    if (Problema *p = vst::find<Problema>())
        p->close();
}

} // namespace vst::test
