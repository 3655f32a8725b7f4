#include "Dialogs.h"
#include "StandinServer.h"
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "online/Blog.h"
#include "shared/BevelButton.h"
#include "shared/Problema.h"
#include "shared/ui/ProgressWheel.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using vst::test::dialogText;
using vst::test::dismissDialog;

namespace {

const QString kPath = u"/foro/nuevo_mensaje.php"_s;
const QString kFailure = u"The message was not sent\nPlease try again later\nThanks you"_s;
const QString kSaveError = u"¡ERROR! ¡No se pudo modificar el archivo!"_s;

} // namespace

// The forum post against the stand-in maker's server on loopback: the answers
// "mensaje=ok", "mensaje=nuevo" and "mensaje=mal", the identity a new nickname
// leaves in the wardrobe, and the watchdog.
class TestBlogPost : public QObject {
    Q_OBJECT

    vst::test::StandinServer server;
    WardrobeFixture w;
    int m_serial = 0;

    // A nickname nobody has used on this server yet.
    QString freshNickname(const QString &stem) { return stem + QString::number(++m_serial); }

    Blog *openForum(const QString &nickname, const QString &password)
    {
        App().Nick_name = nickname;
        App().Nick_password = password;
        Blog *b = vst::win<Blog>();
        b->show();
        return b;
    }

    void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }

    void post(Blog *b, const QString &message)
    {
        b->Mensaje_txt->setPlainText(message);
        QTest::mouseClick(b->mandar_btn, Qt::LeftButton);
    }


    // The wardrobe's stored identity, as committed.
    QString storedIdentity(int wardrobe) const
    {
        return w.onFile(u"select nick_name || '|' || nick_password from guardarropas where guardarropa_pk = ?"_s,
                        {wardrobe})
            .value(0);
    }

    // Waits until the post has been answered with one of the three texts.
    bool answered(Blog *b) { return vst::test::waitFor([b] { return !b->waiting(); }); }

