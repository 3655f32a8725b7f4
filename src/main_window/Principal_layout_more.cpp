// The main window's construction, second and third batches (see Principal_layout.cpp).

#include "shared/ui/LayoutHelpers.h"
#include "Principal.h"

#include "shared/BuiltinPictures.h"

#include <QTimer>

using build::At;

namespace {

// Builds a shadow of type S in the container, turns Redonda off and files it under index in the
// map, replacing any entry already there. Every shadow gets the object name Sombra_cv, whatever S
// is.
template <class S>
S *shadow(std::map<int, S *> &array, int index, QWidget *container, const QRect &r, const char *anchors = "-")
{
    auto *s = build::make<S>(container, "Sombra_cv", r, anchors);
    s->Redonda = false;
    array[index] = s;
    return s;
}

// Every timer made here is single-shot: it fires once per start, so anything meant to repeat must
// start it again. period is in milliseconds; when running is true the timer starts at once,
// otherwise it waits for a later start().
QTimer *timer(QObject *owner, const char *name, int period, bool running)
{
    auto *t = new QTimer(owner);
    t->setObjectName(QLatin1String(name));
    t->setSingleShot(true);
    t->setInterval(period);
    if (running)
        t->start();
    return t;
}

// The colour dots, in member order: their place and their colour.
struct Dot {
    int left, top;
    QColor fill;
};
// Indexed by member minus one, so members run from 1 to 13. The places form a grid of five columns
// 22 pixels apart (331 to 419) and three rows (540, 558, 580); dot 1, for instance, is at 375,
// 558.
const Dot kDots[13] = {
    {375, 558, QColor(56, 100, 187)},  {331, 558, QColor(153, 102, 51)}, {375, 540, QColor(139, 221, 255)},
    {419, 558, QColor(165, 28, 30)},   {397, 558, QColor(127, 0, 127)},  {353, 580, QColor(255, 255, 255)},
    {397, 580, QColor(0, 0, 0)},       {397, 540, QColor(222, 128, 221)}, {419, 540, QColor(0, 138, 0)},
    {353, 558, QColor(223, 109, 0)},   {353, 540, QColor(255, 210, 66)}, {375, 580, QColor(127, 127, 127)},
    {331, 540, QColor(240, 216, 166)},
};

} // namespace

