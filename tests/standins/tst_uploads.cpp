#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>
#include <thread>

using namespace standins_test;

namespace {

QByteArray jpegOf(const QColor &colour, int side = 64)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

// The picture upload and the folder that serves the pictures back.
class TestUploads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        const Xml account(post(m_server, QStringLiteral("/orbel/tienda_abm_libre.php?nada=1"),
                               {{QStringLiteral("servicio"), QStringLiteral("alta")},
                                {QStringLiteral("texto_un"), QStringLiteral("upload.shop")},
                                {QStringLiteral("texto_ps"), QStringLiteral("upload-pass")},
                                {QStringLiteral("nombre"), QStringLiteral("Upload Shop")},
                                {QStringLiteral("activa"), QStringLiteral("1")}})
                              .body);
        m_key8 = account.value("db_tienda_pk").rightJustified(8, QLatin1Char('0')).toUtf8();
        QVERIFY(m_key8 != "00000000");
    }

    // Through Qt's own HTTP stack, as the designer window sends it.
    void anUploadIsServedBackByteForByte()
    {
        const QByteArray name = "tienda_" + m_key8 + "_item_00000003.jpg";
        const QByteArray jpeg = jpegOf(Qt::darkCyan);
        QNetworkAccessManager network;
        QNetworkRequest request(m_server.url(QStringLiteral("/orbel/subir.php")));
        request.setRawHeader("Content-type", kUploadContentType);
        QNetworkReply *reply = network.post(request, uploadBody(name, jpeg));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit); // only a guard against a hung server
        loop.exec();
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();

        const auto back = get(m_server, QStringLiteral("/orbel/archivos/") + QString::fromUtf8(name) + QStringLiteral("?nada=0.5"));
        QCOMPARE(back.status, 200);
        QCOMPARE(back.header("content-type"), QByteArray("image/jpeg"));
        QCOMPARE(back.body, jpeg);

        // A second upload of the same name replaces the picture.
        const QByteArray second = jpegOf(Qt::darkRed, 80);
        QCOMPARE(StandinServer::fetch(m_server.url(QStringLiteral("/orbel/subir.php")), "POST", uploadBody(name, second),
                                      kUploadContentType)
                     .status,
                 200);
        QCOMPARE(get(m_server, QStringLiteral("/orbel/archivos/") + QString::fromUtf8(name)).body, second);
    }

    void theArtworkNameIsTakenToo()
    {
        const QByteArray name = "marca_" + m_key8 + ".jpg";
        const QByteArray jpeg = jpegOf(Qt::magenta);
        QCOMPARE(StandinServer::fetch(m_server.url(QStringLiteral("/orbel/subir.php")), "POST", uploadBody(name, jpeg),
                                      kUploadContentType)
                     .status,
                 200);
        QCOMPARE(get(m_server, QStringLiteral("/orbel/archivos/") + QString::fromUtf8(name)).body, jpeg);
    }

    // A HEAD of a picture reads none of its bytes: what the server reads from its
    // files (its storage) stays far below the picture's size however many times it
    // is asked.
    void aPictureIsNotReadToTellOfIt()
    {
        const QByteArray name = "marca_" + m_key8 + ".jpg";
        QByteArray jpeg = "\xFF\xD8\xFF\xE0";
        for (int i = 0; jpeg.size() < 4 * 1024 * 1024 - 64 * 1024; ++i)
            jpeg += char((i * 7919) & 0xFF);
        QCOMPARE(StandinServer::fetch(m_server.url(QStringLiteral("/orbel/subir.php")), "POST", uploadBody(name, jpeg),
                                      kUploadContentType)
                     .status,
                 200);
        const qint64 before = bytesRead(m_server.processId());
        QVERIFY(before >= 0);
        constexpr int kAsks = 8;
        for (int i = 0; i < kAsks; ++i) {
            const auto head = StandinServer::fetch(m_server.url(QStringLiteral("/orbel/archivos/") + QString::fromUtf8(name)), "HEAD");
            QCOMPARE(head.status, 200);
            QCOMPARE(head.header("content-length"), QByteArray::number(jpeg.size()));
            QVERIFY(head.body.isEmpty());
        }
        const qint64 read = bytesRead(m_server.processId()) - before;
        QVERIFY2(read < jpeg.size() / 4, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
        QCOMPARE(get(m_server, QStringLiteral("/orbel/archivos/") + QString::fromUtf8(name)).body, jpeg);
    }

    // Each reader of a picture reads a copy of the version it found, made once beside
    // the storage. A picture stored again while a copy of the version before is being
    // made (held between the read of its bytes and its place) leaves no copy of that
    // version behind; the reader gets a whole version.
    void noCopyOfAReplacedVersionStays()
    {
        const QByteArray name = "tienda_" + m_key8 + "_item_00000004.jpg";
        const QString path = QStringLiteral("/orbel/archivos/") + QString::fromUtf8(name);
        const QByteArray first = jpegOf(Qt::darkGreen, 72);
        const QByteArray second = jpegOf(Qt::darkBlue, 96);
        QCOMPARE(upload(name, first), 200);
        const QString copying = QStringLiteral("/_step/file-copy");
        QVERIFY(m_server.setFault(copying, QStringLiteral("never")));
        StandinServer::Reply read;
        std::thread reader([&] { read = get(m_server, path); });
        const auto joined = qScopeGuard([&] {
            m_server.setFault(copying, QStringLiteral("none"));
            if (reader.joinable())
                reader.join();
        });
        QTRY_COMPARE_WITH_TIMEOUT(m_server.heldRequests(copying), 1, 30000);
        QCOMPARE(upload(name, second), 200);
        QVERIFY(m_server.setFault(copying, QStringLiteral("none")));
        reader.join();
        QCOMPARE(read.status, 200);
        QVERIFY(read.body == first || read.body == second);

        QStringList copiesOfSecond;
        const QDir copies(m_server.dataDir() + QStringLiteral("/vestoria-server.sqlite-sent"));
        for (const QFileInfo &copy : copies.entryInfoList(QDir::Files)) {
            QFile f(copy.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY2(bytes != first, qPrintable(copy.fileName() + QStringLiteral(": a copy of the version replaced")));
            if (bytes == second)
                copiesOfSecond << copy.fileName();
        }
        QCOMPARE(get(m_server, path).body, second);
        QCOMPARE(copies.entryList(QDir::Files).filter(QStringLiteral("making")), QStringList());
        QVERIFY(copiesOfSecond.size() <= 1);
    }

    void badUploadsAreRefusedAndNothingIsWritten_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");
        const QByteArray jpeg = jpegOf(Qt::yellow);
        const QByteArray key = m_key8;
        QTest::newRow("path part") << "../tienda_" + key + "_item_00000008.jpg" << jpeg << kUploadContentType << 400;
        QTest::newRow("folder in front") << "archivos/tienda_" + key + "_item_00000009.jpg" << jpeg << kUploadContentType << 400;
        QTest::newRow("short key") << QByteArray("marca_12.jpg") << jpeg << kUploadContentType << 400;
        QTest::newRow("item ten") << "tienda_" + key + "_item_00000010.jpg" << jpeg << kUploadContentType << 400;
        QTest::newRow("item zero") << "tienda_" + key + "_item_00000000.jpg" << jpeg << kUploadContentType << 400;
        QTest::newRow("other extension") << "marca_" + key + ".png" << jpeg << kUploadContentType << 400;
        QTest::newRow("other name") << QByteArray("evil.jpg") << jpeg << kUploadContentType << 400;
        QTest::newRow("no such store") << QByteArray("marca_09999999.jpg") << jpeg << kUploadContentType << 403;
        QTest::newRow("not a jpeg") << "tienda_" + key + "_item_00000005.jpg" << QByteArray("GIF89a....") << kUploadContentType << 415;
        QTest::newRow("too large") << "tienda_" + key + "_item_00000006.jpg"
                                   << QByteArray("\xFF\xD8\xFF") + QByteArray(5 * 1024 * 1024, 'x') << kUploadContentType << 413;
        QTest::newRow("not multipart") << "tienda_" + key + "_item_00000007.jpg" << jpeg
                                       << QByteArray("application/octet-stream") << 400;
    }

    void badUploadsAreRefusedAndNothingIsWritten()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        const auto reply = StandinServer::fetch(m_server.url(QStringLiteral("/orbel/subir.php")), "POST",
                                                uploadBody(name, bytes), contentType);
        QCOMPARE(reply.status, status);
        const QByteArray base = name.mid(name.lastIndexOf('/') + 1);
        QCOMPARE(get(m_server, QStringLiteral("/orbel/archivos/") + QString::fromUtf8(base)).status, 404);
    }

    void namesOutsideThePictureFolderAreNotServed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("parent") << "/orbel/archivos/../archivos/marca_00000001.jpg";
        QTest::newRow("encoded parent") << "/orbel/archivos/%2e%2e%2fvestoria-server.sqlite";
        QTest::newRow("database") << "/orbel/archivos/vestoria-server.sqlite";
        QTest::newRow("key file") << "/orbel/archivos/update-signing.key";
        QTest::newRow("catalogue picture") << "/orbel/archivos/B0VST00001.jpg";
        QTest::newRow("nothing") << "/orbel/archivos/";
    }

    void namesOutsideThePictureFolderAreNotServed()
    {
        QFETCH(QString, path);
        QCOMPARE(get(m_server, path).status, 404);
    }

private:
    int upload(const QByteArray &name, const QByteArray &jpeg) const
    {
        return StandinServer::fetch(m_server.url(QStringLiteral("/orbel/subir.php")), "POST", uploadBody(name, jpeg), kUploadContentType)
            .status;
    }

    // What the process has read through read() and its kin (files, not sockets).
    static qint64 bytesRead(qint64 pid)
    {
        QFile io(QStringLiteral("/proc/%1/io").arg(pid));
        if (!io.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : io.readAll().split('\n'))
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        return -1;
    }

    StandinServer m_server;
    QByteArray m_key8;
};

VESTORIA_TEST(TestUploads)
#include "tst_uploads.moc"
