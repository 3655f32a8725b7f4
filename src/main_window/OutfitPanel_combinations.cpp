// The combination on the selection area: its name, date and notes, saving and
// modifying it, clearing the area, deleting it, the list of the wardrobe's
// combinations and reopening one from there.

#include "OutfitLists.h"
#include "OutfitPanel.h"
#include "Principal.h"
#include "shared/ui/WindowLayout.h"

#include "core/Vestoria.h"
#include "combinations/CombinationStore.h"
#include "platform/Seams.h"
#include "shared/BevelButton.h"
#include "shared/Calendar.h"
#include "shared/Mensajecito.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace {

// The save button reads kSave while the open combination has no key and kModify once it is stored.
// Combinaciones_btn_Action decides whether the list is shown by comparing the list button's text
// with kShowList, so these texts also hold state.
const QString kSave = QStringLiteral("Save");
const QString kModify = QStringLiteral("Modify");
const QString kShowList = QStringLiteral("Combinations");
const QString kHideList = QStringLiteral("Hide combinations");

} // namespace

// ------------------------------------------------------------------ the strip's fields

void OutfitPanel::combinacion_txt_KeyDown()
{
    // Any key pressed in the name field enables saving, even one that changes nothing. This holds
    // for a new combination (key 0) too, so typing a name alone is enough to save a new one.
    Comb_grabar_btn->setEnabled(true);
}

void OutfitPanel::Combinacion_notas_txt_TextChange()
{
    // Saving is enabled here only for a stored combination; on a new one the notes alone do not
    // enable it. setPlainText in Combinaciones_list_CellClick also lands here, which is why that
    // method switches Save off afterwards.
    if (Combinaciones_enc_id > 0)
        Comb_grabar_btn->setEnabled(true);
}

void OutfitPanel::Modificado_txt_TextChange()
{
    // This also fires when Limpiar_combinaciones, a reopen or the calendar sets the date text, so
    // a date set by the code counts like an edit.
    if (Combinaciones_enc_id > 0)
        Comb_grabar_btn->setEnabled(true);
}

QPoint OutfitPanel::screenPoint(const QWidget *control, int dx, int dy) const
{
    // The control's position in the window is mapped to the screen through the window's content
    // widget, then shifted. For example, dx 100 and dy -33 put the point 100 pixels right of and
    // 33 above the field's corner.
    return m_window.content()->mapToGlobal(vst::layout::windowPos(control)) + QPoint(dx, dy);
}

bool OutfitPanel::Modificado_txt_MouseDown(int, int)
{
    Calendar *calendar = vst::win<Calendar>();
    calendar->move(screenPoint(Modificado_txt, 100, -33));
    // GetDate yields total seconds that replace the combination's date. Setting the field's text
    // then fires Modificado_txt_TextChange, which enables Save for a stored combination.
    Fecha_combinacion.setTotalSeconds(calendar->GetDate(Fecha_combinacion));
    Modificado_txt->setText(Fecha_combinacion.shortDate());
    return false;
}

// ------------------------------------------------------------------ saving

void OutfitPanel::Comb_grabar_btn_Action()
{
    // A blank name is replaced in the field itself before the header is built, so the stored name
    // and the shown one agree.
    if (combinacion_txt->text().trimmed().isEmpty())
        combinacion_txt->setText(QStringLiteral("Combination without name"));
    const combination::Header header{combinacion_txt->text(), Combinacion_notas_txt->toPlainText(),
                                     Fecha_combinacion};
    std::vector<combination::Placement> garments;
    // There is one placement per placed garment, in the window's order; a garment placed twice is
    // saved twice.
    for (const ::Prenda_cv *g : prendas())
        garments.push_back({g->Ropa_id, g->x(), g->y()}); // offsets from the area's top-left corner

    vst::Db &db = *App().Db;
    QString done;
    combination::Failure failure = combination::Failure::None;
    // Key 0 means a new combination. saveNew stores it under the current wardrobe, and only on
    // success does its key become Combinaciones_enc_id, so the next save modifies it instead.
    if (Combinaciones_enc_id == 0) {
        const combination::Saved saved = combination::saveNew(db, header, App().Guardarropa_id, garments);
        failure = saved.failure;
        if (failure == combination::Failure::None)
            Combinaciones_enc_id = saved.key;
        done = QStringLiteral("Combination saved");
    } else {
        failure = combination::modify(db, Combinaciones_enc_id, header, garments);
        done = QStringLiteral("Modification done");
    }
    // Nothing was stored: the user may try again, with the button still on.
    if (failure != combination::Failure::None) {
        vst::showMessage(combination::failureMessage(failure));
        return;
    }

    // Reloading the list shows the saved name and date and selects the row whose key is now open.
    Cargar_combinaciones();
    Comb_grabar_btn->setEnabled(false);
    Comb_grabar_btn->setText(kModify);
    Comb_borrar_btn->setEnabled(true);
    Evento_nuevo_btn->setEnabled(true);
    Comb_limpiar_btn->setFocus();
    Mensajecito::showBeside(done, Comb_grabar_btn, 0, 50);
    closet().Marcar_ropa();
}

