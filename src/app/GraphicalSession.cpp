#include "GraphicalSession.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The value of an argument Qt reads ("-name value" or "--name value"), or empty.
QByteArray argument(int argc, char **argv, const char *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        QByteArray arg(argv[i]);
        if (arg.startsWith("--"))
            arg.remove(0, 1);
        if (arg == name)
            return QByteArray(argv[i + 1]);
    }
    return {};
}

// Why the X display cannot be had, or empty when it opens. The connection is
// kept in *held when that is given (and holds none yet), else closed.
QString withoutX11(const QByteArray &displayArgument, xcb_connection_t **held)
{
    const QByteArray display = displayArgument.isEmpty() ? qgetenv("DISPLAY") : displayArgument;
    if (display.isEmpty())
        return QStringLiteral("DISPLAY is not set");
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    if (!failed && held && !*held)
        *held = connection;
    else
        xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("the display %1 cannot be opened").arg(QString::fromLocal8Bit(display));
    return {};
}

// Whether the compositor's socket accepts a connection, as the Wayland client
// library finds it: WAYLAND_DISPLAY as a path, or a name in XDG_RUNTIME_DIR. The
// connection is closed at once (a compositor does not reset without clients).
bool compositorAnswers(const QByteArray &name)
{
    const QByteArray path = name.startsWith('/') ? name
        : qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") ? QByteArray()
                                                         : qgetenv("XDG_RUNTIME_DIR") + '/' + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Never waits: a compositor too busy to take it now is still there.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answers;
}

// Whether one of the folders Qt loads its platform plugins from holds a Wayland
// one: "-platformpluginpath" or QT_QPA_PLATFORM_PLUGIN_PATH, the "platforms"
// folders of QT_PLUGIN_PATH, of Qt's own plugins and of the program's folder.
bool qtHasWaylandPlugin(int argc, char **argv)
{
    QByteArray own = argument(argc, argv, "-platformpluginpath");
    if (own.isEmpty())
        own = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    QStringList folders;
    if (!own.isEmpty())
        folders << QFile::decodeName(own);
    for (const QString &path : qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    folders << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/platforms");
    for (const QString &folder : folders)
        if (!QDir(folder).entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty())
            return true;
    return false;
}

// Why Wayland cannot be had, or empty when it can.
QString withoutWayland(int argc, char **argv)
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return QStringLiteral("WAYLAND_DISPLAY is not set");
    if (!compositorAnswers(name))
        return QStringLiteral("the Wayland display %1 cannot be reached").arg(QString::fromLocal8Bit(name));
    if (!qtHasWaylandPlugin(argc, argv))
        return QStringLiteral("Qt's Wayland platform plugin is not installed");
    return {};
}

} // namespace

void HeldDisplay::release()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

QString missingGraphicalSession(int argc, char **argv, HeldDisplay *held)
{
    xcb_connection_t **heldConnection = held ? &held->m_connection : nullptr;
    QByteArray platforms = argument(argc, argv, "-platform");
    if (platforms.isEmpty())
        platforms = qgetenv("QT_QPA_PLATFORM");
    const QByteArray displayArgument = argument(argc, argv, "-display");
    QStringList reasons;
    if (platforms.isEmpty()) {
        // Qt's own choice: Wayland first where WAYLAND_DISPLAY is set (even empty) or
        // the session is a Wayland one, then X11; else X11 alone.
        QString wayland = QStringLiteral("WAYLAND_DISPLAY is not set");
        if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland") {
            wayland = withoutWayland(argc, argv);
            if (wayland.isEmpty())
                return {};
        }
        const QString x11 = withoutX11(displayArgument, heldConnection);
        if (x11.isEmpty())
            return {};
        reasons << x11 << wayland;
    } else {
        for (const QByteArray &entry : platforms.split(';')) {
            const QByteArray name = entry.split(':').front().trimmed();  // options follow a ':'
            if (name.isEmpty())
                continue;
            QString reason;
            if (name == "xcb")
                reason = withoutX11(displayArgument, heldConnection);
            else if (name.startsWith("wayland"))
                reason = withoutWayland(argc, argv);
            else
                return {};
            if (reason.isEmpty())
                return {};
            reasons << QStringLiteral("%1 (platform %2)").arg(reason, QString::fromLocal8Bit(name));
        }
        if (reasons.isEmpty())
            return {};
    }
    return QStringLiteral("Vestoria needs a graphical session (an X11 or Wayland desktop) and found none: ")
        + reasons.join(QStringLiteral(", ")) + QLatin1Char('.');
}
