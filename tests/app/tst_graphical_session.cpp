#include "Fixtures.h"
#include "TestMain.h"
#include "Waits.h"

#include "app/GraphicalSession.h"

#include <QDir>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Whether the peer of a connected socket has closed it, told without waiting
// unless `wait` is given: what it sent is read and dropped.
bool peerClosed(int fd, int wait = 0)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0)
            return false;
        char bytes[4096];
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0)
            return errno != EAGAIN && errno != EINTR;
    }
}

// A stand-in X server on display :N (the abstract socket the X library tries
// first): it answers each connection's setup with a success and no screens, all
// that opening a display asks, and keeps the connections. It serves on a thread of
// its own, as the check opens the display on the test's thread.
class FakeXServer {
public:
    FakeXServer()
    {
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int n = 4000 + ::getpid() % 2000, tries = 0; m_display.isEmpty() && tries < 2000; ++n, ++tries) {
            const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(n);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path + 1, name.constData(), size_t(name.size()));
            if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a),
                       socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()))) == 0)
                m_display = ':' + QByteArray::number(n);
        }
        ::listen(m_listen, 8);
        if (::pipe2(m_stop, O_CLOEXEC) != 0)
            m_stop[0] = m_stop[1] = -1;
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeXServer()
    {
        if (::write(m_stop[1], "x", 1) != 1)
            std::abort();
        m_thread.join();
        for (int fd : m_clients)
            ::close(fd);
        for (int fd : {m_listen, m_stop[0], m_stop[1]})
            ::close(fd);
    }
    FakeXServer(const FakeXServer &) = delete;
    FakeXServer &operator=(const FakeXServer &) = delete;

    QByteArray display() const { return m_display; }
    int accepted() const
    {
        const std::lock_guard lock(m_mutex);
        return int(m_clients.size());
    }
    // Whether connection i (from 0) had been closed by its client when the next
    // one came.
    bool closedWhenTheNextCame(int i) const
    {
        const std::lock_guard lock(m_mutex);
        return m_closedAtNext.at(size_t(i));
    }
    // Whether connection i is closed now, or within `wait` milliseconds.
    bool closed(int i, int wait = 0) const
    {
        int fd = -1;
        {
            const std::lock_guard lock(m_mutex);
            fd = m_clients.at(size_t(i));
        }
        return peerClosed(fd, wait);
    }

private:
    void serve()
    {
        for (;;) {
            pollfd p[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno == EINTR)
                continue;
            if (p[1].revents)
                return;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            {
                const std::lock_guard lock(m_mutex);
                if (!m_clients.empty())
                    m_closedAtNext.push_back(peerClosed(m_clients.back()));
                m_clients.push_back(fd);
            }
            // The setup request, then the reply: success, protocol 11.0, 32 bytes
            // more (the fixed part, its resource ids' base and mask, no screens).
            pollfd request{fd, POLLIN, 0};
            char bytes[4096];
            if (::poll(&request, 1, vst::test::entryTimeLeftMs()) == 1 && ::recv(fd, bytes, sizeof bytes, 0) > 0) {
                unsigned char reply[40] = {1, 0, 11, 0, 0, 0, 8, 0};
                reply[10] = 0x20;                                     // resource id base 0x00200000
                reply[12] = 0xff, reply[13] = 0xff, reply[14] = 0x1f; // mask 0x001fffff
                ::send(fd, reply, sizeof reply, MSG_NOSIGNAL);
            }
        }
    }

    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    QByteArray m_display;
    mutable std::mutex m_mutex;
    std::vector<int> m_clients;
    std::vector<bool> m_closedAtNext;
    std::thread m_thread;
};

// The variables of the window system set as the settings ("NAME=value", where
// "@x" stands for the stand-in X server's display), all others of them removed,
// for the life of this object; any other variable a setting names is put back as
// it was too.
class SessionSettings {
public:
    SessionSettings(const QStringList &settings, const QByteArray &display)
    {
        for (const char *name : kNames) {
            keep(name);
            qunsetenv(name);
        }
        for (const QString &setting : settings) {
            const QByteArray name = setting.section(u'=', 0, 0).toLocal8Bit();
            keep(name);
            qputenv(name, setting.section(u'=', 1).toLocal8Bit().replace("@x", display));
        }
    }
    ~SessionSettings()
    {
        for (const Kept &k : m_kept)
            k.set ? qputenv(k.name, k.value) : qunsetenv(k.name);
    }
    static constexpr const char *kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};