// First batch of outfit, event, trash, enlargement and top-line controls. The containers it reads
// into C, B, D, E, L and page0 must already exist, because their controls are built directly
// inside them.
void Principal::_CreateControls1()
{
    QWidget *C = Contenedor_cv;
    QWidget *B = Botonera_rect;
    QWidget *D = Seleccion_rect_datos;
    QWidget *E = Rectangulo_evento_detalle;
    QWidget *L = Rectangulo_eventos_list;
    QWidget *page0 = Filtros_panel->page(0);
    // One field colour shared by the event name and the combination notes.
    const QColor field(255, 254, 249);

    // 51 to 65
    Comb_limpiar_btn = build::bevel(D, "Comb_limpiar_btn", {615, 80, 50, 25}, "-", QStringLiteral("Clean"));
    Modificado_txt = build::editField(D, "Modificado_txt", {520, 80, 80, 25},
                                      {QStringLiteral("Date"), Qt::AlignCenter, 12, false, QColor(255, 254, 247), true});
    visor_btn = build::bevel(B, "visor_btn", {120, 590, 200, 40}, "-", QStringLiteral("Viewer"),
                             QStringLiteral("Open the viewer"));
    Combinaciones_btn = build::bevel(B, "Combinaciones_btn", {120, 535, 200, 40}, "-", QStringLiteral("Combinations"),
                                     QStringLiteral("Show or hide the combinations Panel"));
    Comb_borrar_btn = build::bevel(D, "Comb_borrar_btn", {665, 80, 50, 25}, "-", QStringLiteral("Delete"), {}, 0, false);
    Eventos_list = build::listBox(L, "Eventos_list", {620, 535, 384, 95}, "-", 12);
    // E's controls pass At::Offset with rectangles starting near 0, while D's and L's controls
    // carry window coordinates such as 615, 80.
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

    // 66: the trash
    Tacho_cv = build::make<vst::BackdropCanvas>(C, "Tacho_cv", {434, 535, 60, 50}, "RB");
    // Without the picture the trash has no backdrop but keeps its tooltip.
    if (const vst::Picture *p = tacho_para_mascara())
        Tacho_cv->setBackdrop(*p);
    Tacho_cv->setToolTip(
        QStringLiteral("To delete a cloth form the placard or the combination, simple draw and drop here"));

    // 67 to 73
    StaticText5 = build::staticText(D, "StaticText5", {874, 20, 100, 20}, "-",
                                    {QStringLiteral("Notes"), Qt::AlignHCenter});
    StaticText7 = build::staticText(D, "StaticText7", {582, 20, 170, 20}, "-",
                                    {QStringLiteral("Combination name"), Qt::AlignHCenter});
    Evento_borrar_btn = build::bevel(E, "Evento_borrar_btn", {145, 70, 50, 25}, "-", QStringLiteral("Delete"), {}, 0, false, At::Offset);
    Evento_modificar_btn =
        build::bevel(E, "Evento_modificar_btn", {245, 70, 50, 25}, "-", QStringLiteral("Modify"), {}, 0, false, At::Offset);
    Verano_btn = build::checkBox(page0, "Verano_btn", {332, 587, 90, 20}, QStringLiteral("Summer"), true);
    Media_btn = build::checkBox(page0, "Media_btn", {332, 562, 90, 20}, QStringLiteral("Mid season"), true);
    Invierno_btn = build::checkBox(page0, "Invierno_btn", {332, 537, 90, 20}, QStringLiteral("Winter"), true);

    // 74 to 77: the enlargement panel's content
    Ampliacion_rect_medio = build::rectangle(Ampliacion_cont, "Ampliacion_rect_medio", {0, 0, 484, 390}, "LTRB",
                                             QColor(37, 29, 16), At::Offset);
    Ampliacion_rect_medio->BorderColor = QColor(27, 22, 14);
    Ampliacion_foto = build::make<vst::BackdropCanvas>(Ampliacion_rect_medio, "Ampliacion_foto", {196, 125, 100, 100},
                                                       "-", At::Offset);
    Ampliacion_ropa_titulo =
        build::staticText(Ampliacion_rect_medio, "Ampliacion_ropa_titulo", {19, 1, 461, 20}, "LTR",
                          {QStringLiteral("Ropa Titulo"), Qt::AlignHCenter, QColor(98, 78, 54), 18, true}, At::Offset);
    Ampliacion_ropa_notas =
        build::staticText(Ampliacion_rect_medio, "Ampliacion_ropa_notas", {19, 368, 457, 19}, "LRB",
                          {QStringLiteral("Ropa notas"), Qt::AlignHCenter, QColor(98, 78, 54), 0, false, true},
                          At::Offset);

    // 78: the hint of an empty placard
    Mensaje_fondo_ropa =
        build::staticText(Ropa_rect_int, "Mensaje_fondo_ropa", {242, 353, 126, 80}, "-",
                          {QStringLiteral("To add new clothes drag and drop a photo here or use the Viewer"),
                           Qt::AlignHCenter, QColor(238, 220, 175), 0, false, true});
    Mensaje_fondo_ropa->hide();
    // A 750 ms single shot that is not started here.
    Reloj_ampliacion = timer(this, "Reloj_ampliacion", 750, false);

    // 79 to 81: the top line
    Marca_txt = build::staticText(C, "Marca_txt", {20, 2, 99, 14}, "-",
                                  {QStringLiteral("Vestoria"), Qt::AlignLeft, QColor(128, 114, 93), 10, true, true});
    // With a zero period a single-shot timer fires as soon as control returns to the event loop
    // after it is started. This lets a refill wait until the current event has been handled.
    Reloj_mostrar_ropa = timer(this, "Reloj_mostrar_ropa", 0, false);
    Reloj_quit = timer(this, "Reloj_quit", 500, false);
    Comb_imprimir_btn = build::bevel(D, "Comb_imprimir_btn", {765, 80, 50, 25}, "-", QStringLiteral("Print"), {}, 0, false);
    Dibujar_sombras = timer(this, "Dibujar_sombras", 1, false);
    // Reloj_actualizador and Reloj_clima are the only timers of this batch that start at once,
    // firing after 10000 and 1000 ms.
    Reloj_actualizador = timer(this, "Reloj_actualizador", 10000, true);
    Clima_txt = build::staticText(C, "Clima_txt", {120, 0, 384, 20}, "LR",
                                  {QString(), Qt::AlignHCenter, QColor(255, 242, 231)});
    Reloj_clima = timer(this, "Reloj_clima", 1000, true);

    // 82 to 84: the wardrobe button and the colour bar
    shadow(Sombra_cv, 7, B, {27, 542, 85, 22});
    Sexo_btn = build::bevel(B, "Sexo_btn", {20, 535, 85, 22}, "-", QStringLiteral("Wardrobes"),
                            QStringLiteral("Select your wardrobe"));
    // Lives on filter page 1; the colour dots are built inside it.
    Barra_colorate = build::make<vst::BackdropCanvas>(Filtros_panel->page(1), "Barra_colorate", {331, 535, 98, 55});

    // 85 to 91: colour dots 1 to 7
    makeColourDots(1, 7);
}

