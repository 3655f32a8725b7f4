// The stand-in server under load and beside clients that misbehave.
//
//   bench_load [--scenario mix|passwords|flood|chunked] [--seconds N] [--posters N] [--addresses N] [--idle N] [--server PATH]
//              (default: the mix, 20 s, 50 posters (300 in passwords), 40 idle)
//
// Starts the real vestoria-standins on a free loopback port with a data folder of
// its own and drives, for the given time, clients each on a thread of its own, one
// request per connection. The mix:
//   wrong-post  forum posts with a wrong password, back to back (--posters of them)
//   right-post  forum posts with the right password (2 clients, one every 6 s)
//   page        forum page GETs (4 clients, one every 100 ms)
//   weather     weather GETs (4 clients, one every 100 ms)
//   catalogue   catalogue searches (2 clients, one every 100 ms)
//   picture     picture downloads, 200 KB (2 clients, one every 100 ms)
//   upload      picture uploads, 200 KB multipart (1 client, one every 500 ms)
// The other scenarios, each beside page and weather GETs (4 clients each, one every
// 100 ms):
//   passwords   --posters clients logging in with wrong passwords for five store
//               accounts, back to back, from --addresses loopback addresses (1:
//               127.0.0.2 alone), and one client logging into an account nobody
//               attacks every 500 ms (goal: within 3 s every time)
//   flood       one client posting messages of 7,900 bytes back to back as the
//               default nickname, after 300 such posts (goal: the page under 2 MB,
//               its first byte within 300 ms)
//   chunked     four posts of 150 MB each in chunks, at once (goal: the server
//               grows by less than 50 MB)
// Clients written to hurt, from loopback addresses other than 127.0.0.1, beside an
// innocent client on 127.0.0.1 (page and weather GETs, 4 clients each every 100 ms,
// and a store login every 500 ms; goals: GETs p99 <= 100 ms, logins <= 3 s, no
// wrong answers, and SIGTERM within 2 s with the attackers still connected):
//   quiet         no attacker: the innocent client's figures alone
//   slow-headers  2,000 connections sending a header byte every 5 s (40 addresses)
//   slow-bodies   300 connections sending a body byte every 4 s (6 addresses)
//   idle          10,000 connections that send nothing (200 addresses; goal: the
//                 server grows by less than 200 MB)
//   one-address   2,000 slow-header connections from 127.0.0.2 alone
//   header-flood  eight heads of 8 MB of header lines at once, back to back
//   field-flood   eight forms of 4 M fields (8 MB) at once, back to back
//   blob-readers  64 clients reading the manual and 64 sending HEADs of a 4 MB
//                 picture, back to back
//   slow-readers  300 connections reading a 4 MB picture at 1 KB a second
//   new-nicknames 50 clients on 127.0.0.2 posting to the forum under a new nickname
//                 each time (a hash each), back to back
//   new-accounts  50 clients on 127.0.0.2 making a new store account each time
//   spread-wrong  50 clients on 127.0.0.2 logging in with wrong passwords for 200
//                 accounts in turn
//   owner         five clients on 127.0.0.2 sending one wrong password a second each
//                 for the account the innocent client logs into (goals: its logins
//                 within 15 s, the attackers' passwords checked at most 6 times a
//                 minute once the spacing has grown to its most, after 20 s)
//   uploads       16 connections uploading 4 MB pictures back to back (8 addresses),
//                 the innocent client reading the city list besides (goals: its
//                 reads p99 <= 100 ms, logins within 1 s, every upload stored)
//   many-uploads  the same with 64 connections (16 addresses; some are refused as
//                 busy by the bodies' budget)
//   replaced-picture six clients storing one 3 MB picture again and again while four
//                 fetch it (7 addresses; goal: every fetch and upload answered 200)
//   uploads-beside-fetches a 4 MB picture and the manual each fetched back to back by
//                 one client, alone, then beside 8 clients on 127.0.0.2 uploading 1 KB
//                 pictures of other names back to back (goal: the picture's median within 3 times
//                 its quiet one)
//   disk-full     nine pictures of 1 MB stored (half of them fetched), then the data
//                 folder's file system filled: each picture and the manual fetched 10
//                 times, an upload, a post and a login; again after a restart (goals:
//                 every fetch byte for byte, the upload refused, the login answered,
//                 the database whole; run with TMPDIR on a small tmpfs of its own)
//   disk-full-stream-waits the data folder's file system filled, then 16 addresses
//                 reading a 4 MB picture at 160 KB/s (taking streams) while 16 others
//                 fetch pictures back to back, four at a time each (goals: the
//                 innocent client's page p99 <= 250 ms, logins within 2.5 s)
//   disk-full-paced-readers the data folder's file system filled, then readers of a
//                 4 MB picture keeping 16, 24 and 48 KB/s (Ethernet segments, the
//                 system's receive buffer) on 16 addresses while 4 others fetch
//                 pictures back to back (goal: no reader ended short)
//   disk-full-copies the data folder's file system filled, then a 4 MB picture
//                 fetched alone, then 32 times at once (goal: p99 within 3 times alone;
//                 it prints the server's CPU time for both)
//   disk-full-slow-readers the data folder's file system filled, then 20 clients on
//                 127.0.0.2 each fetching a 4 MB picture (no copy of it) at 2 KB a
//                 second, while another fetches three other pictures and the manual
//                 in turn every 500 ms (goal: each of those answered 200 byte for byte)
//   costs         single requests from 127.0.0.2 that cost much work when a field is
//                 not held to its limit before any work on it: a store user name of
//                 80,000 x U+FDFA, of 1 MB and of 8 MB, a catalogue search with 8 MB
//                 of Keywords, then eight of those at once (goals: each answered
//                 within 0.5 s using at most 0.5 s of the server's CPU; the eight 4 s)
//   half-uploads  16 connections (4 addresses x 4) that announce an 8 MB upload,
//                 send just over half of it and then nothing, beside an innocent
//                 upload of 1 MB every second; half-uploads-200: 200 addresses x 1
//   trickle-uploads 120 addresses, one connection each, that announce a 1 MB upload,
//                 send 512 KB and a byte of it, then a byte every 0.9 s (opened again
//                 when the server ends them), beside an innocent upload of 1 MB every
//                 second; trickle-uploads-200: 200 addresses x 512 KB;
//                 trickle-chunks-200: the same in chunks (goal: every innocent
//                 upload and login taken)
//   slow-uploads  honest uploads from slow links, one client each (its own address):
//                 200 KB at 16 KB/s, 1 MB at 20 KB/s, 4 MB and 8 MB at 100 KB/s, each
//                 picture again and again (goal: every one read whole and answered
//                 by the service, 200, or 413 for the 8 MB past what it stores; run
//                 it with --seconds 90 or more for the 8 MB to end); slow-uploads-crowded: the same beside
//                 16 halves of 8 MB uploads stalled (4 addresses), so that the
//                 bodies' room runs short (goal: every slow upload answered, stored
//                 or busy)
// (goal for all but idle: the server grows by less than 150 MB). The server's
// memory and CPU time are those of the server and its hashing helpers together.
// The attacking clients (wrong posters and logins, the idle connections) come from
// 127.0.0.2, the others from 127.0.0.1; an attacker's connection that the server
// refuses at once (past what one address may hold) is counted apart, not as a wrong
// answer. Every scenario holds --idle connections that sent half a request and then say
// nothing (each one opened again as soon as the server gives it up). A paced client that falls
// behind does not try to catch up: latencies are of requests as they were sent.
//
// It prints, for each kind, the requests per second, the median and 99th-percentile
// latency and the number of wrong answers (any status or body other than the one
// expected, or no answer); the server's resident memory when idle after a warm-up,
// at its peak and again once the load has stopped and the server has finished the
// work it took; then it starts the load once
// more, sends SIGTERM after two seconds, and prints how long the server took to
// end and the result of SQLite's integrity check of its database.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Answer {
    int status = 0; // 0: no answer
    std::string body; // empty when not kept (roundTrip's keepBody)
    size_t bodySize = 0;
    double firstByteMs = 0;   // from the request sent to the first byte of the answer
    Clock::time_point sent{}; // when the whole request had been sent (epoch: never)
    Clock::time_point ended{}; // when the connection ended
};

