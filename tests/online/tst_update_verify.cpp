/*
 * Checks the verification of a downloaded archive against its claim of version, length, SHA-256
 * digest and signature, using a maker key and a stranger key from the test helpers. Each outcome
 * row starts from a fresh copy of one archive and a claim the maker signed for it, alters one
 * thing and expects the matching Outcome. checkClaim is exercised without any file, and signedText
 * and makerKey are pinned to their exact formats.
 */
#include "Fixtures.h"
#include "TestMain.h"
#include "UpdateMaking.h"

#include "online/UpdateRules.h"
#include "online/UpdateVerify.h"

#include <QTest>

using update_verify::Outcome;
// The declaration lets Outcome serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(update_verify::Outcome)

class TestUpdateVerify : public QObject {
    Q_OBJECT
    update_making::SigningKey maker;
    update_making::SigningKey stranger;
    QString archive;

private slots:
    void initTestCase()
    {
        // The archive is built once; every outcome row copies its bytes into its own folder, so a
        // row that alters or deletes its file leaves the original intact.
        archive = vst::test::newFolder(QStringLiteral("verify")) + QStringLiteral("/Vestoria_updater.zip");
        QVERIFY(update_making::writeArchive(archive, {{QStringLiteral("Vestoria_updater.app"),
                                                       update_making::updaterScript(), update_making::Entry::File, 0755, {}}}));
    }

