#include "StandinsTestUtil.h"
#include "TestMain.h"
#include "Waits.h"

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
#include <atomic>
#include <functional>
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
        // The pictures need an account, not what its password's hash costs.
        QString error;
        m_key8 = startWithShop(m_server, QStringLiteral("upload"), QStringLiteral("Upload Shop"), &error);
        QVERIFY2(!m_key8.isEmpty(), qPrintable(error));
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
        QTimer::singleShot(vst::test::entryTimeLeftMs(), &loop, &QEventLoop::quit); // only a guard against a hung server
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
            jpeg += char((unsigned(i) * 7919u) & 0xFFu);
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
        const QString copying = QStringLiteral("/_step/file-copy");
        const Versions v = storeAndHold("4", copying);
        QVERIFY(!v.name.isEmpty());
        const QByteArray &name = v.name, &first = v.first, &second = v.second;
        const QString &path = v.path;
        StandinServer::Reply read;
        std::thread reader([&] { read = get(m_server, path); });
        const auto joined = letGoAndJoin(copying, {&reader});
        VST_TRY_COMPARE(m_server.heldRequests(copying), 1);
        QCOMPARE(upload(name, second), 200);
        QVERIFY(m_server.setFault(copying, QStringLiteral("none")));
        reader.join();
        QCOMPARE(read.status, 200);
        QVERIFY(read.body == first || read.body == second);

        QCOMPARE(copiesHolding(first), QStringList());
        QVERIFY(copiesHolding(second).size() <= 1);
        QCOMPARE(get(m_server, path).body, second);
        QCOMPARE(QDir(copiesDir()).entryList(QDir::Files).filter(QStringLiteral("making")), QStringList());
    }

    // An upload held after its bytes are written, before they become the stored
    // version: readers of the storage are answered meanwhile (none waits for the
    // storage lock), the picture's reader gets the version before, and the upload
    // ends stored.
    void readersDoNotWaitForAnUploadsBytes()
    {
        const QString staging = QStringLiteral("/_step/file-stage");
        const Versions v = storeAndHold("2", staging);
        QVERIFY(!v.name.isEmpty());
        const QByteArray &name = v.name, &first = v.first, &second = v.second;
        const QString &path = v.path;
        std::atomic<int> stored{-1};
        std::thread uploader([&] { stored = upload(name, second); });
        StandinServer::Reply cities, picture;
        std::atomic<bool> read{false};
        std::thread reader;
        const auto joined = letGoAndJoin(staging, {&uploader, &reader});
        VST_TRY_COMPARE(m_server.heldRequests(staging), 1);
        reader = std::thread([&] {
            cities = get(m_server, QStringLiteral("/weather/globalweather.asmx/GetCitiesByCountry?CountryName=France"));
            picture = get(m_server, path);
            read = true;
        });
        // The reads either end or wait for the storage lock.
        VST_TRY_VERIFY(read || m_server.heldRequests(QStringLiteral("/_wait/storage-lock")) >= 1);
        QVERIFY2(read, "a reader waits for the storage lock while an upload's bytes are written");
        QCOMPARE(cities.status, 200);
        QVERIFY(cities.body.contains("Paris"));
        QCOMPARE(picture.body, first);
        QCOMPARE(stored.load(), -1);
        QVERIFY(m_server.setFault(staging, QStringLiteral("none")));
        uploader.join();
        QCOMPARE(stored.load(), 200);
        QCOMPARE(get(m_server, path).body, second);
    }

    // A reader held between its check that the version it copied is still stored and
    // the copy's rename into place, under the storage lock: a new version uploaded
    // meanwhile is stored only after the copy is in place, and then removes it. With
    // the rename outside the lock, the upload would finish during the hold and the
    // copy of the replaced version would stay; with the check outside it, the server
    // (run with its lock checks) ends at once.
    void aCopyPutInPlaceWhileItsFileIsStoredAgainDoesNotStay()
    {
        const QString placing = QStringLiteral("/_step/file-copy-place");
        const Versions v = storeAndHold("2", placing);
        QVERIFY(!v.name.isEmpty());
        const QByteArray &name = v.name, &first = v.first, &second = v.second;
        const QString &path = v.path;
        StandinServer::Reply read;
        std::atomic<int> stored{-1};
        std::thread reader([&] { read = get(m_server, path); });
        std::thread uploader;
        const auto joined = letGoAndJoin(placing, {&reader, &uploader});
        VST_TRY_COMPARE(m_server.heldRequests(placing), 1);
        uploader = std::thread([&] { stored = upload(name, second); });
        // The upload either waits for the storage lock or (the lock not held) ends.
        VST_TRY_VERIFY(stored != -1 || m_server.heldRequests(QStringLiteral("/_wait/storage-lock")) >= 1);
        QVERIFY(m_server.setFault(placing, QStringLiteral("none")));
        reader.join();
        uploader.join();
        QCOMPARE(read.status, 200);
        QVERIFY(read.body == first || read.body == second);
        QCOMPARE(stored.load(), 200);
        QCOMPARE(copiesHolding(first), QStringList());
        QCOMPARE(get(m_server, path).body, second);
    }

    // A reader that looked a picture up is held before its copy while the picture is
    // stored again, again and again: it gets the version stored when it began or a
    // newer one, never "No such picture".
    void aPictureStoredAgainDuringItsFetchIsStillSent()
    {
        const QByteArray name = "tienda_" + m_key8 + "_item_00000001.jpg";
        const QString path = QStringLiteral("/orbel/archivos/") + QString::fromUtf8(name);
        QList<QByteArray> versions;
        for (const QColor &c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue), QColor(Qt::gray), QColor(Qt::black)})
            versions << jpegOf(c, 64 + 8 * int(versions.size()));
        QCOMPARE(upload(name, versions.first()), 200);
        const QString lookUp = QStringLiteral("/_step/file-look-up");
        QVERIFY(m_server.setFault(lookUp, QStringLiteral("never")));
        StandinServer::Reply read;
        std::atomic<bool> done{false};
        std::thread reader([&] {
            read = get(m_server, path);
            done = true;
        });
        const auto joined = letGoAndJoin(lookUp, {&reader});
        VST_TRY_COMPARE(m_server.heldRequests(lookUp), 1);
        for (qsizetype i = 1; i < versions.size() && !done; ++i) {
            QCOMPARE(upload(name, versions[i]), 200);
            // Let go; a reader that looks the name up again is held again.
            QVERIFY(m_server.setFault(lookUp, QStringLiteral("never")));
            VST_TRY_VERIFY(done || m_server.heldRequests(lookUp) == 1);
        }
        QVERIFY(m_server.setFault(lookUp, QStringLiteral("none")));
        reader.join();
        QCOMPARE(read.status, 200);
        QVERIFY(versions.contains(read.body));
        QVERIFY(read.body != versions.first());
    }

    // A copy that cannot be written (here its folder is gone, a file in its place)
    // is no missing picture: the picture is sent from the storage itself.
    void aPictureWhoseCopyCannotBeWrittenIsStillSent()
    {
        const QByteArray name = "marca_" + m_key8 + ".jpg";
        const QString path = QStringLiteral("/orbel/archivos/") + QString::fromUtf8(name);
        const QByteArray jpeg = jpegOf(Qt::cyan, 88);
        QCOMPARE(upload(name, jpeg), 200);
        const QString aside = copiesDir() + QStringLiteral("-aside");
        QVERIFY(QDir().rename(copiesDir(), aside));
        const auto restored = qScopeGuard([&] {
            QFile::remove(copiesDir());
            QDir().rename(aside, copiesDir());
        });
        QFile blocker(copiesDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto sent = get(m_server, path);
        QCOMPARE(sent.status, 200);
        QCOMPARE(sent.body, jpeg);
        QVERIFY(QFile::remove(copiesDir()));
        QVERIFY(QDir().rename(aside, copiesDir()));
        QCOMPARE(get(m_server, path).body, jpeg);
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
    int upload(const QByteArray &name, const QByteArray &jpeg) const { return uploadPicture(m_server, name, jpeg); }

    // Lets a held step go and waits for the threads, however the test ends.
    QScopeGuard<std::function<void()>> letGoAndJoin(const QString &step, std::vector<std::thread *> threads)
    {
        return QScopeGuard<std::function<void()>>([this, step, threads] {
            m_server.setFault(step, QStringLiteral("none"));
            for (std::thread *t : threads)
                if (t->joinable())
                    t->join();
        });
    }

    // An item picture of the test store in two versions.
    struct Versions {
        QByteArray name;
        QString path;
        QByteArray first, second;
    };
    // The picture of item N stored in a first version, and a step of the server held
    // from now on; no name when either failed.
    Versions storeAndHold(const char *item, const QString &step)
    {
        Versions v{"tienda_" + m_key8 + "_item_0000000" + item + ".jpg", QString(), jpegOf(Qt::darkGreen, 72),
                   jpegOf(Qt::darkBlue, 96)};
        v.path = QStringLiteral("/orbel/archivos/") + QString::fromUtf8(v.name);
        if (upload(v.name, v.first) != 200 || !m_server.setFault(step, QStringLiteral("never")))
            return {};
        return v;
    }

    QString copiesDir() const { return m_server.dataDir() + QStringLiteral("/vestoria-server.sqlite-sent"); }

    // The copies beside the storage that hold these bytes.
    QStringList copiesHolding(const QByteArray &bytes) const
    {
        QStringList names;
        for (const QFileInfo &copy : QDir(copiesDir()).entryInfoList(QDir::Files)) {
            QFile f(copy.filePath());
            if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes)
                names << copy.fileName();
        }
        return names;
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
