// The garment grid: the garments of the chosen placard worn in a ticked season,
// best score first, in cells of 100 pixels at a pitch of 110. The controls are
// made as their cells come near the view; the thumbnails not read for the first
// screen are read on the thread pool.

#include "GarmentGrid.h"
#include "ClosetBrowser.h"
#include "Principal.h"

#include "amazon/Amazon.h"
#include "garments/Visor.h"
#include "shared/ui/WindowLayout.h"

#include "core/Vestoria.h"
#include "platform/PictureReader.h"
#include "platform/Seams.h"
#include "shared/BuiltinPictures.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QFutureWatcher>
#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The user hears that the garments could not be read, and why. A damaged file is
// told by the application, in its own words.
void sayUnreadable()
{
    if (App().Db->damaged())
        return;
    vst::showMessage(QStringLiteral("The wardrobe could not be read.\n") + App().Db->errorMessage());
}

int colourComponent(qint64 v)
{
    return int(std::clamp<qint64>(v, 0, 255));
}

// The placard's icon fitted to the empty-placard canvas.
vst::Picture emptyPlacardPicture(const vst::Picture *icon, const QSize &size)
{
    if (!icon || icon->isNull())
        return {};
    if (icon->size() == size)
        return *icon;
    QImage composed = QImage(size, QImage::Format_ARGB32);
    composed.fill(Qt::transparent);
    {
        QPainter p(&composed);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), size), icon->composed());
    }
    return vst::Picture(composed);
}

} // namespace

void ClosetBrowser::Mostrar_ropa(bool immediately)
{
    m_window.setCursor(Qt::WaitCursor);
    closeGrid();
    Puntero_ropa = 0;
    // A pending enlargement of a grid garment finds its garment again by key
    // (ClosetBrowser_hover.cpp), or nothing.
    if (m_window.isVisible())
        m_window.repaint();
    if (immediately) {
        Reloj_mostrar_ropa->stop();
        Mostrar_ropa_segunda_parte();
    } else {
        Reloj_mostrar_ropa->start();
    }
}

void ClosetBrowser::closeGrid()
{
    stopReadingThumbnails();
    Ropa_cv.closeAll();
    // The count goes with the controls, so that a scroll, a wheel turn or a
    // reordering before the rebuild finds nothing to place.
    Largo_ropa = 0;
    m_rest = Rest::None;
    m_garments.clear();
    m_byRank.clear();
    m_made = 0;
    m_shown.clear();
}

void ClosetBrowser::finishPendingDisplay()
{
    if (!Reloj_mostrar_ropa->isActive())
        return;
    Reloj_mostrar_ropa->stop();
    Mostrar_ropa_segunda_parte();
}

