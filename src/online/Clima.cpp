// The weather window's choices and its two exchanges with the weather service:
// the city list of the chosen country, and the current weather of the saved station.

#include "Clima.h"

#include "WeatherText.h"

#include "main_window/Principal.h"

#include "core/Vestoria.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/SexCode.h"
#include "shared/ui/ProgressWheel.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

// The main window's weather line, when the main window is there.
QLabel *weatherLine()
{
    Principal *main = vst::find<Principal>();
    return main ? main->Clima_txt : nullptr;
}

void setWeatherLine(const QString &text)
{
    if (QLabel *line = weatherLine())
        line->setText(text);
}

// Fills a box with rows, then selects one of them as a choice (its Change comes).
void fillAndSelect(QComboBox *box, const QStringList &rows, int row)
{
    {
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(rows);
        box->setCurrentIndex(-1);
    }
    if (!rows.isEmpty())
        box->setCurrentIndex(row);
}

void empty(QComboBox *box)
{
    const QSignalBlocker quiet(box);
    box->clear();
}

} // namespace

void Clima::Open()
{
    Paises_cb_Open();
    Grados_cb_Open();
    Event_Open();
}

void Clima::Event_Open()
{
    const QRect screen = vst::seams().mainScreen();
    move(screen.left() + int((screen.width() - width()) / 2.0), screen.top() + int((screen.height() - height()) / 2.0));
    showWardrobeModel();
}

void Clima::showWardrobeModel()
{
    if (const vst::Picture *model = sex_code::isMan(App().Sexo) ? responsabilidad() : voluptuosidad())
        Modelo_cv->setBackdrop(*model);
}

// ------------------------------------------------------------------ the country and its cities

void Clima::Paises_cb_Open()
{
    const QStringList &countries = weather::countries();
    fillAndSelect(Paises_cb, countries, weather::savedRow(countries, App().Clima_pais));
}

void Clima::Paises_cb_Change()
{
    Confirmar_btn->setEnabled(false);
    empty(Ciudad_cb);
    Clima_txt->clear();
    Rueda->show();
    // A new request drops the answer of the one before it.
    Ciudad_http->get(weather::cityListUrl(vst::settings::weatherUrl(), Paises_cb->currentText()));
}

void Clima::Ciudad_http_PageReceived(const QUrl &, int, const QList<QNetworkReply::RawHeaderPair> &headers,
                                     const QByteArray &content)
{
    const std::optional<QStringList> cities = weather::cityNames(content, weather::charsetOf(headers));
    if (!cities) {
        // Not a city list: the box stays empty until another country is chosen.
        Ciudad_http->close();
        return;
    }
    fillAndSelect(Ciudad_cb, *cities, weather::savedRow(*cities, App().Clima_ciudad));
    Rueda->hide();
    Confirmar_btn->setEnabled(true);
}

void Clima::Ciudad_cb_Change()
{
    Confirmar_btn->setEnabled(true);
}

// ------------------------------------------------------------------ the unit

void Clima::Grados_cb_Open()
{
    const bool celsius = App().Clima_grados.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0;
    fillAndSelect(Grados_cb, weather::unitRows(), celsius ? 1 : 0);
}

void Clima::Grados_cb_Change()
{
    if (Ciudad_cb->count() > 0)
        Confirmar_btn->setEnabled(true);
}

// ------------------------------------------------------------------ saving and fetching

void Clima::Confirmar_btn_Action()
{
    Rueda->show();
    setWeatherLine(QString());
    Clima_txt->clear();

    Vestoria &app = App();
    app.Clima_pais = Paises_cb->currentText();
    app.Clima_ciudad = Ciudad_cb->currentText();
    app.Clima_grados = Grados_cb->currentText().left(1);
    // A failed save is reported; the new place is fetched all the same.
    app.saveSettings(
        [&app](vst::RecordSet &c) {
            c.setText(QStringLiteral("clima_pais"), app.Clima_pais);
            c.setText(QStringLiteral("clima_ciudad"), app.Clima_ciudad);
            c.setText(QStringLiteral("clima_grados"), app.Clima_grados);
        },
        true);

    Buscar_clima();
    // Without a station nothing was asked, and nothing is awaited.
    if (app.Clima_ciudad.isEmpty())
        Rueda->hide();
}

void Clima::Buscar_clima()
{
    const Vestoria &app = App();
    if (app.Clima_ciudad.isEmpty()) {
        setWeatherLine(QStringLiteral("Press here to set weather"));
        return;
    }
    Clima_http->get(weather::currentWeatherUrl(vst::settings::weatherUrl(), app.Clima_ciudad, app.Clima_pais));
}

void Clima::Clima_http_PageReceived(const QUrl &, int, const QList<QNetworkReply::RawHeaderPair> &headers,
                                    const QByteArray &content)
{
    Confirmar_btn->setEnabled(false);
    const QLabel *line = weatherLine();
    const weather::Reading reading = weather::readWeather(content, line ? line->text() : QString(),
                                                          App().Clima_grados, weather::charsetOf(headers));
    if (!reading.parsed) {
        // Not a weather report (an error page, a station the service does not know).
        Clima_txt->setText(QStringLiteral("Please select other nearly airport"));
        setWeatherLine(QString());
        Rueda->hide();
        Clima_http->close();
        return;
    }
    setWeatherLine(reading.line);
    Rueda->hide();
    if (!reading.line.isEmpty()) {
        Clima_txt->setText(reading.line);
    } else {
        Clima_txt->setText(QStringLiteral("Please select other nearly airport"));
        setWeatherLine(QStringLiteral("Click here to set weather"));
    }
}

void Clima::Clima_http_Error(int code)
{
    // A reply too long for any weather report is no report; anything else never
    // reached the service, which is not the station's fault.
    if (code == vst::HttpSocket::TooLarge) {
        Clima_http_PageReceived(QUrl(), 0, {}, QByteArray());
        return;
    }
    Confirmar_btn->setEnabled(false);
    Clima_txt->setText(QStringLiteral("The weather service could not be reached."));
    setWeatherLine(QString());
    Rueda->hide();
    Clima_http->close();
}