// A connection from a loopback address of the caller's choice (the innocent
// clients come from 127.0.0.1, the attackers from others).
int openConnection(int port, const char *from = nullptr, int timeoutSeconds = 30, int receiveBuffer = 0, int segment = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Before the connection is made, so that the window it offers stays that small.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // Segments of a real path (1460 bytes over Ethernet) rather than loopback's 64 KB.
    if (segment > 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    timeval tv{timeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Without keepBody, the body's bytes are counted (bodySize) and dropped as they
// come: the client then costs no more for a body of megabytes than for a small one.
Answer roundTrip(int port, const std::string &request, const char *from = nullptr, bool keepBody = true)
{
    Answer a;
    const int fd = openConnection(port, from);
    if (fd < 0)
        return a;
    std::string raw;
    // The server may answer and close before the request's end (a body refused
    // from its head): what it answered is read all the same.
    sendAll(fd, request);
    a.sent = Clock::now();
    char buf[65536];
    size_t head = std::string::npos; // where the head ends, once it has come
    size_t dropped = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        if (raw.empty())
            a.firstByteMs = std::chrono::duration<double, std::milli>(Clock::now() - a.sent).count();
        raw.append(buf, static_cast<size_t>(n));
        // Room for the whole body once its length is known: a body of megabytes,
        // grown piece by piece, would be copied over and over (and its pages faulted
        // in anew each time), a cost of the client's own that the server's times
        // would include.
        if (head == std::string::npos && (head = raw.find("\r\n\r\n")) != std::string::npos) {
            if (const size_t at = raw.find("Content-Length: "); keepBody && at < head)
                raw.reserve(head + 4 + std::min<size_t>(std::strtoull(raw.c_str() + at + 16, nullptr, 10), 64u << 20));
        }
        if (!keepBody && head != std::string::npos) {
            dropped += raw.size() - (head + 4);
            raw.resize(head + 4);
        }
    }
    ::close(fd);
    a.ended = Clock::now();
    if (head == std::string::npos || raw.compare(0, 5, "HTTP/") != 0 || raw.size() < 12)
        return a;
    a.status = std::atoi(raw.c_str() + 9);
    raw.erase(0, head + 4);
    a.bodySize = raw.size() + dropped;
    a.body = std::move(raw);
    return a;
}

std::string get(const std::string &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

std::string post(const std::string &path, const std::string &contentType, const std::string &body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A request of one kind and how its answer is judged.
struct Kind {
    std::string name;
    int clients = 1;
    int periodMs = 0; // 0: back to back
    std::string request;
    int status = 200;
    std::string body;        // the whole body expected, or empty
    size_t bodySize = 0;     // or its size, when not 0
    std::function<bool(const Answer &)> judge = {}; // instead of status and body, when set
    std::vector<std::string> requests = {};         // one for each client in turn, instead of request
    // An attacker's address, other than the innocent clients' 127.0.0.1; a
    // connection the server refuses at once (past what one address may hold) is no
    // wrong answer for it.
    const char *from = nullptr;
    std::function<std::string()> make = {}; // a new request each time, instead of request(s)
};

// A request made anew each time, numbered from 0.
std::function<std::string()> numbered(std::function<std::string(long)> make)
{
    auto next = std::make_shared<std::atomic<long>>(0);
    return [next, make] { return make((*next)++); };
}

struct Tally {
    std::mutex mutex;
    std::vector<double> ms;
    std::vector<double> firstByteMs;
    long errors = 0;
    long unanswered = 0; // sent whole before the server was told to stop, and no answer
    std::string firstError;
    size_t largestBody = 0;
    long refused = 0; // an attacker's connections refused at once
};

class Load {
public:
    Load(int port, std::vector<Kind> kinds, int idle) : m_port(port), m_kinds(std::move(kinds)), m_idle(idle)
    {
        for (const Kind &k : m_kinds)
            m_tally[k.name];
    }
    ~Load() { stop(); }

    void start()
    {
        m_stop = false;
        m_started = Clock::now();
        for (const Kind &k : m_kinds)
            for (int i = 0; i < k.clients; ++i)
                m_threads.emplace_back([this, &k, i] { client(k, i); });
        if (m_idle > 0)
            m_threads.emplace_back([this] { holdIdle(); });
    }
    void stop()
    {
        m_stop = true;
        for (auto &t : m_threads)
            t.join();
        m_threads.clear();
        m_seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
    }
    // From now on, requests that got no answer although they were sent whole before
    // this moment count as unanswered (the server is being stopped).
    void markStop() { m_stopAt = Clock::now().time_since_epoch().count(); }
    // The signal goes now: from here on an attacker's connection closed unanswered
    // may be the stop's doing, no longer a refusal.
    void markTerm() { m_termAt = Clock::now().time_since_epoch().count(); }
    long unanswered() const
    {
        long n = 0;
        for (const auto &t : m_tally)
            n += t.second.unanswered;
        return n;
    }
    long answered() const
    {
        long n = 0;
        for (const auto &t : m_tally)
            n += static_cast<long>(t.second.ms.size());
        return n;
    }
    double maxMs(const std::string &kind) const { return quantile(kind, 1.0, false); }
    double firstByteP99(const std::string &kind) const { return quantile(kind, 0.99, true); }
    size_t largestBody(const std::string &kind) const { return m_tally.at(kind).largestBody; }

    void print() const
    {
        std::printf("  %-10s %8s %9s %9s %9s %7s\n", "kind", "req/s", "median", "p99", "max", "wrong");
        for (const Kind &k : m_kinds) {
            auto &t = const_cast<Tally &>(m_tally.at(k.name));
            std::lock_guard lk(t.mutex);
            std::vector<double> ms = t.ms;
            std::sort(ms.begin(), ms.end());
            const auto at = [&ms](double q) {
                return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
            };
            std::printf("  %-10s %8.1f %7.1fms %7.1fms %7.1fms %7ld\n", k.name.c_str(), static_cast<double>(ms.size()) / m_seconds,
                        at(0.5), at(0.99), ms.empty() ? 0.0 : ms.back(), t.errors);
            if (!t.firstError.empty())
                std::printf("             first wrong answer: %s\n", t.firstError.c_str());
            if (t.refused)
                std::printf("             connections refused at once (past the address's limit): %ld\n", t.refused);
        }
        std::printf("  idle connections held: %d, given up by the server and opened again: %ld\n", m_idle,
                    m_idleReopened.load());
    }
    long errors() const
    {
        long n = 0;
        for (const auto &t : m_tally)
            n += t.second.errors;
        return n;
    }
    double p99(const std::string &kind) const { return quantile(kind, 0.99, false); }

private:
    double quantile(const std::string &kind, double q, bool firstByte) const
    {
        auto &t = const_cast<Tally &>(m_tally.at(kind));
        std::lock_guard lk(t.mutex);
        std::vector<double> ms = firstByte ? t.firstByteMs : t.ms;
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
    }

    void client(const Kind &k, int index)
    {
        const std::string &request = k.requests.empty() ? k.request : k.requests[static_cast<size_t>(index) % k.requests.size()];
        Tally &t = m_tally.at(k.name);
        // Paced clients start spread over their period.
        auto next = Clock::now() + std::chrono::milliseconds(k.periodMs * index / std::max(1, k.clients));
        while (!m_stop) {
            if (k.periodMs > 0) {
                const auto now = Clock::now();
                if (next > now)
                    std::this_thread::sleep_for(std::min<Clock::duration>(next - now, std::chrono::milliseconds(50)));
                if (Clock::now() < next)
                    continue;
                next = std::max(next + std::chrono::milliseconds(k.periodMs), Clock::now());
            }
            const auto begun = Clock::now();
            const Answer a = roundTrip(m_port, k.make ? k.make() : request, k.from);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
            // A connection the running server closed unanswered (past what one address
            // may hold) is refused, also one that was sent before the server is to be
            // stopped but closed before the signal went.
            const long long termAt = m_termAt;
            if (k.from && a.status == 0 && !m_stop && (termAt == 0 || a.ended.time_since_epoch().count() < termAt)) {
                std::lock_guard lk(t.mutex);
                ++t.refused;
                continue;
            }
            const bool right = k.judge ? k.judge(a)
                                       : a.status == k.status && (k.body.empty() || a.body == k.body)
                    && (k.bodySize == 0 || a.body.size() == k.bodySize);
            std::lock_guard lk(t.mutex);
            const long long stopAt = m_stopAt;
            if (stopAt != 0) {
                // The server is stopping: only whether an answer came counts.
                if (a.status == 0 && a.sent.time_since_epoch().count() != 0 && a.sent.time_since_epoch().count() < stopAt)
                    ++t.unanswered;
                if (a.status == 0)
                    break;
                continue;
            }
            if (m_stop && a.status == 0)
                break; // cut by the end of the run
            t.ms.push_back(ms);
            t.firstByteMs.push_back(a.firstByteMs);
            t.largestBody = std::max(t.largestBody, a.body.size());
            if (!right) {
                ++t.errors;
                if (t.firstError.empty())
                    t.firstError = std::to_string(a.status) + " " + a.body.substr(0, 60);
            }
        }
    }

    void holdIdle()
    {
        std::vector<pollfd> fds;
        const auto open = [this] {
            const int fd = openConnection(m_port, "127.0.0.2");
            if (fd >= 0)
                sendAll(fd, "POST /foro/nuevo_mensaje.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\ndato1=");
            return fd;
        };
        for (int i = 0; i < m_idle; ++i)
            fds.push_back({open(), POLLIN, 0});
        while (!m_stop) {
            ::poll(fds.data(), fds.size(), 100);
            for (pollfd &p : fds) {
                if (p.fd >= 0 && !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (p.fd >= 0)
                    ::close(p.fd);
                if (m_stop)
                    break;
                p.fd = open();
                p.revents = 0;
                ++m_idleReopened;
            }
        }
        for (pollfd &p : fds)
            if (p.fd >= 0)
                ::close(p.fd);
    }

    const int m_port;
    const std::vector<Kind> m_kinds;
    const int m_idle;
    std::map<std::string, Tally> m_tally;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_idleReopened{0};
    std::atomic<long long> m_stopAt{0};
    std::atomic<long long> m_termAt{0};
    Clock::time_point m_started;
    double m_seconds = 1;
};

// A line of /proc/PID/status in kB: "VmRSS" (all resident memory) or "RssAnon"
// (the program's own, without the pages of its libraries and mapped files).
long statusKb(qint64 pid, const QByteArray &name)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The process and the processes it started (the server's password hashers).
QList<qint64> processAndChildren(qint64 pid)
{
    QList<qint64> out{pid};
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &child : f.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    out.append(child.trimmed().toLongLong());
    }
    return out;
}

// Of the server and its helper processes together.
long residentKb(qint64 pid)
{
    long sum = 0;
    for (qint64 p : processAndChildren(pid))
        sum += std::max(0L, statusKb(p, "VmRSS"));
    return sum > 0 ? sum : -1;
}

// User and system time used so far by the server and its helper processes, in
// milliseconds.
long cpuMs(qint64 pid)
{
    long ticks = 0;
    for (qint64 p : processAndChildren(pid)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(p));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        ticks += fields.value(11).toLong() + fields.value(12).toLong(); // utime, stime
        // The server's own line also holds what its helpers that have ended used.
        if (p == pid)
            ticks += fields.value(13).toLong() + fields.value(14).toLong(); // cutime, cstime
    }
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// The highest resident size seen while it runs.
class PeakWatch {
public:
    explicit PeakWatch(qint64 pid)
        : m_thread([this, pid] {
              while (!m_stop) {
                  m_peak = std::max(m_peak.load(), residentKb(pid));
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          })
    {
    }
    ~PeakWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    long peak() const { return m_peak; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    std::thread m_thread;
};

// ---- Clients written to hurt, beside an innocent client ----------------------
//
// The attackers come from loopback addresses other than the innocent client's
// (127.0.0.1): from 127.0.0.2, or spread over 127.0.0.2 and up, so many that each
// address keeps within what the server lets one address hold and the crowd is as
// large as asked.

// count addresses from 127.0.0.2 up (never 127.0.0.1).
std::vector<std::string> attackerAddresses(int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back("127.0." + std::to_string((i + 2) / 250) + "." + std::to_string((i + 2) % 250));
    return out;
}

class Attack {
public:
    virtual ~Attack() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual std::string report() const = 0;
    // The attack's own goal, when it has one.
    virtual bool met() const { return true; }
};

// An attack made of client threads that run until it is stopped.
class ClientThreads : public Attack {
public:
    void stop() override
    {
        m_stop = true;
        for (auto &t : m_threads)
            t.join();
        m_threads.clear();
    }

protected:
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
};

// Connections held open that never finish a request: each sends its head (and, for
// a body, the start of it) a byte every periodMs, or nothing, or reads its answer
// slowly. A connection the server ends is opened again reopenAfter later (a second
// unless told).
class Holder : public Attack {
public:
    enum class Mode { SlowHead, SlowBody, Idle, SlowRead };
    Holder(int port, int count, std::vector<std::string> from, Mode mode, int periodMs, std::string request = {},
           std::chrono::milliseconds reopenAfter = std::chrono::seconds(1))
        : m_port(port), m_count(count), m_from(std::move(from)), m_mode(mode), m_periodMs(periodMs),
          m_request(std::move(request)), m_reopenAfter(reopenAfter)
    {
    }
    ~Holder() override { stop(); }
    void start() override
    {
        m_thread = std::thread([this] { run(); });
    }
    void stop() override
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string report() const override
    {
        return std::to_string(m_count) + " wanted, " + std::to_string(m_maxOpen.load()) + " open at most, "
            + std::to_string(m_openNow.load()) + " open at the end; opened " + std::to_string(m_opened.load())
            + " times, ended by the server " + std::to_string(m_ended.load()) + " times";
    }
    long ended() const { return m_ended.load(); }

private:
    struct Slot {
        int fd = -1;
        Clock::time_point next{};
    };

    void open(Slot &slot, size_t index)
    {
        const int fd = openConnection(m_port, m_from[index % m_from.size()].c_str(), 1, m_mode == Mode::SlowRead ? 4096 : 0);
        slot.next = Clock::now() + std::chrono::milliseconds(m_periodMs);
        if (fd < 0) {
            slot.next = Clock::now() + std::chrono::seconds(1);
            return;
        }
        if (!m_request.empty() && !sendAll(fd, m_request)) {
            ::close(fd);
            slot.next = Clock::now() + std::chrono::seconds(1);
            return;
        }
        slot.fd = fd;
        ++m_opened;
    }

    void end(Slot &slot)
    {
        ::close(slot.fd);
        slot.fd = -1;
        slot.next = Clock::now() + m_reopenAfter;
        ++m_ended;
    }

    void run()
    {
        std::vector<Slot> held(static_cast<size_t>(m_count));
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        while (!m_stop) {
            const auto now = Clock::now();
            for (size_t i = 0; i < held.size() && !m_stop; ++i) {
                Slot &slot = held[i];
                if (now < slot.next)
                    continue;
                if (slot.fd < 0) {
                    open(slot, i);
                    continue;
                }
                slot.next = now + std::chrono::milliseconds(m_periodMs);
                if (m_mode == Mode::SlowHead || m_mode == Mode::SlowBody) {
                    if (::send(slot.fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1)
                        end(slot);
                } else if (m_mode == Mode::SlowRead) {
                    char buf[1024];
                    if (::recv(slot.fd, buf, sizeof buf, MSG_DONTWAIT) == 0)
                        end(slot);
                }
            }
            fds.clear();
            which.clear();
            int open = 0;
            for (size_t i = 0; i < held.size(); ++i) {
                if (held[i].fd < 0)
                    continue;
                ++open;
                // A slow reader's answer ended by the server is told by its end (the
                // server's FIN), before the reader has taken what is still queued.
                fds.push_back({held[i].fd, static_cast<short>(m_mode == Mode::SlowRead ? POLLRDHUP : POLLIN), 0});
                which.push_back(i);
            }
            m_openNow = open;
            m_maxOpen = std::max(m_maxOpen.load(), open);
            ::poll(fds.data(), fds.size(), 100);
            for (size_t k = 0; k < fds.size(); ++k)
                if (fds[k].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))
                    end(held[which[k]]); // answered or ended: either way no longer held
        }
        for (Slot &slot : held)
            if (slot.fd >= 0)
                ::close(slot.fd);
    }

    const int m_port;
    const int m_count;
    const std::vector<std::string> m_from;
    const Mode m_mode;
    const int m_periodMs;
    const std::string m_request;
    const std::chrono::milliseconds m_reopenAfter;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_opened{0}, m_ended{0};
    std::atomic<int> m_openNow{0}, m_maxOpen{0};
};

// Clients sending one request back to back, each on a connection of its own, and
// reading the whole answer; the answers are counted by their status.
class Flooder : public ClientThreads {
public:
    Flooder(int port, int clients, std::string from, std::string request, std::string name)
        : m_port(port), m_clients(clients), m_from(std::move(from)), m_request(std::move(request)), m_name(std::move(name))
    {
    }
    ~Flooder() override { stop(); }
    void start() override
    {
        for (int i = 0; i < m_clients; ++i)
            m_threads.emplace_back([this] {
                while (!m_stop) {
                    const int fd = openConnection(m_port, m_from.c_str());
                    if (fd < 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        continue;
                    }
                    sendAll(fd, m_request); // the server may stop reading part-way
                    char buf[65536];
                    std::string head;
                    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
                        if (head.size() < 16)
                            head.append(buf, static_cast<size_t>(std::min<ssize_t>(n, 16)));
                    ::close(fd);
                    const int status = head.compare(0, 5, "HTTP/") == 0 && head.size() >= 12 ? std::atoi(head.c_str() + 9) : 0;
                    std::lock_guard lk(m_mutex);
                    ++m_statuses[status];
                }
            });
    }
    std::string report() const override
    {
        std::lock_guard lk(m_mutex);
        std::string out = std::to_string(m_clients) + " " + m_name + " at once, answers:";
        for (const auto &[status, n] : m_statuses)
            out += " " + (status ? std::to_string(status) : std::string("none")) + " x" + std::to_string(n);
        return out;
    }
    // Answers of another status than this one fail the attack's goal (0: any will do).
    void expect(int status) { m_expected = status; }
    bool met() const override
    {
        std::lock_guard lk(m_mutex);
        return m_expected == 0 || (m_statuses.size() == 1 && m_statuses.count(m_expected));
    }

private:
    const int m_port;
    const int m_clients;
    const std::string m_from;
    const std::string m_request;
    const std::string m_name;
    mutable std::mutex m_mutex;
    std::map<int, long> m_statuses;
    int m_expected = 0;
};

struct Bench {
    int port = 0;
    qint64 pid = 0;
    QProcess *proc = nullptr;
    QString dataDir;
    int seconds = 20;
    std::vector<Kind> innocent; // from 127.0.0.1
    long long storeKey = 0;
};

// The innocent client's figures beside the attack, the server's growth, then
// SIGTERM with the attackers still there.
bool runAbuse(Bench &b, const std::string &title, std::vector<std::unique_ptr<Attack>> attacks, double growthGoalMb,
              double loginGoalMs = 3000)
{
    const long idleKb = residentKb(b.pid);
    std::printf("vestoria-standins, %s, for %d s\n", title.c_str(), b.seconds);
    long peakKb = 0;
    bool met = true;
    {
        PeakWatch watch(b.pid);
        for (auto &a : attacks)
            a->start();
        std::this_thread::sleep_for(std::chrono::seconds(3)); // the attackers take their places
        Load load(b.port, b.innocent, 0);
        const long cpuBefore = cpuMs(b.pid);
        load.start();
        std::this_thread::sleep_for(std::chrono::seconds(b.seconds));
        load.stop();
        const long cpuUsed = cpuMs(b.pid) - cpuBefore;
        load.print();
        std::printf("  server CPU: %.1f s in %d s\n", cpuUsed / 1000.0, b.seconds);
        peakKb = watch.peak();
        bool attacksMet = true;
        for (auto &a : attacks) {
            std::printf("  attack: %s\n", a->report().c_str());
            attacksMet = attacksMet && a->met();
        }
        const double grewMb = (peakKb - idleKb) / 1024.0;
        const double login = load.maxMs("login");
        std::printf("  innocent: page p99 %.1f ms, weather p99 %.1f ms (goal <= 100), slowest login %.0f ms (goal <= %.0f), "
                    "wrong answers %ld\n",
                    load.p99("page"), load.p99("weather"), login, loginGoalMs, load.errors());
        std::printf("  resident memory: idle %.1f MB, peak %.1f MB: grew by %.1f MB (goal: under %.0f MB)\n", idleKb / 1024.0,
                    peakKb / 1024.0, grewMb, growthGoalMb);
        met = login <= loginGoalMs && load.errors() == 0 && grewMb < growthGoalMb && attacksMet;
        // The 100 ms goal is the reads'; a login waits for its hash and an upload
        // for its bytes, and each has a goal of its own (taken, within its time).
        for (const Kind &k : b.innocent)
            if (k.name != "login" && k.name != "upload")
                met = met && load.p99(k.name) <= 100;
    }
    // SIGTERM with the attackers still connected.
    QElapsedTimer timer;
    timer.start();
    b.proc->terminate();
    const bool ended = b.proc->waitForFinished(60000);
    const double stopMs = ended ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
    if (!ended) {
        b.proc->kill();
        b.proc->waitForFinished(10000);
    }
    for (auto &a : attacks)
        a->stop();
    QString integrity;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(b.dataDir + QStringLiteral("/vestoria-server.sqlite"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                integrity = q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    std::printf("  SIGTERM with the attackers connected: ended in %.0f ms (goal < 2000), exit code %d; database: %s\n", stopMs,
                b.proc->exitCode(), qPrintable(integrity.isEmpty() ? QStringLiteral("(failed)") : integrity));
    met = met && stopMs >= 0 && stopMs < 2000 && b.proc->exitStatus() == QProcess::NormalExit && b.proc->exitCode() == 0
        && integrity == QLatin1String("ok");
    std::printf("goals: %s\n", met ? "met" : "NOT met");
    return met;
}

std::string headLines(size_t bytes)
{
    std::string out = "GET /foro/foro.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    while (out.size() < bytes)
        out += "a:b\r\n";
    return out + "\r\n";
}

std::string fieldFlood(size_t bytes)
{
    std::string fields;
    fields.reserve(bytes);
    while (fields.size() + 2 <= bytes)
        fields += "a&";
    return post("/foro/nuevo_mensaje.php", "application/x-www-form-urlencoded", fields);
}

// A 4 MB picture of the bench's store, for the blob readers.
std::string bigPicture(const Bench &b)
{
    char key[16];
    std::snprintf(key, sizeof key, "%08lld", b.storeKey);
    const std::string name = std::string("tienda_") + key + "_item_00000001.jpg";
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    for (int i = 0; jpeg.size() < 4 * 1024 * 1024 - 4096; ++i)
        jpeg += static_cast<char>((i * 7919) & 0xFF);
    const std::string boundary = "----benchboundary4mb";
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"archivo\"; filename=\"" + name
        + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + boundary + "--\r\n";
    if (roundTrip(b.port, post("/orbel/subir.php", "multipart/form-data; boundary=" + boundary, body)).body != "ok")
        std::fprintf(stderr, "bench_load: cannot upload the 4 MB picture\n");
    return "/orbel/archivos/" + name;
}

// The upload of a picture of `bytes` under a name of the bench's store ("marca" or
// an item "1" to "9"), its bytes seeded apart.
std::string pictureUpload(const Bench &b, const std::string &item, size_t bytes, int seed)
{
    char key[16];
    std::snprintf(key, sizeof key, "%08lld", b.storeKey);
    const std::string name = item == "marca" ? std::string("marca_") + key + ".jpg"
                                             : std::string("tienda_") + key + "_item_0000000" + item + ".jpg";
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    for (int i = 0; jpeg.size() < bytes; ++i)
        jpeg += static_cast<char>((i * 7919 + seed) & 0xFF);
    const std::string boundary = "----benchboundaryup" + std::to_string(seed);
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"archivo\"; filename=\"" + name
        + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + boundary + "--\r\n";
    return post("/orbel/subir.php", "multipart/form-data; boundary=" + boundary, body);
}

const char *const kCityList = "/weather/globalweather.asmx/GetCitiesByCountry?CountryName=France";

// Uploads of 4 MB pictures back to back on `perAddress` connections from each of
// `addresses` addresses (each its own picture), beside the innocent client, who also
// reads the city list from the storage (goals: every read p99 <= 100 ms, logins
// within 1 s; with allStored, every upload stored).
bool uploadFlood(Bench &b, int addresses, int perAddress, bool allStored)
{
    std::vector<std::unique_ptr<Attack>> a;
    const auto from = attackerAddresses(addresses);
    for (int i = 0; i < addresses; ++i) {
        auto uploaders = std::make_unique<Flooder>(b.port, perAddress, from[static_cast<size_t>(i)],
                                                   pictureUpload(b, std::to_string(i % 9 + 1), 4 * 1024 * 1024 - 4096, i),
                                                   "uploaders of a 4 MB picture (" + from[static_cast<size_t>(i)] + ")");
        if (allStored)
            uploaders->expect(200);
        a.push_back(std::move(uploaders));
    }
    b.innocent.push_back({"cities", 4, 100, get(kCityList), 200, "", 0});
    return runAbuse(b,
                    std::to_string(addresses * perAddress) + " connections uploading 4 MB pictures back to back ("
                        + std::to_string(addresses) + " addresses), the city list read beside them",
                    std::move(a), 300, 1000);
}

bool uploads(Bench &b)
{
    return uploadFlood(b, 8, 2, true);
}

bool manyUploads(Bench &b)
{
    return uploadFlood(b, 16, 4, false); // more than the bodies' budget: some are "busy"
}

// Six clients storing one 3 MB picture again and again, back to back, while four
// fetch it (goal: every fetch answered 200; the picture is stored throughout).
bool replacedPicture(Bench &b)
{
    std::vector<std::unique_ptr<Attack>> a;
    const auto from = attackerAddresses(7);
    for (int i = 0; i < 6; ++i) {
        auto uploader = std::make_unique<Flooder>(b.port, 1, from[static_cast<size_t>(i)],
                                                  pictureUpload(b, "1", 3 * 1024 * 1024, i),
                                                  "uploader of the 3 MB picture (" + from[static_cast<size_t>(i)] + ")");
        uploader->expect(200);
        a.push_back(std::move(uploader));
    }
    char key[16];
    std::snprintf(key, sizeof key, "%08lld", b.storeKey);
    auto fetchers = std::make_unique<Flooder>(b.port, 4, from[6],
                                              get(std::string("/orbel/archivos/tienda_") + key + "_item_00000001.jpg"),
                                              "fetchers of the 3 MB picture");
    fetchers->expect(200);
    a.push_back(std::move(fetchers));
    if (roundTrip(b.port, pictureUpload(b, "1", 3 * 1024 * 1024, 99)).status != 200)
        std::fprintf(stderr, "bench_load: cannot upload the 3 MB picture\n");
    return runAbuse(b, "6 clients storing one 3 MB picture again and again while 4 fetch it (7 addresses)", std::move(a), 300);
}

bool quiet(Bench &b)
{
    return runAbuse(b, "the innocent client alone", {}, 150);
}

// 2,000 connections sending a header byte every 5 s, spread over `addresses`.
bool slowHeadersFrom(Bench &b, int addresses, const char *what)
{
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Holder>(b.port, 2000, attackerAddresses(addresses), Holder::Mode::SlowHead, 5000,
                                         "GET /foro/foro.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    return runAbuse(b, what, std::move(a), 150);
}

bool slowHeaders(Bench &b)
{
    return slowHeadersFrom(b, 40, "2,000 connections sending a header byte every 5 s (40 addresses)");
}

bool slowBodies(Bench &b)
{
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Holder>(
        b.port, 300, attackerAddresses(6), Holder::Mode::SlowBody, 4000,
        "POST /foro/nuevo_mensaje.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 100000\r\n\r\ndato1="));
    return runAbuse(b, "300 connections sending a body byte every 4 s (6 addresses)", std::move(a), 150);
}

bool idleFlood(Bench &b)
{
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Holder>(b.port, 10000, attackerAddresses(200), Holder::Mode::Idle, 1000));
    return runAbuse(b, "10,000 idle connections (200 addresses)", std::move(a), 200);
}

bool oneAddress(Bench &b)
{
    return slowHeadersFrom(b, 1, "2,000 slow-header connections from 127.0.0.2 alone");
}

bool headerFlood(Bench &b)
{
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Flooder>(b.port, 8, "127.0.0.2", headLines(8 * 1024 * 1024), "heads of 8 MB of header lines"));
    return runAbuse(b, "eight heads of 8 MB of header lines at once, back to back", std::move(a), 150);
}

bool fieldFloodScenario(Bench &b)
{
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Flooder>(b.port, 8, "127.0.0.2", fieldFlood(8 * 1024 * 1024), "forms of 4 M fields (8 MB)"));
    return runAbuse(b, "eight forms of 4 M fields at once, back to back", std::move(a), 150);
}

bool blobReaders(Bench &b)
{
    const std::string picture = bigPicture(b);
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Flooder>(b.port, 64, "127.0.0.2", get("/vestoria_manual.pdf"), "manual readers"));
    a.push_back(std::make_unique<Flooder>(
        b.port, 64, "127.0.0.3", "HEAD " + picture + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
        "HEADs of a 4 MB picture"));
    return runAbuse(b, "64 manual readers and 64 HEADs of a 4 MB picture, back to back", std::move(a), 150);
}

bool slowReaders(Bench &b)
{
    const std::string picture = bigPicture(b);
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Holder>(b.port, 300, attackerAddresses(6), Holder::Mode::SlowRead, 1000,
                                         "GET " + picture + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    return runAbuse(b, "300 slow readers of a 4 MB picture, 1 KB a second each (6 addresses)", std::move(a), 150);
}

// Clients of the services from 127.0.0.2, as kinds of requests (Load), each answer
// judged; a connection the server refuses at once is no wrong answer.
class Guessers : public Attack {
public:
    Guessers(int port, std::vector<Kind> kinds) : m_load(port, std::move(kinds), 0) {}
    ~Guessers() override { stop(); }
    void start() override { m_load.start(); }
    void stop() override
    {
        if (!m_stopped)
            m_load.stop();
        m_stopped = true;
    }
    std::string report() const override
    {
        char line[160];
        std::snprintf(line, sizeof line, "%ld answered, %ld of them wrong", m_load.answered(), m_load.errors());
        return line;
    }
    bool met() const override { return m_load.errors() == 0; }

private:
    Load m_load;
    bool m_stopped = false;
};

const char *const kAttacker = "127.0.0.2";
const std::string kFormType = "application/x-www-form-urlencoded";

std::string loginRequest(const std::string &user, const std::string &password)
{
    return post("/orbel/tienda_consulta.php?nada=", kFormType, "texto_un=" + user + "&texto_ps=" + password);
}

bool newNicknames(Bench &b)
{
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Guessers>(
        b.port, std::vector<Kind>{{"new-nick", 50, 0, {}, 200, "", 0,
                                   [](const Answer &r) { return r.status == 200 && (r.body == "mensaje=nuevo" || r.body == "mensaje=mal"); },
                                   {}, kAttacker, numbered([](long n) {
                                       return post("/foro/nuevo_mensaje.php", kFormType,
                                                   "dato1=Newcomer+" + std::to_string(n) + "&dato2=pw-newcomer&mensaje=hello");
                                   })}}));
    return runAbuse(b, "50 clients posting under a new nickname each time, back to back (127.0.0.2)", std::move(a), 150);
}

bool newAccounts(Bench &b)
{
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Guessers>(
        b.port, std::vector<Kind>{{"new-account", 50, 0, {}, 200, "", 0,
                                   [](const Answer &r) {
                                       return r.status == 200
                                           && (r.body.find("<confirmacion>alta<") != std::string::npos
                                               || r.body.find("<confirmacion>no modifico<") != std::string::npos);
                                   },
                                   {}, kAttacker, numbered([](long n) {
                                       return post("/orbel/tienda_abm_libre.php?nada=", kFormType,
                                                   "servicio=alta&texto_un=newshop" + std::to_string(n) + "&texto_ps=pw-newshop&activa=1");
                                   })}}));
    return runAbuse(b, "50 clients making a new store account each time, back to back (127.0.0.2)", std::move(a), 150);
}

const auto kFailedLogin = [](const Answer &r) {
    return r.status == 200 && r.body.find("<tienda_pk>0</tienda_pk>") != std::string::npos;
};

bool spreadWrong(Bench &b)
{
    std::vector<std::thread> makers;
    for (int t = 0; t < 8; ++t)
        makers.emplace_back([&b, t] {
            for (int i = t; i < 200; i += 8)
                roundTrip(b.port, post("/orbel/tienda_abm_libre.php?nada=", kFormType,
                                       "servicio=alta&texto_un=spread" + std::to_string(i) + "&texto_ps=secret" + std::to_string(i) + "&activa=1"),
                          "127.0.0.3");
        });
    for (auto &t : makers)
        t.join();
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Guessers>(
        b.port, std::vector<Kind>{{"wrong-login", 50, 0, {}, 200, "", 0, kFailedLogin, {}, kAttacker,
                                   numbered([](long n) { return loginRequest("spread" + std::to_string(n % 200), "guess"); })}}));
    return runAbuse(b, "50 clients with wrong passwords for 200 accounts in turn, back to back (127.0.0.2)", std::move(a), 150);
}

// Five wrong passwords a second for the innocent client's own account; the
// passwords checked (answered as wrong, not as "busy") are counted, those after
// the first 20 s apart.
class OwnerGuessers : public Attack {
public:
    explicit OwnerGuessers(int port)
        : m_started(Clock::now()),
          m_load(port,
                 {{"wrong-login", 5, 1000, loginRequest("benchstore", "guess"), 200, "", 0,
                   [this](const Answer &r) {
                       if (r.body.find("Invalid username or password") != std::string::npos) {
                           ++m_checked;
                           if (Clock::now() - m_started >= std::chrono::seconds(20))
                               ++m_late;
                       }
                       return kFailedLogin(r);
                   },
                   {}, kAttacker}},
                 0)
    {
    }
    ~OwnerGuessers() override { stop(); }
    void start() override
    {
        m_started = Clock::now();
        m_load.start();
    }
    void stop() override
    {
        if (!m_stopped)
            m_load.stop();
        m_stopped = true;
        m_seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
    }
    double perMinute() const
    {
        const double seconds = m_stopped ? m_seconds : std::chrono::duration<double>(Clock::now() - m_started).count();
        return seconds > 20 ? m_late * 60.0 / (seconds - 20) : 0;
    }
    std::string report() const override
    {
        char line[200];
        std::snprintf(line, sizeof line, "%ld passwords checked, %.1f a minute after the first 20 s (goal: at most 6); %ld "
                      "answers wrong", m_checked.load(), perMinute(), m_load.errors());
        return line;
    }
    bool met() const override { return m_load.errors() == 0 && perMinute() <= 6; }

private:
    Clock::time_point m_started;
    std::atomic<long> m_checked{0}, m_late{0};
    Load m_load;
    bool m_stopped = false;
    double m_seconds = 0;
};

bool ownerUnderAttack(Bench &b)
{
    b.innocent.back().periodMs = 2000; // the owner logs in every 2 s
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<OwnerGuessers>(b.port));
    return runAbuse(b, "5 wrong passwords a second for the innocent client's own account (127.0.0.2)", std::move(a), 150,
                    15000);
}

// Single requests that would cost much work if a field were not held to its limit
// before any work on it, one after the other and then eight at once: the time to
// each answer and the server's CPU time meanwhile.
class CostlyRequests : public Attack {
public:
    CostlyRequests(int port, qint64 pid) : m_port(port), m_pid(pid) {}
    ~CostlyRequests() override { stop(); }
    void start() override
    {
        m_thread = std::thread([this] { run(); });
    }
    void stop() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string report() const override { return m_report; }
    bool met() const override { return m_met; }

private:
    void run()
    {
        std::this_thread::sleep_for(std::chrono::seconds(4)); // within the innocent client's run
        const auto repeated = [](const std::string &piece, size_t times) {
            std::string out;
            out.reserve(piece.size() * times);
            for (size_t i = 0; i < times; ++i)
                out += piece;
            return out;
        };
        const std::string search = "Service=AWSECommerceService&AWSAccessKeyId=bench&Operation=ItemSearch&SearchIndex=Apparel";
        const std::vector<std::pair<std::string, std::string>> requests = {
            {"login, user name 80,000 x U+FDFA", loginRequest(repeated("%EF%B7%BA", 80000), "pw")},
            {"login, user name of 1 MB", loginRequest(std::string(1 << 20, 'a'), "pw")},
            {"new account, user name of 8 MB",
             post("/orbel/tienda_abm_libre.php?nada=", kFormType,
                  "servicio=alta&texto_ps=pw-long&texto_un=" + std::string(8 * 1024 * 1024 - 64, 'a'))},
            {"collection query, 80,000 x U+FDFA",
             post("/orbel/tienda_colecciones_consulta.php?nada=", kFormType, "texto_ps=pw&texto_un=" + repeated("%EF%B7%BA", 80000))},
            {"catalogue, Keywords of 8 MB", post("/catalogue/onca/xml", kFormType, search + "&Keywords=" + repeated("shirt+", 1398000))},
        };
        char line[200];
        for (const auto &[name, request] : requests) {
            const long cpuBefore = cpuMs(m_pid);
            const auto begun = Clock::now();
            const Answer a = roundTrip(m_port, request, kAttacker);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
            const long cpu = cpuMs(m_pid) - cpuBefore;
            std::snprintf(line, sizeof line, "\n    %-36s %7.1f ms, server CPU %4ld ms, status %d", name.c_str(), ms, cpu, a.status);
            m_report += line;
            m_met = m_met && ms <= 500 && cpu <= 500 && a.status != 0;
        }
        const std::string &keywords = requests.back().second;
        std::vector<std::thread> eight;
        std::vector<double> ms(8, 0);
        const long cpuBefore = cpuMs(m_pid);
        for (size_t i = 0; i < 8; ++i)
            eight.emplace_back([&, i] {
                const auto begun = Clock::now();
                roundTrip(m_port, keywords, kAttacker);
                ms[i] = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
            });
        for (auto &t : eight)
            t.join();
        const long cpu = cpuMs(m_pid) - cpuBefore;
        const double slowest = *std::max_element(ms.begin(), ms.end());
        std::snprintf(line, sizeof line, "\n    %-36s %7.1f ms the slowest, server CPU %4ld ms in all (goals: 500 ms, 4000 ms)",
                      "eight of the Keywords at once", slowest, cpu);
        m_report += line;
        m_met = m_met && slowest <= 500 && cpu <= 8 * 500;
    }

    const int m_port;
    const qint64 m_pid;
    std::thread m_thread;
    std::string m_report = "one-request costs (goals: each within 500 ms and 500 ms of CPU):";
    bool m_met = true;
};

bool costs(Bench &b)
{
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<CostlyRequests>(b.port, b.pid));
    return runAbuse(b, "single requests of costly fields, then eight at once (127.0.0.2)", std::move(a), 150);
}

// An upload whose part header holds `semicolons` ';' after its disposition.
std::string semicolonUpload(size_t semicolons)
{
    std::string body = "--XyZ\r\nContent-Disposition: form-data";
    body.append(semicolons, ';');
    body += "\r\n\r\nx\r\n--XyZ--\r\n";
    return post("/orbel/subir.php", "multipart/form-data; boundary=XyZ", body);
}

// Uploads with a part header of 1,000,000 ';' and of 8 MB of them, one at a time,
// then 32 of 1 MB at once from 8 addresses, back to back, beside the innocent client.
bool semicolons(Bench &b)
{
    bool met = true;
    for (const size_t n : {size_t(1000000), size_t(8 * 1024 * 1024 - 80)}) {
        const long cpuBefore = cpuMs(b.pid);
        const auto begun = Clock::now();
        const Answer a = roundTrip(b.port, semicolonUpload(n), "127.0.0.2");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
        const double goal = n == 1000000 ? 500 : 1000;
        std::printf("  one upload of %zu ';': answered %d in %.0f ms (goal <= %.0f), server CPU %ld ms\n", n, a.status, ms,
                    goal, cpuMs(b.pid) - cpuBefore);
        met = met && a.status != 0 && ms <= goal;
    }
    std::vector<std::unique_ptr<Attack>> a;
    const std::string upload = semicolonUpload(1000000);
    for (const std::string &from : attackerAddresses(8))
        a.push_back(std::make_unique<Flooder>(b.port, 4, from, upload, "uploads of 1,000,000 ';'"));
    return runAbuse(b, "32 uploads of 1,000,000 ';' at once (8 addresses), back to back", std::move(a), 150) && met;
}

// The head and all but the last byte of the largest body (8 MB), then nothing.
std::string stalledUpload(size_t sent)
{
    const size_t length = 8 * 1024 * 1024;
    return "POST /orbel/subir.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
           "Content-Length: "
        + std::to_string(length) + "\r\n\r\n" + std::string(sent, 'a');
}

bool stalledBodies(Bench &b)
{
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Holder>(b.port, 256, attackerAddresses(2), Holder::Mode::SlowBody, 3600 * 1000,
                                         stalledUpload(8 * 1024 * 1024 - 1)));
    return runAbuse(b, "256 bodies of 8 MB stalled before their last byte (2 addresses)", std::move(a), 150);
}

