// Garments on the move: the press on a grid garment that loads it into the editor
// and starts its drag, the drops on the grid area, the trash and the placard
// icons, the deletion of a garment and the marking of combined garments.
//
// A drag of ours carries the garment's key (GarmentDrag.h); every drop reads the
// garment from there. The flag text alone, which any program can send, does
// nothing.

#include "BrowseRules.h"
#include "GarmentDrag.h"
#include "ClosetBrowser.h"
#include "Principal.h"
#include "shared/ui/WindowLayout.h"

#include "garments/GarmentStore.h"
#include "garments/Visor.h"

#include "core/Vestoria.h"
#include "platform/Paths.h"
#include "platform/Seams.h"
#include "shared/Mensajecito.h"

#include <QFile>
#include <QMimeData>
#include <set>

using GarmentDrag::Flag;

namespace {

// The frames of the marking.
const QColor kNotCombined(0, 0, 0);
const QColor kCombined(240, 216, 166);

// The strip's grey level for a placard no longer chosen.
constexpr int kNotChosen = 128;

} // namespace

double ClosetBrowser::pressClock()
{
    return double(vst::seams().now().toMSecsSinceEpoch());
}

// ------------------------------------------------------------------ the grid as a drag source

bool ClosetBrowser::Ropa_cv_MouseDown(int index, int x, int y)
{
    ::Ropa_cv *garment = Ropa_cv.at(index);
    if (!garment)
        return false;
    Ampliacion_apagar();
    Puntero_ropa = index;
    vst::win<Visor>()->Exponer_visor();
    m_window.update();

    const qint32 key = garment->Ropa_id;
    const QImage thumbnail = garment->Imagen ? garment->Imagen->composed() : QImage();
    Arrastre_cv = garment;
    garment->Arrastre_puntero = index;
    // Other programs take a copy of the large picture, made only once the drag
    // leaves the program's windows, in this run's folder (removed when the program
    // quits).
    QMimeData *mime = GarmentDrag::makeGridMime(key, index, thumbnail,
                                                App().garmentPicturePath(QStringLiteral("grandes"), key),
                                                vst::paths::runTemp());
    // The picture hangs where it was grabbed; a drop on the selection area puts the
    // garment where its picture was seen.
    GarmentDrag::run(garment, mime, QPoint(x, y), thumbnail);
    // The drop has been handled: it may have rebuilt the grid, and the pressed
    // control may be gone.

    if (pressClock() - tiempo < 1000 && Puntero_old == Puntero_ropa) {
        vst::showToFront(vst::win<Visor>());
    }
    tiempo = pressClock();
    Puntero_old = Puntero_ropa;
    return false;
}

// ------------------------------------------------------------------ drop targets

void ClosetBrowser::Ropa_rect_int_Open()
{
    GarmentDrag::makeTarget(Ropa_rect_int, GarmentDrag::Files | GarmentDrag::Pictures | GarmentDrag::Texts,
                            [this](const QMimeData *mime, const QPoint &) { Ropa_rect_int_DropObject(mime); });
}

void ClosetBrowser::Ropa_rect_int_DropObject(const QMimeData *mime)
{
    if (GarmentDrag::isOwnDrag(mime)) {
        // A garment of the selection area leaves it; one of the grid dropped back
        // changes nothing.
        if (GarmentDrag::ownFlag(mime) == Flag::Seleccion) {
            const int index = GarmentDrag::sourceIndex(mime);
            if (const ::Prenda_cv *g = outfit().Prenda_cv.at(index); g && g->Ropa_id == GarmentDrag::garmentKey(mime))
                outfit().Borrar_prenda(index);
        }
        return;
    }
    // Another program's picture file, picture, or both (the picture comes last
    // and stays); a text, the flag texts included, brings nothing.
    const QString file = GarmentDrag::foreignFile(mime);
    const QByteArray picture = GarmentDrag::foreignPicture(mime);
    if (file.isEmpty() && picture.isEmpty())
        return;
    Visor *editor = vst::win<Visor>();
    // Both are decoded away from this window's thread; one that no reader decodes
    // is reported over this window and leaves the editor as it was.
    if (!file.isEmpty())
        editor->loadPictureFile(file, true, &m_window, picture);
    else
        editor->loadPicture(picture, true, &m_window);
}

