#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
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
// The replies waiting for a stream, every one being taken.
const QString kStreamWait = QStringLiteral("/_wait/file-stream");
// As many as the server opens at once.
constexpr int kMaxStreams = 16;

// A client that reads slowly: a connection whose receive buffer is small unless
// told (set before it connects, so that its window stays small), that sends its request and
// reads nothing until told to. With mss, its segments are no larger than that (as
// on an Ethernet path rather than loopback's 64 KB): the server's send buffer, which
// the system sizes by segments, then holds tens of KB rather than megabytes, and the
// server reads each piece as the client takes the ones before.
constexpr int kSlowReceiveBuffer = 4096;
int slowReader(const StandinServer &server, const char *from, const QByteArray &request, int mss = 0,
               int receiveBuffer = kSlowReceiveBuffer)
{
    const int fd = rawConnection(server, from, 0, receiveBuffer, mss);
    if (fd >= 0 && !sendAll(fd, request)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Slow readers that take nothing until read(): what each got then, read until the
// server closes its connection (or the entry's time is up).
struct StalledReaders {
    std::vector<int> fds;
    std::vector<RawAnswer> read() const
    {
        std::vector<RawAnswer> answers;
        for (const int fd : fds)
            answers.push_back(readUntilClosed(fd));
        return answers;
    }
    ~StalledReaders()
    {
        for (const int fd : fds)
            ::close(fd);
    }
};

// Readers that keep pace: each takes up to piece bytes of its connection every
// tickMs (80 KB/s unless told, five times the pace a stream must keep), until the
// server closes the connection; once drain is set, as fast as the server sends.
// What each received, and whether the server closed it.
struct PacedReaders {
    std::vector<int> fds;
    std::vector<RawAnswer> answers;
    std::atomic<bool> drain{false};
    std::atomic<bool> abandon{false};
    std::thread thread;

    void start(int tickMs = 50, size_t piece = 4096)
    {
        answers.resize(fds.size());
        thread = std::thread([this, tickMs, piece] {
            // The entry's limit: a server that neither sends nor closes cannot hold the test.
            const QDeadlineTimer limit = vst::test::entryDeadline();
            char buf[64 * 1024];
            size_t closed = 0;
            auto next = std::chrono::steady_clock::now();
            while (closed < fds.size() && !abandon && !limit.hasExpired()) {
                const bool fast = drain;
                for (size_t i = 0; i < fds.size(); ++i) {
                    if (answers[i].closed)
                        continue;
                    const ssize_t n = ::recv(fds[i], buf, fast ? sizeof buf : piece, MSG_DONTWAIT);
                    if (n > 0) {
                        answers[i].bytes.append(buf, n);
                    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                        answers[i].closed = true;
                        ++closed;
                    }
                }
                // On a schedule of ticks, so that the pace is kept whatever a round costs.
                next += std::chrono::milliseconds(fast ? 1 : tickMs);
                std::this_thread::sleep_until(next);
            }
        });
    }
    // Reads the rest as fast as it comes, until the server has closed every
    // connection (or the readers' limit has passed): whether it has.
    bool finish()
    {
        drain = true;
        thread.join();
        return std::all_of(answers.begin(), answers.end(), [](const RawAnswer &a) { return a.closed; });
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

// Reads at least bytes from fd as fast as they come, into into: false when they
// did not come within the limit.
bool takeAtOnce(int fd, size_t bytes, RawAnswer &into, const QDeadlineTimer &limit)
{
    char buf[64 * 1024];
    while (size_t(into.bytes.size()) < bytes && !limit.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
        if (n > 0)
            into.bytes.append(buf, n);
    }
    return size_t(into.bytes.size()) >= bytes;
}

// Fetches each on a connection of its own, from the addresses given, read whole on
// threads of their own; join() waits for them all, until the entry's time is up.
struct Fetches {
    std::vector<RawAnswer> answers;
    std::vector<std::thread> threads;
    std::atomic<int> done{0};

    void start(const StandinServer &server, const std::vector<QByteArray> &from, const QByteArray &request)
    {
        answers.resize(from.size());
        for (size_t i = 0; i < from.size(); ++i)
            threads.emplace_back([this, &server, address = from[i], &request, i] {
                const int fd = rawConnection(server, address.constData());
                if (fd >= 0 && sendAll(fd, request))
                    answers[i] = readUntilClosed(fd);
                if (fd >= 0)
                    ::close(fd);
                ++done;
            });
    }
    bool join()
    {
        const QDeadlineTimer limit = vst::test::entryDeadline();
        while (done < static_cast<int>(threads.size()) && !limit.hasExpired())
            QTest::qWait(20);
        const bool all = done == static_cast<int>(threads.size());
        if (all)
            for (std::thread &t : threads)
                t.join();
        return all;
    }
    ~Fetches()
    {
        for (std::thread &t : threads)
            if (t.joinable())
                t.join();
    }
};

// An answer's status line and body.
struct Answer {
    QByteArray head;
    QByteArray body;
    bool ok = false; // the head came whole
};
Answer split(const RawAnswer &raw)
{
    const qsizetype bodyAt = raw.bytes.indexOf("\r\n\r\n");
    if (bodyAt < 0)
        return {};
    return {raw.bytes.left(bodyAt + 4), raw.bytes.mid(bodyAt + 4), true};
}

// n loopback addresses of clients of their own, from 127.0.0.first up.
std::vector<QByteArray> addresses(int first, int n)
{
    std::vector<QByteArray> out;
    for (int i = 0; i < n; ++i)
        out.push_back("127.0.0." + QByteArray::number(first + i));
    return out;
}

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
        QCOMPARE(heldBy(m_server, kFileStreams, 0), 0);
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
        StalledReaders readers;
        addStalled(readers, std::vector<QByteArray>(kMaxStreams, "127.0.0.2"));
        QCOMPARE(heldBy(m_server, kFileStreams, kMaxStreams), kMaxStreams);
        // Four more once every stream is taken (the first ones stalled by then, or
        // soon: a reply that finds none behind waits for one to fall behind).
        addStalled(readers, std::vector<QByteArray>(4, "127.0.0.2"));

        fetchTheOthers(2 * kMaxStreams);
        if (QTest::currentTestFailed())
            return;

        // The slow readers read what they are sent: exact bytes or a clear end.
        const Counts counts = countReaders(readers.read());
        // None of them is refused either: the four that found every stream taken
        // waited for the slowest to fall behind, and took its place.
        QCOMPARE(counts.refused, 0);
        QVERIFY(counts.cut >= 4);
    }

    // Readers of one address that all keep pace hold every stream: another address's
    // fetches are answered all the same, byte for byte (one of those readers gives
    // its place up, its reply ending short of its length), and every reader gets the
    // picture's exact bytes.
    void readersOfOneAddressRefuseNoOther()
    {
        PacedReaders readers;
        startPaced(readers, std::vector<QByteArray>(kMaxStreams, "127.0.0.2"));

        fetchTheOthers(kMaxStreams);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(readers.finish());

        const Counts counts = countReaders(readers.answers);
        QCOMPARE(counts.refused, 0);
        // The first fetch found every stream taken: one reader gave its place up.
        QVERIFY(counts.cut >= 1);
    }

    // Sixteen readers from sixteen addresses that take nothing hold every stream: each
    // falls behind, and another client's fetches take their places, every one
    // answered 200 byte for byte; the readers get the picture's exact bytes, cut short.
    void stalledReadersOfManyAddressesGiveWay()
    {
        StalledReaders readers;
        addStalled(readers, addresses(2, kMaxStreams));
        QCOMPARE(heldBy(m_server, kFileStreams, kMaxStreams), kMaxStreams);

        fetchTheOthers(kMaxStreams);
        if (QTest::currentTestFailed())
            return;
        const Counts counts = countReaders(readers.read());
        QCOMPARE(counts.refused, 0);
        QVERIFY(counts.cut >= 1);
    }

    // Readers that keep pace (16 KB/s, 4 MB in over four minutes), four from one
    // address and twelve from another, hold every stream: the first address holds
    // its share and takes nobody's place, and no place can come free within a wait
    // (two minutes here), so its next fetch is refused at once, not after the wait
    // (which would pass the reader's own limit); every reader gets the picture whole.
    void anAddressWithItsShareTakesNoPlace()
    {
        restart({QStringLiteral("--stream-wait-ms"), QStringLiteral("120000")});
        const auto restarting = qScopeGuard([this] { restart({}); });
        PacedReaders readers;
        std::vector<QByteArray> from(4, "127.0.0.2");
        from.insert(from.end(), kMaxStreams - 4, "127.0.0.3");
        startPaced(readers, from, 250);

        const int fd = rawConnection(m_server, "127.0.0.2");
        QVERIFY(fd >= 0);
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        QVERIFY(sendAll(fd, "GET " + pathOf(item(2)).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        const Answer refused = split(readUntilClosed(fd));
        QVERIFY2(refused.head.startsWith("HTTP/1.1 503"), refused.head.constData());
        // When to try again: after a wait.
        QVERIFY2(refused.head.contains("\r\nRetry-After: 120\r\n"), refused.head.constData());

        QVERIFY(readers.finish());
        const Counts counts = countReaders(readers.answers);
        QCOMPARE(counts.whole, kMaxStreams);
    }

    // Readers that keep 16 KB/s, from sixteen addresses, hold every stream while
    // other fetches wait for a place, one round after another: each reader's side
    // tells the server what it has taken as its window opens again, a small window
    // often, a Linux client's own (a 128 KB buffer) only once the reader has read
    // about all of it, every 7 to 8 s, a window of 32 KB read 16 KB at a time in
    // uneven parcels, so none falls behind, none is cut short and no fetch takes a
    // place; the fetches are refused once their waits are over.
    void readersKeeping16KBsAreNeverCutShort_data()
    {
        QTest::addColumn<int>("receiveBuffer");
        QTest::addColumn<int>("tickMs");
        QTest::addColumn<int>("piece");
        QTest::newRow("4 KB every 250 ms, a small receive buffer") << 4096 << 250 << 4096;
        // The system doubles what it is asked for: the 128 KB a Linux client has
        // unless its own settings say otherwise.
        QTest::newRow("4 KB every 250 ms, a Linux client's receive buffer") << 64 * 1024 << 250 << 4096;
        QTest::newRow("16 KB once a second, a 32 KB receive buffer") << 16 * 1024 << 1000 << 16 * 1024;
    }
    void readersKeeping16KBsAreNeverCutShort()
    {
        QFETCH(int, receiveBuffer);
        QFETCH(int, tickMs);
        QFETCH(int, piece);
        PacedReaders readers;
        startPaced(readers, addresses(2, kMaxStreams), tickMs, receiveBuffer, piece);

        const QByteArray request = "GET " + pathOf(item(2)).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        for (int round = 0; round < 4; ++round) {
            Fetches others;
            others.start(m_server, addresses(2 + kMaxStreams, 4), request);
            QVERIFY(others.join());
            for (const RawAnswer &raw : others.answers) {
                const Answer answer = split(raw);
                QVERIFY2(answer.head.startsWith("HTTP/1.1 503"), answer.head.constData());
            }
        }
        QVERIFY(readers.finish());
        QCOMPARE(countReaders(readers.answers).whole, kMaxStreams);
    }

    // Readers that took their first 256 KB as fast as it came, then 1 KB a second,
    // hold every stream: the burst makes their windows look large, and so their
    // stalls long (12 s), but each must still keep 4 KB/s over its stall, so one
    // falls behind and a fetch of another address that waits for a place (a minute
    // here) gets it, byte for byte, before the connections' idle limit (30 s without
    // the server writing, which such slow readers would reach) could have freed one;
    // the readers get the picture's exact bytes.
    void readersSlowerThanTheLeastPaceGiveWayWhateverTheirBursts()
    {
        restart({QStringLiteral("--stream-wait-ms"), QStringLiteral("60000")});
        const auto restarting = qScopeGuard([this] { restart({}); });
        PacedReaders readers;
        for (const QByteArray &address : addresses(2, kMaxStreams)) {
            readers.fds.push_back(slowReader(m_server, address.constData(), largeRequest(), 1460));
            QVERIFY(readers.fds.back() >= 0);
        }
        QCOMPARE(heldBy(m_server, kFileStreams, kMaxStreams), kMaxStreams);
        readers.answers.resize(readers.fds.size());
        for (size_t i = 0; i < readers.fds.size(); ++i)
            QVERIFY(takeAtOnce(readers.fds[i], 256 * 1024, readers.answers[i], vst::test::entryDeadline()));
        readers.start(1000, 1024);

        const int fd = rawConnection(m_server, "127.0.0.30");
        QVERIFY(fd >= 0);
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        QVERIFY(sendAll(fd, "GET " + pathOf(item(2)).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        // Within the reader's own limit, short of the wait and of the idle limit: a
        // place came free for want of pace. That time is what is asserted, so it is
        // not the entry's.
        const Answer fetched = split(readFrom(fd, QDeadlineTimer(25000)));
        QVERIFY2(fetched.head.startsWith("HTTP/1.1 200"), fetched.head.constData());
        QCOMPARE(fetched.body, m_small[0]);

        QVERIFY(readers.finish());
        const Counts counts = countReaders(readers.answers);
        QVERIFY(counts.cut >= 1);
        QCOMPARE(counts.whole + counts.cut, kMaxStreams);
    }

    // Four fetches from each of eight addresses, every reader keeping pace: the first
    // four addresses' hold every stream as the others' arrive, which wait for places
    // to come free rather than take them, and every reply comes whole.
    void readersKeepingPaceAreNotCutShortForOtherAddresses()
    {
        // The waits last until the first readers end, whatever the machine's speed.
        restart({QStringLiteral("--stream-wait-ms"), QStringLiteral("120000")});
        const auto restarting = qScopeGuard([this] { restart({}); });
        std::vector<QByteArray> first, then;
        for (const QByteArray &address : addresses(2, 4))
            first.insert(first.end(), 4, address);
        for (const QByteArray &address : addresses(6, 4))
            then.insert(then.end(), 4, address);
        PacedReaders readers;
        startPaced(readers, first);

        const QByteArray request = largeRequest();
        Fetches others;
        others.start(m_server, then, request);
        QCOMPARE(heldBy(m_server, kStreamWait, int(then.size())), int(then.size()));

        QVERIFY(readers.finish());
        QVERIFY(others.join());
        QCOMPARE(countReaders(readers.answers).whole, kMaxStreams);
        QCOMPARE(countReaders(others.answers).whole, kMaxStreams);
    }

    // Fetches that find every stream taken by readers keeping pace wait for one, and
    // hold no worker meanwhile: with more of them waiting than the server has
    // workers, a page is answered while they all still wait. Once the readers end,
    // each waiting fetch gets a stream and the picture's exact bytes (whole, or cut
    // short where a fetch of an address that held fewer took its place).
    void aFetchWaitingForAStreamHoldsNoWorker()
    {
        // The waits last until the readers end, whatever the machine's speed.
        restart({QStringLiteral("--stream-wait-ms"), QStringLiteral("120000")});
        const auto restarting = qScopeGuard([this] { restart({}); });
        PacedReaders readers;
        startPaced(readers, addresses(2, kMaxStreams));

        // Four a client address, more in all than the server's 32 workers.
        constexpr int kWaiting = 36;
        std::vector<QByteArray> from;
        for (const QByteArray &address : addresses(2 + kMaxStreams, kWaiting / 4))
            from.insert(from.end(), 4, address);
        const QByteArray request = "GET " + pathOf(item(2)).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        Fetches waiting;
        waiting.start(m_server, from, request);
        QCOMPARE(heldBy(m_server, kStreamWait, kWaiting), kWaiting);

        const auto page = StandinServer::fetch(m_server.url(QStringLiteral("/foro/foro.php?nada=0.5")));
        QCOMPARE(page.status, 200);
        QCOMPARE(m_server.heldRequests(kStreamWait), kWaiting);
        QCOMPARE(waiting.done.load(), 0);

        QVERIFY(readers.finish());
        QVERIFY(waiting.join());
        for (const RawAnswer &raw : waiting.answers) {
            const Answer answer = split(raw);
            QVERIFY2(answer.head.startsWith("HTTP/1.1 200"), answer.head.constData());
            // Whole, or cut short where another address's fetch took its place.
            QVERIFY(m_small[0].startsWith(answer.body));
        }
    }

private:
    QByteArray largeRequest() const
    {
        return "GET " + pathOf(item(1)).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    }

    // Stalled readers of the large picture, one from each address given.
    void addStalled(StalledReaders &readers, const std::vector<QByteArray> &from) const
    {
        for (const QByteArray &address : from) {
            readers.fds.push_back(slowReader(m_server, address.constData(), largeRequest()));
            QVERIFY(readers.fds.back() >= 0);
        }
    }

    // Paced readers of the large picture, one from each address given (segments of
    // an Ethernet path), started once the server has opened a stream for each.
    void startPaced(PacedReaders &readers, const std::vector<QByteArray> &from, int tickMs = 50,
                    int receiveBuffer = kSlowReceiveBuffer, int piece = 4096) const
    {
        for (const QByteArray &address : from) {
            readers.fds.push_back(slowReader(m_server, address.constData(), largeRequest(), 1460, receiveBuffer));
            QVERIFY(readers.fds.back() >= 0);
        }
        readers.start(tickMs, size_t(piece));
        QCOMPARE(heldBy(m_server, kFileStreams, int(from.size())), int(from.size()));
    }

    // The server started again with these arguments (the storage kept), no copy
    // written from then on.
    void restart(const QStringList &arguments)
    {
        QCOMPARE(m_server.stop(), 0);
        m_server.setExtraArguments(arguments);
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        QVERIFY(m_server.setFault(kCopyWriteStep, QStringLiteral("status")));
    }

    // What the readers of the large picture got: each answer 200 with the picture's
    // exact bytes, whole or cut short by the connection's end, or 503.
    struct Counts {
        int whole = 0, cut = 0, refused = 0;
    };
    Counts countReaders(const std::vector<RawAnswer> &answers) const
    {
        Counts counts;
        for (const RawAnswer &raw : answers) {
            const Answer answer = split(raw);
            if (!raw.closed || !answer.ok) {
                QTest::qFail("a reader's answer did not come, or did not end", __FILE__, __LINE__);
                return counts;
            }
            if (answer.head.startsWith("HTTP/1.1 503")) {
                ++counts.refused;
                continue;
            }
            if (!answer.head.startsWith("HTTP/1.1 200") || !answer.head.contains("Content-Length: " + QByteArray::number(m_large.size()))
                || answer.body.size() > m_large.size() || !m_large.startsWith(answer.body)) {
                QTest::qFail(answer.head.constData(), __FILE__, __LINE__);
                return counts;
            }
            ++(answer.body.size() == m_large.size() ? counts.whole : counts.cut);
        }
        qInfo("readers: %d whole, %d cut short, %d refused", counts.whole, counts.cut, counts.refused);
        return counts;
    }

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
