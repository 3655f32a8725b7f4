#include "Nicknames.h"
#include "Storage.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vst::standins;

namespace {

std::string utf8(const QString &s)
{
    return s.toStdString();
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
    }

    void lookAlikesShareOneKey()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        const auto ka = nicknameKey(utf8(a));
        const auto kb = nicknameKey(utf8(b));
        QVERIFY(ka && kb);
        QCOMPARE(*ka, *kb);
    }

    void differentNamesKeepDifferentKeys()
    {
        QCOMPARE(*nicknameKey("Lucia"), std::string("lucia"));
        QVERIFY(*nicknameKey("Lucia") != *nicknameKey("Lucio"));
        QVERIFY(*nicknameKey(utf8(QStringLiteral("Jos\u00E9"))) != *nicknameKey("Jose"));
        QVERIFY(*nicknameKey("AnaMaria") != *nicknameKey("Ana Maria"));
    }

    void invisibleCharactersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("nick");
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
    }

    void invisibleCharactersAreRefused()
    {
        QFETCH(QByteArray, nick);
        QVERIFY(!nicknameKey(nick.toStdString()));
    }

    void olderKeysAreMadeAnewOnce()
    {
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
        for (const auto &[key, hash] : old) {
            Statement s = db.prepare("INSERT INTO forum_identities (nick_key, password_hash) VALUES (?, ?)");
            s.bind(1, key).bind(2, hash);
            QVERIFY(s.run());
        }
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
        QCOMPARE(db.meta("nickname_keys").value_or(""), std::string("2"));

        // Once only: an identity stored since is left as it is.
        {
            Statement s = db.prepare("INSERT INTO forum_identities (nick_key, password_hash) VALUES ('BOB', 'x')");
            QVERIFY(s.run());
        }
        QVERIFY(upgradeNicknameKeys(db, error));
        Statement s = db.prepare("SELECT count(*) FROM forum_identities WHERE nick_key = 'BOB'");
        QVERIFY(s.step());
        QCOMPARE(s.integer(0), 1LL);
    }
};

VESTORIA_TEST(TestNicknames)
#include "tst_nicknames.moc"
