// The main window's construction: its attributes, then its controls in their one
// construction order (which is also their stacking order), in three batches.

#include "shared/ui/LayoutHelpers.h"
#include "PlacardStrip.h"
#include "Principal.h"

#include "shared/ui/MenuHook.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"

#include <QMenuBar>
#include <QTimer>

using build::At;
using vst::layout::place;

namespace {

template <class S>
S *shadow(std::map<int, S *> &array, int index, QWidget *container, const char *name, const QRect &r,
          const char *anchors = "-", At at = At::Window)
{
    auto *s = build::make<S>(container, name, r, anchors, at);
    s->Redonda = false;
    array[index] = s;
    return s;
}

vst::BackdropCanvas *canvas(QWidget *container, const char *name, const QRect &r, const char *anchors,
                            bool visible = true)
{
    auto *c = build::make<vst::BackdropCanvas>(container, name, r, anchors);
    c->setVisible(visible);
    return c;
}

} // namespace

void Principal::Layout()
{
    vst::ui::installMenus(menuBar());
    setWindowTitle(QStringLiteral("Vestoria"));

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("Principal"));
    m_content->setMinimumSize(designWidth, designHeight);
    m_content->setMaximumSize(32000, 32000);
    m_content->resize(designWidth, designHeight);
    looks::setBackColour(m_content, QColor(240, 216, 166));
    m_content->setFont(build::font());
    setCentralWidget(m_content);
    vst::layout::setWindowContent(m_content);
    m_content->installEventFilter(this);
    resize(designWidth, designHeight + menuBar()->sizeHint().height());
}

void Principal::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
}

