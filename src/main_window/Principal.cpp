// The main window's life (opening, closing, relayout), its timers and its launch
// buttons.

#include "Principal.h"

#include "garments/Visor.h"
#include "online/Actualizador.h"
#include "wardrobes/Sex.h"

#include "PrincipalRules.h"
#include "shared/ui/WindowLayout.h"

#include "core/Vestoria.h"
#include "platform/Seams.h"
#include "shared/BevelButton.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

using vst::layout::setWindowPos;
using vst::layout::setWindowTop;
using vst::layout::windowRect;

Principal::Principal()
{
    bindArrays();
    Layout();
    CreateControls();
    bindEvents();
    bindBrowsing();
    bindOutfit();
}

Principal::~Principal() = default;

void Principal::bindArrays()
{
    placard_cv.bind([this](::placard_cv *icon, int i) {
        ControlEvents *e = ControlEvents::of(icon);
        connect(e, &ControlEvents::mouseDown, this, [this, i](int x, int y) { placard_cv_MouseDown(i, x, y); });
        connect(e, &ControlEvents::mouseEnter, this,
                [this, i, icon](int, int y) { placard_cv_MouseEnter(i, vst::layout::windowPos(icon).y() + y); });
        connect(e, &ControlEvents::mouseExit, this, [this, i] { placard_cv_MouseExit(i); });
        connect(icon, &vst::BackdropCanvas::opened, this, [this, i] { placard_cv_Open(i); });
    });
    Ropa_cv.bind([this](::Ropa_cv *garment, int i) {
        connect(garment, &vst::BackdropCanvas::opened, this, [this, i] { Ropa_cv_Open(i); });
    });
}

void Principal::bindEvents()
{
    connect(Fondo_cv, &vst::BackdropCanvas::opened, this, &Principal::Fondo_cv_Open);

    connect(ControlEvents::of(Placard_cont), &ControlEvents::mouseWheel, this, &Principal::Placard_cont_MouseWheel);
    connect(Barra_placard_sb, &QScrollBar::valueChanged, this, &Principal::Barra_placard_sb_ValueChanged);
    connect(ControlEvents::of(Ropa_cont), &ControlEvents::mouseWheel, this, &Principal::Ropa_cont_MouseWheel);
    connect(Barra_ropa_sb, &QScrollBar::valueChanged, this, &Principal::Barra_ropa_sb_ValueChanged);
    connect(Verano_btn, &QCheckBox::toggled, this, &Principal::Verano_btn_Action);
    connect(Media_btn, &QCheckBox::toggled, this, &Principal::Media_btn_Action);
    connect(Invierno_btn, &QCheckBox::toggled, this, &Principal::Invierno_btn_Action);

    ControlEvents *clima = ControlEvents::of(Clima_txt);
    connect(clima, &ControlEvents::mouseDown, this, &Principal::Clima_txt_MouseDown);
    connect(clima, &ControlEvents::mouseEnter, this, &Principal::Clima_txt_MouseEnter);
    connect(clima, &ControlEvents::mouseExit, this, &Principal::Clima_txt_MouseExit);
    connect(Sexo_btn, &QPushButton::clicked, this, &Principal::Sexo_btn_Action);
    connect(Amazon_btn, &QPushButton::clicked, this, &Principal::Amazon_btn_Action);
    connect(BevelButton1, &QPushButton::clicked, this, &Principal::BevelButton1_Action);
    connect(Sexo_btn1, &QPushButton::clicked, this, &Principal::Sexo_btn1_Action);
    connect(visor_btn, &QPushButton::clicked, this, &Principal::visor_btn_Action);

    connect(Reloj_ampliacion, &QTimer::timeout, this, &Principal::Reloj_ampliacion_Action);
    connect(Reloj_mostrar_ropa, &QTimer::timeout, this, &Principal::Reloj_mostrar_ropa_Action);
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
    return vst::Window<QMainWindow>::eventFilter(watched, event);
}

// ------------------------------------------------------------------ lifecycle

void Principal::Event_Open()
{
    move(principal::openingPosition(vst::seams().mainScreen(), m_content->size()));

    placard_cv.closeAll();
    Ropa_cv.closeAll();
    Prenda_cv.closeAll();

    Hoy = vst::today();
    Fecha_evento = vst::today();
    Fecha_combinacion = vst::today();
    Modificado_txt->setText(Fecha_combinacion.shortDate());
    Modificado_txt->setCursorPosition(0);

    setWindowTitle(QStringLiteral("Vestoria - ") + App().Guardarropa_nombre);
    Regalo_txt->setText(App().Regalado_por);

    Ubicar_cosas_generales();
    Mostrar_placards();
}

void Principal::Event_Close()
{
    vst::quitApplication(0);
}

void Principal::Event_Resized()
{
    Reescalar();
    Ajustar_barra_placards();
    Dibujar_sombras->start();
}

void Principal::Reescalar()
{
    Ubicar_cosas_generales();
    Escalar_seleccion();
    for (int i = 0; i < Ropa_cv.size(); ++i)
        Ubicar_ropa(i);
    Ajustar_barra_ropa();
}

void Principal::Ubicar_cosas_generales()
{
    const principal::EmptyPlacardBlock block =
        principal::emptyPlacardBlock(windowRect(Ropa_rect_int), fondo_ropa_cv->size(), Mensaje_fondo_ropa->size());
    setWindowPos(fondo_ropa_cv, block.picture);
    setWindowPos(Mensaje_fondo_ropa, block.hint);

    setWindowPos(Combinaciones_cont, vst::layout::windowPos(Placard_cont));

    const QRect column = windowRect(Grand_seleccion_cont);
    setWindowTop(Seleccion_mensaje_fondo,
                 column.top() + int((column.height() - Seleccion_mensaje_fondo->height()) / 2.0));

    setWindowTop(Rectangulo_evento_detalle, vst::layout::windowPos(Rectangulo_eventos_list).y());
}

// ------------------------------------------------------------------ timers

void Principal::Reloj_clima_Action()
{
    // The weather window fetches the saved city's weather from here once it exists
    // (win<Clima>()->Buscar_clima()).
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
    // Shows the weather window once it exists (win<Clima>()->show()).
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
    vst::win<Sex>()->setVisible(true);
}

void Principal::Amazon_btn_Action()
{
    // A new search for the current placard in the Amazon window, once it exists.
}

void Principal::BevelButton1_Action()
{
    // A new showroom query in the Orbel window, once it exists.
}

void Principal::Sexo_btn1_Action()
{
    // Shows the forum window, once it exists.
}

void Principal::visor_btn_Action()
{
    Visor *editor = vst::win<Visor>();
    if (!editor->isVisible())
        editor->Limpia_visor();
    editor->show();
    editor->raise();
}

void Principal::Fondo_cv_Open()
{
    Fondo_cv->setGeometry(0, 0, 2560, 1600);
}
