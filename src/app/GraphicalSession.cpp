#include "GraphicalSession.h"

#include <QByteArray>
#include <QStringList>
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

// Why the X display cannot be had, or empty when it opens.
QString withoutX11(const QByteArray &displayArgument)
{
    const QByteArray display = displayArgument.isEmpty() ? qgetenv("DISPLAY") : displayArgument;
    if (display.isEmpty())
        return QStringLiteral("DISPLAY is not set");
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("the display %1 cannot be opened").arg(QString::fromLocal8Bit(display));
    return {};
}

QString withoutWayland()
{
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QStringLiteral("WAYLAND_DISPLAY is not set")
                                                          : QString();
}

} // namespace

QString missingGraphicalSession(int argc, char **argv)
{
    QByteArray platforms = argument(argc, argv, "-platform");
    if (platforms.isEmpty())
        platforms = qgetenv("QT_QPA_PLATFORM");
    const QByteArray displayArgument = argument(argc, argv, "-display");
    QStringList reasons;
    if (platforms.isEmpty()) {
        // Qt's own choice: X11, or Wayland in a Wayland session.
        const QString x11 = withoutX11(displayArgument);
        const QString wayland = withoutWayland();
        if (x11.isEmpty() || wayland.isEmpty())
            return {};
        reasons << x11 << wayland;
    } else {
        for (const QByteArray &entry : platforms.split(';')) {
            const QByteArray name = entry.split(':').front().trimmed();  // options follow a ':'
            QString reason;
            if (name == "xcb")
                reason = withoutX11(displayArgument);
            else if (name.startsWith("wayland"))
                reason = withoutWayland();
            else if (!name.isEmpty())
                return {};
            if (reason.isEmpty() && !name.isEmpty())
                return {};
            if (!reason.isEmpty())
                reasons << QStringLiteral("%1 (platform %2)").arg(reason, QString::fromLocal8Bit(name));
        }
        if (reasons.isEmpty())
            return {};
    }
    return QStringLiteral("Vestoria needs a graphical session (an X11 or Wayland desktop) and found none: ")
        + reasons.join(QStringLiteral(", ")) + QLatin1Char('.');
}
