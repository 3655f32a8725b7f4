#pragma once

#include "shared/ui/ArrayControls.h"
#include "shared/ui/Controls.h"
#include "platform/ControlArray.h"

#include "platform/Date.h"
#include "platform/Db.h"
#include "platform/Registry.h"

#include <QMainWindow>
#include <QPointer>
#include <map>

class BevelButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPlainTextEdit;
class QScrollBar;
class QTableWidget;
class QTimer;

namespace combination {
struct EventFields;
struct Garment;
}
namespace sheet {
struct Content;
}

// The main window: the placard strip and the garment grid of the current wardrobe
// on the left, the selection area of a combination on the right, and the buttons
// that open the other windows. There is one; closing it ends the program.
//
// Controls stand at fixed places in window coordinates (pixels from the top-left
// corner of the content below the menu bar) and follow the window's size through
// their anchors (WindowLayout.h). The window is split over several files:
// Principal_layout.cpp and Principal_layout_more.cpp build the controls,
// Principal_placards.cpp runs the strip, Principal_ropa.cpp the grid.
class Principal : public vst::Window<QMainWindow> {
    Q_OBJECT
public:
    Principal();
    ~Principal() override;

    // Design size of the content, also its minimum.
    static constexpr int designWidth = 1024;
    static constexpr int designHeight = 650;

    // The content widget: the origin of window coordinates.
    QWidget *content() const { return m_content; }

    // ---- Properties
    qint32 Puntero_ropa = 0;
    qint32 Placardid = 0;
    vst::RecordSet Placard_recordset;
    qint32 Puntero_placard = 0;
    vst::Date Fecha_combinacion;
    vst::Date Hoy;
    double tiempo = 0;
    qint32 Combinaciones_enc_id = 0;
    vst::Date Fecha_evento;
    qint32 Evento_id = 0;
    qint32 Puntero_seleccion = 0;
    qint32 Visor_izquierda = -1;
    qint32 Visor_arriba = -1;
    QString Reloj_accion;
    qint32 Puntero_old = 0;
    qint32 Largo_ropa = 0;
    QPointer<Percha> Arrastre_cv;
    qint32 Viejo_x = 0;
    qint32 Viejo_y = 0;

    // ---- Controls whose container is the window
    vst::BackdropCanvas *Contenedor_cv = nullptr;
    PatternCanvas *Fondo_cv = nullptr;
    vst::BackdropCanvas *Combinaciones_cont = nullptr;
    vst::BackdropCanvas *Ampliacion_cont = nullptr;
    vst::BackdropCanvas *Rectangulo_evento_detalle = nullptr;

    // ---- In Contenedor_cv
    vst::BackdropCanvas *Grand_placard_cont = nullptr;
    vst::BackdropCanvas *Grand_seleccion_cont = nullptr;
    vst::BackdropCanvas *Botonera_rect = nullptr;
    vst::BackdropCanvas *Tacho_cv = nullptr;
    QLabel *Marca_txt = nullptr;
    QLabel *Clima_txt = nullptr;
    QLabel *Regalo_txt = nullptr;

    // ---- The left column: placard strip and garment grid
    Rectangulo *Placard_cont = nullptr;
    Rectangulo *Placard_rect_int = nullptr;
    QScrollBar *Barra_placard_sb = nullptr;
    Rectangulo *Ropa_cont = nullptr;
    Rectangulo *Ropa_rect_int = nullptr;
    QScrollBar *Barra_ropa_sb = nullptr;
    vst::BackdropCanvas *fondo_ropa_cv = nullptr;
    QLabel *Mensaje_fondo_ropa = nullptr;
    vst::ControlArray<::placard_cv> placard_cv;
    vst::ControlArray<::Ropa_cv> Ropa_cv;

    // ---- The button panel
    PagePanel *Filtros_panel = nullptr;
    BevelButton *visor_btn = nullptr;
    BevelButton *Combinaciones_btn = nullptr;
    BevelButton *Sexo_btn = nullptr;
    RoundRect *Color_btn = nullptr;
    QLabel *colores_txt = nullptr;
    BevelButton *Amazon_btn = nullptr;
    BevelButton *BevelButton1 = nullptr;
    BevelButton *Sexo_btn1 = nullptr;
    QCheckBox *Verano_btn = nullptr;
    QCheckBox *Media_btn = nullptr;
    QCheckBox *Invierno_btn = nullptr;
    vst::BackdropCanvas *Barra_colorate = nullptr;
    std::map<int, ::Elije_color *> Elije_color; // members 1 to 13

