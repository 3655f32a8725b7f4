#include "StandinsTestUtil.h"
#include "TestMain.h"
#include "Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

using namespace standins_test;

namespace {

const QString kStorageWait = QStringLiteral("/_wait/storage-lock");
const QString kStagingWait = QStringLiteral("/_wait/staging-lock");
const QString kPlacingWait = QStringLiteral("/_wait/placing-lock");
const QString kWriteWait = QStringLiteral("/_wait/write-lock");
const QString kStageStep = QStringLiteral("/_step/file-stage");
const QString kReadStep = QStringLiteral("/_step/file-copy-read");
const QString kPlaceStep = QStringLiteral("/_step/file-copy-place");
const QString kCopyWriteStep = QStringLiteral("/_step/file-copy-write");
// The copies are tried again soon after one found no room.
const QStringList kCopyRetrySoon{QStringLiteral("--copy-retry-ms"), QStringLiteral("200")};

} // namespace

// The copies of stored files the server sends from: which ones an upload or another
// program's change drops, how they are made and put in place while the file is
// stored again, and what is sent when none can be written.
class TestCopies : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The pictures need an account, not what its password's hash costs.
        QString error;
        // A copy that found no room is tried again soon: the tests wait for that.
        m_server.setExtraArguments(kCopyRetrySoon);
        m_key8 = startWithShop(m_server, QStringLiteral("copies"), QStringLiteral("Copies Shop"), &error);
        QVERIFY2(!m_key8.isEmpty(), qPrintable(error));
    }

    void cleanup() { QVERIFY(m_server.resetControls()); }

    // Uploads copy the write-ahead log into the file once it has grown past about
    // 4 MB (not after each one): 24 uploads of 512 KB, 12 MB in all, grow the log
    // by less than 8 MB. First, while the log is small (its file never shrinks).
    void theLogIsCopiedIntoTheFileAsItGrows()
    {
        const QString log = m_server.dataDir() + QStringLiteral("/vestoria-server.sqlite-wal");
        const qint64 before = QFileInfo(log).size();
        for (int i = 0; i < 24; ++i)
            QCOMPARE(upload(item(8), pictureBytes(20 + i, 512 * 1024)), 200);
        const qint64 after = QFileInfo(log).size();
        QVERIFY2(after - before < 8 * 1024 * 1024, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }

    // A picture uploaded keeps the copies of every other stored file: a large
    // picture's copy is the same file after another name is stored and fetched.
    void anUploadDropsOnlyTheCopiesOfItsName()
    {
        const QByteArray kept = pictureBytes(1, 512 * 1024);
        QCOMPARE(upload(item(1), kept), 200);
        QCOMPARE(get(m_server, path(item(1))).body, kept);
        const QStringList copies = copiesHolding(kept);
        QCOMPARE(copies.size(), 1);
        const ino_t inode = inodeOf(copies.first());
        QVERIFY(inode != 0);

        const QByteArray other = pictureBytes(2, 2000);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(upload(item(2), other + char(i)), 200);
            QCOMPARE(get(m_server, path(item(2))).body, other + char(i));
        }
        QCOMPARE(copiesHolding(kept), copies);
        QCOMPARE(inodeOf(copies.first()), inode);
        // The name stored again keeps one copy, of its last version.
        QCOMPARE(copiesHolding(other + char(2)).size(), 1);
        QCOMPARE(copiesHolding(other + char(1)), QStringList());
    }

    // Another program changes a stored picture's bytes in place: the copy made before
    // is not sent again, whether the change is seen by the next fetch or first by an
    // upload of another name.
    void aChangeByAnotherProgramDropsTheCopies_data()
    {
        QTest::addColumn<bool>("uploadBetween");
        QTest::newRow("then fetched") << false;
        QTest::newRow("then another name uploaded") << true;
    }

    void aChangeByAnotherProgramDropsTheCopies()
    {
        QFETCH(bool, uploadBetween);
        const QByteArray before = pictureBytes(3, 40000);
        QCOMPARE(upload(item(3), before), 200);
        QCOMPARE(get(m_server, path(item(3))).body, before);
        QCOMPARE(copiesHolding(before).size(), 1);

        const QByteArray after = pictureBytes(4, before.size());
        QVERIFY(changeInPlace("archivos/" + item(3), after));
        if (uploadBetween)
            QCOMPARE(upload(item(4), pictureBytes(5, 3000)), 200);
        QCOMPARE(get(m_server, path(item(3))).body, after);
        QCOMPARE(copiesHolding(before), QStringList());
    }

    // A reader held between the look-up of the row it copies and the read of its
    // bytes while the picture is stored again: the row and its bytes are read in one
    // read transaction, so it sends the version it looked up.
    void aCopyReadsItsRowAndItsBytesTogether()
    {
        const QByteArray first = pictureBytes(6, 300 * 1024), second = pictureBytes(7, 1000);
        QCOMPARE(upload(item(5), first), 200);
        QVERIFY(m_server.setFault(kReadStep, QStringLiteral("never")));
        StandinServer::Reply read;
        std::thread reader([&] { read = get(m_server, path(item(5))); });
        const auto joined = letGoAndJoin({&reader});
        QCOMPARE(heldBy(m_server, kReadStep, 1), 1);
        QCOMPARE(upload(item(5), second), 200);
        QVERIFY(m_server.setFault(kReadStep, QStringLiteral("none")));
        reader.join();
        QCOMPARE(read.status, 200);
        QVERIFY(read.body == first);
        QCOMPARE(get(m_server, path(item(5))).body, second);
        QCOMPARE(copiesHolding(first), QStringList());
    }

    // A copy held between its check that its version is still stored and its rename
    // into place while an upload of the same name, its bytes written, commits: the
    // commit waits for the rename and then removes the copy, which does not stay.
    void anUploadCommitsOnlyAroundACopyBeingPlaced()
    {
        const QByteArray first = pictureBytes(8, 200 * 1024), second = pictureBytes(9, 5000);
        QCOMPARE(upload(item(6), first), 200);
        QVERIFY(m_server.setFault(kStageStep, QStringLiteral("never")));
        QVERIFY(m_server.setFault(kPlaceStep, QStringLiteral("never")));
        std::atomic<int> stored{-1};
        StandinServer::Reply read;
        std::thread uploader([&] { stored = upload(item(6), second); });
        std::thread reader;
        const auto joined = letGoAndJoin({&uploader, &reader});
        QCOMPARE(heldBy(m_server, kStageStep, 1), 1);
        reader = std::thread([&] { read = get(m_server, path(item(6))); });
        QCOMPARE(heldBy(m_server, kPlaceStep, 1), 1);
        // The upload goes on to its commit, and waits there for the copy's place (or,
        // committed, for the storage lock the held copy keeps).
        QVERIFY(release(kStageStep));
        VST_TRY_VERIFY(m_server.heldRequests(kPlacingWait) + m_server.heldRequests(kStorageWait) >= 1);
        QVERIFY(m_server.resetControls());
        reader.join();
        uploader.join();
        QCOMPARE(stored.load(), 200);
        QCOMPARE(read.status, 200);
        QVERIFY(read.body == first || read.body == second);
        QCOMPARE(copiesHolding(first), QStringList());
        const auto after = get(m_server, path(item(6)));
        QCOMPARE(after.status, 200);
        QCOMPARE(after.body, second);
    }

    // A write on the storage's connection that waits for the file's write lock (held
    // by an upload's bytes) goes before the next upload's bytes, which waited for
    // their turn: it is not made to wait for them too, and is stored.
    void aWaitingWriterGoesBeforeTheNextUpload()
    {
        QVERIFY(m_server.setFault(kStageStep, QStringLiteral("never")));
        std::atomic<int> firstStored{-1}, nextStored{-1};
        StandinServer::Reply written;
        std::thread first([&] { firstStored = upload(item(7), pictureBytes(10, 3000)); });
        std::thread next, writer;
        const auto joined = letGoAndJoin({&first, &next, &writer});
        QCOMPARE(heldBy(m_server, kStageStep, 1), 1);
        next = std::thread([&] { nextStored = upload(item(8), pictureBytes(11, 3000)); });
        QCOMPARE(heldBy(m_server, kStagingWait, 1), 1);
        writer = std::thread([&] {
            written = post(m_server, QStringLiteral("/comunicacion_soft/mandar_mail.php"),
                           {{QStringLiteral("nombre_real"), QStringLiteral("Ana")},
                            {QStringLiteral("email"), QStringLiteral("ana@example.org")},
                            {QStringLiteral("tema"), QStringLiteral("copies")},
                            {QStringLiteral("mensaje"), QStringLiteral("Stored before the next picture.")}});
        });
        QCOMPARE(heldBy(m_server, kWriteWait, 1), 1);
        // The first upload goes on; the next one is held in its turn, if it gets one.
        QVERIFY(release(kStageStep));
        writer.join();
        QCOMPARE(written.status, 200);
        QCOMPARE(written.body, QByteArray("correo=ok"));
        QVERIFY(m_server.setFault(kStageStep, QStringLiteral("none")));
        first.join();
        next.join();
        QCOMPARE(firstStored.load(), 200);
        QCOMPARE(nextStored.load(), 200);
    }

    // With no room for a copy (its write fails as on a full disk), every stored file
    // is still sent byte for byte, read out of the storage, and no copy is left;
    // after a restart, which removes the copies, too.
    void storedFilesAreSentWhenNoCopyCanBeWritten()
    {
        const QByteArray large = pictureBytes(12, 4 * 1024 * 1024 - 64 * 1024);
        QCOMPARE(upload(item(9), large), 200);
        const auto manual = get(m_server, QStringLiteral("/vestoria_manual.pdf"));
        QCOMPARE(manual.status, 200);
        QVERIFY(manual.body.startsWith("%PDF"));

        for (const bool restarted : {false, true}) {
            if (restarted) {
                QCOMPARE(m_server.stop(), 0);
                QString error;
                QVERIFY2(m_server.start(&error), qPrintable(error));
                QCOMPARE(QDir(copiesDir()).entryList(QDir::Files), QStringList());
            }
            QVERIFY(m_server.setFault(kCopyWriteStep, QStringLiteral("status")));
            for (int i = 0; i < 2; ++i) {
                const auto picture = get(m_server, path(item(9)));
                QCOMPARE(picture.status, 200);
                QVERIFY(picture.body == large);
                const auto pdf = get(m_server, QStringLiteral("/vestoria_manual.pdf"));
                QCOMPARE(pdf.status, 200);
                QVERIFY(pdf.body == manual.body);
            }
            QCOMPARE(copiesHolding(large), QStringList());
            QCOMPARE(QDir(copiesDir()).entryList(QDir::Files).filter(QStringLiteral("making")), QStringList());
            // With room again, a copy is made (once the copies are tried again).
            QVERIFY(m_server.setFault(kCopyWriteStep, QStringLiteral("none")));
            const QDeadlineTimer limit = vst::test::entryDeadline();
            while (copiesHolding(large).isEmpty() && !limit.hasExpired())
                QVERIFY(get(m_server, path(item(9))).body == large);
            QCOMPARE(copiesHolding(large).size(), 1);
        }
    }

    // Once a copy has found no room, the fetches after it stream the file without
    // trying a copy (which reads the whole file, one fetch at a time): eight fetches
    // at once are answered while a copy's read would be held. A file stored (a write
    // that found room) has the next fetch try a copy again.
    void aCopyWithoutRoomIsNotTriedByEveryFetch()
    {
        // No copy tried again for the time passing during the test.
        m_server.setExtraArguments({QStringLiteral("--copy-retry-ms"), QStringLiteral("600000")});
        QCOMPARE(m_server.stop(), 0);
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        const auto restoring = qScopeGuard([this] {
            m_server.resetControls();
            m_server.stop();
            m_server.setExtraArguments(kCopyRetrySoon);
            m_server.start();
        });
        const QByteArray picture = pictureBytes(18, 1024 * 1024);
        QCOMPARE(upload(item(4), picture), 200);
        QVERIFY(m_server.setFault(kCopyWriteStep, QStringLiteral("status")));
        QVERIFY(get(m_server, path(item(4))).body == picture);

        QVERIFY(m_server.setFault(kReadStep, QStringLiteral("never")));
        std::vector<StandinServer::Reply> replies(8);
        std::atomic<int> done{0};
        std::vector<std::thread> fetches;
        std::thread retried;
        const auto joining = qScopeGuard([&] {
            m_server.resetControls();
            for (std::thread &t : fetches)
                t.join();
            if (retried.joinable())
                retried.join();
        });
        for (StandinServer::Reply &reply : replies)
            fetches.emplace_back([&] {
                reply = StandinServer::fetch(m_server.url(path(item(4))));
                ++done;
            });
        const QDeadlineTimer limit = vst::test::entryDeadline();
        while (done < int(replies.size()) && !limit.hasExpired())
            QTest::qWait(20);
        QCOMPARE(done.load(), int(replies.size()));
        for (const StandinServer::Reply &reply : replies) {
            QCOMPARE(reply.status, 200);
            QVERIFY(reply.body == picture);
        }
        QCOMPARE(m_server.heldRequests(kReadStep), 0);

        QCOMPARE(upload(item(8), pictureBytes(19, 2000)), 200);
        StandinServer::Reply afterUpload;
        retried = std::thread([&] { afterUpload = StandinServer::fetch(m_server.url(path(item(4)))); });
        QCOMPARE(heldBy(m_server, kReadStep, 1), 1);
        QVERIFY(release(kReadStep));
        retried.join();
        QCOMPARE(afterUpload.status, 200);
        QVERIFY(afterUpload.body == picture);
    }

    // A file sent out of the storage reads its bytes once, not its page chain again
    // for every piece (which cost the square of its size): the server reads (rchar)
    // less than four times the file for one fetch, the failed copy's read included.
    void aFileSentOutOfTheStorageIsReadOnce()
    {
        const QByteArray large = pictureBytes(13, 8 * 1024 * 1024);
        QCOMPARE(upload(item(6), pictureBytes(14, 1000)), 200);
        QVERIFY(changeInPlace("archivos/" + item(6), large));
        QVERIFY(m_server.setFault(kCopyWriteStep, QStringLiteral("status")));
        const qint64 before = bytesReadByServer();
        QVERIFY(before >= 0);
        QElapsedTimer took;
        took.start();
        const auto picture = get(m_server, path(item(6)));
        const qint64 read = bytesReadByServer() - before;
        qInfo("%lld bytes read by the server, %lld ms", read, took.elapsed());
        QCOMPARE(picture.status, 200);
        QVERIFY(picture.body == large);
        QVERIFY2(read < 4 * large.size(), qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    }

    // Another program changes a file's bytes in place (the same length) while they are
    // sent out of the storage: the reply sends the bytes it began with, whole, never
    // a mix of both under the first one's length.
    void aFileSentOutOfTheStorageIsOneVersion()
    {
        // Larger than the socket buffers of both ends can hold.
        const qsizetype size = 16 * 1024 * 1024;
        const QByteArray first = pictureBytes(15, size), second = pictureBytes(16, size);
        QCOMPARE(upload(item(7), pictureBytes(17, 1000)), 200);
        QVERIFY(changeInPlace("archivos/" + item(7), first));
        QVERIFY(m_server.setFault(kCopyWriteStep, QStringLiteral("status")));
        const int fd = rawConnection(m_server);
        QVERIFY(fd >= 0);
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        const int small = 64 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        QVERIFY(sendAll(fd, "GET " + path(item(7)).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        // The reply has begun: its head and the first bytes are here.
        RawAnswer answer = readFrom(fd, vst::test::entryDeadline(), 256 * 1024);
        QCOMPARE(answer.bytes.size(), 256 * 1024);
        QVERIFY(changeInPlace("archivos/" + item(7), second));
        const RawAnswer rest = readUntilClosed(fd);
        answer.bytes += rest.bytes;
        QVERIFY(answer.bytes.startsWith("HTTP/1.1 200"));
        const qsizetype bodyAt = answer.bytes.indexOf("\r\n\r\n") + 4;
        QVERIFY(bodyAt >= 4);
        const QByteArray body = answer.bytes.mid(bodyAt);
        // Whole and the first version, or cut short: never a whole mixed body.
        if (body.size() == size)
            QVERIFY(body == first);
        else
            QVERIFY(first.startsWith(body));
        QCOMPARE(body.size(), size);
    }

private:
    QByteArray item(int n) const { return shopItem(m_key8, n); }
    static QString path(const QByteArray &name) { return QStringLiteral("/orbel/archivos/") + QString::fromUtf8(name); }

    int upload(const QByteArray &name, const QByteArray &jpeg) const { return uploadPicture(m_server, name, jpeg); }

    // Lets what is held on a step go, its fault kept.
    bool release(const QString &step) const
    {
        return post(m_server, QStringLiteral("/_control/release"), {{QStringLiteral("path"), step}}).status == 200;
    }

    // Lets every held step go and waits for the threads, however the test ends.
    QScopeGuard<std::function<void()>> letGoAndJoin(std::vector<std::thread *> threads)
    {
        return QScopeGuard<std::function<void()>>([this, threads] {
            m_server.resetControls();
            for (std::thread *t : threads)
                if (t->joinable())
                    t->join();
        });
    }

    // What the server has read so far (rchar: files and sockets alike), -1 if unknown.
    qint64 bytesReadByServer() const
    {
        QFile io(QStringLiteral("/proc/%1/io").arg(m_server.processId()));
        if (!io.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : io.readAll().split('\n'))
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        return -1;
    }

    // Writes a stored file's bytes as another program would, through a connection
    // of the test's own.
    bool changeInPlace(const QByteArray &name, const QByteArray &bytes) const
    {
        sqlite3 *db = nullptr;
        const QByteArray file = QFile::encodeName(m_server.dataDir() + QStringLiteral("/vestoria-server.sqlite"));
        bool changed = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        sqlite3_busy_timeout(db, vst::test::entryTimeLeftMs());
        sqlite3_stmt *s = nullptr;
        changed = changed && sqlite3_prepare_v2(db, "UPDATE files SET bytes = ? WHERE name = ?", -1, &s, nullptr) == SQLITE_OK
            && sqlite3_bind_blob(s, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_bind_text(s, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(s) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_finalize(s);
        sqlite3_close(db);
        return changed;
    }

    QString copiesDir() const { return m_server.dataDir() + QStringLiteral("/vestoria-server.sqlite-sent"); }

    // The copies beside the storage that hold these bytes.
    QStringList copiesHolding(const QByteArray &bytes) const
    {
        QStringList names;
        for (const QFileInfo &copy : QDir(copiesDir()).entryInfoList(QDir::Files)) {
            QFile f(copy.filePath());
            if (copy.size() == bytes.size() && f.open(QIODevice::ReadOnly) && f.readAll() == bytes)
                names << copy.fileName();
        }
        return names;
    }

    ino_t inodeOf(const QString &copy) const
    {
        struct stat st {};
        return ::stat(QFile::encodeName(copiesDir() + QLatin1Char('/') + copy).constData(), &st) == 0 ? st.st_ino : 0;
    }

    StandinServer m_server;
    QByteArray m_key8;
};

VESTORIA_TEST(TestCopies)
#include "tst_copies.moc"