// Connections from `addresses` addresses, `each` from each, that announce the
// largest upload and send just over half of it (its room doubles to the whole),
// then nothing, opened again a second after the server ends them; beside the
// innocent client, which also uploads a picture of 1 MB every second.
bool halfUploads(Bench &b, int addresses, int each)
{
    char key[16];
    std::snprintf(key, sizeof key, "%08lld", b.storeKey);
    const std::string name = std::string("tienda_") + key + "_item_00000002.jpg";
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    for (int i = 0; jpeg.size() < 1024 * 1024; ++i)
        jpeg += static_cast<char>((i * 7919) & 0xFF);
    const std::string boundary = "----benchboundary1mb";
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"archivo\"; filename=\"" + name
        + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + boundary + "--\r\n";
    b.innocent.push_back({"upload", 1, 1000, post("/orbel/subir.php", "multipart/form-data; boundary=" + boundary, body), 200,
                          "ok"});
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Holder>(b.port, addresses * each, attackerAddresses(addresses), Holder::Mode::SlowBody,
                                         3600 * 1000, stalledUpload(4 * 1024 * 1024 + 1)));
    return runAbuse(b,
                    "halves of 8 MB uploads stalled, " + std::to_string(addresses) + " addresses x " + std::to_string(each)
                        + ", beside an upload of 1 MB every second",
                    std::move(a), 150);
}

