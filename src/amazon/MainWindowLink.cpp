#include "MainWindowLink.h"

#include "main_window/Principal.h"
#include "platform/Registry.h"

namespace amazon_link {

QString placardNode()
{
    const Principal *p = vst::find<Principal>();
    return p ? p->Placard_recordset.text(QStringLiteral("amazon_nodo")) : QString();
}

PlacardPicture placardPicture()
{
    const Principal *p = vst::find<Principal>();
    if (!p || !p->fondo_ropa_cv)
        return {};
    return {p->fondo_ropa_cv->backdrop(), p->fondo_ropa_cv->size()};
}

std::optional<QRect> mainWindowContent()
{
    const Principal *p = vst::find<Principal>();
    if (!p || !p->content())
        return std::nullopt;
    return QRect(p->content()->mapToGlobal(QPoint(0, 0)), p->content()->size());
}

} // namespace amazon_link
