// The outfit panel's construction, in its steps of the main window's construction
// order (Principal_layout.cpp), and its bindings.

#include "OutfitPanel.h"
#include "PartsBuild.h"
#include "Principal.h"
#include "shared/ui/WindowLayout.h"

#include "shared/BevelButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

using build::At;
using parts::canvas;
using parts::shadow;

namespace {

// Runs an action on every key pressed in a control; the key goes on as usual.
class KeyWatch : public QObject {
public:
    // The watcher is the control's child, so it is deleted along with the control.
    KeyWatch(QWidget *control, std::function<void()> onKey)
        : QObject(control)
        , m_onKey(std::move(onKey))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Every key press, including navigation keys, runs the action before the control handles
        // the key. Returning false never stops the event.
        if (event->type() == QEvent::KeyPress)
            m_onKey();
        return false;
    }

private:
    std::function<void()> m_onKey;
};

} // namespace

// The panel is the window's child object. Its controls come later from the build steps, so every
// control pointer stays null until then.
OutfitPanel::OutfitPanel(Principal &window)
    : QObject(&window)
    , m_window(window)
{
}

OutfitPanel::~OutfitPanel() = default;

ClosetBrowser &OutfitPanel::closet() const
{
    // The window's closet is dereferenced without a check, so it must exist before any handler
    // that calls closet() runs.
    return *m_window.closet();
}

// ------------------------------------------------------------------ construction

void OutfitPanel::buildListPanel(QWidget *W)
{
    // The list panel, its dark frame and the list are nested at offsets. The list sits one pixel
    // inside the 485×500 frame on each side, so it is 483×498.
    Combinaciones_cont = canvas(W, "Combinaciones_cont", {20, 700, 492, 507}, "LTRB", false);
    shadow(m_window.Sombra_escalable_cv, 4, Combinaciones_cont, "Sombra_escalable_cv", {0, 0, 492, 507}, "LTRB",
           At::Offset);
    Combinaciones_rect_medio = build::rectangle(Combinaciones_cont, "Combinaciones_rect_medio", {0, 0, 485, 500},
                                                "LTRB", QColor(27, 22, 14), At::Offset);
    Combinaciones_list = build::listBox(Combinaciones_rect_medio, "Combinaciones_list", {1, 1, 483, 498}, "LTRB", 12,
                                        At::Offset);
}

void OutfitPanel::buildColumn(QWidget *C, QWidget *W)
{
    auto &Sombra_cv = m_window.Sombra_cv;
    // The right-hand column and the selection area's frame
    Grand_seleccion_cont = canvas(C, "Grand_seleccion_cont", {520, 20, 491, 617}, "TRB");
    // The selection area's frame lies inside the column, below the data strip that
    // buildSelectionArea places at the column's top.
    Seleccion_cont = canvas(Grand_seleccion_cont, "Seleccion_cont", {520, 120, 491, 407}, "LTRB");
    shadow(m_window.Sombra_escalable_cv, 3, Seleccion_cont, "Sombra_escalable_cv", {527, 127, 484, 400}, "TB");

    // The event panel
    Rectangulo_evento_detalle = canvas(W, "Rectangulo_evento_detalle", {520, 700, 491, 102}, "RB", false);
    QWidget *E = Rectangulo_evento_detalle;
    // The event panel's shadows sit 7 pixels right of and below its controls. For example, the
    // notes at 310,20 (174×75) have their shadow at 317,27, and the four buttons spanning 95 to
    // 295 share one 200-wide shadow.
    shadow(Sombra_cv, 15, E, "Sombra_cv", {317, 27, 174, 75}, "-", At::Offset);
    shadow(Sombra_cv, 17, E, "Sombra_cv", {7, 77, 80, 25}, "-", At::Offset);
    shadow(Sombra_cv, 16, E, "Sombra_cv", {7, 27, 295, 25}, "-", At::Offset);
    shadow(Sombra_cv, 6, E, "Sombra_cv", {102, 77, 200, 25}, "-", At::Offset);

    // The events strip
    Rectangulo_eventos_list = canvas(Grand_seleccion_cont, "Rectangulo_eventos_list", {520, 535, 491, 102}, "B");
    // This is the shadow of Eventos_list (620,535, 384×95), moved by 7 pixels each way.
    shadow(Sombra_cv, 9, Rectangulo_eventos_list, "Sombra_cv", {627, 542, 384, 95});
}

