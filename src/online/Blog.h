#pragma once

#include "shared/ui/Controls.h"
#include "platform/HttpSocket.h"
#include "platform/Registry.h"
#include "shared/Sombra.h"

#include <QLabel>
#include <QWidget>
#include <map>

class BevelButton;
class HtmlViewer;
class PagePanel;
class ProgressWheel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class Rectangulo;
namespace vst {
class BackdropCanvas;
}

// The control classes of the forum window.
namespace blog {
// The shadows under the nickname (1), password (2), message (3), Send (4), the
// forum panel (5) and Reload (6).
using Sombra_cv = IndexedSombra;

// The captions "Your nickname" (1), "Your password" (2) and "Your comments" (3).
using Titulo_txt = Indexed<QLabel>;
} // namespace blog

// The forum window: the maker's forum page in an HTML viewer, the current
// wardrobe's forum identity (a nickname, and the password the nickname rule gives
// it, which stays hidden), the info page that explains that identity, and the
// message form.
//
// Creating it (vst::win<Blog>()) reads the identity from the application object
// and starts loading the forum page, shown or not. Send posts the message under
// the identity; the server's answer "mensaje=nuevo" makes the nickname and its
// password the wardrobe's identity (in the application object and the wardrobe's
// row), "mensaje=mal" falls back to the default nickname, and a post that is not
// answered with one of the three texts is reported by the watchdog.
class Blog : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Blog();

    static constexpr int designWidth = 800;
    static constexpr int designHeight = 600;
    // The post's watchdog. Tests shorten it on the window's timer, Reloj_parar.
    static constexpr int Reloj_pararPeriod = 30000;

    void Open() override { Event_Open(); }
    // The model drawing of the current wardrobe's sex.
    void showWardrobeModel();
    // The product's web site, which the links open.
    static QUrl productSite();
    // What the window says when its web view module could not be loaded.
    static QString forumUnavailableText();
    // Whether a post is out and no answer to it has been recognised nor timed out.
    bool waiting() const { return m_waiting; }

    // The text of the info page before the password.
    QString Informacion;

    // ---- Controls, in the order of their creation
    std::map<int, blog::Sombra_cv *> Sombra_cv; // 1 to 6
    vst::BackdropCanvas *Modelo_cv = nullptr;
    QLineEdit *Nick_name_txt = nullptr;
    QLineEdit *Nick_password_txt = nullptr;
    QPlainTextEdit *Mensaje_txt = nullptr;
    BevelButton *mandar_btn = nullptr;
    std::map<int, blog::Titulo_txt *> Titulo_txt; // 1 to 3
    vst::HttpSocket *Consulta_http = nullptr;
    ProgressWheel *Rueda = nullptr;
    QTimer *Reloj_parar = nullptr;
    QLabel *www_txt = nullptr;
    PagePanel *foro_panel = nullptr;
    Rectangulo *Rectangle1 = nullptr;
    vst::BackdropCanvas *Logo_cv = nullptr;
    HtmlViewer *Blog_html = nullptr;
    ProgressWheel *Rueda_lee_foro = nullptr;
    QProgressBar *Progreso = nullptr;
    BevelButton *Reload_btn = nullptr;
    QLabel *StaticText1 = nullptr;
    QPlainTextEdit *Info_panel_txt = nullptr;
    // On the loading page, in place of the wheel and the bar: why no page can be
    // shown (the web view module could not be loaded). Hidden otherwise.
    QLabel *Aviso_txt = nullptr;

    // ---- The forum page and the identity
    void Event_Open();
    void Actualizar_foro();
    void Nick_name_txt_TextChange();
    void Blog_html_DocumentProgressChanged(const QUrl &url, int percent);
    void Blog_html_DocumentComplete(const QUrl &url);
    void Blog_html_Error(int code, const QString &message);
    void Reload_btn_Action();
    bool StaticText1_MouseDown();
    void StaticText1_MouseEnter();
    void StaticText1_MouseExit();
    bool www_txt_MouseDown();
    void www_txt_MouseEnter();
    void www_txt_MouseExit();
    bool Logo_cv_MouseDown();
    void Logo_cv_MouseEnter();
    void Logo_cv_MouseExit();

    // ---- The post
    void mandar_btn_Action();
    void Consulta_http_PageReceived(const QUrl &url, int status, const QList<QNetworkReply::RawHeaderPair> &headers,
                                    const QByteArray &content);
    void Reloj_parar_Action();

private:
    void CreateControls();
    void _CreateControls0();
    // The end of a post whose answer was recognised.
    void finishPost();

    bool m_waiting = false;
};
