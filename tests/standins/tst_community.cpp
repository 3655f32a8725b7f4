/*
 * Tests the forum and feedback endpoints of one StandinServer over HTTP, through the post/get
 * helpers, with plain-text answers the client window reads: "mensaje=nuevo", "mensaje=ok" or
 * "mensaje=mal" for the forum, and "correo=ok" or "correo=mal" for feedback. The server is started
 * once in initTestCase, and its SQLite storage carries over between test functions and between
 * data rows. Identities made by earlier rows are therefore what later rows are checked against.
 * Two tests open the server's storage file directly with QSqlDatabase: one inserts filler posts
 * behind the HTTP path, and the other reads back the stored feedback.
 */
#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace standins_test;

namespace {

// Every forum post in this file goes to this path, whatever its outcome.
const QString kPost = QStringLiteral("/foro/nuevo_mensaje.php");
const QString kFeedback = QStringLiteral("/comunicacion_soft/mandar_mail.php");

// Builds the three form fields of a forum post: dato1 carries the nickname, dato2 the password and
// mensaje the text.
Form forumForm(const QString &nick, const QString &password, const QString &message)
{
    return {{QStringLiteral("dato1"), nick}, {QStringLiteral("dato2"), password}, {QStringLiteral("mensaje"), message}};
}

} // namespace

// The forum (its page and its posts) and the feedback form.
class TestCommunity : public QObject {
    Q_OBJECT

private slots:
    // The light-hashes switch is set before start(). If start() fails, QtTest runs none of the
    // test functions, and the server's error text is shown.
    void initTestCase()
    {
        // The forum's rules are tested here, not what its hashes cost.
        m_server.setLightHashes(true);
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    // One identity's story, in order: each row depends on the ones before it.
    void nicknamesAreNewThenKnownThenGuarded_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("answer");
        // Creates the identity "Lucia" with this password. The later rows of this test rely on it.
        QTest::newRow("a new nickname") << "Lucia" << "vt_1234_5678_frm" << QByteArray("mensaje=nuevo");
        // The same nickname and password are known now, so the answer is "ok", not "nuevo".
        QTest::newRow("the same again") << "Lucia" << "vt_1234_5678_frm" << QByteArray("mensaje=ok");
        // A known nickname with a different password is refused, not taken as a new identity.
        QTest::newRow("another password") << "Lucia" << "vt_9999_0000_frm" << QByteArray("mensaje=mal");
        // Surrounding blanks and lower case make this the same identity as "Lucia", so the wrong
        // password is refused instead of creating " lucia ".
        QTest::newRow("a look-alike of it") << " lucia " << "vt_9999_0000_frm" << QByteArray("mensaje=mal");
        // Capitals with Lucia's own password are accepted, which shows the case is folded when
        // nicknames are matched.
        QTest::newRow("the look-alike with its password") << "LUCIA" << "vt_1234_5678_frm" << QByteArray("mensaje=ok");
        // Answered "ok" on its first post here, so this identity already exists before any post is
        // made.
        QTest::newRow("the default identity") << "vozorozad" << "vozorozad" << QByteArray("mensaje=ok");
        QTest::newRow("the default identity again") << "vozorozad" << "vozorozad" << QByteArray("mensaje=ok");
        // The default identity is guarded by its password like any other.
        QTest::newRow("the default word with another password") << "vozorozad" << "guess" << QByteArray("mensaje=mal");
    }

    void nicknamesAreNewThenKnownThenGuarded()
    {
        QFETCH(QString, nick);
        QFETCH(QString, password);
        QFETCH(QByteArray, answer);
        // The message text varies with the nickname only so that the posts differ. The answer
        // depends on the nickname and password.
        const auto reply = post(m_server, kPost, forumForm(nick, password, QStringLiteral("Hello from %1").arg(nick)));
        QCOMPARE(reply.status, 200);
        // Compared whole by the forum window: no line break after it.
        QCOMPARE(reply.body, answer);
    }