void OutfitPanel::buildButtonShadows(QWidget *B)
{
    // These are the shadows of Combinaciones_btn (120,535) and Evento_nuevo_btn (520,535), each 7
    // pixels right and down.
    shadow(m_window.Sombra_cv, 2, B, "Sombra_cv", {127, 542, 200, 40});
    shadow(m_window.Sombra_cv, 4, Rectangulo_eventos_list, "Sombra_cv", {527, 542, 80, 40});
}

void OutfitPanel::buildSelectionArea()
{
    auto &Sombra_cv = m_window.Sombra_cv;
    // The selection area and the combination's data
    Seleccion_rect_medio = build::rectangle(Seleccion_cont, "Seleccion_rect_medio", {520, 120, 484, 400}, "TB",
                                            QColor(27, 22, 14));
    Seleccion_rect_datos = canvas(Grand_seleccion_cont, "Seleccion_rect_datos", {520, 20, 491, 93}, "-");
    QWidget *D = Seleccion_rect_datos;
    // These are the data strip's shadows, each 7 pixels off its control. The 200-wide one at
    // 622,87 covers Clean, Delete, Save and Print, which span 615 to 815.
    shadow(Sombra_cv, 12, D, "Sombra_cv", {527, 87, 80, 25});
    shadow(Sombra_cv, 11, D, "Sombra_cv", {527, 47, 295, 25});
    shadow(Sombra_cv, 10, D, "Sombra_cv", {837, 47, 174, 65});
    shadow(Sombra_cv, 5, D, "Sombra_cv", {622, 87, 200, 25});
    // The white inner area lies one pixel inside the dark middle rectangle on every side: 482×398
    // against 484×400.
    Seleccion_rect_int = build::rectangle(Seleccion_rect_medio, "Seleccion_rect_int", {521, 121, 482, 398}, "TRB",
                                          QColor(255, 254, 250));
    Seleccion_mensaje_fondo =
        build::staticText(Seleccion_rect_int, "Seleccion_mensaje_fondo", {696, 287, 125, 78}, "-",
                          {QStringLiteral("To make a combination drag and drop here your selected clothes"),
                           Qt::AlignHCenter, QColor(127, 127, 127), 0, false, true});
    // The template is made before Manda_mail_btn exists, so unlike later garments it is not
    // stacked under the mail label.
    newPrenda(); // Prenda_cv(0), the template

    combinacion_txt = build::editField(D, "combinacion_txt", {520, 40, 295, 25},
                                       {QString(), Qt::AlignCenter, 14, true, QColor(255, 254, 249), false});
    Comb_grabar_btn = build::bevel(D, "Comb_grabar_btn", {715, 80, 50, 25}, "-", QStringLiteral("Save"), {}, 0, false);
    Comb_limpiar_btn = build::bevel(D, "Comb_limpiar_btn", {615, 80, 50, 25}, "-", QStringLiteral("Clean"));
    Modificado_txt = build::editField(D, "Modificado_txt", {520, 80, 80, 25},
                                      {QStringLiteral("Date"), Qt::AlignCenter, 12, false, QColor(255, 254, 247), true});
}