void ClosetBrowser::Mostrar_ropa_segunda_parte()
{
    // Every display of the grid empties the garment editor for a new garment. The
    // editor is made hidden on the first display: after the window's first paint.
    m_window.afterFirstPaint([] { vst::win<Visor>()->Limpia_visor(); });
    // No earlier reading may land while the garments are read again (a message
    // below runs the event loop).
    stopReadingThumbnails();

    // With no placard shown there is nothing to select.
    const bool placardChosen = Placard_recordset.count() > 0;
    m_seasons = {Verano_btn->isChecked(), Media_btn->isChecked(), Invierno_btn->isChecked()};
    m_rest = Rest::None;
    // Before the window's first paint only the garments of the first screen (and a
    // screen ahead) are read, and how many there are in all; the others are read
    // right after the paint, or at once when something needs them sooner.
    int limit = 0;
    if (placardChosen && !m_window.firstPaintDone())
        limit = grid::nearbyRanks(vst::layout::windowRect(Ropa_rect_int), 0, std::numeric_limits<int>::max()).second;
    vst::RecordSet rs;
    if (placardChosen)
        rs = App().Db->select(grid::garmentQuery(m_seasons[0], m_seasons[1], m_seasons[2])
                                  + (limit > 0 ? QStringLiteral(" LIMIT %1").arg(limit + 1) : QString()),
                              garmentBinds());
    // A query that fails reads nothing: the user hears that the wardrobe could not
    // be read, and no empty placard is shown in its place.
    bool unreadable = placardChosen && !rs.isValid();
    int count = rs.count();
    if (!unreadable && limit > 0 && count > limit) {
        vst::RecordSet all = App().Db->select(grid::garmentCountQuery(m_seasons[0], m_seasons[1], m_seasons[2]),
                                              garmentBinds());
        unreadable = !all.isValid();
        count = unreadable ? 0 : int(all.integer(0));
        m_rest = Rest::Waiting;
    }
    if (unreadable) {
        m_rest = Rest::None;
        count = 0;
        rs = vst::RecordSet();
        sayUnreadable();
    }

    // Every garment is read as data; the controls are made as their cells come
    // into view, and the thumbnails are read on every display.
    m_garments.clear();
    m_garments.reserve(size_t(std::max(0, count)));
    m_byRank.clear();
    m_byRank.reserve(size_t(std::max(0, count)));
    takeGarments(rs, m_rest == Rest::Waiting ? limit : count);
    Largo_ropa = count;
    if (!m_window.firstPaintDone())
        m_window.afterFirstPaint([this] {
            readRemainingGarments();
            Dibujar_ropa();
        });

    // The first screen: its controls made and their thumbnails read now.
    Ajustar_barra_ropa();
    Dibujar_ropa();

    // The placard's picture on an empty placard: made now when it shows, else once
    // the window is painted.
    const auto emptyPicture = [this] {
        fondo_ropa_cv->setBackdrop(Placard_recordset.count() > 0
                                       ? emptyPlacardPicture(placardIcon(Placardid), fondo_ropa_cv->size())
                                       : vst::Picture());
    };
    const bool empty = placardChosen && !unreadable && Largo_ropa == 0;
    if (empty)
        emptyPicture();
    else
        m_window.afterFirstPaint(emptyPicture);
    fondo_ropa_cv->setVisible(empty);
    Mensaje_fondo_ropa->setVisible(empty);

    // The catalogue window's preview takes the same picture (the window is made,
    // hidden, on the first display, after the window's first paint).
    m_window.afterFirstPaint([] { vst::win<Amazon>()->Poner_foto_placard(); });

    Marcar_ropa();
    // The other thumbnails, while the first screen is looked at: on the first
    // display, once it is on the screen, so that the reading threads do not
    // hold back the window's first paint.
    m_window.afterFirstPaint([this] { startReadingThumbnails(); });
    m_window.setCursor(Qt::ArrowCursor);
}

vst::Binds ClosetBrowser::garmentBinds() const
{
    return {QString::number(App().Guardarropa_id), QString::number(Placardid)};
}

void ClosetBrowser::takeGarments(vst::RecordSet &rs, int upTo)
{
    const auto field = [&rs](const char *name) { return rs.fieldIndex(QLatin1String(name)); };
    const int nombre = field("nombre"), notas = field("notas"), placard = field("placard_fk"),
              verano = field("verano"), media = field("media"), invierno = field("invierno"),
              key = field("ropa_pk"), puntaje = field("puntaje"), rojo = field("rojo"), verde = field("verde"),
              azul = field("azul");
    const int rows = std::min(upTo, rs.count());
    rs.first();
    for (int n = 0; n < int(m_garments.size()) && !rs.eof(); ++n)
        rs.next();
    for (int n = int(m_garments.size()); n < rows && !rs.eof(); ++n, rs.next()) {
        GridGarment g;
        g.nombre = rs.text(nombre);
        g.notas = rs.text(notas);
        g.placard = qint32(rs.integer(placard));
        g.verano = rs.boolean(verano);
        g.media = rs.boolean(media);
        g.invierno = rs.boolean(invierno);
        g.key = qint32(rs.integer(key));
        g.puntaje = qint32(rs.integer(puntaje));
        g.colour = QColor(colourComponent(rs.integer(rojo)), colourComponent(rs.integer(verde)),
                          colourComponent(rs.integer(azul)));
        g.orden = n;
        g.thumbnailPath = App().garmentPicturePath(QStringLiteral("mini"), g.key);
        m_garments.push_back(std::move(g));
        m_byRank.push_back(n);
    }
}

