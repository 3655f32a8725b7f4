// The update window's life and the check: the description asked for, the versions
// compared, the answer shown and the date of the check stored.

#include "Actualizador.h"

#include "shared/ui/WindowLayout.h"
#include "UpdateRules.h"

#include "core/Vestoria.h"
#include "main_window/Principal.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "platform/Sheet.h"
#include "shared/BackdropCanvas.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"
#include "shared/SexCode.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLockFile>
#include <QTimer>

Actualizador::Actualizador()
{
    vst::layout::setUpFixedWindow(this, QStringLiteral("Software Update"), QSize(600, 400), Qt::Dialog);
    looks::setBackColour(this, QColor(240, 216, 166));
    CreateControls();
    bindEvents();
    vst::makeSheet(this, vst::find<Principal>());
}

Actualizador::~Actualizador()
{
    // Closed in the wait before the hand-off: nobody is asked to wait any longer.
    if (Reloj && Reloj->isActive())
        closeWaitNote();
}

void Actualizador::setMessage(const QString &text)
{
    // The server's message keeps to its box: 18 pixels, smaller for a long one.
    QFont f = Mensaje_txt->font();
    for (int px = 18; px >= 9; --px) {
        f.setPixelSize(px);
        const QRect need = QFontMetrics(f).boundingRect(QRect(0, 0, Mensaje_txt->width(), 10000),
                                                        Qt::TextWordWrap | Qt::AlignHCenter, text);
        if (need.height() <= Mensaje_txt->height())
            break;
    }
    Mensaje_txt->setFont(f);
    Mensaje_txt->setText(text);
}

QString Actualizador::unverifiedText()
{
    return QStringLiteral("The update could not be verified.");
}

QString Actualizador::notStartedText()
{
    return QStringLiteral("The updater could not be started.");
}

QString Actualizador::unreadableText()
{
    return QStringLiteral("The answer of the update server could not be read.");
}

QString Actualizador::unreachableText()
{
    return QStringLiteral("The update server could not be reached.");
}

QString Actualizador::notDownloadedText()
{
    return QStringLiteral("The update could not be downloaded.");
}

QString Actualizador::busyText()
{
    return QStringLiteral("Another Vestoria is downloading an update. Try again later.");
}

bool Actualizador::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        Event_Activate();
    return vst::DialogWindow<QDialog>::event(e);
}

void Actualizador::Open()
{
    Mensaje_txt->clear();
    Version_actual_txt->setText(QStringLiteral("This version is: ") + App().LongVersion);
    Version_nueva_txt->setText(QStringLiteral("Searching for last version..."));
    Tamano_txt->clear();
    Autoactualiza_chk->setChecked(App().Autoactualiza);
    const vst::Picture *model = sex_code::isMan(App().Sexo) ? responsabilidad_mini() : voluptuosidad_mini();
    if (model)
        Modelo_cv->setBackdrop(*model);
    Consultar();
}

void Actualizador::Consultar()
{
    Espera->start();
    Consulta_http->close();
    // Only this platform's description: the other one names versions of another platform.
    Consulta_http->get(vst::settings::below(vst::settings::makerUrl(), update_rules::descriptionPath()));
}

void Actualizador::Consulta_http_PageReceived(const QUrl &, int, const QByteArray &body)
{
    // Each step needs its element: a missing one ends the handling there, leaving
    // the steps before it done.
    const update_rules::Description d = update_rules::readDescription(body);
    if (!d.parsed || !d.actualiza)
        return;
    Actualiza = *d.actualiza;
    if (!d.version)
        return;
    Version_nueva_txt->setText(QStringLiteral("Last version is: ") + *d.version);

    // Only a strictly newer version is an update: an older one offered would take
    // the program back to a version with the faults it has since lost. A version
    // that cannot be read is neither newer nor the latest.
    const std::optional<int> order = update_rules::compareVersions(*d.version, App().LongVersion);
    if (!order) {
        setMessage(unreadableText());
    } else if (*order > 0) {
        if (!d.mensaje_si)
            return;
        setMessage(*d.mensaje_si);
        if (!d.tamano)
            return;
        Tamano_txt->setText(*d.tamano);
        if (!d.descargaurl)
            return;
        Descarga_url = *d.descargaurl;
        if (!d.programa)
            return;
        Programa = *d.programa;
        // What the download is held to comes from the signed elements, not from the
        // size shown.
        m_claim = {d.version->trimmed(), d.bytes.value_or(QString()), d.sha256.value_or(QString()),
                   d.firma.value_or(QString())};
        Descragar_btn->setEnabled(true);
        if (App().Autoactualiza && Actualiza.compare(QLatin1String("si"), Qt::CaseInsensitive) == 0)
            setVisible(true);
    } else {
        if (!d.mensaje_no)
            return;
        setMessage(*d.mensaje_no);
    }
    Rueda->hide();

    // The date of the check is the moment the main window opened.
    const Principal *main = vst::find<Principal>();
    const vst::Date hoy = main ? main->Hoy : vst::today();
    App().saveSettings([&hoy](vst::RecordSet &c) { c.setDate(QStringLiteral("autoupdate_fecha"), hoy); }, true);

    if (isVisible())
        Espera->stop();
}

// No description came (no server, a dropped connection, a reply past the socket's
// limit). An automatic check ends as its watchdog would, without a word; a window
// the user has in front of them says so instead of searching on for ever.
void Actualizador::Consulta_http_Error(int code)
{
    if (!isVisible()) {
        Espera_Action();
        return;
    }
    Espera->stop();
    Rueda->hide();
    // The search is over: the top line no longer says it goes on.
    Version_nueva_txt->clear();
    setMessage(code == vst::HttpSocket::TooLarge ? unreadableText() : unreachableText());
}

void Actualizador::Espera_Action()
{
    Consulta_http->close();
    close();
}

void Actualizador::Event_Activate()
{
    Espera->stop();
}

void Actualizador::Autoactualiza_chk_Action()
{
    App().Autoactualiza = Autoactualiza_chk->isChecked();
    App().saveSettings(
        [](vst::RecordSet &c) { c.setBoolean(QStringLiteral("autoactualiza"), App().Autoactualiza); }, true);
}

void Actualizador::Cancelar_btn1_Action()
{
    close();
}
