/*
 * Tests the forum and feedback rules on their own, with no server or window. The rules are free
 * functions and one small class in the forum and feedback namespaces. They cover the identity a
 * typed nickname and the wardrobe's password lead to, the shape of drawn passwords, the fixed
 * information text, the addresses built from the maker's URL, how answer bodies are read, where
 * navigation may go, and a tracker that decides whether a page's wish to leave follows a click on
 * that same link. Most slots are data-driven: each row of a `_data` slot runs the slot of the same
 * name once.
 */
#include "TestMain.h"

#include "online/FeedbackRules.h"
#include "online/ForumRules.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// The two enums must be registered as metatypes before they can serve as QTest column types and be
// read back with QFETCH.
Q_DECLARE_METATYPE(forum::Answer)
Q_DECLARE_METATYPE(forum::Navigation)

class TestBlogRules : public QObject {
    Q_OBJECT

private slots:
    void nicknameRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("wardrobePassword");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        // The stub generator below always returns this value, so a row that expects it marks a
        // case where a fresh password has to be drawn.
        const QString drawn = u"vt_12345678_frm"_s;
        QTest::newRow("default word") << u"vozorozad"_s << u"vozorozad"_s << u"vozorozad"_s << u"vozorozad"_s;
        // The default word is recognised trimmed and in any case, and it comes back normalised to
        // lower case.
        QTest::newRow("default word, other case and blanks")
            << u"  VozoRozad \t"_s << u"vozorozad"_s << u"vozorozad"_s << u"vozorozad"_s;
        QTest::newRow("new nickname on the default password") << u"Bob"_s << u"vozorozad"_s << u"Bob"_s << drawn;
        // The nickname is kept as typed, trailing blank included, while the wardrobe's password is
        // compared trimmed and case-insensitively with the default word.
        QTest::newRow("default password in other case and blanks")
            << u"Bob "_s << u" VOZOROZAD "_s << u"Bob "_s << drawn;
        QTest::newRow("empty nickname on the default password") << QString() << u"vozorozad"_s << QString() << drawn;
        // A wardrobe's own password is kept, but with its surrounding blanks trimmed.
        QTest::newRow("wardrobe with its own password")
            << u"Bob"_s << u" vt_00420099_frm "_s << u"Bob"_s << u"vt_00420099_frm"_s;
        // The default nickname always pairs with the default word, even in a wardrobe that has its
        // own password.
        QTest::newRow("default nickname in a wardrobe with its own password")
            << u" VOZOROZAD"_s << u"vt_00420099_frm"_s << u"vozorozad"_s << u"vozorozad"_s;
        // Only the whole word counts as the default; a longer nickname that merely contains it
        // does not.
        QTest::newRow("word inside a nickname is no default")
            << u"vozorozad2"_s << u"vt_00420099_frm"_s << u"vozorozad2"_s << u"vt_00420099_frm"_s;
    }
    void nicknameRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, wardrobePassword);
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        // Counting the calls proves the generator runs exactly once when the drawn password is the
        // result, and never otherwise. Drawing is therefore lazy.
        int draws = 0;
        const forum::NicknameResult r = forum::nicknameRule(typed, wardrobePassword, [&draws] {
            ++draws;
            return u"vt_12345678_frm"_s;
        });
        QCOMPARE(r.nickname, nickname);
        QCOMPARE(r.password, password);
        QCOMPARE(draws, password == u"vt_12345678_frm"_s ? 1 : 0);
    }

    void generatedPasswords()
    {
        // Each group is four digits with leading zeros; the groups are drawn in turn.
        QRandomGenerator fixed(7);
        // Both generators share a seed, so `same` repeats the draws `fixed` made inside
        // generatePassword. For example, draws of 42 and 99 give "vt_00420099_frm".
        QRandomGenerator same(7);
        const QString p = forum::generatePassword(fixed);
        const quint32 a = same.bounded(10000), b = same.bounded(10000);
        QCOMPARE(p, u"vt_%1%2_frm"_s.arg(a, 4, 10, QChar(u'0')).arg(b, 4, 10, QChar(u'0')));

        const QRegularExpression form(u"^vt_[0-9]{8}_frm$"_s);
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString drawn = forum::generatePassword();
            QVERIFY2(form.match(drawn).hasMatch(), qPrintable(drawn));
            // The length is 3 for "vt_", 8 digits, and 4 for "_frm", which makes 15.
            QCOMPARE(drawn.size(), 15);
            seen << drawn;
        }
        // The 50 draws come from 100,000,000 possible values. Allowing up to four repeats keeps
        // the check from failing by chance.
        QVERIFY(seen.size() > 45); // fresh every time
    }

    void informacionWordForWord()
    {
        // Carriage returns separate the paragraphs, and the text is compared character by
        // character, so any change of wording, spacing or line ends fails.
        const QString cr(QChar(13));
        const QString expected = cr + u"You may use the 'vozorozad' nickname or create your own nicknames."_s + cr + cr
            + u"If you create your own nicknames a password will be created randomly to reserve your nickname "
              "exclusivity in the forum."_s
            + cr + cr + u"You don't need to remember the password because is saved in your wardrobe."_s + cr + cr
            + u"All your nicknames that are created within the same wardrobe will use the same  password."_s + cr + cr
            + u"This is only a forum for casual chat, for that reason the system use a simple very low security "
              "level."_s
            + cr + cr
            + u"To preserve the privacy of your participation no other personal info is transmitted to the forum."_s
            + cr + cr + cr;
        QCOMPARE(forum::informacion(), expected);
        // infoPage joins the given prefix, "Actual password: " and the password, with nothing in
        // between.
        QCOMPARE(forum::infoPage(u"X"_s, u"vozorozad"_s), u"XActual password: vozorozad"_s);
    }

    void forumPageAddress_data()
    {
        QTest::addColumn<QUrl>("maker");
        QTest::addColumn<QString>("expected");
        // Passing 0.25 fixes the "nada" value so the whole address can be compared. The maker's
        // path is kept, and "/foro/foro.php" is appended whether or not that path ends in a slash.
        QTest::newRow("root") << QUrl(u"http://127.0.0.1:8730/"_s)
                              << u"http://127.0.0.1:8730/foro/foro.php?nada=0.25#abajo"_s;
        QTest::newRow("below a path, no slash") << QUrl(u"https://maker.example/site"_s)
                                                << u"https://maker.example/site/foro/foro.php?nada=0.25#abajo"_s;
    }
    void forumPageAddress()
    {
        QFETCH(QUrl, maker);
        QFETCH(QString, expected);
        QCOMPARE(forum::forumPageUrl(maker, 0.25).toString(), expected);
        // A fresh value every time, always in [0, 1).
        const QUrl a = forum::forumPageUrl(maker), b = forum::forumPageUrl(maker);
        QVERIFY(a != b);
        bool ok = false;
        const double v = QUrlQuery(a).queryItemValue(u"nada"_s).toDouble(&ok);
        QVERIFY(ok && v >= 0 && v < 1);
        QCOMPARE(a.fragment(), u"abajo"_s);
        QCOMPARE(forum::postUrl(maker).path().endsWith(u"/foro/nuevo_mensaje.php"_s), true);
    }

    void badPassword_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("bad");
        // A password is acceptable only when it is non-blank and is not the default word under a
        // nickname of one's own. Both sides are compared trimmed and case-insensitively.
        QTest::newRow("default pair") << u"vozorozad"_s << u"vozorozad"_s << false;
        QTest::newRow("default pair, case and blanks") << u" VOZOROZAD"_s << u"Vozorozad "_s << false;
        QTest::newRow("own nickname, default password") << u"Bob"_s << u"vozorozad"_s << true;
        QTest::newRow("own nickname, default password in caps") << u"Bob"_s << u" VOZOROZAD "_s << true;
        QTest::newRow("own nickname, own password") << u"Bob"_s << u"vt_12345678_frm"_s << false;
        // An empty or blank password is bad whatever the nickname is.
        QTest::newRow("empty password") << u"vozorozad"_s << QString() << true;
        QTest::newRow("blank password") << u"Bob"_s << u"   "_s << true;
    }
    void badPassword()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(bool, bad);
        QCOMPARE(forum::badPassword(nickname, password), bad);
    }

    void postFieldsUntrimmed()
    {
        // The fields carry every value exactly as given, untrimmed and with line breaks kept. The
        // server sees the same blanks the user typed.
        const vst::FormFields f = forum::postFields(u"Bob "_s, u" pw"_s, u"\nhi \n"_s);
        const vst::FormFields expected = {{u"dato1"_s, u"Bob "_s}, {u"dato2"_s, u" pw"_s}, {u"mensaje"_s, u"\nhi \n"_s}};
        QCOMPARE(f, expected);
        // The feedback form adds a fixed subject field, "tema", and passes an empty email through
        // as an empty value.
        const vst::FormFields g = feedback::postFields(u" Ann"_s, QString(), u"a\nb "_s);
        const vst::FormFields expectedG = {{u"nombre_real"_s, u" Ann"_s},
                                           {u"email"_s, QString()},
                                           {u"tema"_s, u"Mensaje desde Duzadored izor UZ"_s},
                                           {u"mensaje"_s, u"a\nb "_s}};
        QCOMPARE(g, expectedG);
        QVERIFY(feedback::postUrl(QUrl(u"http://127.0.0.1:9/"_s)).toString()
                == u"http://127.0.0.1:9/comunicacion_soft/mandar_mail.php"_s);
    }

    void forumAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<forum::Answer>("answer");
        // The whole body must equal one of the three answers, ignoring case only. A trailing line
        // break or a leading blank turns a body into Other.
        QTest::newRow("ok") << QByteArray("mensaje=ok") << forum::Answer::Ok;
        QTest::newRow("OK in capitals") << QByteArray("MENSAJE=OK") << forum::Answer::Ok;
        QTest::newRow("nuevo") << QByteArray("mensaje=nuevo") << forum::Answer::New;
        QTest::newRow("mal") << QByteArray("Mensaje=Mal") << forum::Answer::Taken;
        QTest::newRow("ok with a line break") << QByteArray("mensaje=ok\n") << forum::Answer::Other;
        QTest::newRow("ok with a leading blank") << QByteArray(" mensaje=ok") << forum::Answer::Other;
        // An empty body and an error page both fall to Other. The caller then has to handle them
        // as unrecognised.
        QTest::newRow("empty") << QByteArray() << forum::Answer::Other;
        QTest::newRow("error page") << QByteArray("<html>500</html>") << forum::Answer::Other;
    }
    void forumAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(forum::Answer, answer);
        QCOMPARE(forum::readAnswer(body), answer);
    }

    void feedbackAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("ok") << QByteArray("correo=ok") << true;
        QTest::newRow("capitals") << QByteArray("CORREO=OK") << true;
        // Delivery needs the exact body "correo=ok" in any case. Any extra character, even
        // whitespace, means the message was not delivered.
        QTest::newRow("line break after") << QByteArray("correo=ok\n") << false;
        QTest::newRow("blank after") << QByteArray("correo=ok ") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("other") << QByteArray("correo=mal") << false;
    }
    void feedbackAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, delivered);
        QCOMPARE(feedback::delivered(body), delivered);
    }

    void sendRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("send");
        // Sending needs at least one character that is not whitespace. The blanks around it are
        // allowed.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks and line breaks") << u"  \n\t \n"_s << false;
        QTest::newRow("one character") << u" x "_s << true;
    }
    void sendRule()
    {
        QFETCH(QString, message);
        QFETCH(bool, send);
        QCOMPARE(feedback::canSend(message), send);
    }

    void navigation_data()
    {
        QTest::addColumn<QUrl>("target");
        QTest::addColumn<bool>("link");
        QTest::addColumn<forum::Navigation>("expected");
        using N = forum::Navigation;
        QTest::newRow("forum page") << QUrl(u"http://127.0.0.1:8730/foro/foro.php?nada=1#abajo"_s) << false << N::Show;
        QTest::newRow("link on the server") << QUrl(u"http://127.0.0.1:8730/other"_s) << true << N::Show;
        // A clicked link that points elsewhere goes to the browser. A mismatch in port or scheme
        // alone already counts as elsewhere.
        QTest::newRow("link elsewhere") << QUrl(u"https://elsewhere.example/x"_s) << true << N::OpenInBrowser;
        QTest::newRow("other port is elsewhere") << QUrl(u"http://127.0.0.1:9999/"_s) << true << N::OpenInBrowser;
        QTest::newRow("https on an http server is elsewhere")
            << QUrl(u"https://127.0.0.1:8730/"_s) << true << N::OpenInBrowser;
        // A load that is not a link click, such as a redirect, is refused rather than handed to
        // the browser.
        QTest::newRow("redirect elsewhere") << QUrl(u"http://elsewhere.example/"_s) << false << N::Refuse;
        // file and javascript addresses are refused even when they come from a clicked link.
        QTest::newRow("file") << QUrl(u"file:///etc/passwd"_s) << true << N::Refuse;
        QTest::newRow("javascript") << QUrl(u"javascript:alert(1)"_s) << true << N::Refuse;
    }
    void navigation()
    {
        QFETCH(QUrl, target);
        QFETCH(bool, link);
        QFETCH(forum::Navigation, expected);
        QCOMPARE(forum::navigation(target, QUrl(u"http://127.0.0.1:8730/"_s), link), expected);
    }

    // What the forum view reports, one step at a time: "click <address>@<ms>" (an
    // empty address: a click on no link), "leave <address>@<ms>" (the page asks to
    // leave), "forget" (another page shows). opened: for each step, 'o' when it
    // opens the address in the browser, '.' when not.
    void clickedLink_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("opened");
        const QString x = u"http://elsewhere.example/x"_s;
        const QString y = u"http://elsewhere.example/y"_s;
        // A leave opens the browser only when it names the address of the last click. It must also
        // come between 0 and 5000 ms after that click, and it uses the click up.
        QTest::newRow("the clicked link leaves") << QStringList{u"click "_s + x + u"@0"_s, u"leave "_s + x + u"@10"_s}
                                                 << u".o"_s;
        QTest::newRow("once") << QStringList{u"click "_s + x + u"@0"_s, u"leave "_s + x + u"@10"_s,
                                             u"leave "_s + x + u"@20"_s}
                              << u".o."_s;
        QTest::newRow("no click") << QStringList{u"leave "_s + x + u"@0"_s} << u"."_s;
        QTest::newRow("a click on no link") << QStringList{u"click @0"_s, u"leave "_s + x + u"@10"_s} << u".."_s;
        QTest::newRow("a click on text after the link")
            << QStringList{u"click "_s + x + u"@0"_s, u"click @10"_s, u"leave "_s + x + u"@20"_s} << u"..."_s;
        // A leave to a different address opens nothing, yet it leaves the click pending; the next
        // row shows a later leave to the clicked address still opening.
        QTest::newRow("another address") << QStringList{u"click "_s + x + u"@0"_s, u"leave "_s + y + u"@10"_s}
                                         << u".."_s;
        QTest::newRow("sent elsewhere, then to the clicked link itself")
            << QStringList{u"click "_s + x + u"@0"_s, u"leave "_s + y + u"@5"_s, u"leave "_s + x + u"@10"_s}
            << u"..o"_s;
        // The 5000 ms limit is inclusive: 5000 still opens, 5001 is too late.
        QTest::newRow("at the end of its time")
            << QStringList{u"click "_s + x + u"@0"_s, u"leave "_s + x + u"@5000"_s} << u".o"_s;
        QTest::newRow("too late") << QStringList{u"click "_s + x + u"@0"_s, u"leave "_s + x + u"@5001"_s}
                                  << u".."_s;
        // A leave timed before its click counts as outside the window.
        QTest::newRow("a clock that went back")
            << QStringList{u"click "_s + x + u"@1000"_s, u"leave "_s + x + u"@0"_s} << u".."_s;
        QTest::newRow("another page shows")
            << QStringList{u"click "_s + x + u"@0"_s, u"forget"_s, u"leave "_s + x + u"@10"_s} << u"..."_s;
        // The click and the leave may be reported in either order. A click that matches a pending
        // leave opens the browser itself, and a later leave then finds nothing pending.
        QTest::newRow("the click reported after its link, once")
            << QStringList{u"leave "_s + x + u"@0"_s, u"click "_s + x + u"@10"_s, u"leave "_s + x + u"@20"_s}
            << u".o."_s;
        QTest::newRow("the click reported after another address")
            << QStringList{u"leave "_s + y + u"@0"_s, u"click "_s + x + u"@10"_s} << u".."_s;
        QTest::newRow("the click reported too late")
            << QStringList{u"leave "_s + x + u"@0"_s, u"click "_s + x + u"@5001"_s} << u".."_s;
        // A click on no link clears a pending leave. The later click on the link then has nothing
        // to pair with.
        QTest::newRow("a wish to leave, then a click on text")
            << QStringList{u"leave "_s + x + u"@0"_s, u"click @10"_s, u"click "_s + x + u"@20"_s} << u"..."_s;
    }
    void clickedLink()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, opened);
        // A fixed start makes each step's time exactly its offset in milliseconds, so the 5000 ms
        // boundary rows are deterministic.
        const QDateTime start(QDate(2026, 12, 12), QTime(10, 30, 0));
        forum::ClickedLink clicked;
        QString got;
        for (const QString &step : steps) {
            // forget clears whatever is pending and never opens anything, so it always adds '.'.
            if (step == u"forget"_s) {
                clicked.forget();
                got += u'.';
                continue;
            }
            const QString what = step.section(u' ', 0, 0);
            const QString rest = step.section(u' ', 1);
            const QUrl url(rest.section(u'@', 0, 0));
            const QDateTime at = start.addMSecs(rest.section(u'@', 1).toLongLong());
            const bool open = what == u"click"_s ? clicked.click(url, at) : clicked.leave(url, at);
            got += open ? u'o' : u'.';
        }
        QCOMPARE(got, opened);
    }
};

VESTORIA_TEST(TestBlogRules)
#include "tst_blog_rules.moc"
