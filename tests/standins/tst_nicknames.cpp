/*
 * Tests how forum nicknames and account names fold into keys, and the one-time upgrade of keys
 * already in storage. newNameKey is checked directly. Look-alike spellings must share one key and
 * different names must keep different keys. Names with control, invisible, private-use or
 * malformed characters must get no key at all. Two further tests fill a temporary storage with
 * rows keyed in older ways and run upgradeNicknameKeys, and in the second test also keyUserNames.
 * They then read the table back, or log in and post through the routes, to see that old identities
 * still open while new names follow the rule.
 */
#include "Crypto.h"
#include "Http.h"
#include "Nicknames.h"
#include "Site.h"
#include "Storage.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace vst::standins;

namespace {

std::string utf8(const QString &s)
{
    return s.toStdString();
}

// Builds a url-encoded body in the given order, percent-encoding the values but not the names, and
// dispatches it as a POST from 127.0.0.1. Only the reply body is returned, so callers check its
// text.
std::string post(Router &router, const std::string &path, const QList<std::pair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields)
        body += (body.isEmpty() ? "" : "&") + name.toUtf8() + '=' + QUrl::toPercentEncoding(value);
    Request r;
    r.method = "POST";
    r.path = path;
    r.body = body.toStdString();
    r.peer = "127.0.0.1";
    return router.dispatch(r).body;
}

} // namespace