    // ---- The enlargement panel
    Rectangulo *Ampliacion_rect_medio = nullptr;
    vst::BackdropCanvas *Ampliacion_foto = nullptr;
    QLabel *Ampliacion_ropa_titulo = nullptr;
    QLabel *Ampliacion_ropa_notas = nullptr;

    // ---- The right-hand column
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

    // ---- The combination-list panel and the event panel
    Rectangulo *Combinaciones_rect_medio = nullptr;
    QTableWidget *Combinaciones_list = nullptr;
    QLineEdit *Evento_nombre = nullptr;
    QLineEdit *Evento_fecha_txt = nullptr;
    QPlainTextEdit *Evento_notas_txt = nullptr;
    BevelButton *Evento_agregar_btn = nullptr;
    QLabel *StaticText2 = nullptr;
    QLabel *StaticText4 = nullptr;
    BevelButton *Evento_salir_btn = nullptr;
    BevelButton *Evento_borrar_btn = nullptr;
    BevelButton *Evento_modificar_btn = nullptr;

    // ---- Drop shadows, by member index
    std::map<int, ::Sombra_escalable_cv *> Sombra_escalable_cv; // 1 to 5
    std::map<int, ::Sombra_cv *> Sombra_cv;                     // 1 to 21, no 18

    // ---- Timers
    QTimer *Reloj_ampliacion = nullptr;
    QTimer *Reloj_mostrar_ropa = nullptr;
    QTimer *Reloj_quit = nullptr;
    QTimer *Dibujar_sombras = nullptr;
    QTimer *Reloj_actualizador = nullptr;
    QTimer *Reloj_clima = nullptr;

    // ---- Window events
    void Open() override { Event_Open(); }
    void Close() override { Event_Close(); }
    void Event_Open();
    void Event_Close();
    void Event_Resized();
    void Reescalar();
    void Ubicar_cosas_generales();

    // ---- Placard strip
    void Mostrar_placards();
    void Enfocar_placards();
    void Ajustar_barra_placards();
    void placard_cv_Open(int index);
    bool placard_cv_MouseDown(int index, int x, int y);
    // windowY: the pointer's vertical position in window coordinates.
    void placard_cv_MouseEnter(int index, int windowY);
    void placard_cv_MouseExit(int index);
    bool Placard_cont_MouseWheel(int x, int y, int deltaX, int deltaY);
    void Barra_placard_sb_ValueChanged();

    // ---- Garment grid
    // Empties the grid and fills it again: now, or once the current event has
    // been handled.
    void Mostrar_ropa(bool immediately);
    void Mostrar_ropa_segunda_parte();
    void Ubicar_ropa(int index);
    void Ajustar_barra_ropa();
    void Dibujar_ropa();
    void Ropa_cv_Open(int index);
    bool Ropa_cont_MouseWheel(int x, int y, int deltaX, int deltaY);
    void Barra_ropa_sb_ValueChanged();
    void Verano_btn_Action();
    void Media_btn_Action();
    void Invierno_btn_Action();
    void Reloj_mostrar_ropa_Action();
    // The grid garment at an index, or null.
    ::Ropa_cv *ropa(int index) const { return Ropa_cv.at(index); }

    // ---- Timers, launch buttons, weather line, backdrop
    void Reloj_clima_Action();
    void Reloj_actualizador_Action();
    void Dibujar_sombras_Action();
    void Reloj_quit_Action();
    bool Clima_txt_MouseDown(int x, int y);
    void Clima_txt_MouseEnter();
    void Clima_txt_MouseExit();
    void Sexo_btn_Action();
    void Amazon_btn_Action();
    void BevelButton1_Action();
    void Sexo_btn1_Action();
    void visor_btn_Action();
    void Fondo_cv_Open();

    // ---- Operations whose behaviour comes with the hover enlargement, deletion,
    // marking and selection-area work (Principal_drag.cpp, Principal_hover.cpp,
    // Principal_seleccion.cpp).
    void Marcar_ropa();
    void Escalar_seleccion();
    // Takes the selection-area garment at a control index off the selection area.
    void Borrar_prenda(qint32 index);
    void Actualizar_ampliacion();
    void Ampliacion_apagar();
    // Deletes the garment of Arrastre_cv; false when nothing was deleted.
    bool Borrar_ropa();
    void Reloj_ampliacion_Action();

    // A new garment control for the selection area, with the template's settings,
    // lying below "Send mail"; the caller places and shows it.
    ::Prenda_cv *newPrenda();

