#pragma once

#include "shared/ui/Controls.h"
#include "platform/HttpSocket.h"
#include "platform/Registry.h"
#include "shared/Sombra.h"

#include <QLabel>
#include <QWidget>
#include <map>

class BevelButton;
class PatternCanvas;
class ProgressWheel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
namespace vst {
class BackdropCanvas;
}

// The control classes of the feedback form.
namespace cuentenos {
// The shadows under the name, e-mail and message fields and the Send button (1 to 4).
using Sombra_cv = IndexedSombra;

// The captions of the three fields (1 to 3).
using Titulo_txt = Indexed<QLabel>;
} // namespace cuentenos

// The feedback form "Tell us something": a message, with an optional name and
// e-mail address, posted to the maker's server. Only the answer "correo=ok" counts
// as delivered: the thanks are shown and the form closes. Anything else, or
// silence, is reported by the watchdog 30 seconds after Send, and the form stays
// as it was so that the user can send again. Nothing is stored.
class Cuentenos : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Cuentenos();

    static constexpr int designWidth = 700;
    static constexpr int designHeight = 600;
    // The watchdog's period. Tests shorten it on the window's timer, Reloj.
    static constexpr int RelojPeriod = 30000;

    void Open() override { Event_Open(); }
    // The model drawing of the current wardrobe's sex.
    void showWardrobeModel();
    // The product's web site, which the links open.
    static QUrl productSite();
    // Whether a post is out and not yet answered with "correo=ok" nor timed out.
    bool sending() const { return m_sending; }

    // ---- Controls, in the order of their creation
    PatternCanvas *Fondo_trama = nullptr;
    std::map<int, cuentenos::Sombra_cv *> Sombra_cv; // 1 to 4
    QLabel *www_txt = nullptr;
    vst::BackdropCanvas *Modelo_cv = nullptr;
    vst::BackdropCanvas *Logo_cv = nullptr;
    QLineEdit *Nombre_txt = nullptr;
    QLineEdit *Email_txt = nullptr;
    QPlainTextEdit *Mensaje_txt = nullptr;
    BevelButton *mandar_btn = nullptr;
    std::map<int, cuentenos::Titulo_txt *> Titulo_txt; // 1 to 3
    vst::HttpSocket *Consulta_http = nullptr;
    ProgressWheel *Rueda = nullptr;
    QTimer *Reloj = nullptr;

    // ---- Handlers
    void Event_Open();
    bool www_txt_MouseDown();
    void www_txt_MouseEnter();
    void www_txt_MouseExit();
    bool Logo_cv_MouseDown();
    void Logo_cv_MouseEnter();
    void Logo_cv_MouseExit();
    void Nombre_txt_TextChange();
    void Email_txt_TextChange();
    void Mensaje_txt_TextChange();
    void mandar_btn_Action();
    void Consulta_http_PageReceived(const QUrl &url, int status, const QList<QNetworkReply::RawHeaderPair> &headers,
                                    const QByteArray &content);
    void Reloj_Action();

private:
    void CreateControls();
    void _CreateControls0();
    void applySendRule();

    bool m_sending = false;
};