// The identity behind a forum nickname, and the keys of an older storage made anew.
class TestNicknames : public QObject {
    Q_OBJECT

private slots:
    void lookAlikesShareOneKey_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("case") << QStringLiteral("Lucia") << QStringLiteral("LUCIA");
        QTest::newRow("blanks around") << QStringLiteral("Lucia") << QStringLiteral("  Lucia ");
        QTest::newRow("runs of blanks") << QStringLiteral("Ana Maria") << QStringLiteral("Ana   Maria");
        QTest::newRow("no-break space") << QStringLiteral("Ana Maria") << QStringLiteral("Ana\u00A0Maria");
        QTest::newRow("full-width") << QStringLiteral("Lucia") << QStringLiteral("\uFF2C\uFF55\uFF43\uFF49\uFF41");
        QTest::newRow("ligature") << QStringLiteral("fina") << QStringLiteral("\uFB01na");
        QTest::newRow("composed accent") << QStringLiteral("Jos\u00E9") << QStringLiteral("Jose\u0301");
        QTest::newRow("capital accent") << QStringLiteral("\u00C9lise") << QStringLiteral("\u00E9lise");
        QTest::newRow("sharp s") << QStringLiteral("Stra\u00DFe") << QStringLiteral("STRASSE");
        QTest::newRow("Greek final sigma") << QStringLiteral("\u039F\u03A3") << QStringLiteral("\u03BF\u03C2");
        QTest::newRow("a dot above an i") << QStringLiteral("Sira") << QStringLiteral("Si\u0307ra");
        QTest::newRow("a dot above a capital I") << QStringLiteral("SIRA") << QStringLiteral("S\u0130RA");
        QTest::newRow("a dot above a j") << QStringLiteral("Jaja") << QStringLiteral("Jaj\u0307a");
    }

    void lookAlikesShareOneKey()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        const auto ka = newNameKey(utf8(a));
        const auto kb = newNameKey(utf8(b));
        // An empty optional means the name was refused, so both spellings must be accepted before
        // their keys are compared.
        QVERIFY(ka && kb);
        QCOMPARE(*ka, *kb);
    }

    void differentNamesKeepDifferentKeys()
    {
        // A plain ASCII name keys as itself lowered. Accents, inner blanks and a different last
        // letter keep names apart.
        QCOMPARE(*newNameKey("Lucia"), std::string("lucia"));
        QVERIFY(*newNameKey("Lucia") != *newNameKey("Lucio"));
        QVERIFY(*newNameKey(utf8(QStringLiteral("Jos\u00E9"))) != *newNameKey("Jose"));
        QVERIFY(*newNameKey("AnaMaria") != *newNameKey("Ana Maria"));
        // A dot above a letter that has none is seen.
        QVERIFY(*newNameKey(utf8(QStringLiteral("Ca\u0307rl"))) != *newNameKey("Carl"));
    }

    void invisibleCharactersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("nick");
        // Every row must get no key: empty or blank-only names, C0, DEL and C1 controls, format
        // and filler characters, invalid or overlong UTF-8, private-use code points in either
        // plane, and a combining mark with no letter before it, whether at the start or after a
        // blank.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("blanks only") << QByteArray("   ");
        QTest::newRow("C0 control") << QByteArray("Al\x01ice");
        QTest::newRow("DEL") << QByteArray("Al\x7Fice");
        QTest::newRow("line break") << QByteArray("Al\nice");
        QTest::newRow("C1 control") << QStringLiteral("Al\u0085ice").toUtf8();
        QTest::newRow("zero-width space") << QStringLiteral("Al\u200Bice").toUtf8();
        QTest::newRow("zero-width joiner") << QStringLiteral("Al\u200Dice").toUtf8();
        QTest::newRow("right-to-left override") << QStringLiteral("Al\u202Eice").toUtf8();
        QTest::newRow("soft hyphen") << QStringLiteral("Al\u00ADice").toUtf8();
        QTest::newRow("byte order mark") << QStringLiteral("\uFEFFAlice").toUtf8();
        QTest::newRow("line separator") << QStringLiteral("Al\u2028ice").toUtf8();
        QTest::newRow("combining grapheme joiner") << QStringLiteral("Al\u034Fice").toUtf8();
        QTest::newRow("Hangul filler") << QStringLiteral("Al\u3164ice").toUtf8();
        QTest::newRow("variation selector") << QStringLiteral("Al\uFE0Fice").toUtf8();
        QTest::newRow("tag character") << QString::fromUcs4(U"Al\U000E0041ice").toUtf8();
        QTest::newRow("not UTF-8") << QByteArray("Al\xFFice");
        QTest::newRow("overlong UTF-8") << QByteArray("Al\xC1\x81ice");
        QTest::newRow("private use") << QStringLiteral("Al\uE000ice").toUtf8();
        QTest::newRow("private use, plane 15") << QString::fromUcs4(U"Al\U000F0041ice").toUtf8();
        QTest::newRow("a lone combining mark") << QStringLiteral("\u0301").toUtf8();
        QTest::newRow("a combining mark first") << QStringLiteral("\u0301Alice").toUtf8();
        QTest::newRow("a combining mark after a blank") << QStringLiteral("Al \u0301ice").toUtf8();
    }

    void invisibleCharactersAreRefused()
    {
        QFETCH(QByteArray, nick);
        QVERIFY(!newNameKey(nick.toStdString()));
    }

    void olderKeysAreMadeAnewOnce()
    {
        // The storage file lives in a temporary directory, so each test starts empty and the file
        // goes when dir is destroyed.
        QTemporaryDir dir;
        Storage db;
        std::string error;
        QVERIFY(db.open(dir.filePath(QStringLiteral("s.sqlite")).toStdString(), error));
        // Keys as the older program made them: trimmed, ASCII letters lowered. The
        // look-alikes came after the identities they copy.
        const std::vector<std::pair<std::string, std::string>> old = {
            {"alice", "hash-alice"},
            {utf8(QStringLiteral("\u00C9lise")), "hash-elise"},
            {"al\x01" "ice", "hash-impostor-1"},
            {utf8(QStringLiteral("al\u200Bice")), "hash-impostor-2"},
            {utf8(QStringLiteral("\u00E9lise")), "hash-impostor-3"},
            {utf8(QStringLiteral("\uFB01ona")), "hash-fiona"},
            {"\x02", "hash-nothing"},
        };
        // Rows go in one at a time in the listed order, so each look-alike is stored after the
        // identity it copies.
        for (const auto &[key, hash] : old) {
            Statement s = db.prepare("INSERT INTO forum_identities (nick_key, password_hash) VALUES (?, ?)");
            s.bind(1, key).bind(2, hash);
            QVERIFY(s.run());
        }
        // The upgrade rekeys every row. "Élise" folds to "élise" and keeps its hash, and the
        // ligature row becomes "fiona". Rows whose name now has no key, or whose new key is
        // already taken by an earlier row, are removed, leaving three of the seven.
        QVERIFY(upgradeNicknameKeys(db, error));

        std::map<std::string, std::string> now;
        {
            Statement s = db.prepare("SELECT nick_key, password_hash FROM forum_identities");
            while (s.step())
                now[s.text(0)] = s.text(1);
        }
        const std::map<std::string, std::string> expected = {
            {"alice", "hash-alice"}, {utf8(QStringLiteral("\u00E9lise")), "hash-elise"}, {"fiona", "hash-fiona"}};
        QCOMPARE(now, expected);
        // After the upgrade, the meta entry nickname_keys reads 3. The next call sees it and
        // leaves rows alone, as the "BOB" row below shows.
        QCOMPARE(db.meta("nickname_keys").value_or(""), std::string("3"));

        // Once only: an identity stored since is left as it is.
        {
            // "BOB" is not a folded key, so a second rekeying would change or drop it; finding it
            // still once proves the upgrade did not run again.
            Statement s = db.prepare("INSERT INTO forum_identities (nick_key, password_hash) VALUES ('BOB', 'x')");
            QVERIFY(s.run());
        }
        QVERIFY(upgradeNicknameKeys(db, error));
        Statement s = db.prepare("SELECT count(*) FROM forum_identities WHERE nick_key = 'BOB'");
        QVERIFY(s.step());
        QCOMPARE(s.integer(0), 1LL);
    }

    // Names stored by the build before, under its keys: the dot above an i still in
    // them, and characters that a new name may no longer hold. Each still opens
    // its identity, in the spellings that now share its key too; a new name is
    // held to the rule.
    void namesTakenBeforeStillOpenTheirIdentity()
    {
        // Crypto setup is asserted before any password is hashed.
        QVERIFY(cryptoInit());
        QTemporaryDir dir;
        Storage db;
        std::string error;
        QVERIFY(db.open(dir.filePath(QStringLiteral("s.sqlite")).toStdString(), error));
        // The names are tested here, not the hashes: the least costly ones.
        const std::string hash = hashPassword("pw-before", HashCost::Light);
        // These meta values put the storage in the state the build before left it, so the upgrade
        // starts from its keys rather than from the oldest ones used in the test above.
        QVERIFY(db.setMeta("nickname_keys", "2") && db.setMeta("nickname_look_alikes", "1"));
        // The forum keys keep what a new name may no longer hold: a dot above an i, and a
        // private-use character.
        for (const QString &key : {QStringLiteral("si\u0307ra"), QStringLiteral("bob\uE000")}) {
            Statement s = db.prepare("INSERT INTO forum_identities (nick_key, password_hash) VALUES (?, ?)");
            s.bind(1, utf8(key)).bind(2, hash);
            QVERIFY(s.run());
        }
        for (const QString &name : {QStringLiteral("Shop\u3164Nord"), QStringLiteral("Ateli\u0307er")}) {
            Statement s = db.prepare("INSERT INTO accounts (username, password_hash, nombre, user_key) VALUES (?, ?, 'S', ?)");
            // Account keys are the lowered names, one holding the Hangul filler and one a dot
            // above an i. keyUserNames then runs on the same storage after the nickname upgrade.
            s.bind(1, utf8(name)).bind(2, hash).bind(3, utf8(name.toLower()));
            QVERIFY(s.run());
        }
        QVERIFY2(upgradeNicknameKeys(db, error), error.c_str());
        QVERIFY2(keyUserNames(db, error), error.c_str());

        Site site{"http://127.0.0.1:1/", db, SigningKey{}};
        // The light cost keeps any hash the site makes as cheap as the one stored above.
        site.hashing.setHashCost(HashCost::Light);
        Router router;
        addAllRoutes(router, site);
        const auto login = [&](const QString &user) {
            return post(router, "/orbel/tienda_consulta.php", {{QStringLiteral("texto_un"), user}, {QStringLiteral("texto_ps"), QStringLiteral("pw-before")}});
        };
        const auto forum = [&](const QString &nick) {
            return post(router, "/foro/nuevo_mensaje.php",
                        {{QStringLiteral("dato1"), nick}, {QStringLiteral("dato2"), QStringLiteral("pw-before")}, {QStringLiteral("mensaje"), QStringLiteral("hi")}});
        };
        // Each spelling of an existing account must reach the welcome reply for the account named
        // "S", including ATELIER with no dot at all.
        for (const QString &user : {QStringLiteral("Shop\u3164Nord"), QStringLiteral("Ateli\u0307er"), QStringLiteral("ATELIER")})
            QVERIFY2(login(user).find("<mensaje>Welcome back, S</mensaje>") != std::string::npos, qPrintable(user));
        // Old forum names open their identity in the stored spelling, and the dotted one also as
        // plain "Sira". A private-use name with no stored identity is refused with mensaje=mal.
        for (const QString &nick : {QStringLiteral("Bob\uE000"), QStringLiteral("Si\u0307ra"), QStringLiteral("Sira")})
            QCOMPARE(forum(nick), std::string("mensaje=ok"));
        QCOMPARE(forum(QStringLiteral("Ann\uE000")), std::string("mensaje=mal"));
        // Signing up a new account whose name holds the Hangul filler must be refused, its reply
        // holding "no modifico".
        const std::string made = post(router, "/orbel/tienda_abm_libre.php",
                                      {{QStringLiteral("servicio"), QStringLiteral("alta")}, {QStringLiteral("texto_un"), QStringLiteral("Shop\u3164Sud")},
                                       {QStringLiteral("texto_ps"), QStringLiteral("pw-new")}});
        QVERIFY2(made.find("<confirmacion>no modifico</confirmacion>") != std::string::npos, made.c_str());
    }
};

VESTORIA_TEST(TestNicknames)
#include "tst_nicknames.moc"
