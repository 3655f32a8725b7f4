// The selection area: garments dropped from the grid are placed on it, placed
// garments are moved by dragging them on it and taken off by dragging them onto the
// grid or the trash, and the whole arrangement is fitted into the area's height.
// The pointer resting on a placed garment enlarges it (the closet browser's
// enlargement).

#include "ClosetBrowser.h"
#include "GarmentDrag.h"
#include "GarmentGrid.h"
#include "OutfitLists.h"
#include "OutfitPanel.h"
#include "Principal.h"
#include "shared/ui/WindowLayout.h"

#include "core/Vestoria.h"
#include "garments/Visor.h"
#include "combinations/CombinationStore.h"
#include "combinations/SelectionFit.h"
#include "garments/GarmentPicture.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "platform/PictureReader.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTableWidget>

using GarmentDrag::Flag;

namespace {

// The frame of a placed garment: a black outline one pixel wide around its
// picture, on the backdrop.
// What a placed garment shows while its thumbnail is read, or for good when no
// place can read it: one picture, told apart by its address.
const std::shared_ptr<const vst::Picture> &selectionPlaceholder()
{
    static const std::shared_ptr<const vst::Picture> placeholder = [] {
        const vst::Picture *p = no_photo();
        return p ? std::make_shared<const vst::Picture>(*p) : std::make_shared<const vst::Picture>(100, 100);
    }();
    return placeholder;
}

void drawFrame(Percha *g)
{
    if (!g->Imagen || g->Imagen->isNull() || g->backdrop().isNull())
        return;
    vst::Picture backdrop = g->backdrop();
    QPainter p(&backdrop.colour());
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, g->Imagen->width() - 1, g->Imagen->height() - 1);
    p.end();
    g->setBackdrop(backdrop);
}

} // namespace

// ------------------------------------------------------------------ the placed garments

std::vector<::Prenda_cv *> OutfitPanel::prendas() const
{
    std::vector<::Prenda_cv *> placed;
    for (int i = 0; i < Prenda_cv.size(); ++i)
        if (::Prenda_cv *g = Prenda_cv.at(i))
            placed.push_back(g);
    return placed;
}

std::vector<qint32> OutfitPanel::seleccionKeys() const
{
    std::vector<qint32> keys;
    for (const ::Prenda_cv *g : prendas())
        keys.push_back(g->Ropa_id);
    return keys;
}

int OutfitPanel::prendaIndex(const ::Prenda_cv *garment) const
{
    for (int i = 0; i < Prenda_cv.size(); ++i)
        if (garment && Prenda_cv.at(i) == garment)
            return i;
    return -1;
}

void OutfitPanel::closePrenda(int index)
{
    ::Prenda_cv *g = Prenda_cv.take(index);
    // The control whose drag is under way is deleted once its drag has returned
    // (Prenda_cv_MouseDown): its press is still being handled.
    if (g && g != m_prendaDragSource)
        g->deleteLater();
}

std::shared_ptr<const vst::Picture> OutfitPanel::garmentThumbnail(qint32 key) const
{
    // A thumbnail the grid read before, or one in the program's own form, at once;
    // any other is the placeholder until placePrenda's read lands.
    const QString path = App().garmentPicturePath(QStringLiteral("mini"), key);
    std::optional<QImage> thumbnail = grid::thumbnail_cache::find(path);
    if (!thumbnail)
        thumbnail = grid::readOwnThumbnail(path);
    if (!thumbnail || thumbnail->isNull())
        return selectionPlaceholder();
    return std::make_shared<const vst::Picture>(*thumbnail);
}

