#include "StandinsTestUtil.h"
#include "TestMain.h"
#include "Crypto.h"
#include "DemoData.h"
#include "DemoPictures.h"
#include "Zip.h"

#include "online/UpdateVerify.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVersionNumber>
#include <QXmlStreamReader>
#include <QtEndian>

using namespace standins_test;

namespace {

// The description path shared by the plain, no-update and signature checks; the leopard variant is
// named only in its data row.
const QString kDescription = QStringLiteral("/comunicacion_soft/consulta_actualizacion_1_7_0.xml");

// The application's own check of a downloaded archive against its description.
bool archiveChecksOut(const QByteArray &archive, const Xml &description, const QString &publicKeyHex)
{
    // update_verify::verify takes a file path, so the archive is first written to a temporary
    // file; the directory and the file in it are removed when the function returns.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("archive.zip")));
    // A directory that could not be made, or a short write, counts as a failed check and not as a
    // test error.
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size())
        return false;
    file.close();
    // The claim is built from the description's four signed fields, with the version trimmed of
    // surrounding whitespace first.
    const update_verify::Claim claim{description.value("version").trimmed(), description.value("bytes"),
                                     description.value("sha256"), description.value("firma")};
    // Only Verified passes; any other Outcome, such as BadSignature, is reported as false.
    return update_verify::verify(file.fileName(), claim, update_verify::publicKey(publicKeyHex))
        == update_verify::Outcome::Verified;
}

// The entries of a zip of stored files: name → (data, Unix mode).
QMap<QString, std::pair<QByteArray, unsigned>> unzipStored(const QByteArray &zip)
{
    QMap<QString, std::pair<QByteArray, unsigned>> out;
    const auto u16 = [&zip](qsizetype at) { return qFromLittleEndian<quint16>(zip.constData() + at); };
    const auto u32 = [&zip](qsizetype at) { return qFromLittleEndian<quint32>(zip.constData() + at); };
    // The end-of-central-directory record is searched for from the back, because an archive
    // comment may follow it.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return out;
    // Offset 16 of that record holds where the central directory starts, and offset 10 holds the
    // total number of entries.
    qsizetype at = u32(end + 16);
    // Stops at that count, or at the first header that lacks the central-directory signature.
    for (int i = 0; i < u16(end + 10) && u32(at) == 0x02014b50; ++i) {
        // The compressed size is taken as the data length, which matches the file only because the
        // entries are stored, not deflated.
        const quint32 size = u32(at + 20);
        const quint16 nameLength = u16(at + 28);
        // On Unix-made archives the upper 16 bits of the external attributes hold the mode, e.g.
        // 0100755 for a regular file with rwxr-xr-x.
        const unsigned mode = u32(at + 38) >> 16;
        const qsizetype local = u32(at + 42);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        // The data follows the 30-byte local header and that header's own name and extra fields,
        // whose lengths (offsets 26 and 28) may differ from the central entry's.
        const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
        out.insert(name, {zip.mid(data, size), mode});
        // Each central entry is 46 bytes plus its name, extra field and comment, the last two
        // lengths at offsets 30 and 32.
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    return out;
}

} // namespace

// The product's web site, the manual, and the signed software update.
class TestSoftware : public QObject {
    Q_OBJECT

private slots:
    // Starts the shared server once for all the functions below; its public key is what
    // archiveChecksOut verifies against.
    void initTestCase()
    {
        QString error;
        // The demo update is offered only when asked for.
        m_server.setExtraArguments({QStringLiteral("--offer-update")});
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_publicKey = m_server.publicKey();
        // The key is expected as 64 characters, the form later handed to update_verify::publicKey.
        QCOMPARE(m_publicKey.size(), 64);
    }

    // Without --offer-update the description names the program's own version, so
    // that the update window offers nothing.
    void byDefaultNoUpdateIsOffered()
    {
        StandinServer plain;
        QString error;
        QVERIFY2(plain.start(&error), qPrintable(error));
        const Xml xml(get(plain, kDescription).body);
        QVERIFY(xml.ok());
        // VESTORIA_VERSION_LONG is the version this program is built with, so the description
        // claims nothing newer than the running application.
        QCOMPARE(xml.value("version"), QStringLiteral(VESTORIA_VERSION_LONG));
        QCOMPARE(xml.value("actualiza"), QStringLiteral("no"));
        QVERIFY(!xml.value("mensaje_no").isEmpty());
    }

