#pragma once

#include "shared/ui/Controls.h"
#include "platform/HttpSocket.h"
#include "platform/Registry.h"
#include "shared/Sombra.h"

#include <QLabel>
#include <QWidget>
#include <map>

class BevelButton;
class ProgressWheel;
class QComboBox;
class Rectangulo;
namespace vst {
class BackdropCanvas;
}

// The control classes of the weather window.
namespace clima {
// The shadows under the three boxes and the Confirm button (1 to 4).
using Sombra_cv = IndexedSombra;

// The window's headings: the title (1), "Country" (2) and "City" (3).
using Titulo_txt = Indexed<QLabel>;
} // namespace clima

// The weather window: the country, the station (a city of that country, as the
// weather service lists them) and the unit whose current weather the main window
// shows. Confirm stores the three choices and fetches the weather at once.
//
// It also fetches the weather for the main window: Buscar_clima() asks the
// service for the saved station, and the reply writes the weather line into
// Principal's Clima_txt and its copy into this window's Clima_txt.
//
// Creating it (vst::win<Clima>()) selects the saved country, which asks the
// service for that country's cities; nothing waits for an answer, and a service
// that never answers leaves both windows as they were.
class Clima : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Clima();

    static constexpr int designWidth = 500;
    static constexpr int designHeight = 250;

    // The Open handlers of the country and unit boxes, then the window's.
    void Open() override;

    // Requests the current weather of the saved station; with no station saved,
    // invites the user on the main window's weather line instead.
    void Buscar_clima();
    // The model drawing of the current wardrobe's sex.
    void showWardrobeModel();

    // ---- Controls, in the order of their creation (their stacking order)
    Rectangulo *Rectangle1 = nullptr;
    vst::BackdropCanvas *Modelo_cv = nullptr;
    std::map<int, clima::Sombra_cv *> Sombra_cv; // 1 to 4
    QComboBox *Ciudad_cb = nullptr;
    vst::HttpSocket *Ciudad_http = nullptr;
    QComboBox *Paises_cb = nullptr;
    vst::HttpSocket *Clima_http = nullptr;
    BevelButton *Confirmar_btn = nullptr;
    ProgressWheel *Rueda = nullptr;
    std::map<int, clima::Titulo_txt *> Titulo_txt; // 1 to 3
    QLabel *Clima_txt = nullptr;
    QComboBox *Grados_cb = nullptr;

    // ---- Handlers
    void Event_Open();
    void Paises_cb_Open();
    void Paises_cb_Change();
    void Ciudad_cb_Change();
    void Grados_cb_Open();
    void Grados_cb_Change();
    void Confirmar_btn_Action();
    void Ciudad_http_PageReceived(const QUrl &url, int status, const QList<QNetworkReply::RawHeaderPair> &headers,
                                  const QByteArray &content);
    void Clima_http_PageReceived(const QUrl &url, int status, const QList<QNetworkReply::RawHeaderPair> &headers,
                                 const QByteArray &content);
    // The weather request failed below HTTP (or its reply passed the size limit).
    void Clima_http_Error(int code);

private:
    void CreateControls();
    void _CreateControls0();
};