void ClosetBrowser::readRemainingGarments()
{
    if (m_rest != Rest::Waiting)
        return;
    m_rest = Rest::None;
    vst::RecordSet rs =
        App().Db->select(grid::garmentQuery(m_seasons[0], m_seasons[1], m_seasons[2]), garmentBinds());
    if (!rs.isValid()) {
        // The garments read first stay; the others could not be read.
        sayUnreadable();
        Largo_ropa = int(m_garments.size());
        Barra_ropa_sb->setMaximum(grid::scrollMaximum(Largo_ropa, Ropa_rect_int->size()));
        return;
    }
    // The garments read first are the first ones of the whole query (its order is
    // total); should they differ after all, the grid is shown anew.
    bool same = rs.count() >= int(m_garments.size());
    const int key = rs.fieldIndex(QStringLiteral("ropa_pk"));
    rs.first();
    for (size_t n = 0; same && n < m_garments.size(); ++n, rs.next())
        same = qint32(rs.integer(key)) == m_garments[n].key;
    if (!same) {
        Mostrar_ropa(true);
        return;
    }
    m_garments.reserve(size_t(rs.count()));
    m_byRank.reserve(size_t(rs.count()));
    takeGarments(rs, rs.count());
    Largo_ropa = rs.count();
    // The bar already had the whole count; the user may have moved it meanwhile.
    Barra_ropa_sb->setMaximum(grid::scrollMaximum(Largo_ropa, Ropa_rect_int->size()));
    Marcar_ropa();
}

int ClosetBrowser::garmentsRead() const
{
    return int(m_garments.size());
}

::Ropa_cv *ClosetBrowser::makeRopa(int index)
{
    GridGarment &e = m_garments[size_t(index)];
    ::Ropa_cv *g = newRopa(index);
    g->Nombre_ropa = e.nombre;
    g->Notas_ropa = e.notas;
    g->Placard_id = e.placard;
    g->Verano = e.verano;
    g->Media = e.media;
    g->Invierno = e.invierno;
    g->Ropa_id = e.key;
    g->Ropa_puntaje = e.puntaje;
    // A thumbnail read before, or one in the program's own form, shows at once.
    if (!e.picture) {
        if (std::optional<QImage> kept = grid::thumbnail_cache::find(e.thumbnailPath))
            e.picture = gridPicture(kept->isNull() ? vst::Picture() : vst::Picture(*kept));
        else if (std::optional<QImage> own = grid::readOwnThumbnail(e.thumbnailPath))
            e.picture = gridPicture(own->isNull() ? vst::Picture() : vst::Picture(*own));
    }
    // Any other thumbnail lands from the thread pool; the placeholder meanwhile.
    g->Imagen = e.picture ? e.picture : gridPicture({});
    if (!e.picture && m_window.firstPaintDone() && !m_reading)
        startReadingThumbnails();
    g->Dibujar_sombra();
    g->Ropa_color = e.colour;
    g->Ropa_orden = e.orden;
    if (e.frame.isValid())
        g->setFrameColour(e.frame);
    ++m_made;
    return g;
}

std::shared_ptr<const vst::Picture> ClosetBrowser::gridPicture(vst::Picture thumbnail)
{
    if (!thumbnail.isNull())
        return std::make_shared<const vst::Picture>(std::move(thumbnail));
    // A missing or unreadable thumbnail shows no_photo.
    if (!m_placeholder) {
        const vst::Picture *np = no_photo();
        m_placeholder = np ? std::make_shared<const vst::Picture>(*np)
                           : std::make_shared<const vst::Picture>(grid::cell, grid::cell);
    }
    return m_placeholder;
}

