// The closet browser's construction, in its steps of the main window's
// construction order (Principal_layout.cpp), and its bindings.

#include "ClosetBrowser.h"
#include "PartsBuild.h"
#include "PlacardStrip.h"
#include "Principal.h"
#include "shared/ui/WindowLayout.h"

#include "shared/BuiltinPictures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

using build::At;
using parts::canvas;
using parts::shadow;
using parts::timer;

namespace {

// The colour dots, in member order: their place and their colour.
struct Dot {
    int left, top;
    QColor fill;
};
const Dot kDots[13] = {
    {375, 558, QColor(56, 100, 187)},  {331, 558, QColor(153, 102, 51)}, {375, 540, QColor(139, 221, 255)},
    {419, 558, QColor(165, 28, 30)},   {397, 558, QColor(127, 0, 127)},  {353, 580, QColor(255, 255, 255)},
    {397, 580, QColor(0, 0, 0)},       {397, 540, QColor(222, 128, 221)}, {419, 540, QColor(0, 138, 0)},
    {353, 558, QColor(223, 109, 0)},   {353, 540, QColor(255, 210, 66)}, {375, 580, QColor(127, 127, 127)},
    {331, 540, QColor(240, 216, 166)},
};

} // namespace

// The ClosetBrowser is a child of the window, so it is destroyed with it. m_readers has no parent:
// it is deleted only by the destructor, and only when idle. With an ideal thread count of 8 the
// pool gets 7 threads; with 1 it still gets 1, because of std::max.
ClosetBrowser::ClosetBrowser(Principal &window)
    : QObject(&window)
    , m_window(window)
    , m_readers(new QThreadPool)
{
    // The grid's own pool: Qt's painting borrows threads of the global pool and
    // would wait behind the reading for them. One core is left to the window.
    m_readers->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    // However the program quits, the reading stops at its next row or scan before
    // the window and the program's statics go.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { stopReadingThumbnails(); });
    // Each placard icon's press, enter, exit and opened signals reach the handlers with its index
    // i captured. Enter turns the icon-local y into a window y for placard_cv_MouseEnter's bounds
    // check: an icon at window y 426 entered at local y 10 gives 436.
    placard_cv.bind([this](::placard_cv *icon, int i) {
        ControlEvents *e = ControlEvents::of(icon);
        connect(e, &ControlEvents::mouseDown, this, [this, i](int x, int y) { placard_cv_MouseDown(i, x, y); });
        connect(e, &ControlEvents::mouseEnter, this,
                [this, i, icon](int, int y) { placard_cv_MouseEnter(i, vst::layout::windowPos(icon).y() + y); });
        connect(e, &ControlEvents::mouseExit, this, [this, i] { placard_cv_MouseExit(i); });
        connect(icon, &vst::BackdropCanvas::opened, this, [this, i] { placard_cv_Open(i); });
    });
    // Only the opened signal of grid garments is bound here. Their mouse events are bound in
    // bind(), together with the grid's other handlers.
    Ropa_cv.bind([this](::Ropa_cv *garment, int i) {
        connect(garment, &vst::BackdropCanvas::opened, this, [this, i] { Ropa_cv_Open(i); });
    });
}

ClosetBrowser::~ClosetBrowser()
{
    // Reading stops first, so that any thread still busy reaches its next check before the pool is
    // looked at.
    stopReadingThumbnails();
    // A pool is destroyed only once its threads are idle (its destructor waits
    // for them): one still in a read is left to end at its next check, or with
    // the process, rather than waited for.
    if (m_readers->activeThreadCount() == 0)
        delete m_readers;
}

// Dereferences the window's outfit panel unchecked, so it must exist by the time any caller
// reaches this.
OutfitPanel &ClosetBrowser::outfit() const
{
    return *m_window.outfit();
}

// ------------------------------------------------------------------ construction

