#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace standins_test;

namespace {

const QString kPost = QStringLiteral("/foro/nuevo_mensaje.php");
const QString kFeedback = QStringLiteral("/comunicacion_soft/mandar_mail.php");

Form forumForm(const QString &nick, const QString &password, const QString &message)
{
    return {{QStringLiteral("dato1"), nick}, {QStringLiteral("dato2"), password}, {QStringLiteral("mensaje"), message}};
}

} // namespace

// The forum (its page and its posts) and the feedback form.
class TestCommunity : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    // One identity's story, in order: each row depends on the ones before it.
    void nicknamesAreNewThenKnownThenGuarded_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("a new nickname") << "Lucia" << "vt_1234_5678_frm" << QByteArray("mensaje=nuevo");
        QTest::newRow("the same again") << "Lucia" << "vt_1234_5678_frm" << QByteArray("mensaje=ok");
        QTest::newRow("another password") << "Lucia" << "vt_9999_0000_frm" << QByteArray("mensaje=mal");
        QTest::newRow("a look-alike of it") << " lucia " << "vt_9999_0000_frm" << QByteArray("mensaje=mal");
        QTest::newRow("the look-alike with its password") << "LUCIA" << "vt_1234_5678_frm" << QByteArray("mensaje=ok");
        QTest::newRow("the default identity") << "vozorozad" << "vozorozad" << QByteArray("mensaje=ok");
        QTest::newRow("the default identity again") << "vozorozad" << "vozorozad" << QByteArray("mensaje=ok");
        QTest::newRow("the default word with another password") << "vozorozad" << "guess" << QByteArray("mensaje=mal");
    }

    void nicknamesAreNewThenKnownThenGuarded()
    {
        QFETCH(QString, nick);
        QFETCH(QString, password);
        QFETCH(QByteArray, answer);
        const auto reply = post(m_server, kPost, forumForm(nick, password, QStringLiteral("Hello from %1").arg(nick)));
        QCOMPARE(reply.status, 200);
        // Compared whole by the forum window: no line break after it.
        QCOMPARE(reply.body, answer);
    }

    void theForumPageShowsThePostsOldestFirstEscaped()
    {
        QCOMPARE(post(m_server, kPost, forumForm(QStringLiteral("vozorozad"), QStringLiteral("vozorozad"),
                                                 QStringLiteral("first <b>bold</b> & more\r\nsecond line")))
                     .body,
                 QByteArray("mensaje=ok"));
        QCOMPARE(post(m_server, kPost, forumForm(QStringLiteral("<script>x</script>"), QStringLiteral("vt_0000_0001_frm"),
                                                 QStringLiteral("later message")))
                     .body,
                 QByteArray("mensaje=nuevo"));
        const auto page = get(m_server, QStringLiteral("/foro/foro.php?nada=0.123#abajo"));
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("content-type").startsWith("text/html"));
        const QByteArray html = page.body;
        QVERIFY(html.contains("first &lt;b&gt;bold&lt;/b&gt; &amp; more<br>second line"));
        QVERIFY(html.contains("&lt;script&gt;x&lt;/script&gt;"));
        QVERIFY(!html.contains("<script>"));
        QVERIFY(!html.contains("<b>bold"));
        QVERIFY(html.indexOf("first &lt;b&gt;") < html.indexOf("later message"));
        // The page ends at the anchor that the forum window scrolls to.
        const qsizetype anchor = html.indexOf("<a name=\"abajo\"");
        QVERIFY(anchor > html.indexOf("later message"));
        QVERIFY(html.mid(anchor).indexOf("<div") < 0);
    }

    void malformedPostsAreRefused_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<int>("status");
        QTest::newRow("blank message") << forumForm(QStringLiteral("vozorozad"), QStringLiteral("vozorozad"), QStringLiteral(" \r\n ")) << 400;
        QTest::newRow("no nickname") << forumForm(QString(), QStringLiteral("vozorozad"), QStringLiteral("hi")) << 400;
        QTest::newRow("nickname too long") << forumForm(QString(200, QLatin1Char('n')), QStringLiteral("p"), QStringLiteral("hi")) << 413;
        QTest::newRow("message too long") << forumForm(QStringLiteral("vozorozad"), QStringLiteral("vozorozad"), QString(9000, QLatin1Char('m'))) << 413;
    }

    void malformedPostsAreRefused()
    {
        QFETCH(Form, form);
        QFETCH(int, status);
        QCOMPARE(post(m_server, kPost, form).status, status);
    }

    void feedbackIsStoredAndAnsweredWithItsText()
    {
        const Form form = {{QStringLiteral("nombre_real"), QStringLiteral(" Ana ")},
                           {QStringLiteral("email"), QStringLiteral("ana@example.org")},
                           {QStringLiteral("tema"), QStringLiteral("Mensaje desde Duzadored izor UZ")},
                           {QStringLiteral("mensaje"), QStringLiteral("Lovely program, 100% & more!\r\nThanks")}};
        const auto reply = post(m_server, kFeedback, form);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("correo=ok"));
        QCOMPARE(post(m_server, kFeedback, {{QStringLiteral("mensaje"), QStringLiteral("  ")}}).status, 400);

        // The message is in the server's storage as it was typed.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("feedback-check"));
            db.setDatabaseName(m_server.dataDir() + QStringLiteral("/vestoria-server.sqlite"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT nombre_real, email, tema, mensaje FROM feedback")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral(" Ana "));
            QCOMPARE(q.value(1).toString(), QStringLiteral("ana@example.org"));
            QCOMPARE(q.value(2).toString(), QStringLiteral("Mensaje desde Duzadored izor UZ"));
            QCOMPARE(q.value(3).toString(), QStringLiteral("Lovely program, 100% & more!\r\nThanks"));
            QVERIFY(!q.next());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("feedback-check"));
    }

private:
    StandinServer m_server;
};

VESTORIA_TEST(TestCommunity)
#include "tst_community.moc"