private:
    void keep(const QByteArray &name)
    {
        for (const Kept &k : m_kept)
            if (k.name == name)
                return;
        m_kept.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }

    struct Kept {
        QByteArray name;
        bool set;
        QByteArray value;
    };
    std::vector<Kept> m_kept;
};

// Whether this Qt has a Wayland platform plugin among its own.
bool qtHasWaylandPlugin()
{
    return !QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms"_s)
                .entryList({u"libqwayland*"_s}, QDir::Files)
                .isEmpty();
}

// A socket listening where WAYLAND_DISPLAY will name it: a compositor as far as a
// connection to it goes.
class ListeningSocket {
public:
    explicit ListeningSocket(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, m_path.constData(), size_t(std::min<qsizetype>(m_path.size(), sizeof a.sun_path - 1)));
        m_listening = ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_fd, 8) == 0;
    }
    ~ListeningSocket() { ::close(m_fd); }
    bool listening() const { return m_listening; }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_listening = false;
};

QByteArrayList argumentsWith(const QByteArrayList &arguments, const QByteArray &display)
{
    QByteArrayList args{"vestoria"};
    for (QByteArray a : arguments)
        args << a.replace("@x", display);
    return args;
}

} // namespace

// Started where no window system can be had, the program says so in one line of
// its own and ends with a failure status, instead of Qt's abort that tells the
// user to reinstall it.
class TestGraphicalSession : public QObject {
    Q_OBJECT

private slots:
    void withoutADisplayTheProgramSaysSoAndEnds_data()
    {
        // Environment variables set for the start (all others of the window system
        // removed), and what the line names.
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("named");
        QTest::newRow("nothing set") << QStringList() << u"DISPLAY is not set"_s;
        QTest::newRow("a display that does not open")
            << QStringList{u"DISPLAY=:65000"_s} << u"the display :65000 cannot be opened"_s;
        QTest::newRow("X11 asked for, no DISPLAY")
            << QStringList{u"QT_QPA_PLATFORM=xcb"_s} << u"DISPLAY is not set (platform xcb)"_s;
        QTest::newRow("Wayland asked for, no WAYLAND_DISPLAY")
            << QStringList{u"QT_QPA_PLATFORM=wayland"_s, u"DISPLAY=:65000"_s}
            << u"WAYLAND_DISPLAY is not set (platform wayland)"_s;
        QTest::newRow("Wayland, then X11 with options")
            << QStringList{u"QT_QPA_PLATFORM=wayland;xcb:nograb"_s} << u"DISPLAY is not set (platform xcb)"_s;
        // Qt's own choice tries Wayland first where WAYLAND_DISPLAY is set.
        QTest::newRow("WAYLAND_DISPLAY naming no compositor")
            << QStringList{u"WAYLAND_DISPLAY=nonexistent"_s}
            << u"DISPLAY is not set, the Wayland display nonexistent cannot be reached"_s;
        QTest::newRow("WAYLAND_DISPLAY naming no compositor, a display that does not open")
            << QStringList{u"WAYLAND_DISPLAY=nonexistent"_s, u"DISPLAY=:65000"_s}
            << u"the display :65000 cannot be opened, the Wayland display nonexistent cannot be reached"_s;
        QTest::newRow("a Wayland session without WAYLAND_DISPLAY")
            << QStringList{u"XDG_SESSION_TYPE=wayland"_s} << u"DISPLAY is not set, WAYLAND_DISPLAY is not set"_s;
        // "@c" stands for a socket that listens as a compositor's does.
        QTest::newRow("a compositor, but no Wayland plugin in Qt")
            << QStringList{u"WAYLAND_DISPLAY=@c"_s} << u"Qt's Wayland platform plugin is not installed"_s;
    }
    void withoutADisplayTheProgramSaysSoAndEnds()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, named);
        const QString compositor = vst::test::newFolder(u"compositor"_s) + u"/wayland-9"_s;
        std::optional<ListeningSocket> listening;
        if (settings.contains(u"WAYLAND_DISPLAY=@c"_s)) {
            if (qtHasWaylandPlugin())
                QSKIP("this Qt has a Wayland platform plugin");
            listening.emplace(compositor);
            QVERIFY(listening->listening());
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : SessionSettings::kNames)
            env.remove(QString::fromLatin1(name));
        for (const QString &setting : settings)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1).replace(u"@c"_s, compositor));
        env.insert(u"XDG_DATA_HOME"_s, vst::test::newFolder(u"data"_s));

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(vst::test::buildDir() + u"/bin/vestoria"_s, QStringList());
        QVERIFY2(program.waitForStarted(vst::test::entryTimeLeftMs()), qPrintable(program.errorString()));
        if (!program.waitForFinished(vst::test::entryTimeLeftMs())) {
            program.kill();
            program.waitForFinished(vst::test::entryTimeLeftMs());
            QFAIL("the program did not end");
        }
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(u"it crashed:\n"_s + err));
        QVERIFY2(program.exitCode() != 0, qPrintable(err));
        QVERIFY2(err.endsWith(u'\n') && err.count(u'\n') == 1, qPrintable(err));
        QVERIFY2(err.startsWith(u"Vestoria needs a graphical session"_s), qPrintable(err));
        QVERIFY2(err.contains(named), qPrintable(err));
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
    }

    // Where one of the platforms asked for needs no display, or is one the program
    // does not know, the choice is Qt's (the tests themselves run offscreen).
    void otherPlatformsAreLeftToQt_data()
    {
        QTest::addColumn<QByteArray>("platforms");
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<bool>("refused");
        QTest::newRow("offscreen") << QByteArray("offscreen") << QByteArrayList() << false;
        QTest::newRow("X11, else offscreen") << QByteArray("xcb;offscreen") << QByteArrayList() << false;
        QTest::newRow("VNC with options") << QByteArray("vnc:size=800x600") << QByteArrayList() << false;
        QTest::newRow("offscreen asked for in the arguments")
            << QByteArray("xcb") << QByteArrayList{"-platform", "offscreen"} << false;
        QTest::newRow("X11 asked for in the arguments")
            << QByteArray("offscreen") << QByteArrayList{"--platform", "xcb"} << true;
        QTest::newRow("X11 alone") << QByteArray("xcb") << QByteArrayList() << true;
    }
    void otherPlatformsAreLeftToQt()
    {
        QFETCH(QByteArray, platforms);
        QFETCH(QByteArrayList, arguments);
        QFETCH(bool, refused);
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", platforms);
        QByteArrayList args{"vestoria"};
        args += arguments;
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const QString said = missingGraphicalSession(int(args.size()), argv.data());
        qputenv("QT_QPA_PLATFORM", platform);
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        QCOMPARE(!said.isEmpty(), refused);
    }

    // Where the X display opens, the program starts whatever Qt tries first, and the
    // check's connection stays open until the program lets it go: an X server whose
    // last client leaves resets and refuses connections meanwhile.
    void aDisplayThatOpensIsEnough_data()
    {
        // "@x" stands for the stand-in X server's display.
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::newRow("Qt's choice") << QStringList{u"DISPLAY=@x"_s} << QByteArrayList();
        QTest::newRow("Qt's choice, WAYLAND_DISPLAY naming no compositor")
            << QStringList{u"DISPLAY=@x"_s, u"WAYLAND_DISPLAY=nonexistent"_s} << QByteArrayList();
        QTest::newRow("Qt's choice, WAYLAND_DISPLAY empty")
            << QStringList{u"DISPLAY=@x"_s, u"WAYLAND_DISPLAY="_s} << QByteArrayList();
        QTest::newRow("Qt's choice, a Wayland session")
            << QStringList{u"DISPLAY=@x"_s, u"XDG_SESSION_TYPE=wayland"_s} << QByteArrayList();
        QTest::newRow("Qt's choice, the display in the arguments")
            << QStringList{u"DISPLAY=:65000"_s} << QByteArrayList{"-display", "@x"};
        QTest::newRow("X11 asked for") << QStringList{u"DISPLAY=@x"_s, u"QT_QPA_PLATFORM=xcb"_s} << QByteArrayList();
        QTest::newRow("Wayland, then X11")
            << QStringList{u"DISPLAY=@x"_s, u"QT_QPA_PLATFORM=wayland;xcb"_s, u"WAYLAND_DISPLAY=nonexistent"_s}
            << QByteArrayList();
    }
    void aDisplayThatOpensIsEnough()
    {
        QFETCH(QStringList, settings);
        QFETCH(QByteArrayList, arguments);
        FakeXServer server;
        QVERIFY(!server.display().isEmpty());
        QByteArrayList args = argumentsWith(arguments, server.display());
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        HeldDisplay held;
        QString said;
        {
            const SessionSettings session(settings, server.display());
            said = missingGraphicalSession(int(args.size()), argv.data(), &held);
        }
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QCOMPARE(server.accepted(), 1);
        QVERIFY(held.holding());
        QVERIFY(!server.closed(0));
        held.release();
        QVERIFY(!held.holding());
        QVERIFY(server.closed(0, vst::test::entryTimeLeftMs()));
    }

    // Where the compositor WAYLAND_DISPLAY names accepts a connection and Qt has its
    // Wayland plugin, the session is taken, with no X display at all.
    void aCompositorAndQtsWaylandPluginAreEnough_data()
    {
        // "@r" stands for the runtime folder, which holds the compositor's socket
        // wayland-9; "@p" for a folder of Qt plugins whose platforms/ holds a Wayland one
        // (a file of its name: the check goes by the name, Qt loads it later).
        QTest::addColumn<QStringList>("settings");
        QTest::newRow("Qt's choice, the compositor in XDG_RUNTIME_DIR, the plugin in QT_PLUGIN_PATH")
            << QStringList{u"WAYLAND_DISPLAY=wayland-9"_s, u"XDG_RUNTIME_DIR=@r"_s, u"QT_PLUGIN_PATH=@p"_s};
        QTest::newRow("Wayland asked for, the compositor's path, the plugin in QT_QPA_PLATFORM_PLUGIN_PATH")
            << QStringList{u"QT_QPA_PLATFORM=wayland"_s, u"WAYLAND_DISPLAY=@r/wayland-9"_s,
                           u"QT_QPA_PLATFORM_PLUGIN_PATH=@p/platforms"_s};
    }
    void aCompositorAndQtsWaylandPluginAreEnough()
    {
        QFETCH(QStringList, settings);
        const QString runtime = vst::test::newFolder(u"runtime"_s);
        const QString plugins = vst::test::newFolder(u"plugins"_s);
        QVERIFY(QDir().mkpath(plugins + u"/platforms"_s));
        QVERIFY(vst::test::writeFile(plugins + u"/platforms/libqwayland-generic.so"_s, QByteArray()));
        const ListeningSocket compositor(runtime + u"/wayland-9"_s);
        QVERIFY(compositor.listening());
        for (QString &setting : settings)
            setting.replace(u"@r"_s, runtime).replace(u"@p"_s, plugins);
        QByteArray program("vestoria");
        char *argv[] = {program.data(), nullptr};
        HeldDisplay held;
        QString said;
        {
            const SessionSettings session(settings, QByteArray());
            said = missingGraphicalSession(1, argv, &held);
        }
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QVERIFY(!held.holding());
    }

    // Started on an X display, the program keeps the check's connection open until
    // Qt has opened its own.
    void theChecksConnectionOutlivesTheStartOfQtsOwn()
    {
        FakeXServer server;
        QVERIFY(!server.display().isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : SessionSettings::kNames)
            env.remove(QString::fromLatin1(name));
        env.insert(u"DISPLAY"_s, QString::fromLatin1(server.display()));
        env.insert(u"XDG_DATA_HOME"_s, vst::test::newFolder(u"data"_s));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(vst::test::buildDir() + u"/bin/vestoria"_s, QStringList());
        QVERIFY2(program.waitForStarted(vst::test::entryTimeLeftMs()), qPrintable(program.errorString()));
        // Qt gets no screen from the stand-in server: the program is ended here.
        const auto end = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(vst::test::entryTimeLeftMs());
        });
        VST_TRY_VERIFY(server.accepted() >= 2 || program.state() == QProcess::NotRunning);
        QVERIFY2(server.accepted() >= 2, program.readAllStandardError().constData());
        QVERIFY(!server.closedWhenTheNextCame(0));
    }
};

VESTORIA_TEST(TestGraphicalSession)
#include "tst_graphical_session.moc"