bool halfUploadsFew(Bench &b)
{
    return halfUploads(b, 4, 4);
}

bool halfUploadsMany(Bench &b)
{
    return halfUploads(b, 200, 1);
}

// Connections from `addresses` addresses, one from each, that announce an upload
// of `room` bytes (or, inChunks, open a chunk of that size), send just over half of
// it at once, then a byte every 0.9 s, opened again as soon as the server ends
// them; beside the innocent client, which also uploads a picture of 1 MB every
// second (goal: every one of its uploads and logins taken).
bool tricklingUploads(Bench &b, int addresses, size_t room, bool inChunks)
{
    char key[16];
    std::snprintf(key, sizeof key, "%08lld", b.storeKey);
    const std::string name = std::string("tienda_") + key + "_item_00000003.jpg";
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    for (int i = 0; jpeg.size() < 1024 * 1024; ++i)
        jpeg += static_cast<char>((i * 7919) & 0xFF);
    const std::string boundary = "----benchboundarytrickle";
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"archivo\"; filename=\"" + name
        + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + boundary + "--\r\n";
    b.innocent.push_back({"upload", 1, 1000, post("/orbel/subir.php", "multipart/form-data; boundary=" + boundary, body), 200,
                          "ok"});
    std::string head = "POST /orbel/subir.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                       "boundary=XyZ\r\n";
    char chunk[32];
    std::snprintf(chunk, sizeof chunk, "%zx\r\n", room);
    head += inChunks ? "Transfer-Encoding: chunked\r\n\r\n" + std::string(chunk)
                     : "Content-Length: " + std::to_string(room) + "\r\n\r\n";
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Holder>(b.port, addresses, attackerAddresses(addresses), Holder::Mode::SlowBody, 900,
                                         head + std::string(room / 2 + 1, 'a'), std::chrono::milliseconds(0)));
    return runAbuse(b,
                    std::to_string(addresses) + " uploads of " + std::to_string(room / 1024) + " KB"
                        + (inChunks ? " in chunks" : "")
                        + " trickling a byte every 0.9 s after half of it, one an address, beside an upload of 1 MB "
                          "every second",
                    std::move(a), 150);
}

