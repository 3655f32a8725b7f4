/*
 * Reads the main window's placard node, placard picture and content area. Each call looks up an
 * existing Principal and falls back to an empty value when it, its closet browser or the placard
 * canvas is absent.
 */
#include "MainWindowLink.h"

#include "main_window/ClosetBrowser.h"
#include "main_window/Principal.h"
#include "platform/Registry.h"

namespace amazon_link {

QString placardNode()
{
    const Principal *p = vst::find<Principal>();
    const ClosetBrowser *closet = p ? p->closet() : nullptr;
    return closet ? closet->Placard_recordset.text(QStringLiteral("amazon_nodo")) : QString();
}

PlacardPicture placardPicture()
{
    const Principal *p = vst::find<Principal>();
    const ClosetBrowser *closet = p ? p->closet() : nullptr;
    if (!closet || !closet->fondo_ropa_cv)
        return {};
    return {closet->fondo_ropa_cv->backdrop(), closet->fondo_ropa_cv->size()};
}

std::optional<QRect> mainWindowContent()
{
    const Principal *p = vst::find<Principal>();
    if (!p || !p->content())
        return std::nullopt;
    // The top-left corner is mapped to screen coordinates.
    return QRect(p->content()->mapToGlobal(QPoint(0, 0)), p->content()->size());
}

} // namespace amazon_link