void ClosetBrowser::startReadingThumbnails()
{
    stopReadingThumbnails();
    // In blocks, so that the window hears of a block at a time, not of every file.
    std::vector<QStringList> blocks;
    std::vector<std::vector<int>> indexes;
    for (int i = 0; i < int(m_garments.size()); ++i)
        if (!m_garments[size_t(i)].picture) {
            if (blocks.empty() || blocks.back().size() == grid::readingBlock(int(blocks.size()) - 1)) {
                blocks.emplace_back();
                indexes.emplace_back();
            }
            blocks.back() << m_garments[size_t(i)].thumbnailPath;
            indexes.back().push_back(i);
        }
    if (blocks.empty())
        return;

    auto *reading = new QFutureWatcher<ThumbnailBlock>(this);
    m_reading = reading;
    // A result lands in its garment's data, for the control to take when it is made,
    // and in its control when it shows the placeholder meanwhile; a garment read on
    // the spot in the meantime keeps what it has.
    connect(reading, &QFutureWatcherBase::resultsReadyAt, this, [this, reading, indexes](int begin, int end) {
        if (reading != m_reading)
            return;
        const QRect area = vst::layout::windowRect(Ropa_rect_int);
        for (int k = begin; k < end; ++k) {
            const ThumbnailBlock block = reading->resultAt(k);
            const std::vector<int> &garments = indexes[size_t(k)];
            for (size_t j = 0; j < garments.size() && j < size_t(block.size()); ++j) {
                const int index = garments[j];
                GridGarment &e = m_garments[size_t(index)];
                if (e.picture)
                    continue;
                e.picture = gridPicture(block.at(qsizetype(j)));
                ::Ropa_cv *g = Ropa_cv.at(index);
                if (g && g->Imagen != e.picture) {
                    g->Imagen = e.picture;
                    g->Dibujar_sombra();
                    placeRopa(index, area);
                }
            }
        }
    });
    // Garments read from the wardrobe after the reading began are read next.
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading] {
        if (reading != m_reading)
            return;
        stopReadingThumbnails();
        if (std::any_of(m_garments.begin(), m_garments.end(), [](const GridGarment &e) { return !e.picture; }))
            startReadingThumbnails();
    });
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_readingStop = stop;
    // The reading is a read under way from the moment its blocks go to the pool
    // until the pool's last thread lets go of them (with the copies of the function
    // that reads them): the program's end never sees a block that a thread of the
    // pool has taken, or is between two, as no read.
    auto underWay = std::make_shared<const vst::picture_reader::ReadUnderWay>();
    reading->setFuture(QtConcurrent::mapped(m_readers, std::move(blocks), [stop, underWay](const QStringList &files) {
        // A block started after the reading was stopped (QtConcurrent runs on
        // through a block it has begun) counts for nothing and reads nothing.
        if (stop->load())
            return ThumbnailBlock();
        const vst::picture_reader::StopScope scope(stop.get());
        ThumbnailBlock pictures;
        pictures.reserve(files.size());
        for (const QString &file : files) {
            if (stop->load() || vst::picture_reader::stopped())
                break;
            const QImage picture = grid::readThumbnail(file);
            pictures << (picture.isNull() ? vst::Picture() : vst::Picture(picture));
        }
        return pictures;
    }));
}

void ClosetBrowser::stopReadingThumbnails()
{
    if (!m_reading)
        return;
    QFutureWatcher<ThumbnailBlock> *reading = std::exchange(m_reading, nullptr);
    if (m_readingStop)
        std::exchange(m_readingStop, nullptr)->store(true);
    reading->disconnect(this);
    reading->cancel();
    reading->deleteLater();
}

bool ClosetBrowser::decodingThumbnails() const
{
    return m_reading != nullptr;
}

int ClosetBrowser::madeControls() const
{
    return m_made;
}

