#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace standins_test;

namespace {

// Writing a copy of a stored file fails as on a full disk while this step fails.
const QString kCopyWriteStep = QStringLiteral("/_step/file-copy-write");
// The replies reading their bytes out of the storage now (each holds a stream).
const QString kFileStreams = QStringLiteral("/_count/file-streams");
// As many as the server opens at once.
constexpr int kMaxStreams = 16;

// A client that reads slowly: a connection whose receive buffer is small (set
// before it connects, so that its window stays small), that sends its request and
// reads nothing until told to. With mss, its segments are no larger than that (as
// on an Ethernet path rather than loopback's 64 KB): the server's send buffer, which
// the system sizes by segments, then holds tens of KB rather than megabytes, and the
// server reads each piece as the client takes the ones before.
int slowReader(const StandinServer &server, const char *from, const QByteArray &request, int mss = 0)
{
    const int fd = rawConnection(server, from, 30, 4096, mss);
    if (fd >= 0 && !sendAll(fd, request)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Readers that keep pace: each takes up to kPacedPiece bytes of its connection every
// kPacedTickMs (80 KB/s, five times the pace a stream must keep, through a small
// receive buffer), until the server closes the connection; once drain is set, as
// fast as the server sends. What each received, and whether the server closed it.
constexpr int kPacedTickMs = 50;
constexpr int kPacedPiece = 4096;
struct PacedReaders {
    std::vector<int> fds;
    std::vector<RawAnswer> answers;
    std::atomic<bool> drain{false};
    std::atomic<bool> abandon{false};
    std::thread thread;

    void start()
    {
        answers.resize(fds.size());
        thread = std::thread([this] {
            // Its own limit: a server that neither sends nor closes cannot hold the test.
            const QDeadlineTimer limit(120000);
            char buf[64 * 1024];
            size_t closed = 0;
            while (closed < fds.size() && !abandon && !limit.hasExpired()) {
                const bool fast = drain;
                for (size_t i = 0; i < fds.size(); ++i) {
                    if (answers[i].closed)
                        continue;
                    const ssize_t n = ::recv(fds[i], buf, fast ? sizeof buf : kPacedPiece, MSG_DONTWAIT);
                    if (n > 0) {
                        answers[i].bytes.append(buf, n);
                    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                        answers[i].closed = true;
                        ++closed;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(fast ? 1 : kPacedTickMs));
            }
        });
    }
    // Reads the rest as fast as it comes, until the server has closed every
    // connection (or the readers' limit has passed).
    void finish()
    {
        drain = true;
        thread.join();
    }
    ~PacedReaders()
    {
        abandon = true;
        if (thread.joinable())
            thread.join();
        for (const int fd : fds)
            ::close(fd);
    }
};

} // namespace

// The stored files sent out of the storage itself, when no copy of them can be
// written (a full disk): each such reply holds one of a few streams, which every
// reply gives back as it ends, and which readers too slow give up to others.
class TestStreams : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        m_key8 = startWithShop(m_server, QStringLiteral("streams"), QStringLiteral("Streams Shop"), &error);
        QVERIFY2(!m_key8.isEmpty(), qPrintable(error));
        // A large picture for the slow readers, smaller ones for everyone else.
        m_large = pictureBytes(1, 4 * 1024 * 1024);
        QCOMPARE(upload(item(1), m_large), 200);
        for (int i = 2; i <= 4; ++i) {
            m_small.append(pictureBytes(i, 100 * 1024 * i));
            QCOMPARE(upload(item(i), m_small.last()), 200);
        }
        const auto manual = get(m_server, QStringLiteral("/vestoria_manual.pdf"));
        QCOMPARE(manual.status, 200);
        m_manual = manual.body;
        QVERIFY(m_manual.startsWith("%PDF"));
    }

    void init() { QVERIFY(m_server.setFault(kCopyWriteStep, QStringLiteral("status"))); }

    void cleanup()
    {
        QVERIFY(m_server.resetControls());
        // Every stream given back once its reply has ended.
        QCOMPARE(heldBy(m_server, kFileStreams, 0, QDeadlineTimer(30000)), 0);
    }

    // Each reply gives its stream back as it ends: many more fetches than the server
    // opens streams at once, one after the other, are all sent byte for byte.
    void everyReplyGivesItsStreamBack()
    {
        fetchTheOthers(3 * kMaxStreams);
    }

    // Clients of one address that read a large picture slowly hold every stream (and
    // more wait): another client's fetches of the other stored files are all answered
    // byte for byte all the same, and every slow reader gets the picture's exact bytes,
    // whole or cut short by the connection's end.
    void slowReadersGiveWayToOtherFetches()
    {
        const QByteArray request = "GET " + pathOf(item(1)).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        std::vector<int> readers;
        const auto closing = qScopeGuard([&readers] {
            for (const int fd : readers)
                ::close(fd);
        });
        for (int i = 0; i < kMaxStreams; ++i) {
            readers.push_back(slowReader(m_server, "127.0.0.2", request));
            QVERIFY(readers.back() >= 0);
        }
        QCOMPARE(heldBy(m_server, kFileStreams, kMaxStreams, QDeadlineTimer(30000)), kMaxStreams);
        // Four more once every stream is taken (the first ones stalled by then, or
        // soon: a reply that finds none behind waits for one to fall behind).
        for (int i = 0; i < 4; ++i) {
            readers.push_back(slowReader(m_server, "127.0.0.2", request));
            QVERIFY(readers.back() >= 0);
        }

        fetchTheOthers(2 * kMaxStreams);
        if (QTest::currentTestFailed())
            return;

        // The slow readers read what they are sent: exact bytes or a clear end.
        int whole = 0, cut = 0, refused = 0;
        for (const int fd : readers) {
            const RawAnswer answer = readUntilClosed(fd, 60000);
            QVERIFY(answer.closed);
            const qsizetype bodyAt = answer.bytes.indexOf("\r\n\r\n") + 4;
            QVERIFY(bodyAt >= 4);
            const QByteArray head = answer.bytes.left(bodyAt);
            const QByteArray body = answer.bytes.mid(bodyAt);
            if (head.startsWith("HTTP/1.1 503")) {
                ++refused;
                continue;
            }
            QVERIFY2(head.startsWith("HTTP/1.1 200"), head.constData());
            QVERIFY(head.contains("Content-Length: " + QByteArray::number(m_large.size())));
            QVERIFY(body.size() <= m_large.size());
            QVERIFY(m_large.startsWith(body));
            ++(body.size() == m_large.size() ? whole : cut);
        }
        qInfo("slow readers: %d whole, %d cut short, %d refused", whole, cut, refused);
        // None of them is refused either: the four that found every stream taken
        // waited for the slowest to fall behind, and took its place.
        QCOMPARE(refused, 0);
        QVERIFY(cut >= 4);
    }

    // Readers of one address that all keep pace hold every stream: another address's
    // fetches are answered all the same, byte for byte (one of those readers gives
    // its place up, its reply ending short of its length), and every reader gets the
    // picture's exact bytes.
    void readersOfOneAddressRefuseNoOther()
    {
        const QByteArray request = "GET " + pathOf(item(1)).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        PacedReaders readers;
        for (int i = 0; i < kMaxStreams; ++i) {
            readers.fds.push_back(slowReader(m_server, "127.0.0.2", request, 1460));
            QVERIFY(readers.fds.back() >= 0);
        }
        readers.start();
        QCOMPARE(heldBy(m_server, kFileStreams, kMaxStreams, QDeadlineTimer(30000)), kMaxStreams);

        fetchTheOthers(kMaxStreams);
        if (QTest::currentTestFailed())
            return;
        readers.finish();

        int whole = 0, cut = 0;
        for (const RawAnswer &answer : readers.answers) {
            QVERIFY(answer.closed);
            const qsizetype bodyAt = answer.bytes.indexOf("\r\n\r\n") + 4;
            QVERIFY(bodyAt >= 4);
            const QByteArray head = answer.bytes.left(bodyAt);
            const QByteArray body = answer.bytes.mid(bodyAt);
            QVERIFY2(head.startsWith("HTTP/1.1 200"), head.constData());
            QVERIFY(head.contains("Content-Length: " + QByteArray::number(m_large.size())));
            QVERIFY(body.size() <= m_large.size());
            QVERIFY(m_large.startsWith(body));
            ++(body.size() == m_large.size() ? whole : cut);
        }
        qInfo("paced readers: %d whole, %d cut short", whole, cut);
        // The first fetch found every stream taken: one reader gave its place up.
        QVERIFY(cut >= 1);
    }

private:
    QByteArray item(int n) const { return shopItem(m_key8, n); }
    static QString pathOf(const QByteArray &name) { return QStringLiteral("/orbel/archivos/") + QString::fromUtf8(name); }
    int upload(const QByteArray &name, const QByteArray &jpeg) const { return uploadPicture(m_server, name, jpeg); }

    // Fetches the other stored files (the small pictures and the manual) in turn,
    // `rounds` times: each must be answered, byte for byte.
    void fetchTheOthers(int rounds) const
    {
        for (int round = 0; round < rounds; ++round) {
            const int which = round % (m_small.size() + 1);
            const QString path = which < m_small.size() ? pathOf(item(which + 2)) : QStringLiteral("/vestoria_manual.pdf");
            const QByteArray &expected = which < m_small.size() ? m_small[which] : m_manual;
            const auto reply = get(m_server, path);
            QVERIFY2(reply.status == 200, qPrintable(QStringLiteral("fetch %1 of %2: %3").arg(round).arg(path).arg(reply.status)));
            QVERIFY2(reply.body == expected, qPrintable(QStringLiteral("fetch %1 of %2").arg(round).arg(path)));
        }
    }

    StandinServer m_server;
    QByteArray m_key8;
    QByteArray m_large;
    QList<QByteArray> m_small;
    QByteArray m_manual;
};

VESTORIA_TEST(TestStreams)
#include "tst_streams.moc"
