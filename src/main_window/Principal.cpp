// The main window's life (opening, closing, relayout), its timers, its launch
// buttons and its weather line.

#include "Principal.h"

#include "amazon/Amazon.h"
#include "garments/Visor.h"
#include "online/Actualizador.h"
#include "online/Blog.h"
#include "online/Clima.h"
#include "showroom/Orbel.h"
#include "wardrobes/Sex.h"

#include "PrincipalRules.h"
#include "shared/ui/WindowLayout.h"

#include "core/Vestoria.h"
#include "platform/Seams.h"
#include "shared/BevelButton.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <utility>

using vst::layout::setWindowPos;
using vst::layout::setWindowTop;
using vst::layout::windowRect;

Principal::Principal()
{
    m_closet = new ClosetBrowser(*this);
    m_outfit = new OutfitPanel(*this);
    Layout();
    CreateControls();
    bindEvents();
    m_closet->bind();
    m_outfit->bind();
}

Principal::~Principal()
{
    // The parts go first, and their handlers with them.
    delete m_outfit;
    delete m_closet;
}

void Principal::bindEvents()
{
    connect(Fondo_cv, &vst::BackdropCanvas::opened, this, &Principal::Fondo_cv_Open);
    Fondo_cv->installEventFilter(this);

    ControlEvents *clima = ControlEvents::of(Clima_txt);
    connect(clima, &ControlEvents::mouseDown, this, &Principal::Clima_txt_MouseDown);
    connect(clima, &ControlEvents::mouseEnter, this, &Principal::Clima_txt_MouseEnter);
    connect(clima, &ControlEvents::mouseExit, this, &Principal::Clima_txt_MouseExit);
    connect(Sexo_btn, &QPushButton::clicked, this, &Principal::Sexo_btn_Action);
    connect(Amazon_btn, &QPushButton::clicked, this, &Principal::Amazon_btn_Action);
    connect(BevelButton1, &QPushButton::clicked, this, &Principal::BevelButton1_Action);
    connect(Sexo_btn1, &QPushButton::clicked, this, &Principal::Sexo_btn1_Action);
    connect(visor_btn, &QPushButton::clicked, this, &Principal::visor_btn_Action);

    connect(Reloj_quit, &QTimer::timeout, this, &Principal::Reloj_quit_Action);
    connect(Dibujar_sombras, &QTimer::timeout, this, &Principal::Dibujar_sombras_Action);
    connect(Reloj_actualizador, &QTimer::timeout, this, &Principal::Reloj_actualizador_Action);
    connect(Reloj_clima, &QTimer::timeout, this, &Principal::Reloj_clima_Action);
}

bool Principal::eventFilter(QObject *watched, QEvent *event)
{
    // The content follows the window's size: its controls follow their anchors
    // first, then the relayout reads the new geometry.
    if (watched == m_content && event->type() == QEvent::Resize && vst::layout::follow(m_content))
        Event_Resized();
    // The pattern lies beneath everything: its first paint is the window's.
    if (watched == Fondo_cv && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        Fondo_cv->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            for (auto &work : std::exchange(m_afterPaint, {}))
                work();
        });
    }
    return vst::Window<QMainWindow>::eventFilter(watched, event);
}

// ------------------------------------------------------------------ lifecycle

void Principal::Event_Open()
{
    move(principal::openingPosition(vst::seams().mainScreen(), m_content->size()));

    m_closet->placard_cv.closeAll();
    m_closet->closeGrid();
    m_outfit->Prenda_cv.closeAll();

    Hoy = vst::today();
    m_outfit->Fecha_evento = vst::today();
    m_outfit->Fecha_combinacion = vst::today();
    m_outfit->Modificado_txt->setText(m_outfit->Fecha_combinacion.shortDate());
    m_outfit->Modificado_txt->setCursorPosition(0);

    setWindowTitle(QStringLiteral("Vestoria - ") + App().Guardarropa_nombre);
    Regalo_txt->setText(App().Regalado_por);

    Ubicar_cosas_generales();
    Mostrar_placards();
    // The first screen of garments is there for the window's first paint.
    m_closet->finishPendingDisplay();
}