void Principal::_CreateControls0()
{
    QWidget *W = m_content;
    // 1, 2
    Contenedor_cv = canvas(W, "Contenedor_cv", {0, 0, 1024, 650}, "LTRB");
    Fondo_cv = build::make<PatternCanvas>(W, "Fondo_cv", {907, 849, 100, 100});
    if (const vst::Picture *p = trama_vestoria())
        Fondo_cv->setBackdrop(*p);
    Fondo_cv->lower(); // beneath everything, the content canvas included
    QWidget *C = Contenedor_cv;

    // 3 to 5: the left column and its two shadows
    Grand_placard_cont = canvas(C, "Grand_placard_cont", {20, 20, 492, 507}, "LTRB");
    shadow(Sombra_escalable_cv, 2, Grand_placard_cont, "Sombra_escalable_cv", {127, 27, 385, 500}, "LTRB");
    shadow(Sombra_escalable_cv, 1, Grand_placard_cont, "Sombra_escalable_cv", {27, 27, 85, 500}, "LTB");

    // 6 to 9: the combination-list panel
    Combinaciones_cont = canvas(W, "Combinaciones_cont", {20, 700, 492, 507}, "LTRB", false);
    shadow(Sombra_escalable_cv, 4, Combinaciones_cont, "Sombra_escalable_cv", {0, 0, 492, 507}, "LTRB", At::Offset);
    Combinaciones_rect_medio = build::rectangle(Combinaciones_cont, "Combinaciones_rect_medio", {0, 0, 485, 500},
                                                "LTRB", QColor(27, 22, 14), At::Offset);
    Combinaciones_list = build::listBox(Combinaciones_rect_medio, "Combinaciones_list", {1, 1, 483, 498}, "LTRB", 12,
                                        At::Offset);

    // 10, 11: the enlargement panel
    Ampliacion_cont = canvas(W, "Ampliacion_cont", {516, 1000, 491, 397}, "-", false);
    shadow(Sombra_escalable_cv, 5, Ampliacion_cont, "Sombra_escalable_cv", {7, 7, 484, 390}, "LTRB", At::Offset);

    // 12 to 14: the right-hand column and the selection area's frame
    Grand_seleccion_cont = canvas(C, "Grand_seleccion_cont", {520, 20, 491, 617}, "TRB");
    Seleccion_cont = canvas(Grand_seleccion_cont, "Seleccion_cont", {520, 120, 491, 407}, "LTRB");
    shadow(Sombra_escalable_cv, 3, Seleccion_cont, "Sombra_escalable_cv", {527, 127, 484, 400}, "TB");

    // 15 to 19: the event panel
    Rectangulo_evento_detalle = canvas(W, "Rectangulo_evento_detalle", {520, 700, 491, 102}, "RB", false);
    QWidget *E = Rectangulo_evento_detalle;
    shadow(Sombra_cv, 15, E, "Sombra_cv", {317, 27, 174, 75}, "-", At::Offset);
    shadow(Sombra_cv, 17, E, "Sombra_cv", {7, 77, 80, 25}, "-", At::Offset);
    shadow(Sombra_cv, 16, E, "Sombra_cv", {7, 27, 295, 25}, "-", At::Offset);
    shadow(Sombra_cv, 6, E, "Sombra_cv", {102, 77, 200, 25}, "-", At::Offset);

    // 20, 21: the events strip
    Rectangulo_eventos_list = canvas(Grand_seleccion_cont, "Rectangulo_eventos_list", {520, 535, 491, 102}, "B");
    shadow(Sombra_cv, 9, Rectangulo_eventos_list, "Sombra_cv", {627, 542, 384, 95});

    // 22 to 30: the button panel, the filter panel and their shadows
    Botonera_rect = canvas(C, "Botonera_rect", {20, 535, 415, 115}, "LB");
    QWidget *B = Botonera_rect;
    Filtros_panel = build::make<PagePanel>(B, "Filtros_panel", {327, 535, 108, 75}, "-");
    Filtros_panel->fitPages();
    QWidget *page0 = Filtros_panel->page(0);
    shadow(Sombra_cv, 1, B, "Sombra_cv", {27, 615, 26, 22});
    shadow(Sombra_cv, 20, page0, "Sombra_cv", {338, 570, 15, 15});
    shadow(Sombra_cv, 19, page0, "Sombra_cv", {339, 595, 15, 15});
    shadow(Sombra_cv, 21, page0, "Sombra_cv", {337, 545, 15, 15});
    shadow(Sombra_cv, 3, B, "Sombra_cv", {127, 597, 200, 40});
    shadow(Sombra_cv, 2, B, "Sombra_cv", {127, 542, 200, 40});
    shadow(Sombra_cv, 4, Rectangulo_eventos_list, "Sombra_cv", {527, 542, 80, 40});

    // 31 to 34: the placard strip
    Placard_cont = build::rectangle(Grand_placard_cont, "Placard_cont", {20, 20, 85, 500}, "LTB", QColor(27, 22, 14));
    Placard_rect_int = build::rectangle(Placard_cont, "Placard_rect_int", {25, 25, 60, 490}, "LTB",
                                        QColor(37, 29, 16));
    newPlacard(); // placard_cv(0), the template
    Barra_placard_sb = build::scrollBar(Placard_cont, "Barra_placard_sb", {89, 21, 15, 498}, "LTB");

    // 35 to 39: the garment grid
    Ropa_cont = build::rectangle(Grand_placard_cont, "Ropa_cont", {120, 20, 385, 500}, "LTRB", QColor(37, 29, 16));
    Ropa_rect_int = build::rectangle(Ropa_cont, "Ropa_rect_int", {125, 25, 360, 490}, "LTRB", QColor(37, 29, 16));
    fondo_ropa_cv = canvas(Ropa_rect_int, "fondo_ropa_cv", {205, 129, 200, 200}, "-");
    newRopa(); // Ropa_cv(0), the template
    Barra_ropa_sb = build::scrollBar(Ropa_cont, "Barra_ropa_sb", {489, 21, 15, 498}, "TRB");

    // 40 to 48: the selection area and the combination's data
    Seleccion_rect_medio = build::rectangle(Seleccion_cont, "Seleccion_rect_medio", {520, 120, 484, 400}, "TB",
                                            QColor(27, 22, 14));
    Seleccion_rect_datos = canvas(Grand_seleccion_cont, "Seleccion_rect_datos", {520, 20, 491, 93}, "-");
    QWidget *D = Seleccion_rect_datos;
    shadow(Sombra_cv, 12, D, "Sombra_cv", {527, 87, 80, 25});
    shadow(Sombra_cv, 11, D, "Sombra_cv", {527, 47, 295, 25});
    shadow(Sombra_cv, 10, D, "Sombra_cv", {837, 47, 174, 65});
    shadow(Sombra_cv, 5, D, "Sombra_cv", {622, 87, 200, 25});
    Seleccion_rect_int = build::rectangle(Seleccion_rect_medio, "Seleccion_rect_int", {521, 121, 482, 398}, "TRB",
                                          QColor(255, 254, 250));
    Seleccion_mensaje_fondo =
        build::staticText(Seleccion_rect_int, "Seleccion_mensaje_fondo", {696, 287, 125, 78}, "-",
                          {QStringLiteral("To make a combination drag and drop here your selected clothes"),
                           Qt::AlignHCenter, QColor(127, 127, 127), 0, false, true});
    newPrenda(); // Prenda_cv(0), the template

    // 49, 50
    combinacion_txt = build::editField(D, "combinacion_txt", {520, 40, 295, 25},
                                       {QString(), Qt::AlignCenter, 14, true, QColor(255, 254, 249), false});
    Comb_grabar_btn = build::bevel(D, "Comb_grabar_btn", {715, 80, 50, 25}, "-", QStringLiteral("Save"), {}, 0, false);
}

::placard_cv *Principal::newPlacard()
{
    auto *icon = new ::placard_cv(Placard_rect_int);
    icon->setObjectName(QStringLiteral("placard_cv"));
    vst::layout::setWindowPos(icon, QPoint(30, 426));
    icon->resize(strip::iconSize, strip::iconSize);
    icon->hide();
    icon->setFocusPolicy(Qt::NoFocus);
    placard_cv.append(icon);
    icon->open();
    return icon;
}

::Ropa_cv *Principal::newRopa()
{
    auto *garment = new ::Ropa_cv(Ropa_rect_int);
    garment->setObjectName(QStringLiteral("Ropa_cv"));
    garment->setGeometry(QRect(QPoint(131, 411) - vst::layout::windowPos(Ropa_rect_int), QSize(100, 100)));
    garment->hide();
    garment->setFocusPolicy(Qt::ClickFocus);
    Ropa_cv.append(garment);
    garment->open();
    return garment;
}

::Prenda_cv *Principal::newPrenda()
{
    auto *garment = new ::Prenda_cv(Seleccion_rect_int);
    garment->setObjectName(QStringLiteral("Prenda_cv"));
    garment->setGeometry(QRect(QPoint(546, 144) - vst::layout::windowPos(Seleccion_rect_int), QSize(100, 100)));
    garment->hide();
    garment->setFocusPolicy(Qt::ClickFocus);
    if (Manda_mail_btn)
        garment->stackUnder(Manda_mail_btn);
    Prenda_cv.append(garment);
    garment->open();
    return garment;
}