void ClosetBrowser::buildColumn(QWidget *C)
{
    // The left column and its two shadows
    Grand_placard_cont = canvas(C, "Grand_placard_cont", {20, 20, 492, 507}, "LTRB");
    // Each shadow sits 7 pixels right of and below its frame. Ropa_cont at (120, 20) gets its
    // shadow at (127, 27), with the same size and the same LTRB anchors.
    shadow(m_window.Sombra_escalable_cv, 2, Grand_placard_cont, "Sombra_escalable_cv", {127, 27, 385, 500}, "LTRB");
    // The same 7-pixel offset for the placard strip: Placard_cont at (20, 20) gets (27, 27), with
    // its LTB anchors.
    shadow(m_window.Sombra_escalable_cv, 1, Grand_placard_cont, "Sombra_escalable_cv", {27, 27, 85, 500}, "LTB");
}

void ClosetBrowser::buildEnlargement(QWidget *W)
{
    // The starting place is only provisional. layOutEnlargement sets the panel's window position
    // and size, over the selection area or the list, before each showing.
    Ampliacion_cont = canvas(W, "Ampliacion_cont", {516, 1000, 491, 397}, "-", false);
    // The shadow and Ampliacion_rect_medio are both 484 by 390, 7 less than the 491 by 397 panel
    // each way. The middle rectangle sits at (0, 0) and the shadow at (7, 7), so the shadow shows
    // along the right and bottom edges.
    shadow(m_window.Sombra_escalable_cv, 5, Ampliacion_cont, "Sombra_escalable_cv", {7, 7, 484, 390}, "LTRB",
           At::Offset);
    Ampliacion_rect_medio = build::rectangle(Ampliacion_cont, "Ampliacion_rect_medio", {0, 0, 484, 390}, "LTRB",
                                             QColor(37, 29, 16), At::Offset);
    Ampliacion_rect_medio->BorderColor = QColor(27, 22, 14);
    // This 100 by 100 geometry holds only until the first hover. layOutEnlargement then sets the
    // geometry to browse::fitEnlargement of the middle rectangle and the picture's size.
    Ampliacion_foto = build::make<vst::BackdropCanvas>(Ampliacion_rect_medio, "Ampliacion_foto", {196, 125, 100, 100},
                                                       "-", At::Offset);
    // The placeholder texts of the title and notes are replaced by the hovered garment's
    // Nombre_ropa and Notas_ropa before the panel shows.
    Ampliacion_ropa_titulo =
        build::staticText(Ampliacion_rect_medio, "Ampliacion_ropa_titulo", {19, 1, 461, 20}, "LTR",
                          {QStringLiteral("Ropa Titulo"), Qt::AlignHCenter, QColor(98, 78, 54), 18, true}, At::Offset);
    Ampliacion_ropa_notas =
        build::staticText(Ampliacion_rect_medio, "Ampliacion_ropa_notas", {19, 368, 457, 19}, "LRB",
                          {QStringLiteral("Ropa notas"), Qt::AlignHCenter, QColor(98, 78, 54), 0, false, true},
                          At::Offset);
}

void ClosetBrowser::buildFilterPanel(QWidget *B)
{
    // Page 0 holds the season boxes and these shadows; page 1 holds the colour bar, built in
    // buildColourBar.
    Filtros_panel = build::make<PagePanel>(B, "Filtros_panel", {327, 535, 108, 75}, "-");
    Filtros_panel->fitPages();
    QWidget *page0 = Filtros_panel->page(0);
    // The shadow tops, 545, 570 and 595, lie 8 pixels below the tops of the three season boxes,
    // 537, 562 and 587, built in buildSeasonBoxes.
    shadow(m_window.Sombra_cv, 20, page0, "Sombra_cv", {338, 570, 15, 15});
    shadow(m_window.Sombra_cv, 19, page0, "Sombra_cv", {339, 595, 15, 15});
    shadow(m_window.Sombra_cv, 21, page0, "Sombra_cv", {337, 545, 15, 15});
}

