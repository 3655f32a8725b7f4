// The garment grid: the garments of the chosen placard worn in a ticked season,
// best score first, in cells of 100 pixels at a pitch of 110.

#include "GarmentGrid.h"
#include "ClosetBrowser.h"
#include "Principal.h"

#include "garments/Visor.h"
#include "shared/ui/WindowLayout.h"

#include "core/Vestoria.h"
#include "platform/Seams.h"
#include "shared/BuiltinPictures.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace {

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
    Ropa_cv.closeAll();
    // The count goes with the controls, so that a scroll, a wheel turn or a
    // reordering before the rebuild finds nothing to place.
    Largo_ropa = 0;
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

void ClosetBrowser::Mostrar_ropa_segunda_parte()
{
    // Every display of the grid empties the garment editor for a new garment.
    vst::win<Visor>()->Limpia_visor();

    // With no placard shown there is nothing to select.
    const bool placardChosen = Placard_recordset.count() > 0;
    vst::RecordSet rs;
    if (placardChosen)
        rs = App().Db->select(grid::garmentQuery(Verano_btn->isChecked(), Media_btn->isChecked(),
                                                 Invierno_btn->isChecked()),
                              {QString::number(App().Guardarropa_id), QString::number(Placardid)});
    // A query that fails reads nothing: the user hears that the wardrobe could not
    // be read, and no empty placard is shown in its place.
    const bool unreadable = placardChosen && !rs.isValid();
    if (unreadable)
        vst::showMessage(QStringLiteral("The wardrobe could not be read.\n") + App().Db->errorMessage());
    Largo_ropa = rs.count();

    std::shared_ptr<const vst::Picture> placeholder;
    rs.first();
    for (int n = 0; n < Largo_ropa; ++n, rs.next()) {
        ::Ropa_cv *g = newRopa();
        g->Nombre_ropa = rs.text(QStringLiteral("nombre"));
        g->Notas_ropa = rs.text(QStringLiteral("notas"));
        g->Placard_id = qint32(rs.integer(QStringLiteral("placard_fk")));
        g->Verano = rs.boolean(QStringLiteral("verano"));
        g->Media = rs.boolean(QStringLiteral("media"));
        g->Invierno = rs.boolean(QStringLiteral("invierno"));
        g->Ropa_id = qint32(rs.integer(QStringLiteral("ropa_pk")));
        g->Ropa_puntaje = qint32(rs.integer(QStringLiteral("puntaje")));

        // Read on every display; a missing or unreadable thumbnail shows no_photo.
        // (The existence test comes first: the reader would otherwise try the
        // name with every picture suffix appended.)
        const QString path = App().garmentPicturePath(QStringLiteral("mini"), g->Ropa_id);
        vst::Picture thumbnail = QFile::exists(path) ? vst::Picture::fromFile(path) : vst::Picture();
        if (!thumbnail.isNull()) {
            g->Imagen = std::make_shared<const vst::Picture>(std::move(thumbnail));
        } else {
            if (!placeholder) {
                const vst::Picture *np = no_photo();
                placeholder = np ? std::make_shared<const vst::Picture>(*np)
                                 : std::make_shared<const vst::Picture>(grid::cell, grid::cell);
            }
            g->Imagen = placeholder;
        }
        g->Dibujar_sombra();

        g->Ropa_color = QColor(colourComponent(rs.integer(QStringLiteral("rojo"))),
                               colourComponent(rs.integer(QStringLiteral("verde"))),
                               colourComponent(rs.integer(QStringLiteral("azul"))));
        g->Ropa_orden = n;
        Ubicar_ropa(n);
    }

    Ajustar_barra_ropa();

    fondo_ropa_cv->setBackdrop(placardChosen ? emptyPlacardPicture(placardIcon(Placardid), fondo_ropa_cv->size())
                                             : vst::Picture());
    const bool empty = placardChosen && !unreadable && Largo_ropa == 0;
    fondo_ropa_cv->setVisible(empty);
    Mensaje_fondo_ropa->setVisible(empty);

    // The Amazon window's idle preview takes the same picture here once that
    // window exists: grid::centredIn(Rect_foto, fondo_ropa_cv->size()).

    Marcar_ropa();
    m_window.setCursor(Qt::ArrowCursor);
}

void ClosetBrowser::Ubicar_ropa(int index)
{
    ::Ropa_cv *g = Ropa_cv.at(index);
    if (!g)
        return;
    const QRect area = vst::layout::windowRect(Ropa_rect_int);
    const grid::Placement p = grid::place(g->Ropa_orden, area, g->size(), Barra_ropa_sb->value());
    g->move(p.topLeft - area.topLeft());
    g->setVisible(p.visible);
}

void ClosetBrowser::Ajustar_barra_ropa()
{
    Barra_ropa_sb->setMaximum(grid::scrollMaximum(Largo_ropa, Ropa_rect_int->size()));
    Barra_ropa_sb->setValue(0);
}

void ClosetBrowser::Dibujar_ropa()
{
    for (int i = 0; i < Largo_ropa; ++i)
        Ubicar_ropa(i);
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
