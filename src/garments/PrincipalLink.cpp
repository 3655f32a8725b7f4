/*
 * Each function finds the main window through the registry's vst::find, never creating it, and
 * from there reaches its closet browser, reading or writing that browser's fields and calling its
 * methods on the editor's behalf. When there is no main window or no closet, every call falls back
 * to a neutral answer instead: all seasons ticked, key 0, an empty name, index -1, or nothing
 * done.
 */
#include "PrincipalLink.h"

#include "main_window/Principal.h"
#include "platform/Registry.h"

#include <QCheckBox>

namespace principal_link {
namespace {

bool ticked(const QCheckBox *box)
{
    // A missing box counts as unticked.
    return box && box->isChecked();
}

Principal *principal()
{
    return vst::find<Principal>();
}

} // namespace

QWidget *mainWindow()
{
    return principal();
}

namespace {
ClosetBrowser *closet()
{
    const Principal *p = principal();
    return p ? p->closet() : nullptr;
}
} // namespace

std::array<bool, 3> seasonFilter()
{
    const ClosetBrowser *p = closet();
    // With no closet all three seasons count as ticked, so the emptied form ticks them all.
    if (!p)
        return {true, true, true};
    return {ticked(p->Verano_btn), ticked(p->Media_btn), ticked(p->Invierno_btn)};
}

qint32 placardId()
{
    const ClosetBrowser *p = closet();
    return p ? p->Placardid : 0;
}

QString placardName()
{
    const ClosetBrowser *p = closet();
    return p ? p->Placard_recordset.text(QStringLiteral("nombre")) : QString();
}

qint32 punteroRopa()
{
    const ClosetBrowser *p = closet();
    return p ? p->Puntero_ropa : 0;
}

void setPunteroRopa(qint32 index)
{
    if (ClosetBrowser *p = closet())
        p->Puntero_ropa = index;
}

const Percha *ropa(qint32 index)
{
    ClosetBrowser *p = closet();
    return p ? p->ropa(index) : nullptr;
}

qint32 indexOf(qint32 key)
{
    ClosetBrowser *p = closet();
    return p ? p->indexOfGarment(key) : -1;
}

void mostrarRopa(bool now)
{
    if (Principal *p = principal())
        p->Mostrar_ropa(now);
}

bool borrarRopa(qint32 key)
{
    ClosetBrowser *p = closet();
    // A key not in the grid gives -1, so nothing is deleted.
    const qint32 index = indexOf(key);
    if (!p || index < 0)
        return false;
    // Borrar_ropa deletes the garment held in Arrastre_cv, so that field is set first, as a drop
    // on the trash would set it.
    p->Arrastre_cv = p->ropa(index);
    return p->Borrar_ropa();
}

void actualizarAmpliacion()
{
    if (Principal *p = principal())
        p->Actualizar_ampliacion();
}

std::optional<QPoint> editorPosition()
{
    const Principal *p = principal();
    if (!p || p->Visor_arriba <= -1) // only the top tells whether one is kept
        return std::nullopt;
    return QPoint(p->Visor_izquierda, p->Visor_arriba);
}

void rememberEditorPosition(const QPoint &topLeft)
{
    if (Principal *p = principal()) {
        p->Visor_arriba = topLeft.y();
        p->Visor_izquierda = topLeft.x();
    }
}

} // namespace principal_link