// Needs Grand_placard_cont from buildColumn, since both the strip and the grid are placed inside
// it.
void ClosetBrowser::buildStripGridAndTrash(QWidget *C)
{
    // The placard strip
    Placard_cont = build::rectangle(Grand_placard_cont, "Placard_cont", {20, 20, 85, 500}, "LTB", QColor(27, 22, 14));
    Placard_rect_int = build::rectangle(Placard_cont, "Placard_rect_int", {25, 25, 60, 490}, "LTB",
                                        QColor(37, 29, 16));
    newPlacard(); // placard_cv(0), the template
    Barra_placard_sb = build::scrollBar(Placard_cont, "Barra_placard_sb", {89, 21, 15, 498}, "LTB");

    // The garment grid
    Ropa_cont = build::rectangle(Grand_placard_cont, "Ropa_cont", {120, 20, 385, 500}, "LTRB", QColor(37, 29, 16));
    Ropa_rect_int = build::rectangle(Ropa_cont, "Ropa_rect_int", {125, 25, 360, 490}, "LTRB", QColor(37, 29, 16));
    // Horizontally centred in Ropa_rect_int: 205 + 100 = 305 = 125 + 360 / 2.
    fondo_ropa_cv = canvas(Ropa_rect_int, "fondo_ropa_cv", {205, 129, 200, 200}, "-");
    newRopa(); // Ropa_cv(0), the template
    Barra_ropa_sb = build::scrollBar(Ropa_cont, "Barra_ropa_sb", {489, 21, 15, 498}, "TRB");

    // The trash
    Tacho_cv = build::make<vst::BackdropCanvas>(C, "Tacho_cv", {434, 535, 60, 50}, "RB");
    // Without that picture the trash keeps no backdrop.
    if (const vst::Picture *p = tacho_para_mascara())
        Tacho_cv->setBackdrop(*p);
    Tacho_cv->setToolTip(
        QStringLiteral("To delete a cloth form the placard or the combination, simple draw and drop here"));
}

void ClosetBrowser::buildSeasonBoxes()
{
    // Needs Filtros_panel from buildFilterPanel and Ropa_rect_int from buildStripGridAndTrash to
    // exist already.
    QWidget *page0 = Filtros_panel->page(0);
    Verano_btn = build::checkBox(page0, "Verano_btn", {332, 587, 90, 20}, QStringLiteral("Summer"), true);
    Media_btn = build::checkBox(page0, "Media_btn", {332, 562, 90, 20}, QStringLiteral("Mid season"), true);
    Invierno_btn = build::checkBox(page0, "Invierno_btn", {332, 537, 90, 20}, QStringLiteral("Winter"), true);

    // The hint of an empty placard
    Mensaje_fondo_ropa =
        build::staticText(Ropa_rect_int, "Mensaje_fondo_ropa", {242, 353, 126, 80}, "-",
                          {QStringLiteral("To add new clothes drag and drop a photo here or use the Viewer"),
                           Qt::AlignHCenter, QColor(238, 220, 175), 0, false, true});
    Mensaje_fondo_ropa->hide();
    // 750 is the hover's rest period. The hover code sets the interval back to it after each
    // action and each switch-off.
    Reloj_ampliacion = timer(this, "Reloj_ampliacion", 750, false);
    Reloj_mostrar_ropa = timer(this, "Reloj_mostrar_ropa", 0, false);
}

void ClosetBrowser::buildColourBar(QWidget *B)
{
    // The bar must exist before the dots are made, since makeColourDots puts them on its parent
    // page.
    Barra_colorate = build::make<vst::BackdropCanvas>(Filtros_panel->page(1), "Barra_colorate", {331, 535, 98, 55});
    // Members 1 to 13 cover the whole of kDots.
    makeColourDots(1, 13);

    Color_btn = build::make<RoundRect>(B, "Color_btn", {336, 620, 10, 10}, "B");
    // The same fill as colour dot 13.
    Color_btn->FillColor = QColor(240, 216, 166);
    Color_btn->BorderWidth = 1;
    Color_btn->BorderColor = Qt::black;
    colores_txt = build::staticText(B, "colores_txt", {352, 615, 58, 20}, "B", {QStringLiteral("Colors")});
}

