#pragma once

#include "shared/ui/ArrayControls.h"
#include "shared/ui/Controls.h"
#include "platform/ControlArray.h"

#include "platform/Date.h"
#include "platform/Picture.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class BevelButton;
class ClosetBrowser;
class LargePictureReads;
class Principal;
class QLabel;
class QLineEdit;
class QMimeData;
class QPlainTextEdit;
class QTableWidget;

namespace combination {
struct EventFields;
struct Garment;
}
namespace sheet {
struct Content;
}

// The outfit side of the main window: the selection area where garments dropped
// from the grid make a combination, the combination's name, date and notes with
// saving, clearing and deleting it, the list of the wardrobe's combinations, the
// combination's events, and the combination printed as a sheet or mailed as one
// picture.
//
// The part owns its controls and their handlers; the main window builds it, places
// its controls in the window's construction order and relays the window's events.
// Files: OutfitPanel_layout.cpp (construction and bindings), _selection (the
// area), _combinations (the combination and its list), _events, _printing
// (printing and mailing). Statements, page and picture layouts live in
// src/combinations/.
class OutfitPanel : public QObject {
    Q_OBJECT
public:
    explicit OutfitPanel(Principal &window);
    ~OutfitPanel() override;

    // ---- Properties
    vst::Date Fecha_combinacion;
    qint32 Combinaciones_enc_id = 0;
    vst::Date Fecha_evento;
    qint32 Evento_id = 0;
    qint32 Puntero_seleccion = 0;
    qint32 Viejo_x = 0;
    qint32 Viejo_y = 0;

    // ---- The right-hand column
    vst::BackdropCanvas *Grand_seleccion_cont = nullptr;
    vst::BackdropCanvas *Seleccion_cont = nullptr;
    vst::BackdropCanvas *Rectangulo_eventos_list = nullptr;
    vst::BackdropCanvas *Seleccion_rect_datos = nullptr;
    QLineEdit *combinacion_txt = nullptr;
    BevelButton *Comb_grabar_btn = nullptr;
    BevelButton *Comb_limpiar_btn = nullptr;
    QLineEdit *Modificado_txt = nullptr;
    BevelButton *Comb_borrar_btn = nullptr;
    QPlainTextEdit *Combinacion_notas_txt = nullptr;
    QLabel *StaticText5 = nullptr;
    QLabel *StaticText7 = nullptr;
    BevelButton *Comb_imprimir_btn = nullptr;
    Rectangulo *Seleccion_rect_medio = nullptr;
    Rectangulo *Seleccion_rect_int = nullptr;
    QLabel *Seleccion_mensaje_fondo = nullptr;
    vst::ControlArray<::Prenda_cv> Prenda_cv;
    QLabel *Manda_mail_btn = nullptr;
    QTableWidget *Eventos_list = nullptr;
    BevelButton *Evento_nuevo_btn = nullptr;
    // ---- The combination-list panel and its button
    BevelButton *Combinaciones_btn = nullptr;
    vst::BackdropCanvas *Combinaciones_cont = nullptr;
    Rectangulo *Combinaciones_rect_medio = nullptr;
    QTableWidget *Combinaciones_list = nullptr;
    // ---- The event panel
    vst::BackdropCanvas *Rectangulo_evento_detalle = nullptr;
    QLineEdit *Evento_nombre = nullptr;
    QLineEdit *Evento_fecha_txt = nullptr;
    QPlainTextEdit *Evento_notas_txt = nullptr;
    BevelButton *Evento_agregar_btn = nullptr;
    QLabel *StaticText2 = nullptr;
    QLabel *StaticText4 = nullptr;
    BevelButton *Evento_salir_btn = nullptr;
    BevelButton *Evento_borrar_btn = nullptr;
    BevelButton *Evento_modificar_btn = nullptr;

    // ---- Construction, in the window's order (Principal_layout.cpp)
    void buildListPanel(QWidget *window);
    void buildColumn(QWidget *container, QWidget *window);
    void buildButtonShadows(QWidget *buttons);
    void buildSelectionArea();
    void buildListButtonAndEvents(QWidget *buttons);
    void buildPrintAndMail();
    // Connects the controls' events, once they are all made.
    void bind();