void Principal::afterFirstPaint(std::function<void()> work)
{
    if (m_painted)
        work();
    else
        m_afterPaint.push_back(std::move(work));
}

void Principal::Event_Close()
{
    vst::quitApplication(0);
}

void Principal::Event_Resized()
{
    Reescalar();
    m_closet->Ajustar_barra_placards();
    Dibujar_sombras->start();
}

void Principal::Reescalar()
{
    Ubicar_cosas_generales();
    m_outfit->Escalar_seleccion();
    m_closet->Ajustar_barra_ropa();
    m_closet->Dibujar_ropa();
}

void Principal::Ubicar_cosas_generales()
{
    ClosetBrowser &c = *m_closet;
    OutfitPanel &o = *m_outfit;
    const principal::EmptyPlacardBlock block = principal::emptyPlacardBlock(
        windowRect(c.Ropa_rect_int), c.fondo_ropa_cv->size(), c.Mensaje_fondo_ropa->size());
    setWindowPos(c.fondo_ropa_cv, block.picture);
    setWindowPos(c.Mensaje_fondo_ropa, block.hint);

    setWindowPos(o.Combinaciones_cont, vst::layout::windowPos(c.Placard_cont));

    const QRect column = windowRect(o.Grand_seleccion_cont);
    setWindowTop(o.Seleccion_mensaje_fondo,
                 column.top() + int((column.height() - o.Seleccion_mensaje_fondo->height()) / 2.0));

    setWindowTop(o.Rectangulo_evento_detalle, vst::layout::windowPos(o.Rectangulo_eventos_list).y());
}

// ------------------------------------------------------------------ timers

void Principal::Reloj_clima_Action()
{
    // Made hidden when it is not open yet.
    vst::win<Clima>()->Buscar_clima();
}

void Principal::Reloj_actualizador_Action()
{
    // Made hidden, the update window asks once as it opens; asked again here, one
    // answer is handled.
    if (principal::updateCheckDue(App().Autoactualiza, Hoy, App().Autoupdate_fecha))
        vst::win<Actualizador>()->Consultar();
}

void Principal::Dibujar_sombras_Action()
{
    for (const auto &[index, shadow] : Sombra_escalable_cv)
        shadow->Redibujar();
}

void Principal::Reloj_quit_Action()
{
    vst::quitApplication(0);
}

// ------------------------------------------------------------------ weather line and launch buttons

bool Principal::Clima_txt_MouseDown(int, int)
{
    Clima *weather = vst::win<Clima>();
    vst::showToFront(weather);
    return false;
}

void Principal::Clima_txt_MouseEnter()
{
    setCursor(Qt::PointingHandCursor);
}

void Principal::Clima_txt_MouseExit()
{
    setCursor(Qt::ArrowCursor);
}

void Principal::Sexo_btn_Action()
{
    // The switcher shows the content again when it closes.
    Contenedor_cv->setVisible(false);
    vst::showToFront(vst::win<Sex>());
}

void Principal::Amazon_btn_Action()
{
    // A new search for the current placard on every press.
    Amazon *search = vst::win<Amazon>();
    search->Preparar_busqueda();
    vst::showToFront(search);
}

void Principal::BevelButton1_Action()
{
    // A new query on every press, also when the showroom is open already.
    Orbel *showroom = vst::win<Orbel>();
    showroom->Buscar_orbel();
    vst::showToFront(showroom);
}

void Principal::Sexo_btn1_Action()
{
    // A forum window made earlier has its page loaded or loading.
    Blog *forum = vst::win<Blog>();
    vst::showToFront(forum);
}

void Principal::visor_btn_Action()
{
    Visor *editor = vst::win<Visor>();
    if (!editor->isVisible())
        editor->Limpia_visor();
    vst::showToFront(editor);
}

void Principal::Fondo_cv_Open()
{
    Fondo_cv->setGeometry(0, 0, 2560, 1600);
}