bool tricklingUploads120(Bench &b)
{
    return tricklingUploads(b, 120, 1024 * 1024, false);
}

bool tricklingUploads200(Bench &b)
{
    return tricklingUploads(b, 200, 512 * 1024, false);
}

bool tricklingChunks200(Bench &b)
{
    return tricklingUploads(b, 200, 512 * 1024, true);
}

// Honest clients on slow links: `clients` of them, each uploading one picture again
// and again, sending it at `rate` bytes a second (what is due every 20 ms; one
// that fell behind catches up, as a link's buffer would) while reading what the
// server answers. Each upload's answer is counted by its status (none: the
// connection ended with no answer); uploads still under way at the end are not.
class PacedUploads : public ClientThreads {
public:
    PacedUploads(int port, int clients, std::vector<std::string> from, std::string request, size_t rate, std::string name)
        : m_port(port), m_clients(clients), m_from(std::move(from)), m_request(std::move(request)), m_rate(rate),
          m_name(std::move(name))
    {
    }
    ~PacedUploads() override { stop(); }
    void start() override
    {
        for (int i = 0; i < m_clients; ++i)
            m_threads.emplace_back([this, i] {
                while (!m_stop)
                    upload(m_from[static_cast<size_t>(i) % m_from.size()]);
            });
    }
    std::string report() const override
    {
        std::lock_guard lk(m_mutex);
        char taken[96] = "";
        if (!m_storedSeconds.empty())
            std::snprintf(taken, sizeof taken, ", read whole in %.1f-%.1f s",
                          *std::min_element(m_storedSeconds.begin(), m_storedSeconds.end()),
                          *std::max_element(m_storedSeconds.begin(), m_storedSeconds.end()));
        std::string out = std::to_string(m_clients) + " " + m_name + taken + ", answers:";
        for (const auto &[status, n] : m_statuses)
            out += " " + (status ? std::to_string(status) : std::string("none")) + " x" + std::to_string(n);
        return out;
    }
    // The goal: every upload answered `status` (the service's answer: the body was
    // read whole), and at least one; with busyToo, some may be refused busy (503).
    void expect(int status, bool busyToo)
    {
        m_expected = status;
        m_busyToo = busyToo;
    }
    bool met() const override
    {
        std::lock_guard lk(m_mutex);
        if (!m_statuses.count(m_expected))
            return false;
        for (const auto &[status, n] : m_statuses)
            if (status != m_expected && (!m_busyToo || status != 503))
                return false;
        return true;
    }

private:
    void upload(const std::string &from)
    {
        const int fd = openConnection(m_port, from.c_str(), 1);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
        const size_t headBytes = m_request.find("\r\n\r\n") + 4;
        const auto began = Clock::now();
        size_t sent = 0;
        std::string raw;
        bool ended = false;
        while (!m_stop && !ended) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
            const size_t due = std::min(m_request.size(), headBytes + static_cast<size_t>(elapsed * double(m_rate)));
            if (due > sent) {
                const ssize_t n = ::send(fd, m_request.data() + sent, due - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    sent += static_cast<size_t>(n);
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) == 1) {
                char buf[4096];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n > 0)
                    raw.append(buf, static_cast<size_t>(n));
                else
                    ended = true;
            }
        }
        ::close(fd);
        if (!ended)
            return; // cut short by the end of the run
        const int status = raw.compare(0, 5, "HTTP/") == 0 && raw.size() >= 12 ? std::atoi(raw.c_str() + 9) : 0;
        std::lock_guard lk(m_mutex);
        ++m_statuses[status];
        if (status == m_expected)
            m_storedSeconds.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    }

    const int m_port;
    const int m_clients;
    const std::vector<std::string> m_from;
    const std::string m_request;
    const size_t m_rate;
    const std::string m_name;
    int m_expected = 200;
    bool m_busyToo = false;
    mutable std::mutex m_mutex;
    std::map<int, long> m_statuses;
    std::vector<double> m_storedSeconds;
};

// Honest uploads from slow links, one client each: 200 KB at 16 KB a second, 1 MB
// at 20 KB a second, 4 MB at 100 KB a second, and a body of 8 MB (the route's
// largest) at 100 KB a second, a picture past the 4 MB the service stores, which
// it refuses 413 once it has it whole (each again and again, from an address of
// its own), beside the innocent client; with crowded, beside 16 halves of 8 MB
// uploads stalled from 4 addresses as well (the bodies' room runs short: bodies
// under the least rate give way, and are answered busy). Goal: every slow upload
// read whole and answered by the service (crowded: or refused busy).
bool slowUploads(Bench &b, bool crowded)
{
    std::vector<std::unique_ptr<Attack>> a;
    const auto from = attackerAddresses(8);
    const struct {
        const char *item;
        size_t bytes;
        size_t rate;
        int status;
        const char *name;
    } links[] = {{"4", 200 * 1024, 16 * 1024, 200, "client uploading 200 KB at 16 KB/s"},
                 {"5", 1024 * 1024, 20 * 1024, 200, "client uploading 1 MB at 20 KB/s"},
                 {"6", 4 * 1024 * 1024, 100 * 1024, 200, "client uploading 4 MB at 100 KB/s"},
                 {"7", 8 * 1024 * 1024 - 4096, 100 * 1024, 413, "client uploading 8 MB at 100 KB/s (413: past 4 MB)"}};
    for (size_t i = 0; i < std::size(links); ++i) {
        auto uploads = std::make_unique<PacedUploads>(b.port, 1, std::vector<std::string>{from[i]},
                                                      pictureUpload(b, links[i].item, links[i].bytes, int(i)),
                                                      links[i].rate, links[i].name);
        uploads->expect(links[i].status, crowded);
        a.push_back(std::move(uploads));
    }
    std::string title = "honest uploads from slow links (200 KB at 16 KB/s, 1 MB at 20 KB/s, 4 and 8 MB at 100 KB/s)";
    if (crowded) {
        a.push_back(std::make_unique<Holder>(b.port, 16, std::vector<std::string>(from.begin() + 4, from.end()),
                                             Holder::Mode::SlowBody, 3600 * 1000, stalledUpload(4 * 1024 * 1024 + 1)));
        title += ", beside 16 halves of 8 MB uploads stalled (4 addresses)";
    }
    return runAbuse(b, title, std::move(a), 150);
}

bool slowUploadsAlone(Bench &b)
{
    return slowUploads(b, false);
}

bool slowUploadsCrowded(Bench &b)
{
    return slowUploads(b, true);
}

// From 127.0.0.2: four requests held at work (the test controls, on for this
// scenario), then 60 whole uploads of 8 MB queued behind them, each on a connection
// of its own that waits for its answer.
class QueuedPosts : public Attack {
public:
    explicit QueuedPosts(int port) : m_port(port) {}
    ~QueuedPosts() override { stop(); }
    void start() override
    {
        roundTrip(m_port, post("/_control/fault", "application/x-www-form-urlencoded", "path=/held&mode=working"));
        for (int i = 0; i < 4; ++i)
            m_threads.emplace_back([this] { count(roundTrip(m_port, get("/held"), kFrom)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::string upload = semicolonUpload(8 * 1024 * 1024 - 80);
        for (int i = 0; i < 60; ++i)
            m_threads.emplace_back([this, upload] { count(roundTrip(m_port, upload, kFrom)); });
    }
    void stop() override
    {
        for (auto &t : m_threads)
            t.join();
        m_threads.clear();
    }
    std::string report() const override
    {
        std::lock_guard lk(m_mutex);
        std::string out = "4 held requests and 60 uploads of 8 MB from one address, answers:";
        for (const auto &[status, n] : m_statuses)
            out += " " + (status ? std::to_string(status) : std::string("none")) + " x" + std::to_string(n);
        return out;
    }

private:
    static constexpr const char *kFrom = "127.0.0.2";
    void count(const Answer &a)
    {
        std::lock_guard lk(m_mutex);
        ++m_statuses[a.status];
    }
    const int m_port;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::map<int, long> m_statuses;
};

bool queuedPosts(Bench &b)
{
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<QueuedPosts>(b.port));
    return runAbuse(b, "60 uploads of 8 MB queued behind 4 held requests (127.0.0.2)", std::move(a), 150);
}

// The server limited to 3 GB of address space, then 512 connections (4 addresses)
// each sending one byte of an announced 8 MB body.
bool noMemory(Bench &b)
{
    const int limited = QProcess::execute(QStringLiteral("prlimit"), {QStringLiteral("--pid"), QString::number(b.pid),
                                                                     QStringLiteral("--as=3221225472")});
    std::printf("  prlimit --as=3221225472 on the server: %s\n", limited == 0 ? "set" : "FAILED");
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<Holder>(b.port, 512, attackerAddresses(4), Holder::Mode::SlowBody, 3600 * 1000,
                                         stalledUpload(1)));
    return runAbuse(b, "512 connections each sending one byte of an 8 MB body, in 3 GB of address space (4 addresses)",
                    std::move(a), 150)
        && limited == 0;
}

// Fetches of one request back to back on `clients` connections for `seconds`, each
// answer judged; the latencies in ms, sorted, and the wrong answers.
struct Fetches {
    std::vector<double> ms;
    long wrong = 0;
    double at(double q) const
    {
        return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
    }
};
Fetches fetchFor(int port, const std::string &request, const std::string &expected, int clients, int seconds)
{
    Fetches out;
    std::mutex mutex;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 100000 && Clock::now() < until; ++n) {
                const auto begun = Clock::now();
                const Answer a = roundTrip(port, request);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
                std::lock_guard lk(mutex);
                out.ms.push_back(ms);
                out.wrong += a.status == 200 && a.body == expected ? 0 : 1;
            }
        });
    for (auto &t : threads)
        t.join();
    std::sort(out.ms.begin(), out.ms.end());
    return out;
}

// A 4 MB picture and the manual each fetched back to back by one client, first
// alone, then while 8 clients (from 127.0.0.2) upload 1 KB pictures of other names
// back to back (goal: the picture's median within 3 times its quiet one, every
// answer byte for byte).
bool uploadsBesideFetches(Bench &b)
{
    const std::string picture = bigPicture(b);
    const Answer bytes = roundTrip(b.port, get(picture));
    const Answer manual = roundTrip(b.port, get("/vestoria_manual.pdf"));
    if (bytes.status != 200 || manual.status != 200)
        return std::fprintf(stderr, "bench_load: cannot fetch the picture or the manual\n"), false;
    std::printf("vestoria-standins, a 4 MB picture and the manual fetched back to back, alone then beside 8 clients "
                "uploading 1 KB pictures back to back, for %d s each\n",
                b.seconds);
    const auto phase = [&](const char *what, std::atomic<long> *uploaded) {
        Fetches pictureFetches, manualFetches;
        std::thread other([&] { manualFetches = fetchFor(b.port, get("/vestoria_manual.pdf"), manual.body, 1, b.seconds); });
        pictureFetches = fetchFor(b.port, get(picture), bytes.body, 1, b.seconds);
        other.join();
        std::printf("  %-8s 4 MB picture: %zu fetches, p50 %.1f ms, p99 %.1f ms, wrong %ld; manual: %zu fetches, p50 %.1f ms, "
                    "p99 %.1f ms, wrong %ld%s\n",
                    what, pictureFetches.ms.size(), pictureFetches.at(0.5), pictureFetches.at(0.99), pictureFetches.wrong,
                    manualFetches.ms.size(), manualFetches.at(0.5), manualFetches.at(0.99), manualFetches.wrong,
                    uploaded ? (", uploads stored: " + std::to_string(uploaded->load())).c_str() : "");
        return std::make_pair(pictureFetches, manualFetches);
    };
    const auto quietFigures = phase("alone", nullptr);
    std::atomic<bool> stop{false};
    std::atomic<long> stored{0}, refused{0};
    std::vector<std::thread> uploaders;
    for (int i = 0; i < 8; ++i)
        uploaders.emplace_back([&, i] {
            const std::string request = pictureUpload(b, std::to_string(i + 2), 1024, 1000 + i);
            for (int n = 0; n < 1000000 && !stop; ++n)
                ++(roundTrip(b.port, request, "127.0.0.2").status == 200 ? stored : refused);
        });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto floodFigures = phase("flooded", &stored);
    stop = true;
    for (auto &t : uploaders)
        t.join();
    b.proc->terminate();
    b.proc->waitForFinished(60000);
    const double ratio = quietFigures.first.at(0.5) > 0 ? floodFigures.first.at(0.5) / quietFigures.first.at(0.5) : 0;
    const bool met = ratio <= 3 && quietFigures.first.wrong + quietFigures.second.wrong + floodFigures.first.wrong
            + floodFigures.second.wrong == 0
        && refused == 0 && stored > 0;
    std::printf("  the picture's median flooded / alone: %.2f (goal <= 3); uploads refused: %ld\n", ratio, refused.load());
    std::printf("goals: %s\n", met ? "met" : "NOT met");
    return met;
}