::Prenda_cv *OutfitPanel::placePrenda(const combination::Garment &garment, const QPoint &offset,
                                    std::shared_ptr<const vst::Picture> picture)
{
    ::Prenda_cv *g = newPrenda();
    g->Ropa_id = garment.ropaId;
    g->Nombre_ropa = garment.nombre;
    g->Notas_ropa = garment.notas;
    g->Placard_id = garment.placardId;
    // A dragged placeholder is no picture: the thumbnail is read again.
    if (picture && (picture == selectionPlaceholder() || closet().isPlaceholder(picture)))
        picture = nullptr;
    g->Imagen = picture ? std::move(picture) : garmentThumbnail(garment.ropaId);
    g->move(offset);
    g->Dibujar_sombra();
    g->show();
    drawFrame(g);
    if (g->Imagen == selectionPlaceholder()) {
        // Read off the window's thread; it lands in its place as a thumbnail the
        // program made stands there: at the same corner, the area fitted again.
        const QString path = App().garmentPicturePath(QStringLiteral("mini"), garment.ropaId);
        if (QFileInfo(path).isFile()) {
            // The area's loaders share one owner, and so its two decodes at a time
            // however many garments a combination brings; each goes with its garment.
            auto *loader = new vst::PictureLoader(this);
            QObject::connect(g, &QObject::destroyed, loader, &QObject::deleteLater);
            QObject::connect(loader, &vst::PictureLoader::loaded, g, [this, g, loader](const QImage &thumbnail) {
                loader->deleteLater();
                if (thumbnail.isNull())
                    return; // no place can read it: the placeholder stays
                g->Imagen = std::make_shared<const vst::Picture>(thumbnail);
                g->Dibujar_sombra();
                drawFrame(g);
                Escalar_seleccion();
                m_window.update();
            });
            loader->load([path] { return grid::readThumbnail(path); });
        }
    }
    return g;
}

// ------------------------------------------------------------------ drops on the area

void OutfitPanel::Seleccion_rect_int_Open()
{
    // Pictures and texts; files are refused.
    GarmentDrag::makeTarget(Seleccion_rect_int, GarmentDrag::Pictures | GarmentDrag::Texts,
                            [this](const QMimeData *mime, const QPoint &pos) { Seleccion_rect_int_DropObject(mime, pos); });
}

void OutfitPanel::Seleccion_rect_int_DropObject(const QMimeData *mime, const QPoint &pos)
{
    // Only a garment of ours: from the grid, or one of the area being moved.
    const Flag flag = GarmentDrag::ownFlag(mime);
    if (flag == Flag::None)
        return;
    const qint32 key = GarmentDrag::garmentKey(mime);

    // The dragged control's picture and data, read before a move closes it; its
    // row when the control is gone (a moved garment's control stays readable until
    // its drag has returned).
    std::optional<combination::Garment> garment;
    std::shared_ptr<const vst::Picture> picture;
    if (const Percha *source = closet().Arrastre_cv; source && source->Ropa_id == key) {
        garment = combination::Garment{key, source->Nombre_ropa, source->Notas_ropa, source->Placard_id};
        picture = source->Imagen;
    } else {
        garment = combination::garment(*App().Db, key);
    }
    if (!garment)
        return;

    // The garment's corner goes where its picture was seen while it was dragged.
    const QPoint corner = pos - GarmentDrag::grabPoint(mime);
    if (flag == Flag::Seleccion) {
        const int moved = GarmentDrag::sourceIndex(mime);
        if (const ::Prenda_cv *g = Prenda_cv.at(moved); g && g->Ropa_id == key) {
            // A press let go where it was (the drag starts inside the press) moves nothing.
            if (g->pos() == corner)
                return;
            closePrenda(moved);
        }
    }

    ::Prenda_cv *g = placePrenda(*garment, corner, std::move(picture));
    Puntero_seleccion = prendaIndex(g);
    Seleccion_mensaje_fondo->hide();
    Manda_mail_btn->show();
    m_window.update();
    Comb_grabar_btn->setText(Combinaciones_enc_id == 0 ? QStringLiteral("Save") : QStringLiteral("Modify"));
    Comb_grabar_btn->setEnabled(true);
    Comb_imprimir_btn->setEnabled(true);
    closet().Marcar_ropa();
}

