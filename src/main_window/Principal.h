#pragma once

#include "ArrayControls.h"
#include "Controls.h"
#include "Members.h"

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
class QPlainTextEdit;
class QScrollBar;
class QTableWidget;
class QTimer;

// The main window: the placard strip and the garment grid of the current wardrobe
// on the left, the selection area of a combination on the right, and the buttons
// that open the other windows. There is one; closing it ends the program.
//
// Controls stand at fixed places in window coordinates (pixels from the top-left
// corner of the content below the menu bar) and follow the window's size through
// their anchors (WindowLayout.h). The window is split over several files:
// Principal_layout.cpp and Principal_layout_seleccion.cpp build the controls,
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
    Members<::placard_cv> placard_cv;
    Members<::Ropa_cv> Ropa_cv;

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
    Members<::Prenda_cv> Prenda_cv;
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
    // marking and selection-area work (Principal_pending.cpp).
    void Marcar_ropa();
    void Escalar_seleccion();
    void Actualizar_ampliacion();
    void Ampliacion_apagar();
    void Borrar_ropa();
    void Reloj_ampliacion_Action();

    // A new garment control for the selection area, with the template's settings,
    // lying below "Send mail"; the caller places and shows it.
    ::Prenda_cv *newPrenda();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();
    void bindArrays();
    void bindEvents();

    ::placard_cv *newPlacard();
    ::Ropa_cv *newRopa();
    // The icon of a placard key (no_photo outside the table).
    const vst::Picture *placardIcon(qint64 key) const;

    QWidget *m_content = nullptr;
};