    // ---- The selection area
    // A new garment control for the selection area, with the template's settings,
    // lying below "Send mail"; the caller places and shows it.
    ::Prenda_cv *newPrenda();
    // The garments on the selection area, in the window's order (by index).
    std::vector<::Prenda_cv *> prendas() const;
    // Their keys in the same order; a garment placed twice comes twice.
    std::vector<qint32> seleccionKeys() const;
    void Seleccion_rect_int_Open();
    void Seleccion_rect_int_DropObject(const QMimeData *mime, const QPoint &pos);
    bool Prenda_cv_MouseDown(int index, int x, int y);
    void Prenda_cv_Open(int index);
    void Prenda_cv_MouseEnter(int index);
    void Prenda_cv_MouseExit(int index);
    void Grand_seleccion_cont_MouseExit();
    // Takes the selection-area garment at a control index off the selection area.
    void Borrar_prenda(qint32 index);
    void Escalar_seleccion();
    // The placed garment of a hover, found again by its key (-1 when gone).
    int hoveredPrenda(qint32 key) const;

    // ---- The combination and its list
    void combinacion_txt_KeyDown();
    void Combinacion_notas_txt_TextChange();
    void Modificado_txt_TextChange();
    bool Modificado_txt_MouseDown(int x, int y);
    void Comb_grabar_btn_Action();
    void Limpiar_combinaciones();
    void Comb_limpiar_btn_Action();
    void Comb_borrar_btn_Action();
    void Combinaciones_list_Open();
    void Cargar_combinaciones();
    bool Combinaciones_list_CellClick(int row, int column);
    void Combinaciones_btn_Action();

    // ---- Events
    void Eventos_list_Open();
    void Cargar_eventos();
    bool Eventos_list_CellClick(int row, int column);
    void Evento_nuevo_btn_Action();
    void Evento_nombre_TextChange();
    void Evento_fecha_txt_TextChange();
    void Evento_notas_txt_TextChange();
    bool Evento_fecha_txt_MouseDown(int x, int y);
    void Evento_agregar_btn_Action();
    void Evento_modificar_btn_Action();
    void Evento_borrar_btn_Action();
    void Evento_salir_btn_Action();

    // ---- Printing and mailing
    // Print and Send mail read the garments' large pictures off the window's
    // thread; the page is printed, or the picture handed to the mail program, once
    // they are in. Meanwhile both are disabled and the window shows the busy
    // cursor.
    void Comb_imprimir_btn_Action();
    // What the printed sheet shows now: the fields, the placed garments and the
    // latest events of the open combination, all but the garments' large pictures
    // (left null: Print reads them).
    sheet::Content sheetContent() const;
    bool Manda_mail_btn_MouseDown(int x, int y);
    void Manda_mail_btn_MouseEnter();
    void Manda_mail_btn_MouseExit();
    // Whether the large pictures of a print or a mail are being read.
    bool readingLargePictures() const { return !m_largeReads.isNull(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClosetBrowser &closet() const;
    int prendaIndex(const ::Prenda_cv *garment) const;
    // Takes a placed garment off at once; its control is deleted after the event
    // (after its own drag, when it is the one being dragged).
    void closePrenda(int index);
    // A new placed garment at an offset on the area, shown with its shadow and
    // frame; its picture is the one given, or else the garment's thumbnail.
    ::Prenda_cv *placePrenda(const combination::Garment &garment, const QPoint &offset,
                             std::shared_ptr<const vst::Picture> picture = {});
    std::shared_ptr<const vst::Picture> garmentThumbnail(qint32 key) const;
    // Starts reading the large pictures of the placed garments (seleccionKeys),
    // for a print or a mail, and shows that the window is busy with it.
    LargePictureReads *startLargeReads();
    // Stops the reads (what is under way stops at its next row or scan and brings
    // nothing) and shows the window ready again.
    void endLargeReads();
    void backToNewCombination();
    void showEventPanel(bool shown);
    // The event panel's fields, with the empty-name rule applied.
    combination::EventFields eventFields();
    // A point on the screen at an offset from a control's top-left corner.
    QPoint screenPoint(const QWidget *control, int dx, int dy) const;

    Principal &m_window;
    QPointer<::Prenda_cv> m_prendaDragSource;
    QPointer<LargePictureReads> m_largeReads;
};
