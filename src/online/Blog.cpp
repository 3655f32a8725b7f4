// The forum window: the forum page, the wardrobe's forum identity and the post.

#include "Blog.h"

#include "ForumRules.h"
#include "ForumStore.h"
#include "HtmlViewer.h"

#include "core/Vestoria.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "shared/Links.h"
#include "shared/BackdropCanvas.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Problema.h"
#include "shared/SexCode.h"
#include "shared/ui/Controls.h"
#include "shared/ui/ProgressWheel.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

namespace {

enum Page { Loading = 0, Forum = 1, Info = 2 };

// The info page shows its carriage returns as line breaks.
QString shownLines(QString text)
{
    return text.replace(QChar(13), QChar(10));
}

} // namespace

QString Blog::forumUnavailableText()
{
    return QStringLiteral("The forum cannot be shown: its web view module (%1) could not be loaded.")
        .arg(QFileInfo(webViewModuleFile()).fileName());
}

QUrl Blog::productSite()
{
    return vst::settings::makerUrl();
}

void Blog::Event_Open()
{
    const QRect screen = vst::seams().mainScreen();
    move(screen.left() + int((screen.width() - width()) / 2.0), screen.top() + int((screen.height() - height()) / 2.0));
    showWardrobeModel();
    Informacion = forum::informacion();
    const Vestoria &app = App();
    Nick_name_txt->setText(app.Nick_name.trimmed());
    Nick_password_txt->setText(app.Nick_password.trimmed());
    Mensaje_txt->setPlainText(QString());
    Actualizar_foro();
}

void Blog::showWardrobeModel()
{
    const Vestoria *app = Vestoria::instance();
    if (const vst::Picture *model = app && sex_code::isMan(app->Sexo) ? responsabilidad() : voluptuosidad())
        Modelo_cv->setBackdrop(*model);
}

// ------------------------------------------------------------------ the identity

void Blog::Nick_name_txt_TextChange()
{
    const forum::NicknameResult r = forum::nicknameRule(Nick_name_txt->text(), App().Nick_password);
    // The default word in another case or with blanks is written as it is; that
    // change runs the rule once more on the normalised text.
    if (r.nickname != Nick_name_txt->text())
        Nick_name_txt->setText(r.nickname);
    Nick_password_txt->setText(r.password);
    Info_panel_txt->setPlainText(shownLines(forum::infoPage(Informacion, Nick_password_txt->text())));
}

// ------------------------------------------------------------------ the forum page

void Blog::Actualizar_foro()
{
    if (!Blog_html->unavailable().isEmpty()) {
        // No page will ever come: the wheel stops and the window says why (standard
        // error has the loader's reason).
        Rueda_lee_foro->hide();
        Progreso->hide();
        Aviso_txt->setText(forumUnavailableText());
        Aviso_txt->show();
        foro_panel->setValue(Loading);
        return;
    }
    Blog_html->cancel();
    Progreso->setValue(0);
    foro_panel->setValue(Loading);
    Blog_html->load(forum::forumPageUrl(vst::settings::makerUrl()));
}

void Blog::Blog_html_DocumentProgressChanged(const QUrl &, int percent)
{
    Progreso->setValue(qBound(0, percent, 100));
}

void Blog::Blog_html_DocumentComplete(const QUrl &)
{
    foro_panel->setValue(Forum);
}

void Blog::Blog_html_Error(int, const QString &)
{
    // The page that shows stays until the user reloads.
    Blog_html->cancel();
}

void Blog::Reload_btn_Action()
{
    Actualizar_foro();
}

bool Blog::StaticText1_MouseDown()
{
    foro_panel->setValue(foro_panel->value() == Info ? Forum : Info);
    return false;
}
void Blog::StaticText1_MouseEnter() { setCursor(Qt::PointingHandCursor); }
void Blog::StaticText1_MouseExit() { setCursor(Qt::ArrowCursor); }

bool Blog::www_txt_MouseDown()
{
    links::open(productSite());
    return false;
}
void Blog::www_txt_MouseEnter() { setCursor(Qt::PointingHandCursor); }
void Blog::www_txt_MouseExit() { setCursor(Qt::ArrowCursor); }

bool Blog::Logo_cv_MouseDown()
{
    links::open(productSite());
    return false;
}
void Blog::Logo_cv_MouseEnter() { setCursor(Qt::PointingHandCursor); }
void Blog::Logo_cv_MouseExit() { setCursor(Qt::ArrowCursor); }

// ------------------------------------------------------------------ the post

void Blog::mandar_btn_Action()
{
    const QString message = Mensaje_txt->toPlainText();
    if (message.trimmed().isEmpty())
        return;
    if (forum::badPassword(Nick_name_txt->text(), Nick_password_txt->text())) {
        Problema::showOver(this, QStringLiteral("bad password"));
        return;
    }
    const vst::FormFields fields = forum::postFields(Nick_name_txt->text(), Nick_password_txt->text(), message);
    // Only the latest post can be answered.
    Consulta_http->close();
    Consulta_http->postForm(forum::postUrl(vst::settings::makerUrl()), fields);
    m_waiting = true;
    Rueda->show();
    mandar_btn->setEnabled(false);
    Reloj_parar->start();
}

void Blog::finishPost()
{
    m_waiting = false;
    Reloj_parar->stop();
    Rueda->hide();
}

void Blog::Consulta_http_PageReceived(const QUrl &, int, const QList<QNetworkReply::RawHeaderPair> &,
                                      const QByteArray &content)
{
    // An answer after the watchdog has reported the post is no answer any more.
    if (!m_waiting)
        return;
    try {
        switch (forum::readAnswer(content)) {
        case forum::Answer::Ok:
            finishPost();
            Mensaje_txt->setPlainText(QString());
            Actualizar_foro();
            break;
        case forum::Answer::New: {
            // The nickname was new to the server: it and its password become the
            // wardrobe's identity, exactly as they were sent.
            const QString nickname = Nick_name_txt->text();
            const QString password = Nick_password_txt->text();
            Vestoria &app = App();
            app.Nick_name = nickname;
            app.Nick_password = password;
            // The message was posted whatever becomes of the save.
            finishPost();
            if (!app.Db || !forum_store::saveIdentity(*app.Db, app.Guardarropa_id, nickname, password))
                vst::showMessage(QStringLiteral("¡ERROR! ¡No se pudo modificar el archivo!"));
            Mensaje_txt->setPlainText(QString());
            Actualizar_foro();
            break;
        }
        case forum::Answer::Taken:
            finishPost();
            Problema::showOver(this, QStringLiteral("Please, try with other nickname"));
            Nick_name_txt->setText(forum::defaultWord);
            break;
        case forum::Answer::Other:
            // Left to the watchdog, which stays armed.
            break;
        }
        mandar_btn->setEnabled(true);
        update();
    } catch (...) {
    }
}

void Blog::Reloj_parar_Action()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    Consulta_http->close();
    mandar_btn->setEnabled(true);
    Rueda->hide();
    Problema::showOver(this, QStringLiteral("The message was not sent\rPlease try again later\rThanks you"));
}