    void theForumPageShowsThePostsOldestFirstEscaped()
    {
        // The text holds markup, an ampersand and a CRLF line break. All three must come out
        // escaped on the page.
        QCOMPARE(post(m_server, kPost, forumForm(QStringLiteral("vozorozad"), QStringLiteral("vozorozad"),
                                                 QStringLiteral("first <b>bold</b> & more\r\nsecond line")))
                     .body,
                 QByteArray("mensaje=ok"));
        // A nickname made of a script tag is a new identity. Its escaping on the page is checked
        // below.
        QCOMPARE(post(m_server, kPost, forumForm(QStringLiteral("<script>x</script>"), QStringLiteral("vt_0000_0001_frm"),
                                                 QStringLiteral("later message")))
                     .body,
                 QByteArray("mensaje=nuevo"));
        const auto page = get(m_server, QStringLiteral("/foro/foro.php?nada=0.123#abajo"));
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("content-type").startsWith("text/html"));
        const QByteArray html = page.body;
        // "<", ">" and "&" become entities, and CRLF becomes a single "<br>".
        QVERIFY(html.contains("first &lt;b&gt;bold&lt;/b&gt; &amp; more<br>second line"));
        QVERIFY(html.contains("&lt;script&gt;x&lt;/script&gt;"));
        // No raw tag from either the nickname or the message may reach the page.
        QVERIFY(!html.contains("<script>"));
        QVERIFY(!html.contains("<b>bold"));
        // The older post is placed before the newer one.
        QVERIFY(html.indexOf("first &lt;b&gt;") < html.indexOf("later message"));
        // The page ends at the anchor that the forum window scrolls to.
        const qsizetype anchor = html.indexOf("<a name=\"abajo\"");
        // The anchor follows the last post shown.
        QVERIFY(anchor > html.indexOf("later message"));
        // No post block follows the anchor.
        QVERIFY(html.mid(anchor).indexOf("<div") < 0);
    }

    // Whatever the user typed, a refusal is the answer the forum window knows, never
    // an HTTP error that would leave it waiting for its watchdog. Form bodies are
    // read whole up to the server's own cap: the forum's limit is 8,000 bytes of
    // message, and a message of accented letters at that limit makes a form body
    // of some 24 KB.
    void refusalsAreTheForumsOwnAnswer_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QByteArray>("answer");
        // The default identity serves as both nickname and password, so only the field under test
        // can cause a refusal.
        const QString d = QStringLiteral("vozorozad");
        const QString accented4000(4000, QChar(0xE9)); // 8,000 bytes of UTF-8
        // The message is blank once its spaces and line break are ignored.
        QTest::newRow("blank message") << forumForm(d, d, QStringLiteral(" \r\n ")) << QByteArray("mensaje=mal");
        QTest::newRow("no nickname") << forumForm(QString(), d, QStringLiteral("hi")) << QByteArray("mensaje=mal");
        QTest::newRow("blank nickname") << forumForm(QStringLiteral("   "), d, QStringLiteral("hi")) << QByteArray("mensaje=mal");
        // A nickname of 61 characters is refused.
        QTest::newRow("nickname too long") << forumForm(QString(61, QLatin1Char('n')), QStringLiteral("p"), QStringLiteral("hi"))
                                           << QByteArray("mensaje=mal");
        // A password of 101 characters is refused.
        QTest::newRow("password too long") << forumForm(QStringLiteral("Pedro"), QString(101, QLatin1Char('p')), QStringLiteral("hi"))
                                           << QByteArray("mensaje=mal");
        // 4,000 × "é" is 8,000 UTF-8 bytes, exactly the limit. Form-encoded, each byte becomes
        // "%XX", giving about 24,000 bytes of body.
        QTest::newRow("message at the limit") << forumForm(d, d, accented4000) << QByteArray("mensaje=ok");
        // One more ASCII byte makes 8,001 bytes, one over the limit.
        QTest::newRow("message one byte over") << forumForm(d, d, accented4000 + QLatin1Char('x')) << QByteArray("mensaje=mal");
        // 200,000 UTF-8 bytes, about 600,000 bytes encoded. The answer is still the forum's own
        // refusal with status 200.
        QTest::newRow("message far over") << forumForm(d, d, QString(100000, QChar(0xE9))) << QByteArray("mensaje=mal");
    }

    void refusalsAreTheForumsOwnAnswer()
    {
        QFETCH(Form, form);
        QFETCH(QByteArray, answer);
        const auto reply = post(m_server, kPost, form);
        // Refusals are checked for status 200 too, so they never arrive as HTTP errors.
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, answer);
    }

    // Nicknames that look alike on the page are one identity; characters that show
    // as nothing are refused. Each row runs against the identity "Alice Smith" made
    // by the first row.
    void lookAlikeNicknamesAreOneIdentity_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("answer");
        // The password "Alice Smith" is created with. Rows using it expect "ok" when their
        // nickname folds onto that identity.
        const QString own = QStringLiteral("vt_4444_0000_frm");
        const QString other = QStringLiteral("vt_5555_0000_frm");
        QTest::newRow("the identity") << QStringLiteral("Alice Smith") << own << QByteArray("mensaje=nuevo");
        // Rows with the other password expect "mal" whether the server refuses the nickname or
        // maps it onto "Alice Smith". A nickname taken as new would answer "nuevo" instead.
        QTest::newRow("a control character") << QStringLiteral("Al\u0001ice Smith") << other << QByteArray("mensaje=mal");
        QTest::newRow("a zero-width space") << QStringLiteral("Al\u200Bice Smith") << other << QByteArray("mensaje=mal");
        QTest::newRow("a direction mark") << QStringLiteral("Alice Smith\u200E") << other << QByteArray("mensaje=mal");
        QTest::newRow("a tab") << QStringLiteral("Alice\tSmith") << other << QByteArray("mensaje=mal");
        QTest::newRow("a variation selector") << QStringLiteral("Alice\uFE0F Smith") << other << QByteArray("mensaje=mal");
        // With the other password this row cannot tell folding from refusal. The next row settles
        // it.
        QTest::newRow("full-width letters") << QStringLiteral("\uFF21lice Smith") << other << QByteArray("mensaje=mal");
        // The full-width letter with the own password is accepted, so full-width letters fold onto
        // "Alice Smith".
        QTest::newRow("full-width, own password") << QStringLiteral("\uFF21lice Smith") << own << QByteArray("mensaje=ok");
        QTest::newRow("two blanks") << QStringLiteral("Alice  Smith") << other << QByteArray("mensaje=mal");
        QTest::newRow("a no-break space") << QStringLiteral("Alice\u00A0Smith") << other << QByteArray("mensaje=mal");
        // Capitals fold onto the same identity.
        QTest::newRow("capitals") << QStringLiteral("ALICE SMITH") << own << QByteArray("mensaje=ok");
        QTest::newRow("a braille blank") << QStringLiteral("Alice Smith\u2800") << other << QByteArray("mensaje=mal");
        QTest::newRow("a Hangul filler") << QStringLiteral("Alice Smith\u3164") << other << QByteArray("mensaje=mal");
        // Letters of other scripts, or other letters, that look the same.
        QTest::newRow("a Cyrillic A") << QStringLiteral("\u0410lice Smith") << other << QByteArray("mensaje=mal");
        QTest::newRow("a Ukrainian i") << QStringLiteral("Al\u0456ce Smith") << other << QByteArray("mensaje=mal");
        // An "I" standing in for the "l" must not become a second identity that looks the same on
        // the page.
        QTest::newRow("a capital I for the l") << QStringLiteral("AIice Smith") << other << QByteArray("mensaje=mal");
        QTest::newRow("Cyrillic capitals") << QStringLiteral("\u0410LICE SMITH") << other << QByteArray("mensaje=mal");
        // Guards the default identity "vozorozad" against a look-alike spelled with a Cyrillic
        // letter.
        QTest::newRow("the default word in Cyrillic o") << QStringLiteral("voz\u043Erozad") << other << QByteArray("mensaje=mal");
        // Different texts on the page stay different identities.
        QTest::newRow("another name") << QStringLiteral("Alice Smyth") << other << QByteArray("mensaje=nuevo");
    }

    void lookAlikeNicknamesAreOneIdentity()
    {
        QFETCH(QString, nick);
        QFETCH(QString, password);
        QFETCH(QByteArray, answer);
        const auto reply = post(m_server, kPost, forumForm(nick, password, QStringLiteral("look-alike check")));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, answer);
    }

    // Letters outside ASCII: composed and decomposed accents, capitals, ligatures.
    void accentedNicknamesAreKeyedByWhatTheyShow_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("answer");
        const QString own = QStringLiteral("vt_6666_0000_frm");
        const QString other = QStringLiteral("vt_7777_0000_frm");
        // Creates "Élise ﬁne": a precomposed capital É and an "fi" ligature.
        QTest::newRow("the identity") << QStringLiteral("\u00C9lise \uFB01ne") << own << QByteArray("mensaje=nuevo");
        QTest::newRow("small letters") << QStringLiteral("\u00E9lise fine") << other << QByteArray("mensaje=mal");
        // An E followed by a combining acute accent looks the same as the precomposed É.
        QTest::newRow("a decomposed accent") << QStringLiteral("E\u0301lise fine") << other << QByteArray("mensaje=mal");
        // Capitals with the own password are accepted, so case folding and the ligature match
        // "Élise ﬁne".
        QTest::newRow("capitals, own password") << QStringLiteral("\u00C9LISE FINE") << own << QByteArray("mensaje=ok");
        // Dropping the accent makes a different identity, so accents are not stripped.
        QTest::newRow("without the accent") << QStringLiteral("Elise fine") << other << QByteArray("mensaje=nuevo");
    }

    // Reuses the body of the look-alike test. QFETCH reads the current row of this test's own
    // data, which has the same three columns.
    void accentedNicknamesAreKeyedByWhatTheyShow()
    {
        lookAlikeNicknamesAreOneIdentity();
    }

    // The page shows the newest posts only, as many as fit its bounds, whatever the
    // forum holds: rows of many short posts and of long posts that escaping makes longer.
    void theForumPageShowsTheNewestPostsOnly_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("length");
        // 260 posts of 20 "<" each: small in bytes, so the page has to limit how many posts it
        // shows.
        QTest::newRow("many short posts") << 260 << 20;
        // Each "<" becomes "&lt;", so 7,900 bytes grow to 31,600. 80 posts would be about 2.5 MB,
        // above the 2 MiB bound checked below.
        QTest::newRow("long posts") << 80 << 7900;
    }

    void theForumPageShowsTheNewestPostsOnly()
    {
        QFETCH(int, count);
        QFETCH(int, length);
        // Turns the data tag into a prefix for the filler posts. For example, "many short posts"
        // becomes "many-short-posts".
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        {
            // A named connection to the server's storage file inserts posts directly, bypassing
            // the forum's limits.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("posts"));
            db.setDatabaseName(m_server.dataDir() + QStringLiteral("/vestoria-server.sqlite"));
            QVERIFY(db.open());
            // A single transaction lets all the filler rows commit together.
            QVERIFY(db.transaction());
            QSqlQuery q(db);
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO forum_posts (nickname, message) VALUES ('Filler', ?)")));
            for (int i = 0; i < count; ++i) {
                // The trailing space after the index keeps the match for "tag-1 " from also
                // matching "tag-10".
                q.addBindValue(QStringLiteral("%1-%2 ").arg(tag).arg(i) + QString(length, QLatin1Char('<')));
                QVERIFY(q.exec());
            }
            QVERIFY(db.commit());
        }
        // Qt needs the connection's QSqlDatabase and QSqlQuery objects destroyed before
        // removeDatabase. The block above ends first for that reason.
        QSqlDatabase::removeDatabase(QStringLiteral("posts"));
        const auto page = get(m_server, QStringLiteral("/foro/foro.php?nada=1"));
        QCOMPARE(page.status, 200);
        // If the check fails, the page's actual size is printed as the message.
        QVERIFY2(page.body.size() < 2 * 1024 * 1024, QByteArray::number(page.body.size()).constData());
        // The newest filler post is on the page.
        QVERIFY(page.body.contains(QStringLiteral("%1-%2 ").arg(tag).arg(count - 1).toUtf8()));
        // The oldest filler post has been left out.
        QVERIFY(!page.body.contains(QStringLiteral("%1-0 ").arg(tag).toUtf8()));
        // Oldest first, the newest last, above the anchor the window scrolls to.
        QVERIFY(page.body.indexOf(QStringLiteral("%1-%2 ").arg(tag).arg(count - 2).toUtf8())
                < page.body.indexOf(QStringLiteral("%1-%2 ").arg(tag).arg(count - 1).toUtf8()));
        // The page ends with the anchor and the closing tags, exactly.
        QVERIFY(page.body.contains("<a name=\"abajo\" id=\"abajo\"></a>\n</body></html>"));
    }

    void feedbackIsStoredAndAnsweredWithItsText()
    {
        // The name carries blanks at both ends. It must be stored as typed, not trimmed.
        const Form form = {{QStringLiteral("nombre_real"), QStringLiteral(" Ana ")},
                           {QStringLiteral("email"), QStringLiteral("ana@example.org")},
                           {QStringLiteral("tema"), QStringLiteral("Mensaje desde Duzadored izor UZ")},
                           {QStringLiteral("mensaje"), QStringLiteral("Lovely program, 100% & more!\r\nThanks")}};
        const auto reply = post(m_server, kFeedback, form);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("correo=ok"));
        // Refusals are a text other than "correo=ok", never an error page; a message
        // at the limit (a form body of some 24 KB) is taken.
        const auto blank = post(m_server, kFeedback, {{QStringLiteral("mensaje"), QStringLiteral("  ")}});
        QCOMPARE(blank.status, 200);
        QCOMPARE(blank.body, QByteArray("correo=mal"));
        // 8,001 UTF-8 bytes of message is one byte over the limit.
        const auto over = post(m_server, kFeedback, {{QStringLiteral("mensaje"), QString(4000, QChar(0xE9)) + QLatin1Char('x')}});
        QCOMPARE(over.status, 200);
        QCOMPARE(over.body, QByteArray("correo=mal"));
        // An 8,001-character name is refused even when the message is fine.
        const auto longName = post(m_server, kFeedback, {{QStringLiteral("nombre_real"), QString(8001, QLatin1Char('n'))},
                                                         {QStringLiteral("mensaje"), QStringLiteral("hi")}});
        QCOMPARE(longName.body, QByteArray("correo=mal"));

        // The message is in the server's storage as it was typed.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("feedback-check"));
            db.setDatabaseName(m_server.dataDir() + QStringLiteral("/vestoria-server.sqlite"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Only the first post was accepted, so there must be exactly one stored row.
            QVERIFY(q.exec(QStringLiteral("SELECT nombre_real, email, tema, mensaje FROM feedback")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral(" Ana "));
            QCOMPARE(q.value(1).toString(), QStringLiteral("ana@example.org"));
            QCOMPARE(q.value(2).toString(), QStringLiteral("Mensaje desde Duzadored izor UZ"));
            QCOMPARE(q.value(3).toString(), QStringLiteral("Lovely program, 100% & more!\r\nThanks"));
            QVERIFY(!q.next());
        }
        // A message exactly at the limit, posted after the refusals, must be stored whole.
        const QString atTheLimit(4000, QChar(0xE9));
        const auto longest = post(m_server, kFeedback, {{QStringLiteral("mensaje"), atTheLimit}});
        QCOMPARE(longest.status, 200);
        QCOMPARE(longest.body, QByteArray("correo=ok"));
        {
            // Reuses the connection opened above, which is still registered under
            // "feedback-check".
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("feedback-check"));
            QSqlQuery q(db);
            // Rows are ordered by id, so the first row is the earlier post and the second is this
            // one.
            QVERIFY(q.exec(QStringLiteral("SELECT mensaje FROM feedback ORDER BY id")));
            QVERIFY(q.next());
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), atTheLimit);
            QVERIFY(!q.next());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("feedback-check"));
    }

private:
    // The one server every test in the class shares. Posts and identities stay in its storage from
    // one test to the next.
    StandinServer m_server;
};

VESTORIA_TEST(TestCommunity)
#include "tst_community.moc"