    // ---- Closet browsing: garment drags and drops, deletion, marking, hover
    // enlargement and colour ordering (Principal_drag.cpp, Principal_hover.cpp,
    // Principal_colour.cpp; the drag data in GarmentDrag.h). A drop acts on a
    // garment by the key its drag carries, never by a control a rebuild may have
    // closed since.
    // A press on a grid garment: loads it into the editor and starts its drag.
    bool Ropa_cv_MouseDown(int index, int x, int y);
    // windowY: the pointer's vertical position in window coordinates.
    void Ropa_cv_MouseEnter(int index, int windowY);
    void Ropa_cv_MouseExit(int index);
    void Prenda_cv_MouseEnter(int index);
    void Prenda_cv_MouseExit(int index);
    void Ropa_cont_MouseExit();
    void Grand_seleccion_cont_MouseExit();
    void Ropa_rect_int_Open();
    void Ropa_rect_int_DropObject(const QMimeData *mime);
    void Tacho_cv_Open();
    void Tacho_cv_DropObject(const QMimeData *mime);
    void placard_cv_DropObject(int index, const QMimeData *mime);
    bool Color_btn_MouseDown(int x, int y);
    // Ranks the grid's garments by closeness to a colour and places them again.
    void orderByColour(const QColor &reference);
    // Deletes a garment for good: off the selection area, its row, then its
    // picture files, then the grid rebuilt. A key without a row does nothing.
    bool deleteGarment(qint32 key);
    // The clock of the double press, in milliseconds.
    static double pressClock();

    // ---- Outfit column: the selection area, the combination and its events, the
    // printed sheet and the mailed picture (Principal_seleccion.cpp,
    // Principal_combinaciones.cpp, Principal_eventos.cpp, Principal_impresion.cpp;
    // statements and page and picture layouts in src/combinations/).
    // Borrar_prenda and Escalar_seleccion, declared above, live there too.
    // The garments on the selection area, in the window's order (by index).
    std::vector<::Prenda_cv *> prendas() const;
    // Their keys in the same order; a garment placed twice comes twice.
    std::vector<qint32> seleccionKeys() const;
    void Seleccion_rect_int_Open();
    void Seleccion_rect_int_DropObject(const QMimeData *mime, const QPoint &pos);
    bool Prenda_cv_MouseDown(int index, int x, int y);
    void Prenda_cv_Open(int index);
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
    void Comb_imprimir_btn_Action();
    // What the printed sheet shows now: the fields, the placed garments and the
    // latest events of the open combination.
    sheet::Content sheetContent() const;
    bool Manda_mail_btn_MouseDown(int x, int y);
    void Manda_mail_btn_MouseEnter();
    void Manda_mail_btn_MouseExit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();
    // The colour dots of these members, in construction order.
    void makeColourDots(int first, int last);
    void bindArrays();
    void bindEvents();
    // Closet browsing's own bindings (Principal_drag.cpp).
    void bindBrowsing();
    // The garment of a hover, found again by its key (-1 when gone).
    int hoveredRopa() const;
    int hoveredPrenda() const;
    // Lays the enlargement out over a window rectangle with a picture.
    void layOutEnlargement(const QRect &window, const QImage &picture);

    ::placard_cv *newPlacard();
    ::Ropa_cv *newRopa();
    // The icon of a placard key (no_photo outside the table).
    const vst::Picture *placardIcon(qint64 key) const;

    QWidget *m_content = nullptr;
    // The keys of the garments the hover timer is to enlarge.
    qint32 m_hoverRopaKey = 0;
    qint32 m_hoverPrendaKey = 0;

    // ---- Outfit column (see above)
    void bindOutfit();
    int prendaIndex(const ::Prenda_cv *garment) const;
    // Takes a placed garment off at once; its control is deleted after the event
    // (after its own drag, when it is the one being dragged).
    void closePrenda(int index);
    // A new placed garment at an offset on the area, shown with its shadow and
    // frame; its picture is the one given, or else the garment's thumbnail.
    ::Prenda_cv *placePrenda(const combination::Garment &garment, const QPoint &offset,
                             std::shared_ptr<const vst::Picture> picture = {});
    std::shared_ptr<const vst::Picture> garmentThumbnail(qint32 key) const;
    // The garment's large picture, or no_photo.
    QImage largePicture(qint32 key) const;
    void backToNewCombination();
    void showEventPanel(bool shown);
    // The event panel's fields, with the empty-name rule applied.
    combination::EventFields eventFields();
    // A point on the screen at an offset from a control's top-left corner.
    QPoint screenPoint(const QWidget *control, int dx, int dy) const;
    QPointer<::Prenda_cv> m_prendaDragSource;
};