void ClosetBrowser::Tacho_cv_Open()
{
    GarmentDrag::makeTarget(Tacho_cv, GarmentDrag::Pictures | GarmentDrag::Texts,
                            [this](const QMimeData *mime, const QPoint &) { Tacho_cv_DropObject(mime); });
}

void ClosetBrowser::Tacho_cv_DropObject(const QMimeData *mime)
{
    const qint32 key = GarmentDrag::garmentKey(mime);
    switch (GarmentDrag::ownFlag(mime)) {
    case Flag::Seleccion: {
        const int index = GarmentDrag::sourceIndex(mime);
        if (const ::Prenda_cv *g = outfit().Prenda_cv.at(index); g && g->Ropa_id == key)
            outfit().Borrar_prenda(index);
        break;
    }
    case Flag::Ropa:
        deleteGarment(key);
        break;
    case Flag::None:
        break;
    }
}

void ClosetBrowser::placard_cv_DropObject(int index, const QMimeData *mime)
{
    if (GarmentDrag::ownFlag(mime) != Flag::Ropa)
        return;
    const qint32 key = GarmentDrag::garmentKey(mime);
    ::placard_cv *target = placard_cv.at(index);
    if (key <= 0 || !target || index >= Placard_recordset.count())
        return;
    vst::RecordSet placards = Placard_recordset;
    placards.first();
    for (int k = 0; k < index; ++k)
        placards.next();
    const qint32 placard = qint32(placards.integer(QStringLiteral("placard_pk")));
    const garment_store::Change moved = garment_store::moveToPlacard(*App().Db, key, placard);
    if (moved == garment_store::Change::Missing)
        return; // the garment is gone: nothing to move

    if (::placard_cv *chosen = placard_cv.at(Puntero_placard))
        chosen->setMaskGrey(kNotChosen);
    Puntero_placard = index;
    Placard_recordset.first();
    for (int k = 0; k < Puntero_placard; ++k)
        Placard_recordset.next();
    Placardid = placard;
    if (moved == garment_store::Change::Done)
        Mensajecito::showBeside(QStringLiteral("Placard changed"), target, 80, -12);
    else
        vst::showMessage(QStringLiteral("¡ERROR! ¡No se pudo modificar el archivo!"));
    Enfocar_placards();
}

// ------------------------------------------------------------------ deleting a garment

bool ClosetBrowser::Borrar_ropa()
{
    // The garment of the latest drag source, or the one the editor pointed it at.
    // A source closed since then names nothing any more.
    return Arrastre_cv && deleteGarment(Arrastre_cv->Ropa_id);
}

bool ClosetBrowser::deleteGarment(qint32 key)
{
    const garment_store::Change removed = garment_store::remove(*App().Db, key);
    if (removed == garment_store::Change::Missing)
        return false;
    const bool deleted = removed == garment_store::Change::Done;
    if (!deleted) {
        // The garment stays whole: its row, its pictures, its places on the selection area.
        vst::showMessage(QStringLiteral("¡ERROR! ¡No se pudo borrar la ropa!"));
    } else {
        for (int i = outfit().Prenda_cv.size() - 1; i >= 0; --i)
            if (const ::Prenda_cv *g = outfit().Prenda_cv.at(i); g && g->Ropa_id == key)
                outfit().Borrar_prenda(i);
        QFile::remove(App().garmentPicturePath(QStringLiteral("mini"), key));
        QFile::remove(App().garmentPicturePath(QStringLiteral("grandes"), key));
    }

    Mostrar_ropa(true);
    Marcar_ropa();
    return deleted;
}

// ------------------------------------------------------------------ marking combined garments

void ClosetBrowser::Marcar_ropa()
{
    // The garments on the selection area, in the order of their controls.
    vst::Binds selected;
    for (const qint32 key : outfit().seleccionKeys())
        selected << QString::number(key);

    // Garments without their control yet keep their frame for when it is made.
    std::set<qint64> combined;
    if (!selected.isEmpty()) {
        vst::RecordSet rs = App().Db->select(browse::markingQuery(int(selected.size())), selected);
        for (rs.first(); !rs.eof(); rs.next())
            combined.insert(rs.integer(QStringLiteral("ropa_fk")));
    }
    for (const auto &g : Ropa_cv)
        if (g)
            g->setFrameColour(combined.count(g->Ropa_id) ? kCombined : kNotCombined);
    for (GridGarment &g : m_garments)
        g.frame = combined.count(g.key) ? kCombined : kNotCombined;
}
