// The stand-in server under load and beside clients that misbehave.
//
//   bench_load [--seconds N] [--posters N] [--idle N] [--server PATH]
//                                              (default: 20 s, 50 posters, 40 idle)
//
// Starts the real vestoria-standins on a free loopback port with a data folder of
// its own and drives, for the given time, a mix of clients, each on a thread of its
// own, one request per connection:
//   wrong-post  forum posts with a wrong password, back to back (--posters of them)
//   right-post  forum posts with the right password (2 clients, one every 500 ms)
//   page        forum page GETs (4 clients, one every 100 ms)
//   weather     weather GETs (4 clients, one every 100 ms)
//   catalogue   catalogue searches (2 clients, one every 100 ms)
//   picture     picture downloads, 200 KB (2 clients, one every 100 ms)
//   upload      picture uploads, 200 KB multipart (1 client, one every 500 ms)
// and holds --idle connections that sent half a request and then say nothing (each
// one opened again as soon as the server gives it up). A paced client that falls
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
};

int openConnection(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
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

Answer roundTrip(int port, const std::string &request)
{
    Answer a;
    const int fd = openConnection(port);
    if (fd < 0)
        return a;
    std::string raw;
    if (sendAll(fd, request)) {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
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
};

struct Tally {
    std::mutex mutex;
    std::vector<double> ms;
    long errors = 0;
    std::string firstError;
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
    double p99(const std::string &kind) const
    {
        auto &t = const_cast<Tally &>(m_tally.at(kind));
        std::lock_guard lk(t.mutex);
        std::vector<double> ms = t.ms;
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(ms.size())))];
    }

private:
    void client(const Kind &k, int index)
    {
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
            const Answer a = roundTrip(m_port, k.request);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
            const bool right = a.status == k.status && (k.body.empty() || a.body == k.body)
                && (k.bodySize == 0 || a.body.size() == k.bodySize);
            std::lock_guard lk(t.mutex);
            if (m_stop && a.status == 0)
                break; // cut by the end of the run
            t.ms.push_back(ms);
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

int usage()
{
    std::fprintf(stderr, "usage: bench_load [--seconds N] [--posters N] [--idle N] [--server PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 20, posters = 50, idle = 40;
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
        else if (a == "--server")
            server = QString::fromLocal8Bit(argv[++i]);
        else
            return usage();
    }
    if (seconds < 1 || posters < 0 || idle < 0)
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
    if (roundTrip(port, rightPost).body != "mensaje=nuevo")
        return std::fprintf(stderr, "bench_load: cannot make the forum identity\n"), 1;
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

    std::vector<Kind> kinds = {
        {"wrong-post", posters, 0, post("/foro/nuevo_mensaje.php", formType, "dato1=Bench&dato2=guess&mensaje=load+test"), 200,
         "mensaje=mal", 0},
        {"right-post", 2, 500, rightPost, 200, "mensaje=ok", 0},
        {"page", 4, 100, get("/foro/foro.php?nada=0.5"), 200, "", 0},
        {"weather", 4, 100, get("/weather/globalweather.asmx/GetWeather?CityName=Paris+Orly&CountryName=France"), 200, "", 0},
        {"catalogue", 2, 100,
         get("/catalogue/onca/xml?Service=AWSECommerceService&AWSAccessKeyId=bench&Operation=ItemSearch&SearchIndex=Apparel"
             "&Keywords=shirt"),
         200, "", 0},
        {"picture", 2, 100, get("/orbel/archivos/" + pictureName), 200, "", jpeg.size()},
        {"upload", 1, 500, upload, 200, "ok", 0},
    };
    if (posters == 0)
        kinds.erase(kinds.begin());

    // Warm-up: every kind once, so that what is made once (workers, the first
    // hash's memory, the statement caches) counts as idle.
    for (const Kind &k : kinds)
        roundTrip(port, k.request);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long idleKb = residentKb(pid);
    const long idleAnonKb = statusKb(pid, "RssAnon");

    std::printf("vestoria-standins under load for %d s: %d wrong-password posters, %d idle connections\n", seconds,
                posters, idle);
    long peakKb = 0;
    long errors = 0;
    double pageP99 = 0, weatherP99 = 0;
    {
        PeakWatch watch(pid);
        Load load(port, kinds, idle);
        load.start();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        load.stop();
        load.print();
        peakKb = watch.peak();
        errors = load.errors();
        pageP99 = load.p99("page");
        weatherP99 = load.p99("weather");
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

    // SIGTERM under the same load.
    double stopMs = -1;
    {
        Load load(port, kinds, idle);
        load.start();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        QElapsedTimer timer;
        timer.start();
        proc.terminate();
        const bool ended = proc.waitForFinished(60000);
        stopMs = ended ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
        if (!ended) {
            proc.kill();
            proc.waitForFinished(10000);
        }
    }
    std::printf("  SIGTERM under load: ended in %.0f ms, exit code %d\n", stopMs, proc.exitCode());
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

    const bool met = errors == 0 && pageP99 < 100 && weatherP99 < 100 && stopMs >= 0 && stopMs < 2000
        && integrity == QLatin1String("ok") && afterAnonKb <= idleAnonKb + idleAnonKb / 10;
    std::printf("goals (page and weather p99 < 100 ms, no wrong answers, own memory back to idle within 10%%, "
                "SIGTERM < 2 s, database intact): %s\n",
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
