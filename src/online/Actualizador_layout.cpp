// The update window's controls: their places in window coordinates, their looks
// and the binding of their events.

#include "Actualizador.h"

#include "shared/BackdropCanvas.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"
#include "shared/Sombra.h"
#include "shared/ui/ProgressWheel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {

// Makes a plain-text label in window coordinates. Vertical centring is always added to the
// horizontal alignment passed in, so callers give only AlignLeft, AlignRight or AlignHCenter. The
// text is never read as rich text, and the label has the inaiMathi font in black.
QLabel *label(QWidget *parent, const QRect &r, const QString &text, Qt::Alignment align)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setFont(looks::inaiMathi());
    looks::setTextColour(l, Qt::black);
    return l;
}

// Makes a bevel button with a handwriting caption in black; the caller sets its enabled state and
// connects its click.
BevelButton *bevel(QWidget *parent, const QRect &r, const QString &caption)
{
    auto *b = new BevelButton(caption, parent);
    b->setGeometry(r);
    b->setFont(looks::handwriting());
    looks::setTextColour(b, Qt::black);
    return b;
}

// Makes a single-shot timer that is not started: each start fires timeout once, after the given
// number of milliseconds.
QTimer *timer(QObject *owner, int period)
{
    auto *t = new QTimer(owner);
    t->setSingleShot(true);
    t->setInterval(period);
    return t;
}

// The download group's place in the window: its controls are given in window coordinates.
const QPoint group(12, 272);

} // namespace

void Actualizador::CreateControls()
{
    Version_actual_txt = label(this, {22, 20, 158, 20}, QStringLiteral("Version"), Qt::AlignLeft);
    Rueda = new ProgressWheel(this);
    Rueda->setGeometry(292, 20, 16, 16);
    Version_nueva_txt = label(this, {328, 20, 252, 20}, QStringLiteral("Version"), Qt::AlignRight);

    Modelo_cv = new vst::BackdropCanvas(this);
    Modelo_cv->setGeometry(0, 50, 168, 297);
    // Without the built-in picture, the canvas stays in place with no backdrop.
    if (const vst::Picture *model = voluptuosidad_mini())
        Modelo_cv->setBackdrop(*model);

    Mensaje_txt = label(this, {180, 69, 400, 100}, QStringLiteral("Mensaje"), Qt::AlignHCenter);
    Mensaje_txt->setWordWrap(true);
    QFont message = looks::inaiMathi();
    // A fixed 18-pixel size overrides the size of the font the label helper gave.
    message.setPixelSize(18);
    Mensaje_txt->setFont(message);

    // The shadow is made first so that the button, a later sibling, is drawn above it. It sits 7
    // px right and 7 px down of the button: 309 - 302 and 198 - 191.
    Sombra_cv[1] = Sombra::place(this, {309, 198, 150, 30});
    Descragar_btn = bevel(this, {302, 191, 150, 30}, QStringLiteral("Download updater"));
    // The Download button is made disabled; it cannot be clicked until code elsewhere enables it.
    Descragar_btn->setEnabled(false);
    Tamano_txt = label(this, {324, 231, 106, 20}, QStringLiteral("0 Kbytes "), Qt::AlignHCenter);

    Descarga_cont = new QWidget(this);
    Descarga_cont->setGeometry(QRect(group, QSize(580, 83)));
    // Controls of the group are laid out in window coordinates, then shifted by -group into the
    // container. For example, the bar at (190, 300) lands at (178, 28). The download label at
    // (323, 330) lands at (311, 58); its bottom is 78, inside the 83-pixel height.
    Sombra_cv[2] = Sombra::place(Descarga_cont, QRect(517, 302, 70, 30).translated(-group));
    Sombra_cv[3] = Sombra::place(Descarga_cont, QRect(198, 307, 300, 20).translated(-group));
    Progreso = new QProgressBar(Descarga_cont);
    Progreso->setGeometry(QRect(190, 300, 300, 20).translated(-group));
    Progreso->setRange(0, 100);
    Progreso->setValue(0);
    Progreso->setTextVisible(false);
    Cancelar_btn = bevel(Descarga_cont, QRect(510, 295, 70, 30).translated(-group), QStringLiteral("Cancel"));
    Descargado_txt = label(Descarga_cont, QRect(323, 330, 170, 20).translated(-group),
                           QStringLiteral("0 Kbytes download"), Qt::AlignRight);
    // Hiding the container hides the bar, the Cancel button, the label and their shadows together.
    Descarga_cont->hide();

    Sombra_cv[4] = Sombra::place(this, {24, 367, 15, 15});
    Autoactualiza_chk = new QCheckBox(QStringLiteral("Check for updates automatlically (daily)"), this);
    Autoactualiza_chk->setGeometry(17, 360, 250, 20);
    // The caption keeps to the box's width, in a smaller size where the typeface at
    // hand is wider than the one the box was made for.
    QFont caption = looks::inaiMathi();
    // The start size is the application font's actual pixel size, which QFontInfo gives even when
    // that font was set in points.
    caption.setPixelSize(QFontInfo(QApplication::font()).pixelSize());
    const int room = 250 - 22;
    // Shrinks the caption 1 px at a time until its text fits in 228 px. It never goes below 8 px,
    // so a text still wider at 8 px is kept at 8.
    while (caption.pixelSize() > 8 && QFontMetrics(caption).horizontalAdvance(Autoactualiza_chk->text()) > room)
        caption.setPixelSize(caption.pixelSize() - 1);
    Autoactualiza_chk->setFont(caption);
    Autoactualiza_chk->setFocusPolicy(Qt::NoFocus);
    looks::setTextColour(Autoactualiza_chk, Qt::black);
    Sombra_cv[5] = Sombra::place(this, {517, 359, 70, 30});
    Cancelar_btn1 = bevel(this, {510, 352, 70, 30}, QStringLiteral("Exit"));

    Consulta_http = new vst::HttpSocket(this);
    Descarga_http = new vst::HttpSocket(this);
    // Both timers are single-shot with their class-wide periods, and neither runs until a handler
    // starts it.
    Espera = timer(this, EsperaPeriod);
    Reloj = timer(this, RelojPeriod);
}

void Actualizador::bindEvents()
{
    connect(Consulta_http, &vst::HttpSocket::pageReceived, this,
            [this](const QUrl &url, int status, const auto &, const QByteArray &body) {
                Consulta_http_PageReceived(url, status, body);
            });
    connect(Consulta_http, &vst::HttpSocket::error, this, &Actualizador::Consulta_http_Error);
    connect(Espera, &QTimer::timeout, this, &Actualizador::Espera_Action);
    connect(Autoactualiza_chk, &QCheckBox::clicked, this, &Actualizador::Autoactualiza_chk_Action);
    connect(Cancelar_btn1, &QPushButton::clicked, this, &Actualizador::Cancelar_btn1_Action);
    connect(Descragar_btn, &QPushButton::clicked, this, &Actualizador::Descragar_btn_Action);
    connect(Cancelar_btn, &QPushButton::clicked, this, &Actualizador::Cancelar_btn_Action);
    // Only the download socket reports progress and completion; the query socket reports a
    // received page or an error.
    connect(Descarga_http, &vst::HttpSocket::receiveProgress, this, &Actualizador::Descarga_http_ReceiveProgress);
    connect(Descarga_http, &vst::HttpSocket::downloadComplete, this, &Actualizador::Descarga_http_DownloadComplete);
    connect(Descarga_http, &vst::HttpSocket::error, this, &Actualizador::Descarga_http_Error);
    connect(Reloj, &QTimer::timeout, this, &Actualizador::Reloj_Action);
}
