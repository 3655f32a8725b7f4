// The feedback form's post, its answer and its watchdog.

#include "Cuentenos.h"

#include "FeedbackRules.h"

#include "core/Vestoria.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "shared/Links.h"
#include "shared/BackdropCanvas.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Problema.h"
#include "shared/SexCode.h"
#include "shared/ui/ProgressWheel.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

QUrl Cuentenos::productSite()
{
    return vst::settings::makerUrl();
}

// Centres the window on the main screen: with a 1920-wide screen at left 0 and the 700-wide
// window, x is (1920 - 700) / 2 = 610. Emptying the message emits textChanged, so the send rule
// runs and Send starts disabled.
void Cuentenos::Event_Open()
{
    const QRect screen = vst::seams().mainScreen();
    move(screen.left() + int((screen.width() - width()) / 2.0), screen.top() + int((screen.height() - height()) / 2.0));
    showWardrobeModel();
    Mensaje_txt->setPlainText(QString());
}

void Cuentenos::showWardrobeModel()
{
    const Vestoria *app = Vestoria::instance();
    // The conditional binds after &&, so with no application instance the female drawing is used;
    // when the picture is null the canvas keeps whatever backdrop it had.
    if (const vst::Picture *model = app && sex_code::isMan(app->Sexo) ? responsabilidad() : voluptuosidad())
        Modelo_cv->setBackdrop(*model);
}

// ------------------------------------------------------------------ links

bool Cuentenos::www_txt_MouseDown()
{
    links::open(productSite());
    return false;
}
// The cursor is set on the whole window, not on the link, and stays until an exit handler puts the
// arrow back.
void Cuentenos::www_txt_MouseEnter() { setCursor(Qt::PointingHandCursor); }
void Cuentenos::www_txt_MouseExit() { setCursor(Qt::ArrowCursor); }

bool Cuentenos::Logo_cv_MouseDown()
{
    links::open(productSite());
    return false;
}
void Cuentenos::Logo_cv_MouseEnter() { setCursor(Qt::PointingHandCursor); }
void Cuentenos::Logo_cv_MouseExit() { setCursor(Qt::ArrowCursor); }

// ------------------------------------------------------------------ the send rule

void Cuentenos::applySendRule()
{
    // Only the message decides; the name and e-mail handlers call this too, but their text never
    // changes the outcome.
    mandar_btn->setEnabled(feedback::canSend(Mensaje_txt->toPlainText()));
}

void Cuentenos::Nombre_txt_TextChange() { applySendRule(); }
void Cuentenos::Email_txt_TextChange() { applySendRule(); }
void Cuentenos::Mensaje_txt_TextChange() { applySendRule(); }

// ------------------------------------------------------------------ the post

void Cuentenos::mandar_btn_Action()
{
    const vst::FormFields fields =
        feedback::postFields(Nombre_txt->text(), Email_txt->text(), Mensaje_txt->toPlainText());
    // Only the latest post can be answered.
    Consulta_http->close();
    Consulta_http->postForm(feedback::postUrl(vst::settings::makerUrl()), fields);
    // The single-shot timer restarts on each post, so the watchdog always measures from the latest
    // Send.
    m_sending = true;
    Rueda->show();
    mandar_btn->setEnabled(false);
    Reloj->start();
}

// The status and headers are not looked at: only the body decides, whatever the status.
void Cuentenos::Consulta_http_PageReceived(const QUrl &, int, const QList<QNetworkReply::RawHeaderPair> &,
                                           const QByteArray &content)
{
    // An answer after the watchdog has reported the post is no answer any more.
    if (!m_sending)
        return;
    try {
        // Anything but "correo=ok" is left to the watchdog.
        if (!feedback::delivered(content))
            return;
        // The flag is cleared and the timer stopped before the thanks are shown, so no timeout
        // reports this post afterwards.
        m_sending = false;
        Reloj->stop();
        Rueda->hide();
        Problema::showOver(this, QStringLiteral("Thanks you for your message"));
        close();
    } catch (...) {
    }
}

void Cuentenos::Reloj_Action()
{
    if (!m_sending)
        return;
    // Closing the socket drops any later reply, and the cleared flag makes such a reply return
    // early as well.
    m_sending = false;
    Consulta_http->close();
    mandar_btn->setEnabled(true);
    Rueda->hide();
    Problema::showOver(this, QStringLiteral("The message was not sent\rPlease try again later\rThanks you"));
}
