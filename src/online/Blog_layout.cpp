// The forum window's controls: their places in window coordinates, their looks
// and the binding of their events.

#include "Blog.h"

#include "HtmlViewer.h"

#include "shared/Backdrop.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"
#include "shared/ui/LayoutHelpers.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

namespace {

const QColor ink(37, 29, 16);

QLineEdit *identityField(QWidget *container, const char *name, const QRect &r)
{
    // The field is left-aligned on an off-white background. The inaiMathi font is set after the
    // helper, so it replaces whatever font the helper chose.
    QLineEdit *f = build::editField(container, name, r, {{}, Qt::AlignLeft, 0, false, QColor(255, 254, 249)});
    f->setFont(looks::inaiMathi());
    return f;
}

} // namespace

Blog::Blog()
{
    setObjectName(QStringLiteral("Blog"));
    // The window is fixed at designWidth by designHeight (800 by 600).
    vst::layout::setUpFixedWindow(this, QStringLiteral("Vestoria forum"), QSize(designWidth, designHeight));
    setWindowBackdrop(this, QColor(240, 216, 166), tramachica());
    vst::layout::setWindowContent(this);
    // Controls are made before _CreateControls0 runs. Every connect there dereferences a control
    // pointer, and each pointer is nullptr until CreateControls sets it.
    CreateControls();
    _CreateControls0();
}

void Blog::CreateControls()
{
    // Each shadow before its control, so that it lies beneath.
    Sombra_cv[4] = IndexedSombra::place(this, 4, {687, 557, 100, 25});
    // Each shadow lies 7 px right and 7 px down of its control. The message shadow at (227, 432)
    // sits under the message area at (220, 425). The forum shadow at (227, 27) sits under the
    // panel at (220, 20).
    Sombra_cv[3] = IndexedSombra::place(this, 3, {227, 432, 560, 100});
    Sombra_cv[5] = IndexedSombra::place(this, 5, {227, 27, 560, 340});
    Sombra_cv[2] = IndexedSombra::place(this, 2, {379, 557, 120, 25});
    // This shadow belongs under the password field, which is hidden, so the shadow is hidden too.
    Sombra_cv[2]->hide();
    Sombra_cv[1] = IndexedSombra::place(this, 1, {227, 557, 120, 25});

    // The canvas starts 139 px left of the window's edge, so only its right 197 px show (-139 +
    // 336).
    Modelo_cv = build::make<vst::BackdropCanvas>(this, "Modelo_cv", {-139, 0, 336, 600});
    if (const vst::Picture *model = voluptuosidad())
        Modelo_cv->setBackdrop(*model);

    Nick_name_txt = identityField(this, "Nick_name_txt", {220, 550, 120, 25});
    // The password is the wardrobe's; the user never sees it in a field.
    Nick_password_txt = identityField(this, "Nick_password_txt", {371, 550, 120, 25});
    Nick_password_txt->setEchoMode(QLineEdit::Password);
    // The field is never shown, yet it still holds the password. Nick_name_txt_TextChange writes
    // it and mandar_btn_Action reads it.
    Nick_password_txt->hide();

    Mensaje_txt = build::textArea(this, "Mensaje_txt", {220, 425, 560, 100},
                                  {{}, Qt::AlignLeft, 0, false, QColor(255, 253, 248)});
    Mensaje_txt->setFont(QApplication::font());
    // With Tab moving focus instead of typing a tab, the user can leave the message area by
    // keyboard.
    Mensaje_txt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Mensaje_txt->setTabChangesFocus(true);

    mandar_btn = build::bevel(this, "mandar_btn", {680, 550, 100, 25}, "-", QStringLiteral("Send"));
    looks::setTextColour(mandar_btn, ink);

    Titulo_txt[1] = build::indexedCaption(this, 1, {220, 533, 142, 13}, QStringLiteral("Your nickname"), ink);
    Titulo_txt[2] = build::indexedCaption(this, 2, {371, 533, 142, 16}, QStringLiteral("Your password"), ink);
    Titulo_txt[2]->hide();
    Titulo_txt[3] = build::indexedCaption(this, 3, {220, 408, 105, 16}, QStringLiteral("Your comments"), ink);

    Consulta_http = new vst::HttpSocket(this);
    Consulta_http->setObjectName(QStringLiteral("Consulta_http"));
    // The answer is a short text compared whole.
    Consulta_http->setPageLimit(vst::HttpSocket::ShortReplyLimit);

    Rueda = build::make<ProgressWheel>(this, "Rueda", {641, 557, 16, 16});
    // The wheel shows only while a post is waiting for its answer.
    Rueda->hide();

    Reloj_parar = new QTimer(this);
    Reloj_parar->setObjectName(QStringLiteral("Reloj_parar"));
    Reloj_parar->setInterval(Reloj_pararPeriod);
    // The watchdog fires once, Reloj_pararPeriod ms (30000) after mandar_btn_Action starts it,
    // unless finishPost stops it first.
    Reloj_parar->setSingleShot(true);

    // The link's text is only the host part of productSite().
    www_txt = build::staticText(this, "www_txt", {604, 367, 176, 18}, "-", {productSite().host(), Qt::AlignLeft, ink, 14});

    // The panel's three pages are indexed 0, 1 and 2, the values Blog.cpp gives to Loading, Forum
    // and Info.
    foro_panel = new PagePanel(this, 3);
    foro_panel->setObjectName(QStringLiteral("foro_panel"));
    vst::layout::place(foro_panel, {220, 20, 560, 340});
    foro_panel->fitPages();

    // Rectangle1 on the loading page holds the logo, the wheel, the progress bar and the notice.
    Rectangle1 = build::rectangle(foro_panel->page(0), "Rectangle1", {220, 20, 560, 340}, "-", QColor(240, 216, 166));
    Rectangle1->BorderWidth = 1;
    Rectangle1->BorderColor = Qt::black;
    Logo_cv = build::make<vst::BackdropCanvas>(Rectangle1, "Logo_cv", {369, 121, 262, 139});
    if (const vst::Picture *logo = marca_para_mascara())
        Logo_cv->setBackdrop(*logo);

    // The viewer is on page 1, which Blog_html_DocumentComplete selects when the page has loaded.
    Blog_html = makeHtmlViewer(foro_panel->page(1));
    Blog_html->setObjectName(QStringLiteral("Blog_html"));
    vst::layout::place(Blog_html, {220, 20, 560, 340});

    Rueda_lee_foro = build::make<ProgressWheel>(Rectangle1, "Rueda_lee_foro", {492, 278, 16, 16});
    Progreso = build::make<QProgressBar>(Rectangle1, "Progreso", {422, 307, 157, 20});
    Progreso->setRange(0, 100);
    Progreso->setValue(0);
    Progreso->setTextVisible(false);
    Aviso_txt = build::staticText(Rectangle1, "Aviso_txt", {240, 270, 520, 80}, "-",
                                  {QString(), Qt::AlignHCenter, Qt::black, 14, false, true});
    // Actualizar_foro shows the notice, and hides the wheel and bar, only when the viewer reports
    // itself unavailable.
    Aviso_txt->hide();

    Sombra_cv[6] = IndexedSombra::place(this, 6, {227, 374, 50, 25});
    Reload_btn = build::bevel(this, "Reload_btn", {220, 367, 50, 25}, "-", QStringLiteral("Reload"));
    looks::setTextColour(Reload_btn, ink);

    // Clicking this "i" switches the panel between the info page and the forum page.
    StaticText1 = build::staticText(this, "StaticText1", {349, 555, 18, 20}, "-",
                                    {QStringLiteral("i"), Qt::AlignHCenter, Qt::black});
    StaticText1->setFont(QApplication::font());

    // Nick_name_txt_TextChange fills this info page, on page 2, with line breaks in place of its
    // carriage returns.
    Info_panel_txt = build::textArea(foro_panel->page(2), "Info_panel_txt", {220, 20, 560, 340},
                                     {{}, Qt::AlignLeft, 0, false, QColor(255, 253, 248)});
    Info_panel_txt->setFont(looks::inaiMathi());
    Info_panel_txt->setFrameShape(QFrame::Box);
}

