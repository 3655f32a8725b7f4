// The feedback form's controls: their places in window coordinates, their looks
// and the binding of their events.

#include "Cuentenos.h"

#include "shared/Backdrop.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"
#include "shared/ui/LayoutHelpers.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// ink colours the captions, the address text and Send's label; fieldBack is the background handed
// to the three fields.
const QColor ink(37, 29, 16);
const QColor fieldBack(255, 254, 249);

// The fields use the system font at its default size.
template <class Field>
Field *systemFont(Field *field)
{
    // Returning the same pointer lets the call wrap a field's construction, as the three fields
    // below do.
    field->setFont(QApplication::font());
    return field;
}

} // namespace

// Controls are made before their signals are connected, since _CreateControls0 reads every pointer
// that CreateControls fills; connecting first would use null pointers.
Cuentenos::Cuentenos()
{
    setObjectName(QStringLiteral("Cuentenos"));
    vst::layout::setUpFixedWindow(this, QStringLiteral("Tell us something"), QSize(designWidth, designHeight));
    setWindowBackdrop(this, QColor(240, 216, 166), nullptr);
    vst::layout::setWindowContent(this);
    CreateControls();
    _CreateControls0();
}

void Cuentenos::CreateControls()
{
    // The pattern canvas covers the window's right 500 of its 700 pixels, from x 200; the shadows,
    // fields, captions, address, logo, button and wheel are all placed inside it.
    Fondo_trama = build::make<PatternCanvas>(this, "Fondo_trama", {200, 0, 500, 600});
    if (const vst::Picture *trama = tramachica())
        Fondo_trama->setBackdrop(*trama);

    // The shadows before their controls, so that each lies beneath its own.
    const std::pair<int, QRect> shadows[] = {
        {4, {557, 547, 100, 30}},
        {3, {257, 317, 400, 200}},
        {2, {257, 257, 400, 25}},
        {1, {257, 207, 400, 25}},
    };
    // Each shadow is offset 7 pixels right and down from its control: shadow 1 at (257, 207) under
    // the name field at (250, 200), shadow 4 at (557, 547) under Send at (550, 540).
    for (const auto &[index, r] : shadows) {
        Sombra_cv[index] = IndexedSombra::place(Fondo_trama, index, r);
    }

    www_txt = build::staticText(Fondo_trama, "www_txt", {250, 552, 176, 18}, "-",
                                {productSite().host(), Qt::AlignLeft, ink, 14});

    // At x -146 and 336 wide the model ends at x 190, so 190 pixels of it show, just left of the
    // pattern canvas at 200.
    Modelo_cv = build::make<vst::BackdropCanvas>(this, "Modelo_cv", {-146, 0, 336, 599});
    if (const vst::Picture *model = voluptuosidad())
        Modelo_cv->setBackdrop(*model);

    Logo_cv = build::make<vst::BackdropCanvas>(Fondo_trama, "Logo_cv", {393, 30, 262, 139});
    if (const vst::Picture *logo = marca_para_mascara())
        Logo_cv->setBackdrop(*logo);

    Nombre_txt = systemFont(build::editField(Fondo_trama, "Nombre_txt", {250, 200, 400, 25}, {{}, Qt::AlignLeft, 0,
                                                                                              false, fieldBack}));
    Email_txt = systemFont(build::editField(Fondo_trama, "Email_txt", {250, 250, 400, 25}, {{}, Qt::AlignLeft, 0,
                                                                                            false, fieldBack}));
    Mensaje_txt = systemFont(build::textArea(Fondo_trama, "Mensaje_txt", {250, 310, 400, 200}, {{}, Qt::AlignLeft, 0,
                                                                                                false, fieldBack}));
    Mensaje_txt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Mensaje_txt->setFrameShape(QFrame::StyledPanel);
    // With tab changing focus, Tab leaves the message for the next control instead of typing a tab
    // character into it.
    Mensaje_txt->setTabChangesFocus(true);

    mandar_btn = build::bevel(Fondo_trama, "mandar_btn", {550, 540, 100, 30}, "-", QStringLiteral("Send"), {}, 0,
                              false);
    looks::setTextColour(mandar_btn, ink);

    // Each caption sits just above its field: caption 1 spans y 181 to 194 and the name field
    // starts at 200.
    Titulo_txt[1] = build::indexedCaption(Fondo_trama, 1, {250, 181, 142, 13}, QStringLiteral("Your name"), ink);
    Titulo_txt[2] = build::indexedCaption(Fondo_trama, 2, {250, 236, 142, 16}, QStringLiteral("Your email"), ink);
    Titulo_txt[3] = build::indexedCaption(Fondo_trama, 3, {250, 293, 105, 16}, QStringLiteral("Your message"), ink);

    Consulta_http = new vst::HttpSocket(this);
    Consulta_http->setObjectName(QStringLiteral("Consulta_http"));
    // The answer is a short text compared whole.
    Consulta_http->setPageLimit(vst::HttpSocket::ShortReplyLimit);

    // The wheel stays hidden until a post is sent and is hidden again by the answer or the
    // watchdog.
    Rueda = build::make<ProgressWheel>(Fondo_trama, "Rueda", {511, 548, 16, 16});
    Rueda->hide();

    // Single shot, so each Send yields one timeout, 30000 ms after it, unless the answer stops it
    // first.
    Reloj = new QTimer(this);
    Reloj->setObjectName(QStringLiteral("Reloj"));
    Reloj->setInterval(RelojPeriod);
    Reloj->setSingleShot(true);
}

void Cuentenos::_CreateControls0()
{
    // Binds a control's mouse down, enter and exit, as reported by its ControlEvents object, to
    // three handlers; the bool a down handler returns is dropped.
    const auto link = [this](QWidget *control, bool (Cuentenos::*down)(), void (Cuentenos::*enter)(),
                             void (Cuentenos::*exit)()) {
        ControlEvents *e = ControlEvents::of(control);
        connect(e, &ControlEvents::mouseDown, this, [this, down] { (this->*down)(); });
        connect(e, &ControlEvents::mouseEnter, this, [this, enter] { (this->*enter)(); });
        connect(e, &ControlEvents::mouseExit, this, [this, exit] { (this->*exit)(); });
    };
    link(www_txt, &Cuentenos::www_txt_MouseDown, &Cuentenos::www_txt_MouseEnter, &Cuentenos::www_txt_MouseExit);
    link(Logo_cv, &Cuentenos::Logo_cv_MouseDown, &Cuentenos::Logo_cv_MouseEnter, &Cuentenos::Logo_cv_MouseExit);
    connect(Nombre_txt, &QLineEdit::textChanged, this, &Cuentenos::Nombre_txt_TextChange);
    connect(Email_txt, &QLineEdit::textChanged, this, &Cuentenos::Email_txt_TextChange);
    connect(Mensaje_txt, &QPlainTextEdit::textChanged, this, &Cuentenos::Mensaje_txt_TextChange);
    connect(mandar_btn, &QPushButton::clicked, this, &Cuentenos::mandar_btn_Action);
    connect(Consulta_http, &vst::HttpSocket::pageReceived, this, &Cuentenos::Consulta_http_PageReceived);
    connect(Reloj, &QTimer::timeout, this, &Cuentenos::Reloj_Action);
}