// Fills the file system of the server's data folder with a file (run with TMPDIR
// on a small tmpfs of its own); false when it cannot be made.
bool fillDataDisk(const Bench &b, const QString &filler)
{
    QFile fill(filler);
    if (!fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return std::fprintf(stderr, "bench_load: cannot make the filler\n"), false;
    const QByteArray block(64 * 1024, 'f');
    qint64 filled = 0;
    for (int i = 0; i < 1000000 && fill.write(block) == block.size(); ++i)
        filled += block.size();
    // What a full page of the file system may still take, in smaller pieces.
    for (int i = 0; i < 100000 && fill.write(block.constData(), 512) == 512; ++i)
        filled += 512;
    fill.close();
    std::printf("vestoria-standins with its data folder's file system full (%.1f MB of filler in %s)\n", filled / 1048576.0,
                qPrintable(b.dataDir));
    return true;
}

// The server started again with no copies (they go at its start), then the file
// system of its data folder filled: none is made from here on.
bool restartAndFill(Bench &b, const QString &filler)
{
    b.proc->terminate();
    b.proc->waitForFinished(60000);
    b.proc->start(b.proc->program(), b.proc->arguments());
    bool started = b.proc->waitForStarted(60000);
    while (started && !b.proc->canReadLine())
        started = b.proc->waitForReadyRead(120000);
    if (!started)
        return std::fprintf(stderr, "bench_load: the server did not start again\n"), false;
    const QByteArray base = b.proc->readLine().trimmed();
    b.port = base.mid(base.lastIndexOf(':') + 1).chopped(1).toInt();
    b.pid = b.proc->processId();
    return fillDataDisk(b, filler);
}

// Readers that take `piece` bytes of their answer every periodMs, each on a
// connection of its own from its own address, opened again as soon as the server
// ends the answer: how many answers came whole, and how many the server ended
// short of their length.
class PacedReaders : public ClientThreads {
public:
    PacedReaders(int port, std::vector<std::string> from, std::string request, size_t piece, int periodMs, int segment = 0)
        : m_port(port), m_from(std::move(from)), m_request(std::move(request)), m_piece(piece), m_periodMs(periodMs),
          m_segment(segment)
    {
    }
    ~PacedReaders() override { stop(); }
    void start() override
    {
        for (const std::string &address : m_from)
            m_threads.emplace_back([this, address] {
                while (!m_stop) {
                    const int fd = openConnection(m_port, address.c_str(), 30, 0, m_segment);
                    if (fd < 0 || !sendAll(fd, m_request)) {
                        if (fd >= 0)
                            ::close(fd);
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        continue;
                    }
                    std::string head;
                    size_t body = 0, length = 0;
                    bool ended = false;
                    std::vector<char> buf(m_piece);
                    for (auto next = Clock::now(); !m_stop && !ended; next += std::chrono::milliseconds(m_periodMs)) {
                        std::this_thread::sleep_until(next);
                        for (size_t taken = 0; taken < m_piece;) {
                            const ssize_t n = ::recv(fd, buf.data(), m_piece - taken, MSG_DONTWAIT);
                            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                                ended = true;
                                break;
                            }
                            if (n < 0)
                                break;
                            taken += static_cast<size_t>(n);
                            if (head.size() < 4096 && head.find("\r\n\r\n") == std::string::npos) {
                                head.append(buf.data(), static_cast<size_t>(n));
                                const size_t at = head.find("\r\n\r\n");
                                if (at != std::string::npos) {
                                    body = head.size() - at - 4;
                                    const size_t l = head.find("Content-Length: ");
                                    length = l < at ? std::strtoull(head.c_str() + l + 16, nullptr, 10) : 0;
                                }
                            } else {
                                body += static_cast<size_t>(n);
                            }
                        }
                    }
                    ::close(fd);
                    if (ended)
                        ++(length > 0 && body == length ? m_whole : m_short);
                }
            });
    }
    long endedShort() const { return m_short; }
    std::string report() const override
    {
        return std::to_string(m_from.size()) + " readers taking " + std::to_string(m_piece / 1024) + " KB every "
            + std::to_string(m_periodMs) + " ms: " + std::to_string(m_whole.load()) + " answers whole, "
            + std::to_string(m_short.load()) + " ended short by the server";
    }

private:
    const int m_port;
    const std::vector<std::string> m_from;
    const std::string m_request;
    const size_t m_piece;
    const int m_periodMs;
    const int m_segment;
    std::atomic<long> m_whole{0}, m_short{0};
};

// Three more pictures of the shop, of 400 to 800 KB, uploaded: their paths, none
// when one could not be.
std::vector<std::string> otherPictures(Bench &b)
{
    std::vector<std::string> paths;
    for (int item = 2; item <= 4; ++item) {
        if (roundTrip(b.port, pictureUpload(b, std::to_string(item), 200 * 1024 * static_cast<size_t>(item), 4000 + item)).status != 200)
            return std::fprintf(stderr, "bench_load: cannot upload picture %d\n", item), std::vector<std::string>{};
        char key[16];
        std::snprintf(key, sizeof key, "%08lld", b.storeKey);
        paths.push_back(std::string("/orbel/archivos/tienda_") + key + "_item_0000000" + std::to_string(item) + ".jpg");
    }
    return paths;
}

// The 4 MB picture and three others stored, then the data folder's file system
// filled (by the filler file) after a restart; nothing when a step failed.
struct FullDisk {
    std::string picture;
    std::vector<std::string> others;
    QString filler;
};
std::optional<FullDisk> fillAfterPictures(Bench &b)
{
    FullDisk disk{bigPicture(b), otherPictures(b), b.dataDir + QStringLiteral("/filler")};
    if (disk.others.empty() || !restartAndFill(b, disk.filler))
        return std::nullopt;
    return disk;
}

// The data folder's file system filled (run with TMPDIR on a small tmpfs of its
// own), then 16 addresses each reading a 4 MB picture at 160 KB/s (32 KB every
// 0.2 s), which take streams, while 16 other addresses fetch the other pictures
// back to back, four at a time each, waiting for a stream when all are taken;
// beside the innocent client (goals: its page p99 <= 250 ms, every login within
// 2.5 s).
bool diskFullStreamWaits(Bench &b)
{
    const std::optional<FullDisk> disk = fillAfterPictures(b);
    if (!disk)
        return false;
    const auto from = attackerAddresses(32);
    std::vector<std::unique_ptr<Attack>> a;
    a.push_back(std::make_unique<PacedReaders>(b.port, std::vector<std::string>(from.begin(), from.begin() + 16), get(disk->picture),
                                               32 * 1024, 200));
    for (int i = 16; i < 32; ++i)
        a.push_back(std::make_unique<Flooder>(b.port, 4, from[static_cast<size_t>(i)], get(disk->others[static_cast<size_t>(i % 3)]),
                                              "fetchers (" + from[static_cast<size_t>(i)] + ")"));
    const bool met = runAbuse(b, "its data folder's file system full, 16 addresses reading a 4 MB picture at 160 KB/s, 16 "
                                 "others fetching pictures back to back, four at a time each",
                              std::move(a), 300, 2500);
    QFile::remove(disk->filler);
    return met;
}

// The data folder's file system filled (run with TMPDIR on a small tmpfs of its
// own), then readers of a 4 MB picture that keep pace, on connections with the
// segments of an Ethernet path and the system's own receive buffer, 12 addresses
// at 16 KB/s, 2 at 24 and 2 at 48 (4, 6 and 12 KB every 250 ms), which hold every
// stream, while 4 other addresses fetch the other pictures back to back, waiting
// for a stream (goal: no reader ended short).
bool diskFullPacedReaders(Bench &b)
{
    const std::optional<FullDisk> disk = fillAfterPictures(b);
    if (!disk)
        return false;
    const auto from = attackerAddresses(20);
    const int segment = 1460;
    std::vector<std::unique_ptr<Attack>> a;
    auto *slowest = new PacedReaders(b.port, std::vector<std::string>(from.begin(), from.begin() + 12), get(disk->picture), 4 * 1024, 250, segment);
    auto *middle = new PacedReaders(b.port, std::vector<std::string>(from.begin() + 12, from.begin() + 14), get(disk->picture), 6 * 1024, 250, segment);
    auto *fastest = new PacedReaders(b.port, std::vector<std::string>(from.begin() + 14, from.begin() + 16), get(disk->picture), 12 * 1024, 250, segment);
    a.emplace_back(slowest);
    a.emplace_back(middle);
    a.emplace_back(fastest);
    for (int i = 16; i < 20; ++i)
        a.push_back(std::make_unique<Flooder>(b.port, 1, from[static_cast<size_t>(i)], get(disk->others[static_cast<size_t>(i % 3)]),
                                              "fetchers (" + from[static_cast<size_t>(i)] + ")"));
    bool met = runAbuse(b, "its data folder's file system full, readers of a 4 MB picture keeping 16 KB/s (12 addresses), "
                           "24 KB/s (2) and 48 KB/s (2), 4 other addresses fetching pictures back to back",
                        std::move(a), 300, 2500);
    met = met && slowest->endedShort() == 0 && middle->endedShort() == 0 && fastest->endedShort() == 0;
    std::printf("goals (no reader ended short): %s\n", met ? "met" : "NOT met");
    QFile::remove(disk->filler);
    return met;
}

// The data folder's file system filled (run with TMPDIR on a small tmpfs of its
// own): a 4 MB picture fetched alone ten times, then 32 times at once from 8
// addresses (goal: the 32's p99 within 3 times the median alone).
bool diskFullCopies(Bench &b)
{
    const std::string picture = bigPicture(b);
    const QString filler = b.dataDir + QStringLiteral("/filler");
    if (!restartAndFill(b, filler))
        return false;
    const auto msOf = [](const Answer &a) { return std::chrono::duration<double, std::milli>(a.ended - a.sent).count(); };
    std::vector<double> alone;
    bool right = true;
    const long aloneCpuBefore = cpuMs(b.pid);
    for (int i = 0; i < 10; ++i) {
        const Answer a = roundTrip(b.port, get(picture), nullptr, false);
        right = right && a.status == 200 && a.bodySize == 4 * 1024 * 1024 - 4096;
        alone.push_back(msOf(a));
    }
    const long aloneCpu = cpuMs(b.pid) - aloneCpuBefore;
    const auto from = attackerAddresses(8);
    std::vector<double> together(32);
    std::vector<std::thread> fetches;
    const long togetherCpuBefore = cpuMs(b.pid);
    std::atomic<int> wrong{0}, refused{0};
    for (size_t i = 0; i < together.size(); ++i)
        fetches.emplace_back([&, i] {
            const Answer a = roundTrip(b.port, get(picture), from[i % from.size()].c_str(), false);
            refused += a.status == 503;
            wrong += a.status != 200 || a.bodySize != 4 * 1024 * 1024 - 4096;
            together[i] = msOf(a);
        });
    for (std::thread &t : fetches)
        t.join();
    const long togetherCpu = cpuMs(b.pid) - togetherCpuBefore;
    std::sort(alone.begin(), alone.end());
    std::sort(together.begin(), together.end());
    const double median = alone[alone.size() / 2];
    const double p50 = together[together.size() / 2], p99 = together[std::min(together.size() - 1, together.size() * 99 / 100)];
    std::printf("vestoria-standins, its data folder's file system full: a 4 MB picture (no copy) fetched alone, then 32 "
                "at once (8 addresses)\n  alone: median %.1f ms; 32 at once: p50 %.1f ms, p99 %.1f ms (goal <= %.1f); "
                "not whole %d (%d of them 503); copies made: %d\n",
                median, p50, p99, 3 * median, wrong.load() + (right ? 0 : 1), refused.load(),
                static_cast<int>(QDir(b.dataDir + QStringLiteral("/vestoria-server.sqlite-sent")).entryList(QDir::Files).size()));
    // What the fetches cost the server, whatever waits: 32 of them cannot all have
    // ended before their CPU time spread over every core.
    const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("  server CPU: %.1f ms a fetch alone; %ld ms for the 32 at once, %.1f ms spread over the %ld cores\n",
                aloneCpu / 10.0, togetherCpu, double(togetherCpu) / double(cores), cores);
    b.proc->terminate();
    b.proc->waitForFinished(60000);
    QFile::remove(filler);
    const bool met = right && wrong == 0 && p99 <= 3 * median;
    std::printf("goals: %s\n", met ? "met" : "NOT met");
    return met;
}