void Blog::_CreateControls0()
{
    // The mouse handlers are passed as member-function pointers and called on this. The bool that
    // the mouse-down handler returns is discarded.
    const auto link = [this](QWidget *control, bool (Blog::*down)(), void (Blog::*enter)(), void (Blog::*exit)()) {
        ControlEvents *e = ControlEvents::of(control);
        connect(e, &ControlEvents::mouseDown, this, [this, down] { (this->*down)(); });
        connect(e, &ControlEvents::mouseEnter, this, [this, enter] { (this->*enter)(); });
        connect(e, &ControlEvents::mouseExit, this, [this, exit] { (this->*exit)(); });
    };
    link(www_txt, &Blog::www_txt_MouseDown, &Blog::www_txt_MouseEnter, &Blog::www_txt_MouseExit);
    link(Logo_cv, &Blog::Logo_cv_MouseDown, &Blog::Logo_cv_MouseEnter, &Blog::Logo_cv_MouseExit);
    link(StaticText1, &Blog::StaticText1_MouseDown, &Blog::StaticText1_MouseEnter, &Blog::StaticText1_MouseExit);

    // Every change of the nickname's text runs the rule, typed or set in code;
    // setting the text it already holds is no change.
    connect(Nick_name_txt, &QLineEdit::textChanged, this, &Blog::Nick_name_txt_TextChange);
    connect(mandar_btn, &QPushButton::clicked, this, &Blog::mandar_btn_Action);
    // This handler's signature matches the signal, headers included, so no lambda is needed.
    connect(Consulta_http, &vst::HttpSocket::pageReceived, this, &Blog::Consulta_http_PageReceived);
    connect(Reloj_parar, &QTimer::timeout, this, &Blog::Reloj_parar_Action);
    connect(Blog_html, &HtmlViewer::documentProgressChanged, this, &Blog::Blog_html_DocumentProgressChanged);
    connect(Blog_html, &HtmlViewer::documentComplete, this, &Blog::Blog_html_DocumentComplete);
    // A load error only cancels loading, and the page that is shown stays as it is.
    connect(Blog_html, &HtmlViewer::loadError, this, &Blog::Blog_html_Error);
    connect(Reload_btn, &QPushButton::clicked, this, &Blog::Reload_btn_Action);
}
