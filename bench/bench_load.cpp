// The stand-in server under load and beside clients that misbehave.
//
//   bench_load [--scenario mix|passwords|flood|chunked|new-nicknames|new-accounts|spread-wrong|owner|costs]
//              [--seconds N] [--posters N] [--idle N] [--server PATH]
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
//               accounts, back to back, and one client logging into an account
//               nobody attacks every 500 ms (goal: within 3 s every time)
//   flood       one client posting messages of 7,900 bytes back to back as the
//               default nickname, after 300 such posts (goal: the page under 2 MB,
//               its first byte within 300 ms)
//   chunked     four posts of 150 MB each in chunks, at once (goal: the server
//               grows by less than 50 MB)
// Password floods spread so that no account is guessed at twice, from 127.0.0.2,
// each beside one client on 127.0.0.1 logging into an account nobody attacks every
// 500 ms (goal: within 3 s every time, never refused):
//   new-nicknames  --posters clients posting to the forum under a new nickname each time
//   new-accounts   --posters clients making a new store account each time
//   spread-wrong   --posters clients logging in with wrong passwords for 200 accounts in turn
//   owner          five clients on 127.0.0.2 sending one wrong password a second each
//                  for the account of the owner, who logs in from 127.0.0.1 every 2 s
//                  (goals: every login of the owner within 15 s, the attackers' passwords
//                  checked at most a handful of times a minute)
//   costs          single requests from 127.0.0.2 that cost much work when their fields
//                  are not held to their limits: a store user name of 80,000 x U+FDFA, of
//                  1 MB and of 8 MB, a catalogue search with 8 MB of Keywords, then eight
//                  of those at once (goals: each answered within 0.5 s, using at most
//                  0.5 s of the server's CPU)
// Every scenario holds --idle connections that sent half a request and then say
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
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Answer {
    int status = 0; // 0: no answer
    std::string body;
    double firstByteMs = 0;   // from the request sent to the first byte of the answer
    Clock::time_point sent{}; // when the whole request had been sent (epoch: never)
};

