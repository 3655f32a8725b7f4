/*
 * Drives the update check's rules through data-driven rows: version comparison, reading the XML
 * description, the received-size text, parsing the archive length, plain file names, accepted
 * download addresses and names for retired updaters. Each row pairs an input with its expected
 * result. Where a column cannot hold "none", the value 2, -1 or "-" marks a refusal.
 */
#include "TestMain.h"
#include "online/UpdateRules.h"
#include "platform/HttpSocket.h"

#include <QTest>

class TestUpdateRules : public QObject {
    Q_OBJECT

private slots:
    void versions_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("own");
        // Order 2 marks a row where compareVersions must return no value at all, because one side
        // cannot be read.
        QTest::addColumn<int>("order"); // -1, 0, 1; 2: unreadable
        QTest::newRow("newer minor") << "2.1.0" << "2.0.0" << 1;
        QTest::newRow("newer patch") << "2.0.1" << "2.0.0" << 1;
        QTest::newRow("equal") << "2.0.0" << "2.0.0" << 0;
        QTest::newRow("equal with blanks") << " 2.0.0\n" << "2.0.0" << 0;
        QTest::newRow("missing part read as 0") << "2" << "2.0.0" << 0;
        QTest::newRow("longer and newer") << "2.0.0.1" << "2.0" << 1;
        QTest::newRow("older") << "1.9.9" << "2.0.0" << -1;
        QTest::newRow("numbers, not text: 10 after 9") << "2.10" << "2.9" << 1;
        QTest::newRow("leading zeros") << "2.01" << "2.1" << 0;
        // A part too long for any integer type must still compare as larger, neither overflowing
        // nor being refused.
        QTest::newRow("larger than any integer") << "99999999999999999999999.0" << "2.0" << 1;
        QTest::newRow("empty") << "" << "2.0.0" << 2;
        // Letters, an empty part, a trailing dot or a sign make the whole version unreadable; they
        // are not skipped.
        QTest::newRow("letters") << "2.1.0b" << "2.0.0" << 2;
        QTest::newRow("empty part") << "2..1" << "2.0.0" << 2;
        QTest::newRow("trailing dot") << "2.1." << "2.0.0" << 2;
        QTest::newRow("a sign") << "+3" << "2.0.0" << 2;
        QTest::newRow("own version unreadable") << "2.1.0" << "dev" << 2;
    }
    void versions()
    {
        QFETCH(QString, offered);
        QFETCH(QString, own);
        QFETCH(int, order);
        const auto c = update_rules::compareVersions(offered, own);
        if (order == 2) {
            QVERIFY(!c);
        } else {
            QVERIFY(c);
            QCOMPARE(*c, order);
            // Swapping the arguments must negate the order: "1.9.9" against "2.0.0" gives -1, and
            // the reverse gives 1.
            QCOMPARE(*update_rules::compareVersions(own, offered), -order);
        }
        // Only a strictly newer, readable version is an update.
        QCOMPARE(update_rules::isNewer(offered, own), order == 1);
    }

    void description_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parsed");
        // "-" stands for an absent optional, which the lambda in description() maps to it, so a
        // missing element is told apart from one with empty text.
        QTest::addColumn<QString>("version");  // "-" when missing
        QTest::addColumn<QString>("tamano");   // "-" when missing
        QTest::addColumn<QString>("bytes");    // "-" when missing
        QTest::addColumn<QString>("firma");    // "-" when missing
        // Elements are found at any depth, and their text is kept untrimmed, as " 2.1.0 " shows.
        QTest::newRow("all of it, nested anywhere")
            << QByteArray("<?xml version=\"1.0\"?><r><a><version> 2.1.0 </version></a><tamano>3 Kbytes</tamano>"
                          "<bytes>2930</bytes><firma>ab</firma></r>")
            << true << " 2.1.0 " << "3 Kbytes" << "2930" << "ab";
        QTest::newRow("the first of two counts")
            << QByteArray("<r><version>3</version><version>4</version></r>") << true << "3" << "-" << "-" << "-";
        QTest::newRow("an empty element counts as missing")
            << QByteArray("<r><version>2</version><tamano></tamano><bytes/><firma/></r>") << true << "2" << "-" << "-"
            << "-";
        // A body that is not well-formed XML sets parsed to false and yields no fields, even when
        // it holds tags.
        QTest::newRow("not XML") << QByteArray("<html><body>Not found") << false << "-" << "-" << "-" << "-";
        QTest::newRow("empty body") << QByteArray() << false << "-" << "-" << "-" << "-";
    }
    void description()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, parsed);
        QFETCH(QString, version);
        QFETCH(QString, tamano);
        QFETCH(QString, bytes);
        QFETCH(QString, firma);
        const auto d = update_rules::readDescription(body);
        QCOMPARE(d.parsed, parsed);
        const auto shown = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("-"); };
        QCOMPARE(shown(d.version), version);
        QCOMPARE(shown(d.tamano), tamano);
        QCOMPARE(shown(d.bytes), bytes);
        QCOMPARE(shown(d.firma), firma);
    }

    void received_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The text divides by 1000 and drops the remainder: 999 bytes give 0, and 2,500,000 give
        // 2500.
        QTest::newRow("999 bytes") << qint64(999) << "0 Kbytes received";
        QTest::newRow("1000 bytes") << qint64(1000) << "1 Kbytes received";
        QTest::newRow("2,500,000 bytes") << qint64(2500000) << "2500 Kbytes received";
    }
    void received()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(update_rules::receivedText(bytes), text);
    }

    void sizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes"); // -1: not a length the download may have
        // The bound is read from the rules, so the edge rows follow any change to the limit.
        const qint64 bound = update_rules::MaxArchiveBytes;
        QTest::newRow("bytes") << "412" << qint64(412);
        QTest::newRow("blanks around") << " 412 " << qint64(412);
        QTest::newRow("leading zeros") << "0000000412" << qint64(412);
        QTest::newRow("the bound") << QString::number(bound) << bound;
        QTest::newRow("a byte past the bound") << QString::number(bound + 1) << qint64(-1);
        // A fifteen-digit length and one too long for 64 bits are both refused, so an overflowing
        // parse cannot slip under the bound.
        QTest::newRow("fifteen digits") << "999999999999999" << qint64(-1);
        QTest::newRow("past 64 bits") << "99999999999999999999999" << qint64(-1);
        // Zero is refused along with signs and text, so only a positive plain count within the
        // bound is accepted.
        QTest::newRow("nothing to download") << "0" << qint64(-1);
        QTest::newRow("display text") << "412 Kbytes" << qint64(-1);
        QTest::newRow("negative") << "-4" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }
    void sizes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        const auto size = update_rules::archiveSize(text);
        QCOMPARE(size ? *size : qint64(-1), bytes);
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("the updater") << "Vestoria_updater.app" << true;
        // A name is plain only when it has no slash and is not ".", ".." or empty.
        QTest::newRow("a slash") << "bin/sh" << false;
        QTest::newRow("absolute") << "/bin/sh" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("empty") << "" << false;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(update_rules::isPlainName(name), plain);
    }

    // The archive is fetched only from an absolute web address with a host.
    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("http") << "http://127.0.0.1:8730/comunicacion_soft/Vestoria_updater.zip" << true;
        QTest::newRow("https") << "https://example.org/u.zip" << true;
        // Only http and https with a host give an address; file, ftp, a bare path and an empty
        // host give none.
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://example.org/u.zip" << false;
        QTest::newRow("relative") << "/comunicacion_soft/u.zip" << false;
        QTest::newRow("no host") << "http:///u.zip" << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, fetched);
        QCOMPARE(vst::webAddress(address).has_value(), fetched);
    }

    void retiredNames()
    {
        // A large stamp keeps only its last ten digits, zero-padded: 1765500000123456 becomes
        // 0000123456. A stamp one higher must give a different name, while a small one such as 42
        // is written without padding.
        const QString name = update_rules::retiredName(1765500000123456);
        QCOMPARE(name, QStringLiteral("updater_old_0000123456.app"));
        QVERIFY(update_rules::retiredName(1765500000123457) != name);
        QCOMPARE(update_rules::retiredName(42), QStringLiteral("updater_old_42.app"));
    }
};

VESTORIA_TEST(TestUpdateRules)
#include "tst_update_rules.moc"