// ------------------------------------------------------------------ drags from the area

bool OutfitPanel::Prenda_cv_MouseDown(int index, int x, int y)
{
    ::Prenda_cv *g = Prenda_cv.at(index);
    if (!g)
        return true;
    // A press at exactly the point of the press that started the last drag starts
    // none.
    const QPoint press = vst::layout::windowPos(g) + QPoint(x, y);
    if (press.x() == Viejo_x && press.y() == Viejo_y)
        return true;
    Viejo_x = press.x();
    Viejo_y = press.y();

    closet().Ampliacion_apagar();
    closet().Arrastre_cv = g;
    g->Arrastre_puntero = index;
    const QImage thumbnail = g->Imagen ? g->Imagen->composed() : QImage();

    // The picture hangs where it was grabbed; the drop puts the garment where it was seen.
    QPointer<::Prenda_cv> source(g);
    m_prendaDragSource = g;
    GarmentDrag::run(g, GarmentDrag::makeMime(Flag::Seleccion, g->Ropa_id, index, thumbnail), QPoint(x, y),
                     thumbnail);
    m_prendaDragSource = nullptr;
    // Moved or taken off by the drop: its control goes now.
    if (source && Prenda_cv.at(index) != source)
        source->deleteLater();
    return false;
}

void OutfitPanel::Prenda_cv_Open(int index)
{
    if (::Prenda_cv *g = Prenda_cv.at(index))
        g->setCursor(Qt::OpenHandCursor);
}

// ------------------------------------------------------------------ hovering

void OutfitPanel::Prenda_cv_MouseEnter(int index)
{
    if (vst::win<Visor>()->isVisible())
        return;
    ::Prenda_cv *garment = Prenda_cv.at(index);
    if (!garment)
        return;
    Puntero_seleccion = index;
    garment->setFocus();
    closet().hoverPlaced(garment->Ropa_id);
}

void OutfitPanel::Prenda_cv_MouseExit(int)
{
    closet().hoverEnded();
}

void OutfitPanel::Grand_seleccion_cont_MouseExit()
{
    closet().hoverLeft();
}

int OutfitPanel::hoveredPrenda(qint32 key) const
{
    if (key <= 0)
        return -1;
    if (const ::Prenda_cv *g = Prenda_cv.at(Puntero_seleccion); g && !g->isHidden() && g->Ropa_id == key)
        return Puntero_seleccion;
    for (int i = 0; i < Prenda_cv.size(); ++i)
        if (const ::Prenda_cv *g = Prenda_cv.at(i); g && !g->isHidden() && g->Ropa_id == key)
            return i;
    return -1;
}

// ------------------------------------------------------------------ taking a garment off

void OutfitPanel::Borrar_prenda(qint32 index)
{
    closePrenda(index);
    const bool remain = !prendas().empty();
    if (Combinaciones_enc_id == 0) {
        Comb_grabar_btn->setEnabled(remain);
        if (!remain)
            Comb_imprimir_btn->setEnabled(false);
    } else {
        Comb_grabar_btn->setEnabled(true);
    }
    if (!remain) {
        Seleccion_mensaje_fondo->show();
        Manda_mail_btn->hide();
    }
    closet().Marcar_ropa();
}

// ------------------------------------------------------------------ fitting

void OutfitPanel::Escalar_seleccion()
{
    const QRect area = vst::layout::windowRect(Seleccion_rect_int);
    const std::vector<::Prenda_cv *> placed = prendas();
    std::vector<combination::Box> boxes;
    for (const ::Prenda_cv *g : placed)
        boxes.push_back({vst::layout::windowPos(g).y(), g->height()});
    const std::vector<int> tops = combination::fittedTops(area.top(), area.height(), boxes);
    for (size_t i = 0; i < placed.size(); ++i)
        if (tops[i] != boxes[i].top)
            vst::layout::setWindowTop(placed[i], tops[i]);
}