// from: the loopback address the connection comes from (loopback has all of
// 127/8), or the system's choice.
int openConnection(int port, const std::string &from = {})
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (!from.empty()) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1
            || ::bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0) {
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

Answer roundTrip(int port, const std::string &request, const std::string &from = {})
{
    Answer a;
    const int fd = openConnection(port, from);
    if (fd < 0)
        return a;
    std::string raw;
    if (sendAll(fd, request)) {
        a.sent = Clock::now();
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            if (raw.empty())
                a.firstByteMs = std::chrono::duration<double, std::milli>(Clock::now() - a.sent).count();
            raw.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    const size_t head = raw.find("\r\n\r\n");
    if (head == std::string::npos || raw.compare(0, 5, "HTTP/") != 0 || raw.size() < 12)
        return a;
    a.status = std::atoi(raw.c_str() + 9);
    a.body = raw.substr(head + 4);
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
    std::string from = {};                          // the clients' loopback address, when not the system's choice
    std::function<std::string()> make = {};         // a new request each time, instead of request(s)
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
            const int fd = openConnection(m_port);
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

long residentKb(qint64 pid)
{
    return statusKb(pid, "VmRSS");
}

// User and system time used so far, in milliseconds.
long cpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const long ticks = fields.value(11).toLong() + fields.value(12).toLong(); // utime, stime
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

// Attackers come from one loopback address, the client they must not hurt from another.
const char *const kAttacker = "127.0.0.2";
const char *const kInnocent = "127.0.0.1";

// The attackers' passwords that were checked (answered as wrong, not as "busy"):
// all, and those after the first 20 s of the run (the guessing slowed down fully).
std::atomic<long> g_checked{0};
std::atomic<long> g_checkedLate{0};
std::atomic<long long> g_lateFrom{0}; // steady clock, in its ticks

bool spreadScenario(const std::string &scenario)
{
    return scenario == "new-nicknames" || scenario == "new-accounts" || scenario == "spread-wrong" || scenario == "owner";
}

// The attackers of a spread password flood (or of the owner's own account), from
// kAttacker. checked counts the attackers' passwords that were checked (answered as
// wrong, not as "busy").
std::vector<Kind> spreadFlood(const std::string &scenario, int port, int posters)
{
    const std::string formType = "application/x-www-form-urlencoded";
    const auto loginOf = [formType](const std::string &user, const std::string &password) {
        return post("/orbel/tienda_consulta.php?nada=", formType, "texto_un=" + user + "&texto_ps=" + password);
    };
    const auto failedLogin = [](const Answer &a) {
        if (a.body.find("Invalid username or password") != std::string::npos) {
            ++g_checked;
            if (Clock::now().time_since_epoch().count() >= g_lateFrom)
                ++g_checkedLate;
        }
        return a.status == 200 && a.body.find("<tienda_pk>0</tienda_pk>") != std::string::npos;
    };
    if (scenario == "new-nicknames") {
        // Every post a new identity: one hash each.
        return {{"new-nick", posters, 0, {}, 200, "", 0,
                 [](const Answer &a) { return a.status == 200 && (a.body == "mensaje=nuevo" || a.body == "mensaje=mal"); }, {},
                 kAttacker, numbered([formType](long n) {
                     return post("/foro/nuevo_mensaje.php", formType,
                                 "dato1=Newcomer+" + std::to_string(n) + "&dato2=pw-newcomer&mensaje=hello");
                 })}};
    }
    if (scenario == "new-accounts") {
        return {{"new-account", posters, 0, {}, 200, "", 0,
                 [](const Answer &a) {
                     return a.status == 200
                         && (a.body.find("<confirmacion>alta<") != std::string::npos
                             || a.body.find("<confirmacion>no modifico<") != std::string::npos);
                 },
                 {}, kAttacker, numbered([formType](long n) {
                     return post("/orbel/tienda_abm_libre.php?nada=", formType,
                                 "servicio=alta&texto_un=newshop" + std::to_string(n) + "&texto_ps=pw-newshop&activa=1");
                 })}};
    }
    if (scenario == "spread-wrong") {
        // 200 accounts, guessed at in turn.
        std::vector<std::thread> makers;
        for (int t = 0; t < 8; ++t)
            makers.emplace_back([&, t] {
                for (int i = t; i < 200; i += 8)
                    roundTrip(port, post("/orbel/tienda_abm_libre.php?nada=", formType,
                                         "servicio=alta&texto_un=spread" + std::to_string(i) + "&texto_ps=secret" + std::to_string(i) + "&activa=1"),
                              "127.0.0.3");
            });
        for (auto &t : makers)
            t.join();
        return {{"wrong-login", posters, 0, {}, 200, "", 0, failedLogin, {}, kAttacker,
                 numbered([loginOf](long n) { return loginOf("spread" + std::to_string(n % 200), "guess"); })}};
    }
    // owner: five wrong passwords a second for the owner's own account.
    return {{"wrong-login", 5, 1000, loginOf("benchstore", "guess"), 200, "", 0, failedLogin, {}, kAttacker}};
}

// Single requests that would cost much work if their fields were not held to their
// limits, from kAttacker, one after the other and then eight at once: the time to
// each answer and the server's CPU time meanwhile. True when each took at most
// 0.5 s and 0.5 s of CPU (eight at once: 4 s of CPU in all).
bool runCosts(int port, qint64 pid, long (*cpuMs)(qint64))
{
    const std::string formType = "application/x-www-form-urlencoded";
    const auto repeated = [](const std::string &piece, size_t times) {
        std::string out;
        out.reserve(piece.size() * times);
        for (size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    const std::string search = "Service=AWSECommerceService&AWSAccessKeyId=bench&Operation=ItemSearch&SearchIndex=Apparel";
    const std::vector<std::pair<std::string, std::string>> requests = {
        {"login, user name 80,000 x U+FDFA",
         post("/orbel/tienda_consulta.php?nada=", formType, "texto_un=" + repeated("%EF%B7%BA", 80000) + "&texto_ps=pw")},
        {"login, user name of 1 MB",
         post("/orbel/tienda_consulta.php?nada=", formType, "texto_un=" + std::string(1 << 20, 'a') + "&texto_ps=pw")},
        {"new account, user name of 8 MB",
         post("/orbel/tienda_abm_libre.php?nada=", formType,
              "servicio=alta&texto_ps=pw-long&texto_un=" + std::string(8 * 1024 * 1024 - 64, 'a'))},
        {"collection query, 80,000 x U+FDFA",
         post("/orbel/tienda_colecciones_consulta.php?nada=", formType, "texto_ps=pw&texto_un=" + repeated("%EF%B7%BA", 80000))},
        {"catalogue, Keywords of 8 MB",
         post("/catalogue/onca/xml", formType, search + "&Keywords=" + repeated("shirt+", 1398000))},
    };
    bool met = true;
    for (const auto &[name, request] : requests) {
        const long cpuBefore = cpuMs(pid);
        const auto begun = Clock::now();
        const Answer a = roundTrip(port, request, kAttacker);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
        const long cpu = cpuMs(pid) - cpuBefore;
        std::printf("  %-36s %7.1f ms, server CPU %4ld ms, status %d\n", name.c_str(), ms, cpu, a.status);
        met = met && ms <= 500 && cpu <= 500 && a.status != 0;
    }
    const std::string &keywords = requests.back().second;
    std::vector<std::thread> eight;
    std::vector<double> ms(8, 0);
    const long cpuBefore = cpuMs(pid);
    for (size_t i = 0; i < 8; ++i)
        eight.emplace_back([&, i] {
            const auto begun = Clock::now();
            roundTrip(port, keywords, kAttacker);
            ms[i] = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
        });
    for (auto &t : eight)
        t.join();
    const long cpu = cpuMs(pid) - cpuBefore;
    const double slowest = *std::max_element(ms.begin(), ms.end());
    std::printf("  %-36s %7.1f ms the slowest, server CPU %4ld ms in all\n", "eight of the Keywords at once", slowest, cpu);
    return met && slowest <= 500 && cpu <= 8 * 500;
}

int usage()
{
    std::fprintf(stderr, "usage: bench_load [--scenario mix|passwords|flood|chunked|new-nicknames|new-accounts|spread-wrong|"
                         "owner|costs] [--seconds N] [--posters N] [--idle N] [--server PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 20, posters = -1, idle = 40;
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
    if (seconds < 1 || idle < 0)
        return usage();

    QTemporaryDir dir;
    QProcess proc;
    proc.setStandardErrorFile(QProcess::nullDevice());
    proc.start(server, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path()});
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
    long long chunkedMb = 150;
    int chunkedClients = 4;
    if (scenario == "mix") {
        kinds = {
            // The wrong posters guess at another nickname than the right ones post
            // as (that one is locked at once), and each right poster keeps to its
            // nickname's pace.
            {"wrong-post", posters, 0, post("/foro/nuevo_mensaje.php", formType, "dato1=Target&dato2=guess&mensaje=load+test"),
             200, "mensaje=mal", 0},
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
        Kind wrong{"wrong-login", posters, 0, {}, 200, "", 0, failedLogin, attacks};
        const std::string mine = "<tienda_pk>" + std::to_string(pk) + "</tienda_pk>";
        Kind right{"right-login", 1, 500, loginOf("benchstore", "benchpass"), 200, "", 0,
                   [mine](const Answer &a) { return a.status == 200 && a.body.find(mine) != std::string::npos; }};
        kinds = {wrong, right, {"page", 4, 100, page, 200, "", 0}, {"weather", 4, 100, weather, 200, "", 0}};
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
    } else if (spreadScenario(scenario) || scenario == "costs") {
        // The innocent client logs into an account nobody attacks (in "owner": its
        // own account, under attack), and is never refused.
        const std::string mine = "<tienda_pk>" + std::to_string(pk) + "</tienda_pk>";
        Kind innocent{scenario == "owner" ? "owner-login" : "right-login", 1, scenario == "owner" ? 2000 : 500,
                      loginOf("benchstore", "benchpass"), 200, "", 0,
                      [mine](const Answer &a) { return a.status == 200 && a.body.find(mine) != std::string::npos; }, {},
                      kInnocent};
        if (scenario != "costs")
            kinds = spreadFlood(scenario, port, posters);
        kinds.push_back(innocent);
        kinds.push_back({"page", 4, 100, page, 200, "", 0, {}, {}, kInnocent});
        kinds.push_back({"weather", 4, 100, weather, 200, "", 0, {}, {}, kInnocent});
    } else {
        return usage();
    }

    // Warm-up: every kind once, so that what is made once (workers, the first
    // hash's memory, the statement caches) counts as idle.
    for (const Kind &k : kinds)
        if (!k.request.empty())
            roundTrip(port, k.request, k.from);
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
        } else if (scenario == "costs") {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            scenarioMet = runCosts(port, pid, cpuMs);
            std::this_thread::sleep_for(std::chrono::seconds(2));
        } else {
            g_checked = 0;
            g_checkedLate = 0;
            g_lateFrom = (Clock::now() + std::chrono::seconds(20)).time_since_epoch().count();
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
        } else if (scenario == "owner") {
            const double slowest = load.maxMs("owner-login");
            const double perMinute = seconds > 20 ? g_checkedLate * 60.0 / (seconds - 20) : 0;
            std::printf("  the owner: slowest login %.0f ms (goal: within 15000 ms every time); the attackers' passwords "
                        "checked: %ld, %.1f a minute after the first 20 s (goal: at most 6)\n",
                        slowest, g_checked.load(), perMinute);
            scenarioMet = slowest <= 15000 && perMinute <= 6;
        } else if (spreadScenario(scenario) || scenario == "costs") {
            const double slowest = load.maxMs("right-login");
            std::printf("  the account nobody attacks: slowest login %.0f ms (goal: within 3000 ms every time, never "
                        "refused)\n",
                        slowest);
            scenarioMet = scenarioMet && slowest <= 3000;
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
