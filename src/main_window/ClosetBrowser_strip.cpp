// The placard strip: one icon per placard that the current wardrobe shows; the
// chosen one at full strength, the one under the pointer stronger than the rest.

#include "GarmentDrag.h"
#include "PlacardStrip.h"
#include "ClosetBrowser.h"
#include "Principal.h"
#include "shared/ui/WindowLayout.h"

#include "core/Vestoria.h"
#include "shared/BuiltinPictures.h"

#include <QPainter>
#include <QScrollBar>

namespace {

// Mask grey levels of an icon's three states.
constexpr int kNotChosen = 128;
// Lower grey levels are stronger: an icon under the pointer shows 32, stronger than the 128 of the
// rest, and the chosen one shows 0.
constexpr int kUnderPointer = 32;
constexpr int kChosen = 0;

} // namespace

// Gives the table's icon when key is an index inside it with a non-null entry. A key of -1, or one
// equal to the table's size, falls back to no_photo().
const vst::Picture *ClosetBrowser::placardIcon(qint64 key) const
{
    const auto &table = App().Icono_placard;
    if (key >= 0 && key < qint64(table.size()) && table[size_t(key)])
        return table[size_t(key)];
    return no_photo();
}

void ClosetBrowser::Mostrar_placards()
{
    // Every icon is closed and made again, one per recordset row, on each call.
    placard_cv.closeAll();

    Placard_recordset = App().Db->select(strip::placardQuery(App().Sexo), {QString::number(App().Guardarropa_id)});

    const int n = Placard_recordset.count();
    Placard_recordset.first();
    // The recordset is advanced only while i < n, so after the last row it stays on that row.
    for (int i = 1; i <= n; ++i) {
        ::placard_cv *icon = newPlacard();
        icon->setEnabled(true);
        // Scroll offset 0 for the layout; Ajustar_barra_placards then resets the bar to 0 to
        // match.
        icon->move(strip::inset, strip::iconTop(i - 1, 0));
        icon->show();
        vst::Picture backdrop(strip::iconSize, strip::iconSize);
        if (const vst::Picture *p = placardIcon(Placard_recordset.integer(QStringLiteral("placard_pk")))) {
            QPainter painter(&backdrop.colour());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(0, 0, strip::iconSize, strip::iconSize), p->composed());
            painter.end();
            // The mask is filled only when a picture was drawn; otherwise the backdrop stays as
            // constructed.
            backdrop.mask().fill(uint(kNotChosen));
        }
        icon->setBackdrop(backdrop);
        if (i < n)
            Placard_recordset.next();
    }

    Ajustar_barra_placards();
    // Focusing comes after the bar and also refills the grid through Mostrar_ropa.
    Enfocar_placards();
}

void ClosetBrowser::Enfocar_placards()
{
    // After the wardrobe editor hid placards the pointer may lie past the last
    // icon: the last one is chosen then. With no placard at all nothing is chosen
    // and the grid stays empty.
    const int chosen = strip::chosenIndex(Puntero_placard, Placard_recordset.count());
    // Placardid 0 marks that no placard is chosen.
    if (chosen < 0) {
        Placardid = 0;
        Mostrar_ropa(false);
        return;
    }
    Puntero_placard = chosen;
    Placard_recordset.first();
    // The recordset walks forward from the first row to row Puntero_placard to read its key.
    for (int k = 0; k < Puntero_placard; ++k)
        Placard_recordset.next();
    Placardid = qint32(Placard_recordset.integer(QStringLiteral("placard_pk")));
    if (::placard_cv *icon = placard_cv.at(Puntero_placard))
        icon->setMaskGrey(kChosen);
    Mostrar_ropa(false);
}

void ClosetBrowser::Ajustar_barra_placards()
{
    Barra_placard_sb->setMaximum(strip::scrollMaximum(Placard_recordset.count(), Placard_rect_int->height()));
    Barra_placard_sb->setValue(0);
}

void ClosetBrowser::placard_cv_Open(int index)
{
    // Icons take dropped pictures and text (a garment dragged from the grid).
    if (::placard_cv *icon = placard_cv.at(index))
        GarmentDrag::makeTarget(icon, GarmentDrag::Pictures | GarmentDrag::Texts,
                                [this, index](const QMimeData *mime, const QPoint &) {
                                    placard_cv_DropObject(index, mime);
                                });
}

bool ClosetBrowser::placard_cv_MouseDown(int index, int, int)
{
    // The previous chosen icon is dimmed before the pointer moves. Enfocar_placards then makes the
    // new one full strength.
    if (::placard_cv *icon = placard_cv.at(Puntero_placard))
        icon->setMaskGrey(kNotChosen);
    Puntero_placard = index;
    Enfocar_placards();
    return false;
}

void ClosetBrowser::placard_cv_MouseEnter(int index, int windowY)
{
    const QRect area = vst::layout::windowRect(Placard_rect_int);
    if (windowY < area.top() || windowY > area.top() + area.height())
        return;
    // The chosen icon keeps grey 0 on both entering and leaving.
    if (index == Puntero_placard)
        return;
    if (::placard_cv *icon = placard_cv.at(index)) {
        icon->setMaskGrey(kUnderPointer);
        icon->repaint();
    }
}

void ClosetBrowser::placard_cv_MouseExit(int index)
{
    if (index == Puntero_placard)
        return;
    if (::placard_cv *icon = placard_cv.at(index)) {
        icon->setMaskGrey(kNotChosen);
        icon->repaint();
    }
}

bool ClosetBrowser::Placard_cont_MouseWheel(int, int, int, int deltaY)
{
    // The wheel's deltaY is added to the bar's value. valueChanged then moves the icons through
    // Barra_placard_sb_ValueChanged.
    Barra_placard_sb->setValue(Barra_placard_sb->value() + deltaY);
    return false;
}

void ClosetBrowser::Barra_placard_sb_ValueChanged()
{
    const int v = Barra_placard_sb->value();
    // Each icon k is placed at strip::iconTop(k, v), so all visible icons shift together with the
    // bar.
    for (int k = 0; k < Placard_recordset.count(); ++k)
        if (::placard_cv *icon = placard_cv.at(k))
            icon->move(icon->x(), strip::iconTop(k, v));
}