void ClosetBrowser::makeColourDots(int first, int last)
{
    // The dots stand on the bar's page, above the bar: a dot under the pointer grows
    // by 2 pixels each way, past the bar's edges for the outer dots, and the page
    // has room for that.
    QWidget *page = Barra_colorate->parentWidget();
    // Element member of the array is read from kDots[member - 1], so first must be at least 1 and
    // last at most 13. Element member of Elije_color receives the dot, so slot 0 stays untouched
    // for first = 1.
    for (int member = first; member <= last; ++member) {
        const Dot &d = kDots[member - 1];
        auto *dot = build::make<::Elije_color>(page, "Elije_color", {d.left, d.top, 10, 10});
        dot->FillColor = d.fill;
        dot->BorderWidth = 1;
        dot->BorderColor = Qt::black;
        Elije_color[member] = dot;
    }
}

::placard_cv *ClosetBrowser::newPlacard()
{
    // The icon starts hidden at a fixed window point. Mostrar_placards moves and shows each icon
    // it uses.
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

::Ropa_cv *ClosetBrowser::newRopa(int index)
{
    // The window point (131, 411) is made relative to Ropa_rect_int. If that rectangle sits at
    // window (125, 25), the garment lands at (6, 386) inside it.
    auto *garment = new ::Ropa_cv(Ropa_rect_int);
    garment->setObjectName(QStringLiteral("Ropa_cv"));
    garment->setGeometry(QRect(QPoint(131, 411) - vst::layout::windowPos(Ropa_rect_int), QSize(100, 100)));
    garment->hide();
    garment->setFocusPolicy(Qt::ClickFocus);
    // A negative index appends the garment; any other index puts it at that slot.
    if (index < 0)
        Ropa_cv.append(garment);
    else
        Ropa_cv.put(index, garment);
    garment->open();
    return garment;
}

// ------------------------------------------------------------------ bindings

void ClosetBrowser::bind()
{
    connect(ControlEvents::of(Placard_cont), &ControlEvents::mouseWheel, this, &ClosetBrowser::Placard_cont_MouseWheel);
    connect(Barra_placard_sb, &QScrollBar::valueChanged, this, &ClosetBrowser::Barra_placard_sb_ValueChanged);
    connect(ControlEvents::of(Ropa_cont), &ControlEvents::mouseWheel, this, &ClosetBrowser::Ropa_cont_MouseWheel);
    connect(Barra_ropa_sb, &QScrollBar::valueChanged, this, &ClosetBrowser::Barra_ropa_sb_ValueChanged);
    connect(Verano_btn, &QCheckBox::toggled, this, &ClosetBrowser::Verano_btn_Action);
    connect(Media_btn, &QCheckBox::toggled, this, &ClosetBrowser::Media_btn_Action);
    connect(Invierno_btn, &QCheckBox::toggled, this, &ClosetBrowser::Invierno_btn_Action);
    connect(Reloj_ampliacion, &QTimer::timeout, this, &ClosetBrowser::Reloj_ampliacion_Action);
    connect(Reloj_mostrar_ropa, &QTimer::timeout, this, &ClosetBrowser::Reloj_mostrar_ropa_Action);

    // Enter passes a window y, so Ropa_cv_MouseEnter can ignore an entry outside Ropa_rect_int's
    // visible area. Exit only arms the timer with the switch-off action. Entering a neighbour
    // before it fires replaces the action, so the enlargement doesn't flicker between garments.
    Ropa_cv.bind([this](::Ropa_cv *garment, int i) {
        ControlEvents *e = ControlEvents::of(garment);
        connect(e, &ControlEvents::mouseDown, this, [this, i](int x, int y) { Ropa_cv_MouseDown(i, x, y); });
        connect(e, &ControlEvents::mouseEnter, this, [this, i, garment](int, int y) {
            Ropa_cv_MouseEnter(i, vst::layout::windowPos(garment).y() + y);
        });
        connect(e, &ControlEvents::mouseExit, this, [this, i] { Ropa_cv_MouseExit(i); });
    });
    // Leaving the whole grid stops the timer and hides the enlargement at once instead of waiting.
    connect(ControlEvents::of(Ropa_cont), &ControlEvents::mouseExit, this, &ClosetBrowser::Ropa_cont_MouseExit);
    connect(ControlEvents::of(Color_btn), &ControlEvents::mouseDown, this, &ClosetBrowser::Color_btn_MouseDown);
    Color_btn->setCursor(Qt::PointingHandCursor);
    Ropa_rect_int_Open();
    Tacho_cv_Open();
}