// Builds the dots from first to last inclusive, taking each from kDots[member - 1] and filing it
// under its member number in Elije_color. The calls for 1 to 7 and 8 to 13 cover all 13 entries
// once. Each dot is 10 by 10 with a one-pixel black border.
void Principal::makeColourDots(int first, int last)
{
    for (int member = first; member <= last; ++member) {
        const Dot &d = kDots[member - 1];
        auto *dot = build::make<::Elije_color>(Barra_colorate, "Elije_color", {d.left, d.top, 10, 10});
        dot->FillColor = d.fill;
        dot->BorderWidth = 1;
        dot->BorderColor = Qt::black;
        Elije_color[member] = dot;
    }
}

// Second batch; Barra_colorate must already come from _CreateControls1, since dots 8 to 13 are
// built inside it.
void Principal::_CreateControls2()
{
    QWidget *C = Contenedor_cv;
    QWidget *B = Botonera_rect;

    // 92 to 97: colour dots 8 to 13
    makeColourDots(8, 13);

    // 98 to 101
    Color_btn = build::make<RoundRect>(B, "Color_btn", {336, 620, 10, 10}, "B");
    // The same fill as the content's back colour and the last kDots entry.
    Color_btn->FillColor = QColor(240, 216, 166);
    Color_btn->BorderWidth = 1;
    Color_btn->BorderColor = Qt::black;
    colores_txt = build::staticText(B, "colores_txt", {352, 615, 58, 20}, "B", {QStringLiteral("Colors")});
    // The button has only a tooltip and, when mini_amazon returns a picture, an icon.
    Amazon_btn = build::bevel(B, "Amazon_btn", {20, 608, 25, 22}, "-", QString(),
                              QStringLiteral("Make a search at Amazon"));
    if (const vst::Picture *p = mini_amazon())
        Amazon_btn->setIcon(QIcon(QPixmap::fromImage(p->composed())));
    Regalo_txt = build::staticText(C, "Regalo_txt", {523, 635, 481, 15}, "RB",
                                   {QString(), Qt::AlignRight, QColor(70, 61, 46), 10});

    // 103: "Send mail", above every garment of the selection area
    Manda_mail_btn = build::staticText(Seleccion_rect_int, "Manda_mail_btn", {928, 504, 75, 12}, "RB",
                                       {QStringLiteral("Send mail"), Qt::AlignHCenter, QColor(204, 204, 204)});
    // Hidden at first; a drop on the selection area shows it, and removing the last placed garment
    // hides it again.
    Manda_mail_btn->hide();

    // 104 to 107: the small online buttons
    shadow(Sombra_cv, 14, B, {57, 615, 25, 22}, "LB");
    BevelButton1 = build::bevel(B, "BevelButton1", {50, 608, 25, 22}, "LB", QStringLiteral("Orbel"),
                                QStringLiteral("Orbel Fashion Designers Virtual Showroom"), 8);
    shadow(Sombra_cv, 13, B, {87, 615, 25, 22}, "RB");
    Sexo_btn1 = build::bevel(B, "Sexo_btn1", {80, 608, 25, 22}, "RB", QStringLiteral("F"),
                             QStringLiteral("Vestoria Forum"), 10);
}