void OutfitPanel::buildListButtonAndEvents(QWidget *B)
{
    QWidget *D = Seleccion_rect_datos;
    QWidget *E = Rectangulo_evento_detalle;
    QWidget *L = Rectangulo_eventos_list;
    const QColor field(255, 254, 249);

    Combinaciones_btn = build::bevel(B, "Combinaciones_btn", {120, 535, 200, 40}, "-", QStringLiteral("Combinations"),
                                     QStringLiteral("Show or hide the combinations Panel"));
    Comb_borrar_btn = build::bevel(D, "Comb_borrar_btn", {665, 80, 50, 25}, "-", QStringLiteral("Delete"), {}, 0, false);
    Eventos_list = build::listBox(L, "Eventos_list", {620, 535, 384, 95}, "-", 12);
    Evento_nombre = build::editField(E, "Evento_nombre", {0, 20, 295, 25},
                                     {QString(), Qt::AlignCenter, 12, true, field, false}, At::Offset);
    Evento_fecha_txt = build::editField(E, "Evento_fecha_txt", {0, 70, 80, 25},
                                        {QString(), Qt::AlignLeft, 12, false, QColor(255, 254, 247), true}, At::Offset);
    Evento_notas_txt = build::textArea(E, "Evento_notas_txt", {310, 20, 174, 75},
                                       {QString(), Qt::AlignLeft, 12, false, QColor(255, 254, 248), false}, At::Offset);
    Evento_agregar_btn = build::bevel(E, "Evento_agregar_btn", {195, 70, 50, 25}, "-", QStringLiteral("Save"), {}, 0, true, At::Offset);
    StaticText2 = build::staticText(E, "StaticText2", {100, 0, 108, 20}, "-",
                                    {QStringLiteral("Event name"), Qt::AlignHCenter}, At::Offset);
    StaticText4 = build::staticText(E, "StaticText4", {346, 0, 100, 20}, "-",
                                    {QStringLiteral("Notes"), Qt::AlignHCenter}, At::Offset);
    Evento_salir_btn = build::bevel(E, "Evento_salir_btn", {95, 70, 50, 25}, "-", QStringLiteral("Exit"), {}, 0, true, At::Offset);
    Combinacion_notas_txt = build::textArea(D, "Combinacion_notas_txt", {830, 40, 174, 65},
                                            {QString(), Qt::AlignLeft, 10, false, field, false});
    Evento_nuevo_btn = build::bevel(L, "Evento_nuevo_btn", {520, 535, 80, 40}, "-", QStringLiteral("New event"),
                                    QStringLiteral("Add new event for this combination"), 0, false);

    StaticText5 = build::staticText(D, "StaticText5", {874, 20, 100, 20}, "-",
                                    {QStringLiteral("Notes"), Qt::AlignHCenter});
    StaticText7 = build::staticText(D, "StaticText7", {582, 20, 170, 20}, "-",
                                    {QStringLiteral("Combination name"), Qt::AlignHCenter});
    Evento_borrar_btn = build::bevel(E, "Evento_borrar_btn", {145, 70, 50, 25}, "-", QStringLiteral("Delete"), {}, 0, false, At::Offset);
    Evento_modificar_btn =
        build::bevel(E, "Evento_modificar_btn", {245, 70, 50, 25}, "-", QStringLiteral("Modify"), {}, 0, false, At::Offset);
}

void OutfitPanel::buildPrintAndMail()
{
    Comb_imprimir_btn = build::bevel(Seleccion_rect_datos, "Comb_imprimir_btn", {765, 80, 50, 25}, "-",
                                     QStringLiteral("Print"), {}, 0, false);
    // "Send mail", above every garment of the selection area
    Manda_mail_btn = build::staticText(Seleccion_rect_int, "Manda_mail_btn", {928, 504, 75, 12}, "RB",
                                       {QStringLiteral("Send mail"), Qt::AlignHCenter, QColor(204, 204, 204)});
    Manda_mail_btn->hide();
}

::Prenda_cv *OutfitPanel::newPrenda()
{
    auto *garment = new ::Prenda_cv(Seleccion_rect_int);
    garment->setObjectName(QStringLiteral("Prenda_cv"));
    // The 100×100 control is placed at window point 546,144 turned into the inner area's
    // coordinates. If that area lies at window point 521,121, the garment lands at 25,23.
    garment->setGeometry(QRect(QPoint(546, 144) - vst::layout::windowPos(Seleccion_rect_int), QSize(100, 100)));
    garment->hide();
    garment->setFocusPolicy(Qt::ClickFocus);
    // Once Send mail exists, each new garment goes beneath it, so the label stays above every
    // placed garment.
    if (Manda_mail_btn)
        garment->stackUnder(Manda_mail_btn);
    Prenda_cv.append(garment);
    // The garment is appended before open(), so it is already at its index in Prenda_cv when it
    // opens.
    garment->open();
    return garment;
}

// ------------------------------------------------------------------ bindings

