// The events of the combination open on the selection area: the strip with its
// list and "New event", and the panel that takes the strip's place while one event
// is shown or a new one is entered.

#include "OutfitLists.h"
#include "OutfitPanel.h"
#include "Principal.h"

#include "core/Vestoria.h"
#include "combinations/EventStore.h"
#include "platform/Seams.h"
#include "shared/BevelButton.h"
#include "shared/Calendar.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

void OutfitPanel::Eventos_list_Open()
{
    // The event name takes whatever the 100-pixel date column leaves.
    outfit::setUpList(Eventos_list, {QStringLiteral("Event"), QStringLiteral("Date")}, {-1, 100});
}

void OutfitPanel::Cargar_eventos()
{
    // The list is rebuilt from scratch for the open combination's key. Each row's key goes into
    // column 0 for Eventos_list_CellClick.
    const std::vector<combination::EventRow> rows = combination::events(*App().Db, Combinaciones_enc_id);
    Eventos_list->setRowCount(0);
    Eventos_list->setColumnCount(2);
    for (const combination::EventRow &row : rows) {
        const int r = Eventos_list->rowCount();
        Eventos_list->insertRow(r);
        auto *name = new QTableWidgetItem(row.nombre);
        name->setData(Qt::UserRole, row.key); // the row's hidden key
        Eventos_list->setItem(r, 0, name);
        Eventos_list->setItem(r, 1, new QTableWidgetItem(row.fecha));
    }
}

void OutfitPanel::showEventPanel(bool shown)
{
    // The event panel and the events strip are always shown alternately, never both.
    Rectangulo_evento_detalle->setVisible(shown);
    Rectangulo_eventos_list->setVisible(!shown);
}

bool OutfitPanel::Eventos_list_CellClick(int row, int)
{
    const QTableWidgetItem *item = Eventos_list->item(row, 0);
    if (!item)
        return false;
    const std::optional<combination::EventRow> event = combination::event(*App().Db, item->data(Qt::UserRole).toInt());
    if (!event) {
        // Deleted meanwhile: the list is out of date.
        Cargar_eventos();
        return false;
    }
    Evento_id = event->key;
    // An event without a date shows today's date.
    Fecha_evento = event->date.value_or(m_window.Hoy);
    Evento_nombre->setText(event->nombre);
    Evento_notas_txt->setPlainText(event->notas);
    Evento_fecha_txt->setText(Fecha_evento.shortDate());
    showEventPanel(true);
    // After the fields, whose changes switch Modify on.
    Evento_agregar_btn->setEnabled(false);
    Evento_modificar_btn->setEnabled(false);
    Evento_borrar_btn->setEnabled(true);
    return false;
}

void OutfitPanel::Evento_nuevo_btn_Action()
{
    showEventPanel(true);
    Fecha_evento = m_window.Hoy;
    Evento_fecha_txt->setText(Fecha_evento.shortDate());
    // Name and notes start as a single space, which eventFields treats as no name, so saving it
    // unchanged stores "Event without name".
    Evento_nombre->setText(QStringLiteral(" "));
    Evento_notas_txt->setPlainText(QStringLiteral(" "));
    // Evento_id is zeroed after the fields are set, and the buttons are switched off after that.
    // This undoes whatever the text-change handlers enabled for the event shown before.
    Evento_id = 0;
    Evento_agregar_btn->setEnabled(false);
    Evento_modificar_btn->setEnabled(false);
    Evento_borrar_btn->setEnabled(false);
    m_window.update();
}

void OutfitPanel::Evento_nombre_TextChange()
{
    // For a new event (key 0), only a name change enables Save; a change of date or notes alone
    // does not.
    if (Evento_id > 0)
        Evento_modificar_btn->setEnabled(true);
    else
        Evento_agregar_btn->setEnabled(true);
}

void OutfitPanel::Evento_fecha_txt_TextChange()
{
    if (Evento_id > 0)
        Evento_modificar_btn->setEnabled(true);
}

void OutfitPanel::Evento_notas_txt_TextChange()
{
    if (Evento_id > 0)
        Evento_modificar_btn->setEnabled(true);
}

bool OutfitPanel::Evento_fecha_txt_MouseDown(int, int)
{
    Calendar *calendar = vst::win<Calendar>();
    // The calendar opens 100 pixels right of and 200 above the date field. The chosen date is
    // written back to the field, which fires Evento_fecha_txt_TextChange.
    calendar->move(screenPoint(Evento_fecha_txt, 100, -200));
    Fecha_evento.setTotalSeconds(calendar->GetDate(Fecha_evento));
    Evento_fecha_txt->setText(Fecha_evento.shortDate());
    return false;
}

combination::EventFields OutfitPanel::eventFields()
{
    // The default name is written into the field itself, so the panel shows what gets stored.
    if (Evento_nombre->text().trimmed().isEmpty())
        Evento_nombre->setText(QStringLiteral("Event without name"));
    return {Evento_nombre->text(), Evento_notas_txt->toPlainText(), Fecha_evento};
}

void OutfitPanel::Evento_agregar_btn_Action()
{
    // The panel closes and the list reloads whether or not the store succeeded.
    if (!combination::addEvent(*App().Db, Combinaciones_enc_id, eventFields()))
        vst::showMessage(QStringLiteral("¡ERROR! ¡No se pudo cargar el evento!"));
    showEventPanel(false);
    Cargar_eventos();
}

void OutfitPanel::Evento_modificar_btn_Action()
{
    // As with adding, the panel closes and the list reloads even after a failed modification.
    if (!combination::modifyEvent(*App().Db, Evento_id, eventFields()))
        vst::showMessage(QStringLiteral("¡ERROR! ¡No se pudo modificar la combinacion!"));
    showEventPanel(false);
    Cargar_eventos();
}

void OutfitPanel::Evento_borrar_btn_Action()
{
    // Evento_id is the key of the event last opened from the list; Delete is enabled only there.
    if (!combination::deleteEvent(*App().Db, Evento_id))
        vst::showMessage(QStringLiteral("¡ERROR! ¡No se pudo borrar el evento!"));
    showEventPanel(false);
    Cargar_eventos();
}

void OutfitPanel::Evento_salir_btn_Action()
{
    // Nothing is stored. The panel's fields keep their text until another event is opened or
    // begun.
    showEventPanel(false);
    m_window.update();
}