    void digestOfAKnownText()
    {
        const QString path = vst::test::newFolder() + QStringLiteral("/abc");
        QVERIFY(vst::test::writeFile(path, "abc"));
        // The expected digest is 64 lowercase hex characters.
        QCOMPARE(update_verify::fileSha256(path),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("as signed") << "none" << Outcome::Verified;
        QTest::newRow("a flipped byte") << "flip" << Outcome::BadDigest;
        QTest::newRow("a byte more") << "append" << Outcome::BadSize;
        QTest::newRow("wrong length in the description") << "bytes" << Outcome::BadSize;
        QTest::newRow("length as display text") << "bytes text" << Outcome::BadSize;
        QTest::newRow("a longer archive, its length and digest given, the old signature") << "longer" << Outcome::BadSignature;
        QTest::newRow("digest of another archive, signed") << "sha" << Outcome::BadDigest;
        QTest::newRow("another version than the signed one") << "version" << Outcome::BadSignature;
        QTest::newRow("signed by a stranger") << "stranger" << Outcome::BadSignature;
        QTest::newRow("signature not hex") << "firma text" << Outcome::BadSignature;
        QTest::newRow("no signature") << "no firma" << Outcome::BadSignature;
        QTest::newRow("no key set") << "no key" << Outcome::NoKey;
        QTest::newRow("key too short") << "short key" << Outcome::NoKey;
        QTest::newRow("no archive") << "missing" << Outcome::Unreadable;
    }
    void outcomes()
    {
        QFETCH(QString, change);
        QFETCH(Outcome, outcome);
        const QString path = vst::test::newFolder() + QStringLiteral("/Vestoria_updater.zip");
        QByteArray bytes = update_making::readAll(archive);
        QVERIFY(vst::test::writeFile(path, bytes));
        update_verify::Claim claim = update_making::claimFor(path, QStringLiteral("2.1.0"), maker);
        std::optional<QByteArray> key = update_verify::publicKey(maker.publicHex());
        QVERIFY(key);

        if (change == QLatin1String("flip")) {
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
            QVERIFY(vst::test::writeFile(path, bytes));
        } else if (change == QLatin1String("append")) {
            QVERIFY(vst::test::writeFile(path, bytes + 'x'));
        } else if (change == QLatin1String("bytes")) {
            claim.bytes = QString::number(bytes.size() + 1);
        } else if (change == QLatin1String("bytes text")) {
            claim.bytes += QStringLiteral(" bytes");
        } else if (change == QLatin1String("longer")) {
            QVERIFY(vst::test::writeFile(path, bytes + 'x'));
            claim.bytes = QString::number(bytes.size() + 1);
            claim.sha256 = update_verify::fileSha256(path);
        } else if (change == QLatin1String("sha")) {
            // The signature is redone over the changed claim and matches, so the refusal must come
            // from comparing the digest with the file.
            claim.sha256 = QString(64, QLatin1Char('a'));
            claim.firma = maker.signHex(update_verify::signedText(claim.version, claim.sha256, claim.bytes));
        } else if (change == QLatin1String("version")) {
            claim.version = QStringLiteral("9.0.0");
        } else if (change == QLatin1String("stranger")) {
            claim.firma = stranger.signHex(update_verify::signedText(claim.version, claim.sha256, claim.bytes));
        } else if (change == QLatin1String("firma text")) {
            claim.firma = QStringLiteral("not a signature");
        } else if (change == QLatin1String("no firma")) {
            claim.firma.clear();
        } else if (change == QLatin1String("no key")) {
            key = update_verify::publicKey(QString());
        } else if (change == QLatin1String("short key")) {
            // Dropping the last two hex characters leaves a key that publicKey cannot use, which
            // verify reports as NoKey.
            key = update_verify::publicKey(maker.publicHex().left(62));
        } else if (change == QLatin1String("missing")) {
            QVERIFY(QFile::remove(path));
        }
        QCOMPARE(update_verify::verify(path, claim, key), outcome);
    }

    // The length is under the signature: a description that asks for another one
    // than the maker signed is refused before anything is downloaded.
    void theClaimAloneIsChecked_data()
    {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<bool>("signedWithIt");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("as signed") << "412" << true << Outcome::Verified;
        QTest::newRow("leading zeros, the same length") << "0412" << true << Outcome::Verified;
        QTest::newRow("a larger length than signed") << "99999" << false << Outcome::BadSignature;
        QTest::newRow("past the bound, even signed")
            << QString::number(update_rules::MaxArchiveBytes + 1) << true << Outcome::BadSize;
        QTest::newRow("none") << "" << true << Outcome::BadSize;
    }
    void theClaimAloneIsChecked()
    {
        QFETCH(QString, bytes);
        QFETCH(bool, signedWithIt);
        QFETCH(Outcome, outcome);
        // The digest is 64 'b' characters and checkClaim reads no file, so only the claim's
        // length, signature and key decide the outcome.
        update_verify::Claim claim{QStringLiteral("2.1.0"), bytes, QString(64, QLatin1Char('b')), {}};
        // The signature covers the length as a plain number, so "0412" is signed as "412" and must
        // still verify. An empty length is signed as "0", which the length rules refuse before the
        // signature counts.
        const QString signedBytes = signedWithIt ? QString::number(bytes.toLongLong()) : QStringLiteral("412");
        claim.firma = maker.signHex(update_verify::signedText(claim.version, claim.sha256, signedBytes));
        QCOMPARE(update_verify::checkClaim(claim, update_verify::publicKey(maker.publicHex())), outcome);
    }

    void theSignedText()
    {
        // Version, digest and length each end with a newline, in that order, forming the bytes
        // that get signed.
        QCOMPARE(update_verify::signedText(QStringLiteral("2.1.0"), QStringLiteral("ab"), QStringLiteral("412")),
                 QByteArray("2.1.0\nab\n412\n"));
    }

    void keyFromTheSetting()
    {
        // Blanks around the key are tolerated; an empty value, 64 non-hex characters or an unset
        // variable give no key.
        qputenv("VESTORIA_UPDATE_KEY", (QStringLiteral(" ") + maker.publicHex() + QStringLiteral("\n")).toLatin1());
        QVERIFY(update_verify::makerKey());
        qputenv("VESTORIA_UPDATE_KEY", "");
        QVERIFY(!update_verify::makerKey());
        qputenv("VESTORIA_UPDATE_KEY", QByteArray(64, 'g'));
        QVERIFY(!update_verify::makerKey());
        qunsetenv("VESTORIA_UPDATE_KEY");
        QVERIFY(!update_verify::makerKey());
    }
};

VESTORIA_TEST(TestUpdateVerify)
#include "tst_update_verify.moc"