private slots:
    void initTestCase()
    {
        // The window is tested here, not what the server's password hashes cost.
        server.setLightHashes(true);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
    }
    void init()
    {
        QVERIFY(server.resetControls());
        server.exportEnvironment();
        w.start(1);
    }
    void cleanup() { w.finish(); }

    void theDefaultIdentityPosts()
    {
        Blog *b = openForum(u"vozorozad"_s, u"vozorozad"_s);
        const size_t loads = w.fake->viewer->loads.size();
        post(b, u"\nHello all,\n  50% off & more "_s);
        QVERIFY(!b->Rueda->isHidden());
        QVERIFY(!b->mandar_btn->isEnabled());
        QVERIFY(b->Reloj_parar->isActive() && b->Reloj_parar->isSingleShot());
        QCOMPARE(b->Reloj_parar->interval(), 30000);

        QVERIFY(answered(b));
        QVERIFY(b->Rueda->isHidden());
        QVERIFY(b->mandar_btn->isEnabled());
        QVERIFY(!b->Reloj_parar->isActive());
        QVERIFY(b->Mensaje_txt->toPlainText().isEmpty());
        QCOMPARE(w.fake->viewer->loads.size(), loads + 1); // the page again, with the message
        QCOMPARE(b->foro_panel->value(), 0);
        QVERIFY(dialogText().isEmpty());
        QCOMPARE(server.lastField(kPath, u"dato1"_s), u"vozorozad"_s);
        QCOMPARE(server.lastField(kPath, u"dato2"_s), u"vozorozad"_s);
        QCOMPARE(server.lastField(kPath, u"mensaje"_s), u"\nHello all,\n  50% off & more "_s);
        QCOMPARE(storedIdentity(1), u"vozorozad|vozorozad"_s);
        QVERIFY(w.fake->messages.isEmpty());
    }

    // A new nickname is answered "nuevo" and becomes the wardrobe's identity, exactly
    // as it was sent; the next window starts from it, and it posts "ok" from then on.
    void aNewNicknameBecomesTheWardrobesIdentity()
    {
        const QString nickname = freshNickname(u"Nora"_s) + u' ';
        Blog *b = openForum(u"vozorozad"_s, u"vozorozad"_s);
        type(b->Nick_name_txt, nickname);
        const QString password = b->Nick_password_txt->text();
        QVERIFY(QRegularExpression(u"^vt_[0-9]{8}_frm$"_s).match(password).hasMatch());
        post(b, u"first words"_s);
        QVERIFY(answered(b));
        QCOMPARE(App().Nick_name, nickname);
        QCOMPARE(App().Nick_password, password);
        QCOMPARE(storedIdentity(1), nickname + u'|' + password);
        QCOMPARE(storedIdentity(2), u"vozorozad|vozorozad"_s); // only the current wardrobe's
        QVERIFY(b->Mensaje_txt->toPlainText().isEmpty());
        QVERIFY(b->mandar_btn->isEnabled() && b->Rueda->isHidden() && !b->Reloj_parar->isActive());
        QCOMPARE(server.lastField(kPath, u"dato1"_s), nickname);
        QVERIFY(w.fake->messages.isEmpty());

        // A fresh window reads the stored identity, trimmed, and posts under it.
        b->close();
        w.chooseWardrobe(1); // as the program loads it
        b = openForum(App().Nick_name, App().Nick_password);
        QCOMPARE(b->Nick_name_txt->text(), nickname.trimmed());
        QCOMPARE(b->Nick_password_txt->text(), password);
        post(b, u"second words"_s);
        QVERIFY(answered(b));
        QVERIFY(b->Mensaje_txt->toPlainText().isEmpty());
        QCOMPARE(server.lastField(kPath, u"dato2"_s), password);
        QCOMPARE(storedIdentity(1), nickname + u'|' + password); // "ok" stores nothing

        // Another nickname of the same wardrobe shares its password.
        const QString other = freshNickname(u"Olga"_s);
        type(b->Nick_name_txt, other);
        QCOMPARE(b->Nick_password_txt->text(), password);
        post(b, u"third"_s);
        QVERIFY(answered(b));
        QCOMPARE(storedIdentity(1), other + u'|' + password);
    }

    void aTakenNicknameFallsBackToTheDefault()
    {
        // Someone else holds the nickname with a password of their own.
        const QString taken = freshNickname(u"Taken"_s);
        const auto reply = vst::test::StandinServer::fetch(
            server.url(kPath), "POST",
            vst::test::StandinServer::formBody(
                {{u"dato1"_s, taken}, {u"dato2"_s, u"vt_99990000_frm"_s}, {u"mensaje"_s, u"mine"_s}}),
            "application/x-www-form-urlencoded");
        QCOMPARE(reply.body, QByteArray("mensaje=nuevo"));

        Blog *b = openForum(u"vozorozad"_s, u"vozorozad"_s);
        b->move(30, 70);
        type(b->Nick_name_txt, taken.toUpper());
        post(b, u"let me in"_s);
        QVERIFY(answered(b));
        QCOMPARE(dialogText(), u"Please, try with other nickname"_s);
        QCOMPARE(vst::find<Problema>()->pos(), b->geometry().topLeft() + QPoint(200, 200));
        QCOMPARE(b->Nick_name_txt->text(), u"vozorozad"_s);
        QCOMPARE(b->Nick_password_txt->text(), u"vozorozad"_s);
        QVERIFY(b->Info_panel_txt->toPlainText().endsWith(u"Actual password: vozorozad"_s));
        QCOMPARE(b->Mensaje_txt->toPlainText(), u"let me in"_s);
        QVERIFY(b->mandar_btn->isEnabled() && b->Rueda->isHidden() && !b->Reloj_parar->isActive());
        QCOMPARE(App().Nick_name, u"vozorozad"_s);
        QCOMPARE(storedIdentity(1), u"vozorozad|vozorozad"_s);
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("wardrobePassword");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("forcedPassword"); // set in the hidden field, unless empty
        QTest::newRow("no password in the wardrobe") << QString() << u"Nora"_s << QString();
        QTest::newRow("own nickname, default password") << u"vt_12345678_frm"_s << u"Nora"_s << u" VOZOROZAD"_s;
        QTest::newRow("blank password") << u"vt_12345678_frm"_s << u"vozorozad"_s << u"   "_s;
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, wardrobePassword);
        QFETCH(QString, nickname);
        QFETCH(QString, forcedPassword);
        Blog *b = openForum(u"vozorozad"_s, wardrobePassword);
        type(b->Nick_name_txt, nickname);
        if (!forcedPassword.isEmpty())
            b->Nick_password_txt->setText(forcedPassword);
        post(b, u"hello"_s);
        QCOMPARE(dialogText(), u"bad password"_s);
        QVERIFY(!b->waiting());
        QVERIFY(b->mandar_btn->isEnabled() && b->Rueda->isHidden() && !b->Reloj_parar->isActive());
        QCOMPARE(b->Mensaje_txt->toPlainText(), u"hello"_s);
        QVERIFY(server.lastRequest(kPath).isEmpty()); // nothing was sent
    }

    void aBlankMessageSendsNothing()
    {
        Blog *b = openForum(u"vozorozad"_s, u"vozorozad"_s);
        post(b, u"  \n\t\n "_s);
        QVERIFY(!b->waiting());
        QVERIFY(b->mandar_btn->isEnabled() && b->Rueda->isHidden());
        QVERIFY(dialogText().isEmpty());
        QVERIFY(server.lastRequest(kPath).isEmpty());
    }

    // After "nuevo" a save that fails is reported, and the form ends all the same:
    // the server has the message, so the watchdog must not call it lost.
    void aFailedSaveIsReportedAndTheFormFinishes()
    {
        w.exec(u"CREATE TRIGGER refuse BEFORE UPDATE ON guardarropas BEGIN SELECT RAISE(ABORT, 'read only'); END"_s);
        const QString nickname = freshNickname(u"Pia"_s);
        Blog *b = openForum(u"vozorozad"_s, u"vozorozad"_s);
        type(b->Nick_name_txt, nickname);
        const QString password = b->Nick_password_txt->text();
        post(b, u"hello"_s);
        QVERIFY(answered(b));
        QCOMPARE(w.fake->messages, QStringList{kSaveError});
        QVERIFY(b->mandar_btn->isEnabled() && b->Rueda->isHidden() && !b->Reloj_parar->isActive());
        QVERIFY(b->Mensaje_txt->toPlainText().isEmpty());
        QCOMPARE(App().Nick_name, nickname);
        QCOMPARE(App().Nick_password, password);
        QCOMPARE(storedIdentity(1), u"vozorozad|vozorozad"_s);
        b->Reloj_parar_Action(); // a watchdog that fires late says nothing
        QVERIFY(dialogText().isEmpty());
    }

    void aSilentServerIsReportedByTheWatchdog()
    {
        QVERIFY(server.setFault(kPath, u"never"_s));
        Blog *b = openForum(u"vozorozad"_s, u"vozorozad"_s);
        b->move(500, 90);
        b->Reloj_parar->setInterval(50);
        post(b, u"anyone there?"_s);
        VST_TRY_COMPARE(dialogText(), kFailure);
        QCOMPARE(vst::find<Problema>()->pos(), b->geometry().topLeft() + QPoint(200, 200));
        QVERIFY(b->mandar_btn->isEnabled() && b->Rueda->isHidden());
        QVERIFY(!b->Consulta_http->isBusy());
        QCOMPARE(b->Mensaje_txt->toPlainText(), u"anyone there?"_s);
        QCOMPARE(b->Nick_name_txt->text(), u"vozorozad"_s);

        // An answer after the time-out is ignored.
        vst::find<Problema>()->close();
        b->Consulta_http_PageReceived(server.url(kPath), 200, {}, "mensaje=ok");
        QCOMPARE(b->Mensaje_txt->toPlainText(), u"anyone there?"_s);
    }

    // An answer that is none of the three: Send comes back at once, the wheel keeps
    // turning and the watchdog reports the failure in its time.
    void otherAnswersAreLeftToTheWatchdog_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("a wrong answer text") << u"notxml"_s;
        QTest::newRow("an HTTP error") << u"status"_s;
    }
    void otherAnswersAreLeftToTheWatchdog()
    {
        QFETCH(QString, fault);
        QVERIFY(server.setFault(kPath, fault, 0, 500));
        Blog *b = openForum(u"vozorozad"_s, u"vozorozad"_s);
        post(b, u"hello"_s);
        VST_TRY_VERIFY(b->mandar_btn->isEnabled());
        QVERIFY(b->waiting());
        QVERIFY(!b->Rueda->isHidden());
        QVERIFY(b->Reloj_parar->isActive());
        QCOMPARE(b->Mensaje_txt->toPlainText(), u"hello"_s);
        QVERIFY(dialogText().isEmpty());

        b->Reloj_parar->setInterval(1); // the watchdog's time, now
        VST_TRY_COMPARE(dialogText(), kFailure);
        QVERIFY(b->Rueda->isHidden());
        QCOMPARE(b->Mensaje_txt->toPlainText(), u"hello"_s);
    }
};

VESTORIA_TEST(TestBlogPost)
#include "tst_blog_post.moc"