    void bothDescriptionsCarryEveryElement_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << kDescription;
        QTest::newRow("leopard") << QStringLiteral("/comunicacion_soft/consulta_actualizacion_1_7_0_leopard.xml");
    }

    // Every element the update window reads must be present and non-empty in both descriptions.
    void bothDescriptionsCarryEveryElement()
    {
        QFETCH(QString, path);
        const auto reply = get(m_server, path);
        QCOMPARE(reply.status, 200);
        const Xml xml(reply.body);
        QVERIFY(xml.ok());
        for (const char *e : {"actualiza", "version", "mensaje_si", "tamano", "descargaurl", "programa", "mensaje_no",
                              "bytes", "sha256", "firma"})
            QVERIFY2(!xml.value(e).isEmpty(), e);
        QCOMPARE(xml.value("actualiza"), QStringLiteral("si"));
        // Newer than the application's own version.
        QVERIFY(QVersionNumber::fromString(xml.value("version")) > QVersionNumber::fromString(QStringLiteral(VESTORIA_VERSION_LONG)));
        const QUrl download(xml.value("descargaurl"));
        QCOMPARE(download.scheme(), QStringLiteral("http"));
        QCOMPARE(download.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(download.port(), m_server.makerUrl().port());
        // The size to show, in whole kilobytes; the length the download is held to.
        const qint64 bytes = xml.value("bytes").toLongLong();
        QVERIFY(bytes > 0);
        // The shown size is rounded up to whole thousands of bytes: 1000 bytes gives "1 Kbytes",
        // 1001 gives "2 Kbytes".
        QCOMPARE(xml.value("tamano"), QString::number((bytes + 999) / 1000) + QStringLiteral(" Kbytes"));
        // Digest and signature must be lowercase hex of 64 and 128 digits; uppercase digits would
        // not match these patterns.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(xml.value("sha256")).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{128}$")).match(xml.value("firma")).hasMatch());
    }

    void theArchiveSignatureVerifiesAndAFlippedByteDoesNot()
    {
        const Xml description(get(m_server, kDescription).body);
        const auto archive = StandinServer::fetch(QUrl(description.value("descargaurl")));
        QCOMPARE(archive.status, 200);
        QVERIFY(archiveChecksOut(archive.body, description, m_publicKey));
        // The described length must equal the archive's exact byte count, written as decimal text.
        QCOMPARE(description.value("bytes"), QString::number(archive.body.size()));

        // The first, middle and last bytes are each flipped in their lowest bit on a fresh copy,
        // so each check sees exactly one changed byte.
        for (const qsizetype at : {qsizetype(0), archive.body.size() / 2, archive.body.size() - 1}) {
            QByteArray flipped = archive.body;
            flipped[at] = static_cast<char>(flipped.at(at) ^ 0x01);
            QVERIFY2(!archiveChecksOut(flipped, description, m_publicKey), qPrintable(QString::number(at)));
        }
        // Another key, or another version under the same signature, does not pass either.
        QString otherKey = m_publicKey;
        // Changing the first hex digit (to 1 if it was 0, else to 0) gives a different key of the
        // same length.
        otherKey[0] = otherKey.at(0) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        QVERIFY(!archiveChecksOut(archive.body, description, otherKey));
        // Only the version text is rewritten; the digest and signature stay the server's, so this
        // passes only if the signature covers the version.
        const QByteArray forged = get(m_server, kDescription).body.replace("<version>2.1.0<", "<version>9.9.9<");
        QVERIFY(!archiveChecksOut(archive.body, Xml(forged), m_publicKey));
        // The length is signed too: one byte more asked for is no longer the maker's word.
        const QByteArray longer = get(m_server, kDescription).body.replace(
            "<bytes>" + description.value("bytes").toUtf8() + "<",
            "<bytes>" + QByteArray::number(archive.body.size() + 1) + "<");
        const Xml forgedLength(longer);
        // checkClaim judges the claim alone, without an archive, which shows the length is part of
        // what is signed and not only compared with the file.
        const auto claimOf = [](const Xml &d) {
            return update_verify::Claim{d.value("version"), d.value("bytes"), d.value("sha256"), d.value("firma")};
        };
        const auto key = update_verify::publicKey(m_publicKey);
        QCOMPARE(update_verify::checkClaim(claimOf(description), key), update_verify::Outcome::Verified);
        // Confirms that the replacement took effect; without it, the BadSignature result below
        // could come from an unchanged description.
        QCOMPARE(forgedLength.value("bytes"), QString::number(archive.body.size() + 1));
        QCOMPARE(update_verify::checkClaim(claimOf(forgedLength), key), update_verify::Outcome::BadSignature);
    }

    void theUpdaterOnlyRecordsThatItRan()
    {
        const Xml description(get(m_server, kDescription).body);
        const auto entries = unzipStored(StandinServer::fetch(QUrl(description.value("descargaurl"))).body);
        const QString program = description.value("programa");
        QVERIFY(entries.contains(program));
        // Only the permission bits are compared, so file-type bits in the mode (as in 0100755) do
        // not matter.
        QCOMPARE(entries.value(program).second & 0777, 0755u);
        const QByteArray script = entries.value(program).first;

        QTemporaryDir dir;
        const QString path = dir.filePath(program);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(script);
        f.close();
        // Run through /bin/sh, so the result does not depend on the execute bit of the copy
        // written here.
        QCOMPARE(QProcess::execute(QStringLiteral("/bin/sh"), {path}), 0);
        QFile log(dir.filePath(QStringLiteral("Vestoria_updater.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().startsWith("Vestoria updater 2.1.0 ran at "));
        // Two files remain afterwards, the script and its log: the updater adds nothing else to
        // its folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }

    void theArchiveChecksumIsTheStandardOne()
    {
        // The check value of CRC-32: any unzip verifies the entries against it.
        QCOMPARE(vst::standins::crc32("123456789"), 0xCBF43926u);
        // The empty input gives 0, since CRC-32 inverts its all-ones start value at the end.
        QCOMPARE(vst::standins::crc32(""), 0u);
    }

    // The manual is made again when the read-me it was made from has changed (a
    // data folder of an earlier build), and only then.
    void theManualFollowsTheReadme()
    {
        using namespace vst::standins;
        QTemporaryDir dir;
        Storage db;
        std::string error;
        QVERIFY2(db.open(dir.filePath(QStringLiteral("server.sqlite")).toStdString(), error), error.c_str());
        // A fresh database gets the demo data, with the manual made as a PDF.
        QVERIFY2(ensureDemoData(db, error), error.c_str());
        QVERIFY(db.file(kManualFile)->bytes.rfind("%PDF-", 0) == 0);

        // A recorded source that differs from the current one makes the next ensureDemoData lay
        // the manual out again, over the stored "old".
        QVERIFY(db.setMeta("manual_source", "an older read-me"));
        QVERIFY(db.putFile(kManualFile, "application/pdf", "old"));
        QVERIFY2(ensureDemoData(db, error), error.c_str());
        QVERIFY(db.file(kManualFile)->bytes.rfind("%PDF-", 0) == 0);

        // The source recorded now is the current one, so replacing only the bytes leaves them in
        // place.
        QVERIFY(db.putFile(kManualFile, "application/pdf", "kept"));
        QVERIFY2(ensureDemoData(db, error), error.c_str());
        QCOMPARE(db.file(kManualFile)->bytes, std::string("kept"));

        // A data folder whose manual an earlier build laid out from the same read-me
        // and pictures (marked by them alone) gets the manual laid out anew.
        QFile readme(QStringLiteral(":/standins/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        // Rebuilds a marker from the filtered read-me text, followed by each picture's name and
        // bytes in directory order.
        QByteArray earlier = manualText(QString::fromUtf8(readme.readAll())).toUtf8();
        for (const QFileInfo &picture : QDir(QStringLiteral(":/standins/docs/guide")).entryInfoList(QDir::Files)) {
            QFile f(picture.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            earlier += picture.fileName().toUtf8() + f.readAll();
        }
        // That hash covers text and pictures alone; the PDF check below shows the current marker
        // covers more, since "laid out before" is replaced.
        QVERIFY(db.setMeta("manual_source", sha256Hex(std::string_view(earlier.constData(), size_t(earlier.size())))));
        QVERIFY(db.putFile(kManualFile, "application/pdf", "laid out before"));
        QVERIFY2(ensureDemoData(db, error), error.c_str());
        QVERIFY(db.file(kManualFile)->bytes.rfind("%PDF-", 0) == 0);
    }

    // The manual holds the read-me's opening and its section for users with their
    // subsections; every other section (set-up, architecture, the server, and any
    // section added later) stays out. Headings inside code blocks are text.
    void theManualHoldsTheUsersPartAlone()
    {
        // The made-up read-me puts a "## Settings" line inside a fenced block of the users'
        // section, so the filter must track code fences to stop only at the real "## Settings".
        const QString readme = QStringLiteral("# Vestoria\nIntro.\n## Set up\n```sh\nscripts/test\n```\nRunning as root.\n"
                                              "## Architecture\nLayers.\n### Inside\nMore layers.\n## Using Vestoria\n"
                                              "Use it.\n### Online\nThe showroom.\n```sh\n## Settings\n```\nAfter code.\n"
                                              "## Settings\nVESTORIA_X.\n## The stand-in server\nServes.\n"
                                              "## Benchmarks\nFast.\n## Something new\nFor developers.");
        QCOMPARE(vst::standins::manualText(readme),
                 QStringLiteral("# Vestoria\nIntro.\n## Using Vestoria\nUse it.\n### Online\nThe showroom.\n```sh\n"
                                "## Settings\n```\nAfter code."));
    }

    void theManualAndTheWebSiteAreThere()
    {
        const auto manual = get(m_server, QStringLiteral("/vestoria_manual.pdf"));
        QCOMPARE(manual.status, 200);
        QCOMPARE(manual.header("content-type"), QByteArray("application/pdf"));
        QVERIFY(manual.body.startsWith("%PDF-"));
        // Over 2000 bytes, more than a PDF with almost nothing in it would take.
        QVERIFY(manual.body.size() > 2000);

        // Help Documentation shows the read-me's user's guide with its pictures:
        // every picture it names is there, and each is drawn in the manual.
        QFile readme(QStringLiteral(":/standins/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QByteArray readmeBytes = readme.readAll();
        const QString text = vst::standins::manualText(QString::fromUtf8(readmeBytes));
        // The user's guide is there whole; nothing written for developers is.
        QVERIFY(text.contains(QStringLiteral("## Using Vestoria")));
        // The guide runs from the users' heading to the next "\n## "; "### " subsections do not
        // end it, because their third # stands where the space must be.
        const QString guide = QString::fromUtf8(readmeBytes).section(QStringLiteral("\n## Using Vestoria\n"), 1)
                                  .section(QStringLiteral("\n## "), 0, 0);
        QVERIFY(guide.size() > 2000);
        // The whole guide must appear word for word in the filtered text.
        QVERIFY(text.contains(guide));
        for (const char *left : {"## Set up", "## Architecture", "## Settings", "## Benchmarks", "## The stand-in server",
                                 "The stand-in server", "the stand-in server", "scripts/test", "scripts/run",
                                 "Running as root", "QTWEBENGINE_DISABLE_SANDBOX", "SQLITE_CORRUPT"})
            QVERIFY2(!text.contains(QLatin1String(left)), left);
        // Matches links of the form ![alt](docs/guide/name.png); each captured path is loaded from
        // the resources under :/standins/.
        static const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\((docs/guide/[^)]+\\.png)\\)"));
        QSet<QString> pictures;
        for (const QRegularExpressionMatch &m : picture.globalMatch(text)) {
            QVERIFY2(QImage(QStringLiteral(":/standins/") + m.captured(1)).width() > 0, qPrintable(m.captured(1)));
            pictures.insert(m.captured(1));
        }
        QVERIFY(pictures.size() >= 3);
        const QByteArray pdf = vst::standins::manualPdf();
        // One image object per distinct picture named, so a picture named twice in the text is
        // still embedded once.
        QCOMPARE(int(pdf.count("/Subtype /Image")), int(pictures.size()));
        const auto root = get(m_server, QStringLiteral("/"));
        QCOMPARE(root.status, 200);
        QVERIFY(root.header("content-type").startsWith("text/html"));
        QVERIFY(root.body.contains("Vestoria"));
    }

    // The manual, laid out by a PDF reader's library (poppler's pdftohtml, which
    // tells where each picture is placed on its page, however it is clipped), has
    // one title, and every picture is whole on its page, its sides in proportion,
    // and at least 5 mm from the page's edges.
    void theManualShowsEveryPictureWholeUnderOneTitle()
    {
        QTemporaryDir dir;
        QFile pdf(dir.filePath(QStringLiteral("manual.pdf")));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        QVERIFY(pdf.write(vst::standins::manualPdf()) > 0);
        pdf.close();
        QProcess pdftohtml;
        pdftohtml.setWorkingDirectory(dir.path());
        // -xml writes pages.xml beside the PDF, giving each page's size, each image's box and
        // file, and the text lines; -q keeps the tool quiet.
        pdftohtml.start(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-q"),
                                                      QStringLiteral("manual.pdf"), QStringLiteral("pages")});
        // If pdftohtml cannot be started, the test fails here with a note on the package to
        // install.
        QVERIFY2(pdftohtml.waitForStarted(vst::test::entryTimeLeftMs()), "pdftohtml (Debian's poppler-utils) is needed");
        QVERIFY(pdftohtml.waitForFinished(vst::test::entryTimeLeftMs()));
        QCOMPARE(pdftohtml.exitCode(), 0);
        QFile xml(dir.filePath(QStringLiteral("pages.xml")));
        QVERIFY(xml.open(QIODevice::ReadOnly));

        struct Placed {
            int page;
            QRectF rect;     // in the page's units
            QSize pixels;    // of the picture itself
        };
        QList<Placed> pictures;
        QList<QSizeF> pages;
        QStringList firstPage;  // its lines of text, from the top
        QXmlStreamReader reader(&xml);
        const auto number = [&reader](const char *name) {
            return reader.attributes().value(QLatin1String(name)).toDouble();
        };
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QLatin1String("page")) {
                // Pages are added as they open, so pages.size() is the 1-based number of the page
                // a following image or text belongs to.
                pages.append(QSizeF(number("width"), number("height")));
            } else if (reader.name() == QLatin1String("image")) {
                // The src attribute names the extracted picture file, relative to the working
                // directory set above.
                const QImage picture(dir.filePath(reader.attributes().value(QLatin1String("src")).toString()));
                pictures.append({int(pages.size()),
                                 QRectF(number("left"), number("top"), number("width"), number("height")),
                                 picture.size()});
            } else if (reader.name() == QLatin1String("text") && pages.size() == 1) {
                // Text is gathered only while the first page is open; IncludeChildElements keeps
                // words inside bold or italic child elements.
                firstPage << reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            }
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QVERIFY(pages.size() > 1);

        // The title, then the read-me's first paragraph.
        QFile readme(QStringLiteral(":/standins/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        // The read-me's second block between blank lines, the paragraph after the title line.
        const QString opening = QString::fromUtf8(readme.readAll()).section(QStringLiteral("\n\n"), 1, 1);
        QVERIFY(firstPage.size() > 2);
        QCOMPARE(firstPage.at(0), QStringLiteral("Vestoria manual"));
        // pdftohtml breaks a paragraph into lines, so the first text line need only start the
        // simplified paragraph; over 20 characters so that a near-empty line cannot pass.
        QVERIFY2(firstPage.at(1).size() > 20 && opening.simplified().startsWith(firstPage.at(1)),
                 qPrintable(firstPage.at(1) + QStringLiteral(" | ") + opening));

        // Each of the read-me's pictures once.
        QCOMPARE(pictures.size(), int(QDir(QStringLiteral(":/standins/docs/guide")).entryList(QDir::Files).size()));
        for (const Placed &p : std::as_const(pictures)) {
            const QSizeF page = pages.at(p.page - 1);
            // 5 mm is 5 / 25.4 * 72 ≈ 14.2 points, scaled by the page's width against A4's 595; on
            // a page reported 892 units wide, the band is about 21.3 units.
            const qreal band = 5 / 25.4 * 72 * page.width() / 595;  // an A4 page is 595 points wide
            const QRectF within = QRectF(QPointF(0, 0), page).adjusted(band, band, -band, -band);
            const QString where = QStringLiteral("page %1: %2x%3 at (%4, %5) on %6x%7")
                                      .arg(p.page).arg(p.rect.width()).arg(p.rect.height()).arg(p.rect.left())
                                      .arg(p.rect.top()).arg(page.width()).arg(page.height());
            // The whole placed box must lie inside the page, inset by that band on all four sides.
            QVERIFY2(within.contains(p.rect), qPrintable(where));
            QVERIFY2(!p.pixels.isEmpty(), qPrintable(where));
            const qreal shownRatio = p.rect.width() / p.rect.height();
            const qreal ratio = qreal(p.pixels.width()) / p.pixels.height();
            // Within 2%: an 800x600 picture (1.333) shown 400x303 (1.320) is off by 1% and passes,
            // while 400x310 (1.290) is off by 3% and fails.
            QVERIFY2(qAbs(shownRatio / ratio - 1) < 0.02, qPrintable(where));
        }
    }

private:
    // Started once in initTestCase with the update offered, and shared by every function that does
    // not start its own server; m_publicKey is its hex key.
    StandinServer m_server;
    QString m_publicKey;
};

VESTORIA_TEST(TestSoftware)
#include "tst_software.moc"