// ------------------------------------------------------------------ clearing and deleting

void OutfitPanel::Limpiar_combinaciones()
{
    // The area goes back to an unnamed, undated-by-user combination dated today, with key 0.
    Fecha_combinacion = m_window.Hoy;
    combinacion_txt->clear();
    Combinacion_notas_txt->clear();
    Modificado_txt->setText(Fecha_combinacion.shortDate());
    Seleccion_mensaje_fondo->show();
    Manda_mail_btn->hide();
    Combinaciones_enc_id = 0;
    // Every control index down to 0 is passed to closePrenda, which takes the garment off at once
    // and deletes its control after the event.
    for (int i = Prenda_cv.size() - 1; i >= 0; --i)
        closePrenda(i);
    Puntero_seleccion = 0;
}

void OutfitPanel::backToNewCombination()
{
    // This puts the controls back to an unsaved combination: there is nothing to delete, print or
    // attach events to, and Save stays off until a name is typed. The event panel gives way to an
    // emptied events strip.
    Comb_borrar_btn->setEnabled(false);
    Comb_grabar_btn->setText(kSave);
    Comb_grabar_btn->setEnabled(false);
    Comb_imprimir_btn->setEnabled(false);
    Evento_nuevo_btn->setEnabled(false);
    Rectangulo_evento_detalle->hide();
    Rectangulo_eventos_list->show();
    Eventos_list->setRowCount(0);
}

// Beyond Limpiar_combinaciones, this also empties and hides the combination list, shows the closet
// again and resets the list button, so the next press reloads the list.
void OutfitPanel::Comb_limpiar_btn_Action()
{
    Limpiar_combinaciones();
    Combinaciones_list->setRowCount(0);
    Seleccion_rect_datos->show();
    Combinaciones_cont->hide();
    closet().Grand_placard_cont->show();
    Modificado_txt->setText(m_window.Hoy.shortDate());
    Combinaciones_btn->setText(kShowList);
    backToNewCombination();
    closet().Marcar_ropa();
}

void OutfitPanel::Comb_borrar_btn_Action()
{
    // Only a stored combination (key above 0) can be deleted.
    if (Combinaciones_enc_id <= 0)
        return;
    // Nothing was deleted: the combination stays open for another try.
    const combination::Failure failure = combination::remove(*App().Db, Combinaciones_enc_id);
    if (failure != combination::Failure::None) {
        vst::showMessage(combination::failureMessage(failure));
        return;
    }
    // The area is cleared first so that the key is 0 when the list reloads, and no row stays
    // selected for the deleted combination.
    Limpiar_combinaciones();
    Cargar_combinaciones();
    backToNewCombination();
    Mensajecito::showBeside(QStringLiteral("Combination deleted"), Comb_borrar_btn, 0, 50);
    closet().Marcar_ropa();
}

// ------------------------------------------------------------------ the list

void OutfitPanel::Combinaciones_list_Open()
{
    // Widths are given as name, date and notes. A list 483 pixels wide starts at 241, 80 and
    // whatever is left.
    outfit::setUpList(Combinaciones_list,
                      {QStringLiteral("Combination"), QStringLiteral("Date"), QStringLiteral("Notes")},
                      {Combinaciones_list->width() / 2, 80, -1});
    // The name column keeps half the list's width; the notes take the rest.
    Combinaciones_list->installEventFilter(this);
    Cargar_combinaciones();
}

