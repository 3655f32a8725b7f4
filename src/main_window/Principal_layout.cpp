// The main window's construction: its attributes, then the controls of the window
// and of its two parts in their one construction order, which is also their
// stacking order and their focus order.

#include "shared/ui/LayoutHelpers.h"
#include "PartsBuild.h"
#include "Principal.h"

#include "shared/ui/MenuHook.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"

#include <QMenuBar>
#include <QTimer>

using parts::canvas;
using parts::shadow;
using parts::timer;

// Sets up the window's menus, title and content widget; CreateControls reads m_content, so this
// must have set it first.
void Principal::Layout()
{
    vst::ui::installMenus(menuBar());
    setWindowTitle(QStringLiteral("Vestoria"));

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("Principal"));
    m_content->setMinimumSize(designWidth, designHeight);
    // Above the design minimum the content may grow almost without limit; the controls follow it
    // through their anchors.
    m_content->setMaximumSize(32000, 32000);
    m_content->resize(designWidth, designHeight);
    looks::setBackColour(m_content, QColor(240, 216, 166));
    m_content->setFont(build::font());
    setCentralWidget(m_content);
    vst::layout::setWindowContent(m_content);
    // Routes the content's events to Principal::eventFilter.
    m_content->installEventFilter(this);
    // The window is made taller by the menu bar's height so that the content itself starts at the
    // 1024 by 650 design size.
    resize(designWidth, designHeight + menuBar()->sizeHint().height());
}

// Both parts are dereferenced here, so they must exist already. The window's builders and the
// parts' builders alternate because each step adds controls above those of earlier steps under the
// same container.
void Principal::CreateControls()
{
    QWidget *W = m_content;
    // Only the order of controls under the same container matters for stacking;
    // the focus order follows the whole sequence.
    ClosetBrowser &closet = *m_closet;
    OutfitPanel &outfit = *m_outfit;
    buildFrame();
    // Read only after buildFrame, which is what sets Contenedor_cv.
    QWidget *C = Contenedor_cv;
    closet.buildColumn(C);
    outfit.buildListPanel(W);
    closet.buildEnlargement(W);
    outfit.buildColumn(C, W);
    buildButtonPanel();
    // Needs Botonera_rect, so it must come after buildButtonPanel.
    closet.buildFilterPanel(Botonera_rect);
    buildButtonShadows();
    outfit.buildButtonShadows(Botonera_rect);
    closet.buildStripGridAndTrash(C);
    outfit.buildSelectionArea();
    buildViewerButton();
    outfit.buildListButtonAndEvents(Botonera_rect);
    closet.buildSeasonBoxes();
    outfit.buildPrintAndMail();
    buildTopLine();
    closet.buildColourBar(Botonera_rect);
    buildOnlineButtons();
}

void Principal::buildFrame()
{
    QWidget *W = m_content;
    // The container covers the whole design area and is anchored on all four sides, so it
    // stretches with the content.
    Contenedor_cv = canvas(W, "Contenedor_cv", {0, 0, 1024, 650}, "LTRB");
    Fondo_cv = build::make<PatternCanvas>(W, "Fondo_cv", {907, 849, 100, 100});
    // Without the pattern picture the canvas keeps no backdrop.
    if (const vst::Picture *p = trama_vestoria()) {
        Fondo_cv->setBackdrop(*p);
        // An opaque pattern hides the content's back colour: where it lies, the
        // window is filled once, by the pattern.
        Fondo_cv->setAttribute(Qt::WA_OpaquePaintEvent, !p->hasMask());
    }
    Fondo_cv->lower(); // beneath everything, the content canvas included
}

void Principal::buildButtonPanel()
{
    // Anchored left and bottom, the panel spans 20 to 435 across and 535 to 650 down, reaching the
    // content's bottom edge.
    Botonera_rect = canvas(Contenedor_cv, "Botonera_rect", {20, 535, 415, 115}, "LB");
}

void Principal::buildButtonShadows()
{
    QWidget *B = Botonera_rect;
    // Slots 1 and 3 of the shadow map shared with the parts. Slot 3 lies 7 pixels right and down
    // of visor_btn, which is built later and so stacks above it.
    shadow(Sombra_cv, 1, B, "Sombra_cv", {27, 615, 26, 22});
    shadow(Sombra_cv, 3, B, "Sombra_cv", {127, 597, 200, 40});
}

void Principal::buildViewerButton()
{
    visor_btn = build::bevel(Botonera_rect, "visor_btn", {120, 590, 200, 40}, "-", QStringLiteral("Viewer"),
                             QStringLiteral("Open the viewer"));
}

void Principal::buildTopLine()
{
    QWidget *C = Contenedor_cv;
    QWidget *B = Botonera_rect;
    Marca_txt = build::staticText(C, "Marca_txt", {20, 2, 99, 14}, "-",
                                  {QStringLiteral("Vestoria"), Qt::AlignLeft, QColor(128, 114, 93), 10, true, true});
    Reloj_quit = timer(this, "Reloj_quit", 500, false);
    Dibujar_sombras = timer(this, "Dibujar_sombras", 1, false);
    Reloj_actualizador = timer(this, "Reloj_actualizador", 10000, true);
    Clima_txt = build::staticText(C, "Clima_txt", {120, 0, 384, 20}, "LR",
                                  {QString(), Qt::AlignHCenter, QColor(255, 242, 231)});
    Reloj_clima = timer(this, "Reloj_clima", 1000, true);

    // The wardrobe button
    shadow(Sombra_cv, 7, B, "Sombra_cv", {27, 542, 85, 22});
    // Built right after shadow 7, which lies 7 pixels right and down of it (27, 542 against 20,
    // 535), so the button stacks over its shadow.
    Sexo_btn = build::bevel(B, "Sexo_btn", {20, 535, 85, 22}, "-", QStringLiteral("Wardrobes"),
                            QStringLiteral("Select your wardrobe"));
}

void Principal::buildOnlineButtons()
{
    QWidget *C = Contenedor_cv;
    QWidget *B = Botonera_rect;
    Amazon_btn = build::bevel(B, "Amazon_btn", {20, 608, 25, 22}, "-", QString(),
                              QStringLiteral("Make a search at Amazon"));
    // With no small picture the button has neither text nor icon.
    if (const vst::Picture *p = mini_amazon())
        Amazon_btn->setIcon(QIcon(QPixmap::fromImage(p->composed())));
    Regalo_txt = build::staticText(C, "Regalo_txt", {523, 635, 481, 15}, "RB",
                                   {QString(), Qt::AlignRight, QColor(70, 61, 46), 10});

    // The small online buttons
    shadow(Sombra_cv, 14, B, "Sombra_cv", {57, 615, 25, 22}, "LB");
    // Shadow 14 sits 7 pixels right and down of this button and shares its LB anchors, so both
    // move together on a resize; shadow 13 and Sexo_btn1 do the same with RB.
    BevelButton1 = build::bevel(B, "BevelButton1", {50, 608, 25, 22}, "LB", QStringLiteral("Orbel"),
                                QStringLiteral("Orbel Fashion Designers Virtual Showroom"), 8);
    shadow(Sombra_cv, 13, B, "Sombra_cv", {87, 615, 25, 22}, "RB");
    Sexo_btn1 = build::bevel(B, "Sexo_btn1", {80, 608, 25, 22}, "RB", QStringLiteral("F"),
                             QStringLiteral("Vestoria Forum"), 10);
}