::Ropa_cv *ClosetBrowser::ropa(int index)
{
    if (::Ropa_cv *g = Ropa_cv.at(index))
        return g;
    if (index >= int(m_garments.size()) && index < Largo_ropa)
        readRemainingGarments();
    if (index < 0 || index >= Largo_ropa || index >= int(m_garments.size()))
        return nullptr;
    ::Ropa_cv *g = makeRopa(index);
    placeRopa(index, vst::layout::windowRect(Ropa_rect_int));
    return g;
}

int ClosetBrowser::indexOfGarment(qint32 key)
{
    readRemainingGarments();
    int found = -1;
    for (int i = 0; i < int(m_garments.size()); ++i)
        if (m_garments[size_t(i)].key == key)
            found = i; // every garment is compared; the last match holds
    return found;
}

void ClosetBrowser::Ubicar_ropa(int index)
{
    placeRopa(index, vst::layout::windowRect(Ropa_rect_int));
}

void ClosetBrowser::placeRopa(int index, const QRect &area)
{
    ::Ropa_cv *g = Ropa_cv.at(index);
    if (!g) {
        // A garment without its control gets it once its cell comes near the view.
        if (index < 0 || index >= Largo_ropa || index >= int(m_garments.size()))
            return;
        const int rank = m_garments[size_t(index)].orden;
        const grid::Placement cell = grid::place(rank, area, QSize(grid::cell, grid::cell), Barra_ropa_sb->value());
        // Before the window's first paint only the cells in view get their control;
        // those a screen ahead come right after the paint.
        if (!(m_window.firstPaintDone() ? cell.nearby : cell.visible))
            return;
        g = makeRopa(index);
    }
    const grid::Placement p = grid::place(g->Ropa_orden, area, g->size(), Barra_ropa_sb->value());
    g->move(p.topLeft - area.topLeft());
    g->setVisible(p.visible);
    if (p.visible)
        m_shown.push_back(index);
}

void ClosetBrowser::Ajustar_barra_ropa()
{
    Barra_ropa_sb->setMaximum(grid::scrollMaximum(Largo_ropa, Ropa_rect_int->size()));
    Barra_ropa_sb->setValue(0);
}

void ClosetBrowser::Dibujar_ropa()
{
    const QRect area = vst::layout::windowRect(Ropa_rect_int);
    // What showed may go; what is near the view may show (its control made first).
    // The controls further off stay hidden where they are until they come near.
    const std::vector<int> shown = std::exchange(m_shown, {});
    for (const int index : shown)
        placeRopa(index, area);
    if (grid::nearbyRanks(area, Barra_ropa_sb->value(), Largo_ropa).second > int(m_byRank.size()))
        readRemainingGarments();
    const auto [first, last] = grid::nearbyRanks(area, Barra_ropa_sb->value(), int(m_byRank.size()));
    for (int rank = first; rank < last; ++rank)
        placeRopa(m_byRank[size_t(rank)], area);
    std::sort(m_shown.begin(), m_shown.end());
    m_shown.erase(std::unique(m_shown.begin(), m_shown.end()), m_shown.end());
}

void ClosetBrowser::Ropa_cv_Open(int index)
{
    if (::Ropa_cv *g = Ropa_cv.at(index))
        g->setCursor(Qt::OpenHandCursor);
}

bool ClosetBrowser::Ropa_cont_MouseWheel(int, int, int, int deltaY)
{
    Barra_ropa_sb->setValue(Barra_ropa_sb->value() + deltaY);
    return false;
}

void ClosetBrowser::Barra_ropa_sb_ValueChanged()
{
    Dibujar_ropa();
}

void ClosetBrowser::Verano_btn_Action()
{
    Mostrar_ropa(false);
}

void ClosetBrowser::Media_btn_Action()
{
    Mostrar_ropa(false);
}

void ClosetBrowser::Invierno_btn_Action()
{
    Mostrar_ropa(false);
}

void ClosetBrowser::Reloj_mostrar_ropa_Action()
{
    Mostrar_ropa_segunda_parte();
}