bool OutfitPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the combination list are acted on, by setting column 0 again to half the new
    // width. The event then goes on to the list as usual.
    if (watched == Combinaciones_list && event->type() == QEvent::Resize)
        Combinaciones_list->setColumnWidth(0, Combinaciones_list->width() / 2);
    return QObject::eventFilter(watched, event);
}

void OutfitPanel::Cargar_combinaciones()
{
    // The rows are read first, then the table is rebuilt from scratch, so it matches the store at
    // that moment.
    const std::vector<combination::Listed> rows = combination::list(*App().Db, App().Guardarropa_id);
    Combinaciones_list->setRowCount(0);
    Combinaciones_list->setColumnCount(3);
    for (const combination::Listed &row : rows) {
        const int r = Combinaciones_list->rowCount();
        Combinaciones_list->insertRow(r);
        auto *name = new QTableWidgetItem(row.nombre);
        // Combinaciones_list_CellClick reads this key back from column 0, whichever column was
        // clicked.
        name->setData(Qt::UserRole, row.key); // the row's hidden key
        Combinaciones_list->setItem(r, 0, name);
        Combinaciones_list->setItem(r, 1, new QTableWidgetItem(row.modificado));
        Combinaciones_list->setItem(r, 2, new QTableWidgetItem(row.notas));
        // Only the row of the open combination is selected, if that combination is listed.
        if (row.key == Combinaciones_enc_id)
            Combinaciones_list->selectRow(r);
    }
}

void OutfitPanel::Combinaciones_btn_Action()
{
    // Showing the list reloads it first. The list panel and the closet's panel are shown in turn,
    // and the button's text records which one is up.
    if (Combinaciones_btn->text() == kShowList) {
        Cargar_combinaciones();
        Combinaciones_cont->show();
        closet().Grand_placard_cont->hide();
        Combinaciones_btn->setText(kHideList);
    } else {
        Combinaciones_cont->hide();
        closet().Grand_placard_cont->show();
        Combinaciones_btn->setText(kShowList);
    }
}

// ------------------------------------------------------------------ reopening

bool OutfitPanel::Combinaciones_list_CellClick(int row, int)
{
    const QTableWidgetItem *item = Combinaciones_list->item(row, 0);
    // A row without an item in column 0 does nothing.
    if (!item)
        return false;
    vst::Db &db = *App().Db;
    const qint32 key = item->data(Qt::UserRole).toInt();
    const std::optional<combination::StoredHeader> header = combination::header(db, key);
    if (!header) {
        // Deleted meanwhile: the list is out of date.
        Cargar_combinaciones();
        return false;
    }

    Combinaciones_enc_id = key;
    // A stored header without a date keeps the previous Fecha_combinacion, which is today's or
    // that of the combination shown before.
    if (header->modificado)
        Fecha_combinacion = *header->modificado;
    combinacion_txt->setText(header->nombre);
    Combinacion_notas_txt->setPlainText(header->notas);
    Modificado_txt->setText(Fecha_combinacion.shortDate());

    // The previous combination's garments are taken off before the stored ones are placed at their
    // saved offsets from the area's corner.
    for (int i = Prenda_cv.size() - 1; i >= 0; --i)
        closePrenda(i);
    bool placed = false;
    for (const combination::Placement &d : combination::placements(db, key)) {
        // A garment deleted from the closet since is left out.
        const std::optional<combination::Garment> garment = combination::garment(db, d.ropaId);
        if (!garment)
            continue;
        ::Prenda_cv *g = placePrenda(*garment, QPoint(d.izquierda, d.arriba));
        g->setFocus();
        placed = true;
    }
    // The selection is scaled once, after every garment is placed.
    Escalar_seleccion();

    Comb_borrar_btn->setEnabled(true);
    Evento_nuevo_btn->setEnabled(true);
    Comb_imprimir_btn->setEnabled(true);
    // Save is switched off after the fields are set, because setting them fires the text-change
    // handlers that enable it for a stored key.
    Comb_grabar_btn->setEnabled(false);
    Comb_grabar_btn->setText(kModify);
    Rectangulo_evento_detalle->hide();
    Rectangulo_eventos_list->show();
    // The hint shows only when no garment could be placed, and Send mail only when at least one
    // was.
    Seleccion_mensaje_fondo->setVisible(!placed);
    Manda_mail_btn->setVisible(placed);
    closet().Marcar_ropa();
    // The events are reloaded for the key just opened.
    Cargar_eventos();
    return false;
}