void OutfitPanel::bind()
{
    // Each garment's handlers capture its control index i and pass that index, not the pointer, to
    // the panel's methods.
    Prenda_cv.bind([this](::Prenda_cv *garment, int i) {
        ControlEvents *e = ControlEvents::of(garment);
        connect(e, &ControlEvents::mouseEnter, this, [this, i](int, int) { Prenda_cv_MouseEnter(i); });
        connect(e, &ControlEvents::mouseExit, this, [this, i] { Prenda_cv_MouseExit(i); });
        connect(e, &ControlEvents::mouseDown, this, [this, i](int x, int y) { Prenda_cv_MouseDown(i, x, y); });
        connect(garment, &vst::BackdropCanvas::opened, this, [this, i] { Prenda_cv_Open(i); });
    });
    connect(ControlEvents::of(Grand_seleccion_cont), &ControlEvents::mouseExit, this,
            &OutfitPanel::Grand_seleccion_cont_MouseExit);
    // Seleccion_rect_int_Open runs only after the garment and column handlers are connected.
    Seleccion_rect_int_Open();

    // The combination's strip.
    new KeyWatch(combinacion_txt, [this] { combinacion_txt_KeyDown(); });
    connect(Combinacion_notas_txt, &QPlainTextEdit::textChanged, this, &OutfitPanel::Combinacion_notas_txt_TextChange);
    connect(Modificado_txt, &QLineEdit::textChanged, this, &OutfitPanel::Modificado_txt_TextChange);
    // A press on the date field opens the calendar through Modificado_txt_MouseDown.
    connect(ControlEvents::of(Modificado_txt), &ControlEvents::mouseDown, this, &OutfitPanel::Modificado_txt_MouseDown);
    connect(Comb_grabar_btn, &QPushButton::clicked, this, &OutfitPanel::Comb_grabar_btn_Action);
    connect(Comb_limpiar_btn, &QPushButton::clicked, this, &OutfitPanel::Comb_limpiar_btn_Action);
    connect(Comb_borrar_btn, &QPushButton::clicked, this, &OutfitPanel::Comb_borrar_btn_Action);
    connect(Comb_imprimir_btn, &QPushButton::clicked, this, &OutfitPanel::Comb_imprimir_btn_Action);

    // "Send mail".
    ControlEvents *mail = ControlEvents::of(Manda_mail_btn);
    connect(mail, &ControlEvents::mouseDown, this, &OutfitPanel::Manda_mail_btn_MouseDown);
    connect(mail, &ControlEvents::mouseEnter, this, &OutfitPanel::Manda_mail_btn_MouseEnter);
    connect(mail, &ControlEvents::mouseExit, this, &OutfitPanel::Manda_mail_btn_MouseExit);

    // The combination list and its button.
    connect(Combinaciones_list, &QTableWidget::cellClicked, this, &OutfitPanel::Combinaciones_list_CellClick);
    connect(Combinaciones_btn, &QPushButton::clicked, this, &OutfitPanel::Combinaciones_btn_Action);
    // This both sets up the columns and loads the rows, so it needs the list at its built width
    // and the store open.
    Combinaciones_list_Open();

    // The events strip and the event panel.
    connect(Eventos_list, &QTableWidget::cellClicked, this, &OutfitPanel::Eventos_list_CellClick);
    connect(Evento_nuevo_btn, &QPushButton::clicked, this, &OutfitPanel::Evento_nuevo_btn_Action);
    connect(Evento_nombre, &QLineEdit::textChanged, this, &OutfitPanel::Evento_nombre_TextChange);
    connect(Evento_fecha_txt, &QLineEdit::textChanged, this, &OutfitPanel::Evento_fecha_txt_TextChange);
    connect(Evento_notas_txt, &QPlainTextEdit::textChanged, this, &OutfitPanel::Evento_notas_txt_TextChange);
    connect(ControlEvents::of(Evento_fecha_txt), &ControlEvents::mouseDown, this,
            &OutfitPanel::Evento_fecha_txt_MouseDown);
    connect(Evento_agregar_btn, &QPushButton::clicked, this, &OutfitPanel::Evento_agregar_btn_Action);
    connect(Evento_modificar_btn, &QPushButton::clicked, this, &OutfitPanel::Evento_modificar_btn_Action);
    connect(Evento_borrar_btn, &QPushButton::clicked, this, &OutfitPanel::Evento_borrar_btn_Action);
    connect(Evento_salir_btn, &QPushButton::clicked, this, &OutfitPanel::Evento_salir_btn_Action);
    // This only sets up the columns; rows come from Cargar_eventos when a combination is reopened
    // from the list.
    Eventos_list_Open();
}