// The data folder's file system filled (run with TMPDIR on a small tmpfs of its
// own), then 20 clients from 127.0.0.2 each fetching a 4 MB picture that has no
// copy, reading 2 KB a second (each opened again a second after the server ends
// it), while another client fetches three other pictures and the manual in turn,
// one every 500 ms (goals: every one of those answered 200 byte for byte).
bool diskFullSlowReaders(Bench &b)
{
    const std::string picture = bigPicture(b);
    std::vector<std::pair<std::string, std::string>> files; // path, bytes
    for (int item = 2; item <= 4; ++item) {
        const std::string upload = pictureUpload(b, std::to_string(item), 200 * 1024 * static_cast<size_t>(item), 4000 + item);
        if (roundTrip(b.port, upload).status != 200)
            return std::fprintf(stderr, "bench_load: cannot upload picture %d\n", item), false;
        char key[16];
        std::snprintf(key, sizeof key, "%08lld", b.storeKey);
        const size_t at = upload.find("image/jpeg\r\n\r\n") + 14;
        files.emplace_back(std::string("/orbel/archivos/tienda_") + key + "_item_0000000" + std::to_string(item) + ".jpg",
                           upload.substr(at, upload.rfind("\r\n--") - at));
    }
    const Answer manual = roundTrip(b.port, get("/vestoria_manual.pdf"));
    if (manual.status != 200)
        return std::fprintf(stderr, "bench_load: cannot fetch the manual\n"), false;
    files.emplace_back("/vestoria_manual.pdf", manual.body);
    const QString filler = b.dataDir + QStringLiteral("/filler");
    if (!restartAndFill(b, filler))
        return false;

    Holder readers(b.port, 20, {"127.0.0.2"}, Holder::Mode::SlowRead, 500,
                   "GET " + picture + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    readers.start();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::map<int, long> statuses;
    long right = 0, total = 0;
    std::vector<double> ms;
    const auto until = Clock::now() + std::chrono::seconds(b.seconds);
    auto next = Clock::now();
    for (size_t i = 0; Clock::now() < until; ++i) {
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(500);
        const auto &[path, expected] = files[i % files.size()];
        const auto begun = Clock::now();
        const Answer a = roundTrip(b.port, get(path));
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
        ++total;
        ++statuses[a.status];
        right += a.status == 200 && a.body == expected;
    }
    readers.stop();
    std::sort(ms.begin(), ms.end());
    std::string told;
    for (const auto &[status, n] : statuses)
        told += " " + std::to_string(status) + " x" + std::to_string(n);
    std::printf("  slow readers of the 4 MB picture: %s; copies made: %d\n", readers.report().c_str(),
                static_cast<int>(QDir(b.dataDir + QStringLiteral("/vestoria-server.sqlite-sent")).entryList(QDir::Files).size()));
    // None of them reads 4 MB whole at 2 KB/s: each end is a stream given up to
    // another fetch, seen once its reader has read what the system had taken.
    std::printf("  slow readers' replies ended short within the run: %ld\n", readers.ended());
    std::printf("  other fetches byte for byte: %ld of %ld (statuses:%s), p50 %.1f ms, p99 %.1f ms, slowest %.1f ms\n", right,
                total, told.c_str(), ms.empty() ? 0.0 : ms[ms.size() / 2],
                ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.empty() ? 0.0 : ms.back());
    b.proc->terminate();
    b.proc->waitForFinished(60000);
    QFile::remove(filler);
    const bool met = total > 0 && right == total;
    std::printf("goals (every other fetch answered 200 byte for byte): %s\n", met ? "met" : "NOT met");
    return met;
}

// The data folder's file system filled (run with TMPDIR on a small tmpfs of its
// own, such as 64 MB): every stored picture and the manual fetched byte for byte,
// pictures fetched before and never fetched, and again after a restart; uploads and
// posts answered (the upload refused), logins answered; then the database checked
// (goals: every fetch byte for byte, the upload refused, the database whole).
bool diskFull(Bench &b)
{
    char key[16];
    std::snprintf(key, sizeof key, "%08lld", b.storeKey);
    std::vector<std::pair<std::string, std::string>> files; // path, bytes
    for (int item = 1; item <= 9; ++item) {
        const std::string upload = pictureUpload(b, std::to_string(item), 1024 * 1024 + 4096 * static_cast<size_t>(item), 2000 + item);
        if (roundTrip(b.port, upload).status != 200)
            return std::fprintf(stderr, "bench_load: cannot upload picture %d\n", item), false;
        const std::string path = std::string("/orbel/archivos/tienda_") + key + "_item_0000000" + std::to_string(item) + ".jpg";
        const size_t at = upload.find("image/jpeg\r\n\r\n") + 14;
        files.emplace_back(path, upload.substr(at, upload.rfind("\r\n--") - at));
    }
    const Answer manual = roundTrip(b.port, get("/vestoria_manual.pdf"));
    if (manual.status != 200)
        return std::fprintf(stderr, "bench_load: cannot fetch the manual\n"), false;
    files.emplace_back("/vestoria_manual.pdf", manual.body);
    // Half the pictures fetched (their copies made) before the disk fills.
    for (size_t i = 0; i < files.size(); i += 2)
        roundTrip(b.port, get(files[i].first));

    const QString filler = b.dataDir + QStringLiteral("/filler");
    if (!fillDataDisk(b, filler))
        return false;

    const std::string formType = "application/x-www-form-urlencoded";
    const std::string login = post("/orbel/tienda_consulta.php?nada=", formType, "texto_un=benchstore&texto_ps=benchpass");
    const std::string mine = "<tienda_pk>" + std::to_string(b.storeKey) + "</tienda_pk>";
    bool met = true;
    const auto round = [&](const char *what) {
        long right = 0, total = 0;
        std::map<int, long> statuses;
        for (int r = 0; r < 10; ++r)
            for (const auto &[path, expected] : files) {
                const Answer a = roundTrip(b.port, get(path));
                ++total;
                ++statuses[a.status];
                right += a.status == 200 && a.body == expected;
            }
        std::string told;
        for (const auto &[status, n] : statuses)
            told += " " + std::to_string(status) + " x" + std::to_string(n);
        const Answer up = roundTrip(b.port, pictureUpload(b, "1", 200 * 1024, 3000));
        const Answer posted = roundTrip(b.port, post("/foro/nuevo_mensaje.php", formType,
                                                     "dato1=Bench&dato2=vt_1234_5678_frm&mensaje=disk+full"));
        const Answer logged = roundTrip(b.port, login);
        const bool loginOk = logged.status == 200 && logged.body.find(mine) != std::string::npos;
        std::printf("  %-14s fetches byte for byte: %ld of %ld (statuses:%s); upload: %d %s; post: %d %s; login: %s\n", what,
                    right, total, told.c_str(), up.status, up.body.substr(0, 40).c_str(), posted.status,
                    posted.body.substr(0, 40).c_str(), loginOk ? "ok" : "failed");
        // A post may still find room in the log's pages already made; its answer
        // is shown. The upload's 200 KB cannot.
        met = met && right == total && up.status != 200 && loginOk;
    };
    round("full:");
    b.proc->terminate();
    if (!b.proc->waitForFinished(60000))
        b.proc->kill();
    b.proc->waitForFinished(10000);
    b.proc->start(b.proc->program(), b.proc->arguments());
    bool started = b.proc->waitForStarted(60000);
    while (started && !b.proc->canReadLine())
        started = b.proc->waitForReadyRead(120000);
    if (!started) {
        std::printf("  the server did not start again with the disk full\n");
        met = false;
    } else {
        const QByteArray base = b.proc->readLine().trimmed();
        b.port = base.mid(base.lastIndexOf(':') + 1).chopped(1).toInt();
        round("restarted:");
        b.proc->terminate();
        b.proc->waitForFinished(60000);
    }
    QString integrity;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(b.dataDir + QStringLiteral("/vestoria-server.sqlite"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                integrity = q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    QFile::remove(filler);
    std::printf("  database: %s\n", qPrintable(integrity.isEmpty() ? QStringLiteral("(failed)") : integrity));
    met = met && integrity == QLatin1String("ok");
    std::printf("goals: %s\n", met ? "met" : "NOT met");
    return met;
}

// The scenarios of clients written to hurt, by name.
const std::vector<std::pair<std::string, bool (*)(Bench &)>> kAbuseScenarios = {
    {"quiet", quiet}, {"slow-headers", slowHeaders}, {"slow-bodies", slowBodies},       {"idle", idleFlood},
    {"one-address", oneAddress},   {"header-flood", headerFlood},     {"field-flood", fieldFloodScenario},
    {"blob-readers", blobReaders}, {"slow-readers", slowReaders},
    {"new-nicknames", newNicknames}, {"new-accounts", newAccounts},   {"spread-wrong", spreadWrong},
    {"owner", ownerUnderAttack},   {"costs", costs},
    {"semicolons", semicolons},    {"stalled-bodies", stalledBodies}, {"queued-posts", queuedPosts},
    {"no-memory", noMemory},       {"half-uploads", halfUploadsFew}, {"half-uploads-200", halfUploadsMany},
    {"trickle-uploads", tricklingUploads120}, {"trickle-uploads-200", tricklingUploads200},
    {"trickle-chunks-200", tricklingChunks200}, {"slow-uploads", slowUploadsAlone},
    {"slow-uploads-crowded", slowUploadsCrowded},
    {"uploads", uploads},          {"many-uploads", manyUploads},     {"replaced-picture", replacedPicture},
    {"uploads-beside-fetches", uploadsBesideFetches}, {"disk-full", diskFull},
    {"disk-full-slow-readers", diskFullSlowReaders}, {"disk-full-stream-waits", diskFullStreamWaits},
    {"disk-full-copies", diskFullCopies}, {"disk-full-paced-readers", diskFullPacedReaders},
};

int usage()
{
    std::fprintf(stderr, "usage: bench_load [--scenario mix|passwords|flood|chunked|slow-headers|slow-bodies|idle|"
                         "one-address|header-flood|field-flood|blob-readers|slow-readers|new-nicknames|new-accounts|spread-wrong|"
                         "owner|costs|semicolons|stalled-bodies|queued-posts|no-memory|half-uploads|half-uploads-200|"
                         "trickle-uploads|trickle-uploads-200|trickle-chunks-200|slow-uploads|slow-uploads-crowded|uploads|"
                         "many-uploads|replaced-picture|uploads-beside-fetches|disk-full|disk-full-slow-readers|disk-full-stream-waits|"
                         "disk-full-copies|disk-full-paced-readers] [--seconds N] "
                         "[--posters N] "
                         "[--addresses N] "
                         "[--idle N] [--server PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The attackers hold thousands of connections.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    int seconds = 20, posters = -1, idle = 40, addresses = 1;
    std::string scenario = "mix";
    QString server = QStringLiteral(VESTORIA_STANDINS_BIN);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (a == "--seconds")
            seconds = std::atoi(argv[++i]);
        else if (a == "--posters")
            posters = std::atoi(argv[++i]);
        else if (a == "--addresses")
            addresses = std::atoi(argv[++i]);
        else if (a == "--idle")
            idle = std::atoi(argv[++i]);
        else if (a == "--scenario")
            scenario = argv[++i];
        else if (a == "--server")
            server = QString::fromLocal8Bit(argv[++i]);
        else
            return usage();
    }
    if (posters < 0)
        posters = scenario == "passwords" ? 300 : 50;
    if (seconds < 1 || idle < 0 || addresses < 1 || addresses > 200)
        return usage();

    QTemporaryDir dir;
    QProcess proc;
    proc.setStandardErrorFile(QProcess::nullDevice());
    QStringList serverArguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path()};
    if (scenario == "queued-posts") // it holds requests with the test controls
        serverArguments << QStringLiteral("--test-controls");
    proc.start(server, serverArguments);
    if (!proc.waitForStarted(60000))
        return std::fprintf(stderr, "bench_load: cannot start %s\n", qPrintable(server)), 1;
    while (!proc.canReadLine())
        if (!proc.waitForReadyRead(120000))
            return std::fprintf(stderr, "bench_load: the server printed no address\n"), 1;
    const QByteArray base = proc.readLine().trimmed();
    const int port = base.mid(base.lastIndexOf(':') + 1).chopped(1).toInt();
    const qint64 pid = proc.processId();

    // What the clients need: a forum identity, a store account and its artwork.
    const std::string formType = "application/x-www-form-urlencoded";
    const std::string rightPost = post("/foro/nuevo_mensaje.php", formType, "dato1=Bench&dato2=vt_1234_5678_frm&mensaje=load+test");
    const std::string rightPost2 = post("/foro/nuevo_mensaje.php", formType, "dato1=Second+bench&dato2=vt_1234_5678_frm&mensaje=load+test");
    const std::string target = post("/foro/nuevo_mensaje.php", formType, "dato1=Target&dato2=vt_1234_5678_frm&mensaje=load+test");
    if (roundTrip(port, rightPost).body != "mensaje=nuevo" || roundTrip(port, rightPost2).body != "mensaje=nuevo"
        || roundTrip(port, target).body != "mensaje=nuevo")
        return std::fprintf(stderr, "bench_load: cannot make the forum identities\n"), 1;
    const Answer account = roundTrip(
        port, post("/orbel/tienda_abm_libre.php?nada=", formType, "servicio=alta&texto_un=benchstore&texto_ps=benchpass&nombre=Bench&activa=1"));
    const size_t pkAt = account.body.find("<db_tienda_pk>");
    if (pkAt == std::string::npos || account.body.find("<confirmacion>alta<") == std::string::npos)
        return std::fprintf(stderr, "bench_load: cannot make the store account\n"), 1;
    const long long pk = std::atoll(account.body.c_str() + pkAt + 14);
    char key[16];
    std::snprintf(key, sizeof key, "%08lld", pk);
    const std::string pictureName = std::string("marca_") + key + ".jpg";
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    for (int i = 0; jpeg.size() < 200 * 1024; ++i)
        jpeg += static_cast<char>((i * 7919) & 0xFF);
    const std::string boundary = "----benchboundary7d3a";
    const std::string uploadBody = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"archivo\"; filename=\""
        + pictureName + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + boundary + "--\r\n";
    const std::string upload = post("/orbel/subir.php", "multipart/form-data; boundary=" + boundary, uploadBody);
    if (roundTrip(port, upload).body != "ok")
        return std::fprintf(stderr, "bench_load: cannot upload the artwork\n"), 1;

    const std::string page = get("/foro/foro.php?nada=0.5");
    const std::string weather = get("/weather/globalweather.asmx/GetWeather?CityName=Paris+Orly&CountryName=France");
    std::vector<Kind> kinds;
    // Refused posts and logins are answered in the service's own form.
    const auto failedLogin = [](const Answer &a) {
        return a.status == 200 && a.body.find("<tienda_pk>0</tienda_pk>") != std::string::npos;
    };
    const auto loginOf = [&](const std::string &user, const std::string &password) {
        return post("/orbel/tienda_consulta.php?nada=", formType, "texto_un=" + user + "&texto_ps=" + password);
    };
    for (const auto &[name, run] : kAbuseScenarios) {
        if (scenario != name)
            continue;
        Bench b;
        b.port = port;
        b.pid = pid;
        b.proc = &proc;
        b.dataDir = dir.path();
        b.seconds = seconds;
        b.storeKey = pk;
        const std::string mine = "<tienda_pk>" + std::to_string(pk) + "</tienda_pk>";
        b.innocent = {{"page", 4, 100, page, 200, "", 0},
                      {"weather", 4, 100, weather, 200, "", 0},
                      {"login", 1, 500, loginOf("benchstore", "benchpass"), 200, "", 0,
                       [mine](const Answer &a) { return a.status == 200 && a.body.find(mine) != std::string::npos; }}};
        for (const Kind &k : b.innocent)
            roundTrip(port, k.request);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return run(b) ? 0 : 1;
    }
    long long chunkedMb = 150;
    int chunkedClients = 4;
    if (scenario == "mix") {
        kinds = {
            // The wrong posters guess at another nickname than the right ones post
            // as (that one is locked at once), and each right poster keeps to its
            // nickname's pace.
            {"wrong-post", posters, 0, post("/foro/nuevo_mensaje.php", formType, "dato1=Target&dato2=guess&mensaje=load+test"),
             200, "mensaje=mal", 0, {}, {}, "127.0.0.2"},
            {"right-post", 2, 6000, {}, 200, "mensaje=ok", 0, {}, {rightPost, rightPost2}},
            {"page", 4, 100, page, 200, "", 0},
            {"weather", 4, 100, weather, 200, "", 0},
            {"catalogue", 2, 100,
             get("/catalogue/onca/xml?Service=AWSECommerceService&AWSAccessKeyId=bench&Operation=ItemSearch&SearchIndex="
                 "Apparel&Keywords=shirt"),
             200, "", 0},
            {"picture", 2, 100, get("/orbel/archivos/" + pictureName), 200, "", jpeg.size()},
            {"upload", 1, 500, upload, 200, "ok", 0},
        };
        if (posters == 0)
            kinds.erase(kinds.begin());
    } else if (scenario == "passwords") {
        // Five attacked accounts, and one that nobody attacks.
        std::vector<std::string> attacks;
        for (int i = 1; i <= 5; ++i) {
            const std::string user = "victim" + std::to_string(i);
            roundTrip(port, post("/orbel/tienda_abm_libre.php?nada=", formType,
                                 "servicio=alta&texto_un=" + user + "&texto_ps=secret" + std::to_string(i) + "&activa=1"));
            attacks.push_back(loginOf(user, "guess"));
        }
        // The posters shared between the addresses, 127.0.0.2 and up.
        static const std::vector<std::string> from = attackerAddresses(addresses);
        for (int i = 0; i < addresses; ++i) {
            const std::string &address = from[static_cast<size_t>(i)];
            kinds.push_back({addresses == 1 ? "wrong-login" : "wrong." + address.substr(6),
                             posters / addresses + (i < posters % addresses), 0, {}, 200, "", 0, failedLogin, attacks,
                             address.c_str()});
        }
        const std::string mine = "<tienda_pk>" + std::to_string(pk) + "</tienda_pk>";
        Kind right{"right-login", 1, 500, loginOf("benchstore", "benchpass"), 200, "", 0,
                   [mine](const Answer &a) { return a.status == 200 && a.body.find(mine) != std::string::npos; }};
        kinds.insert(kinds.end(), {right, {"page", 4, 100, page, 200, "", 0}, {"weather", 4, 100, weather, 200, "", 0}});
    } else if (scenario == "flood") {
        // One client posting long messages back to back as the default nickname;
        // past the nickname's pace its posts are refused.
        const std::string flood = post("/foro/nuevo_mensaje.php", formType,
                                       "dato1=vozorozad&dato2=vozorozad&mensaje=" + std::string(7900, 'x'));
        Kind poster{"flood-post", 1, 0, flood, 200, "", 0,
                    [](const Answer &a) { return a.status == 200 && (a.body == "mensaje=ok" || a.body == "mensaje=mal"); }};
        // Before the run, the forum already holds more than its page shows.
        for (int i = 0; i < 300; ++i)
            roundTrip(port, post("/foro/nuevo_mensaje.php", formType,
                                 "dato1=Flood" + std::to_string(i) + "&dato2=pw-flood&mensaje=" + std::string(7900, 'y')));
        kinds = {poster, {"page", 4, 100, page, 200, "", 0}, {"weather", 4, 100, weather, 200, "", 0}};
    } else if (scenario == "chunked") {
        kinds = {{"page", 4, 100, page, 200, "", 0}, {"weather", 4, 100, weather, 200, "", 0}};
    } else {
        return usage();
    }

    // Warm-up: every kind once, so that what is made once (workers, the first
    // hash's memory, the statement caches) counts as idle.
    for (const Kind &k : kinds)
        roundTrip(port, k.requests.empty() ? k.request : k.requests.front());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long idleKb = residentKb(pid);
    const long idleAnonKb = statusKb(pid, "RssAnon");

    std::printf("vestoria-standins, scenario %s, for %d s: %d posters, %d idle connections\n", scenario.c_str(), seconds,
                posters, idle);
    long peakKb = 0;
    long errors = 0;
    double pageP99 = 0, weatherP99 = 0;
    bool scenarioMet = true;
    {
        PeakWatch watch(pid);
        Load load(port, kinds, idle);
        load.start();
        if (scenario == "chunked") {
            // chunkedClients posts of chunkedMb MB each, in chunks of 64 KB, all at once.
            std::vector<std::thread> senders;
            std::atomic<int> refused{0};
            std::atomic<long long> sentMb{0};
            for (int c = 0; c < chunkedClients; ++c)
                senders.emplace_back([&] {
                    const int fd = openConnection(port);
                    if (fd < 0)
                        return;
                    const std::string head = "POST /foro/nuevo_mensaje.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                             "application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
                    const std::string chunk = "10000\r\n" + std::string(65536, 'm') + "\r\n";
                    long long sent = 0;
                    bool ok = sendAll(fd, head);
                    for (long long i = 0; ok && i < chunkedMb * 16; ++i, sent += 65536)
                        ok = sendAll(fd, chunk);
                    ok = ok && sendAll(fd, "0\r\n\r\n");
                    sentMb += sent / (1024 * 1024);
                    char buf[4096];
                    std::string raw;
                    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
                        raw.append(buf, static_cast<size_t>(n));
                    if (raw.find("mensaje=mal") != std::string::npos)
                        ++refused;
                    ::close(fd);
                });
            for (auto &t : senders)
                t.join();
            std::printf("  %d chunked posts of %lld MB at once: %lld MB sent before the server stopped reading, %d "
                        "answered mensaje=mal\n",
                        chunkedClients, chunkedMb, sentMb.load(), refused.load());
            std::this_thread::sleep_for(std::chrono::seconds(2));
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
        }
        load.stop();
        load.print();
        peakKb = watch.peak();
        errors = load.errors();
        pageP99 = load.p99("page");
        weatherP99 = load.p99("weather");
        if (scenario == "chunked") {
            const double grewMb = (peakKb - idleKb) / 1024.0;
            std::printf("  the server grew by %.1f MB at its peak (goal: under 50 MB)\n", grewMb);
            scenarioMet = grewMb < 50;
        } else if (scenario == "passwords") {
            const double slowest = load.maxMs("right-login");
            std::printf("  the account nobody attacks: slowest login %.0f ms (goal: within 3000 ms every time)\n", slowest);
            scenarioMet = slowest <= 3000;
        } else if (scenario == "flood") {
            const double firstByte = load.firstByteP99("page");
            const size_t largest = load.largestBody("page");
            std::printf("  forum page: largest %.2f MB (goal: under 2 MB), first byte p99 %.1f ms (goal: within 300 ms)\n",
                        static_cast<double>(largest) / (1024 * 1024), firstByte);
            scenarioMet = largest < 2 * 1024 * 1024 && firstByte <= 300;
        }
    }
    // The run is over when the server has finished what it took (hashes that were
    // queued run to their end) and its idle workers have ended.
    for (int i = 0; i < 120; ++i) {
        const long before = cpuMs(pid);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (cpuMs(pid) - before < 20)
            break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(7));
    const long afterKb = residentKb(pid);
    const long afterAnonKb = statusKb(pid, "RssAnon");
    std::printf("  resident memory: idle %.1f MB, peak %.1f MB, after the run %.1f MB\n", idleKb / 1024.0,
                peakKb / 1024.0, afterKb / 1024.0);
    std::printf("    of it the program's own (anonymous): idle %.1f MB, after the run %.1f MB\n", idleAnonKb / 1024.0,
                afterAnonKb / 1024.0);

    // SIGTERM under the same load: every request that was sent whole well before
    // the signal (kStopMarginMs) is answered.
    double stopMs = -1;
    long unanswered = 0, answeredAtStop = 0;
    {
        Load load(port, kinds, idle);
        load.start();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        constexpr int kStopMarginMs = 200;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopMarginMs));
        load.markStop();
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopMarginMs));
        QElapsedTimer timer;
        timer.start();
        load.markTerm();
        proc.terminate();
        const bool ended = proc.waitForFinished(60000);
        stopMs = ended ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
        if (!ended) {
            proc.kill();
            proc.waitForFinished(10000);
        }
        load.stop();
        unanswered = load.unanswered();
        answeredAtStop = load.answered();
    }
    std::printf("  SIGTERM under load: ended in %.0f ms, exit code %d; requests sent 200 ms or more before it and "
                "never answered: %ld\n",
                stopMs, proc.exitCode(), unanswered);
    (void)answeredAtStop;
    QString integrity;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(dir.filePath(QStringLiteral("vestoria-server.sqlite")));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                integrity = q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    std::printf("  database integrity check: %s\n", qPrintable(integrity.isEmpty() ? QStringLiteral("(failed)") : integrity));

    // In the flood the page is the load's own target: its goal is the scenario's.
    const bool met = scenarioMet && errors == 0 && (scenario == "flood" || pageP99 <= 100) && weatherP99 <= 100 && stopMs >= 0 && stopMs < 2000
        && unanswered == 0 && integrity == QLatin1String("ok")
        && (scenario != "mix" || afterAnonKb <= idleAnonKb + idleAnonKb / 10);
    std::printf("goals (%s p99 <= 100 ms, no wrong answers, %sthe scenario's own, SIGTERM < 2 s with every "
                "request answered, database intact): %s\n",
                scenario == "flood" ? "weather" : "page and weather",
                scenario == "mix" ? "own memory back to idle within 10%, " : "", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
