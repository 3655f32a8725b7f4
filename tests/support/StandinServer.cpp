#include "StandinServer.h"

#include "platform/FormEncode.h"

#include "EntryLimit.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace vst::test {

StandinServer::StandinServer(const QString &dataDir)
{
    // With no folder given, the data goes into a temporary folder that this object owns and that
    // is removed with it.
    if (dataDir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        m_dataDir = m_tempDir->path() + QStringLiteral("/server");
    } else {
        m_dataDir = dataDir;
    }
}

StandinServer::~StandinServer()
{
    stop();
}

QString StandinServer::binaryPath()
{
    const QString overridden = qEnvironmentVariable("VESTORIA_STANDINS");
    if (!overridden.isEmpty())
        return overridden;
    return buildDir() + QStringLiteral("/bin/vestoria-standins");
}

bool StandinServer::start(QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A running server is kept as it is, so arguments changed since it started take effect only
    // after stop.
    if (isRunning())
        return true;
    if (!QFileInfo(binaryPath()).isExecutable())
        return fail(QStringLiteral("no server program at ") + binaryPath());
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server ends with the test that started it (with the thread that starts
    // it, which is the test's own): a test that crashes leaves no server running
    // that holds the test's error output open, and its crash is reported at once.
    // Its password helpers end with the server.
    const pid_t test = ::getpid();
    // This runs in the child after the fork and before the exec.
    m_process->setChildProcessModifier([test] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test had already ended, the child has been adopted by another process and the
        // death signal would never come, so it leaves at once.
        if (::getppid() != test) // the test was gone before the line above
            ::_exit(127);
    });
    // Port 0 leaves the port to the server, which prints the address it took as its first line.
    const QStringList arguments = QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                              m_dataDir, QStringLiteral("--test-controls")}
        + (m_lightHashes ? QStringList{QStringLiteral("--light-hashes")} : QStringList()) + m_extraArguments;
    m_process->start(binaryPath(), arguments);
    if (!m_process->waitForStarted(entryTimeLeftMs()))
        return fail(QStringLiteral("the server did not start: ") + m_process->errorString());
    // The first start draws the demo data, which a busy machine may make slow: the
    // deadline only guards a hung program.
    const QDeadlineTimer deadline = entryDeadline();
    while (!m_process->canReadLine()) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired())
            return fail(QStringLiteral("the server printed no address"));
        // Waits at most one second at a time, so that a server that has died or a deadline that
        // has passed is noticed soon.
        m_process->waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
    }
    m_base = QUrl(QString::fromUtf8(m_process->readLine().trimmed()));
    if (!m_base.isValid() || m_base.host() != QLatin1String("127.0.0.1"))
        return fail(QStringLiteral("the server printed no loopback address"));
    return true;
}

int StandinServer::stop()
{
    if (!m_process)
        return -1;
    int code = -1;
    // Returns -1 when there was no process, when it crashed, or when it had to be killed;
    // otherwise it returns its exit code.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (m_process->waitForFinished(entryTimeLeftMs())) {
            code = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
        } else {
            m_process->kill();
            m_process->waitForFinished(entryTimeLeftMs());
        }
    } else {
        code = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    }
    // Dropping the process makes isRunning false and lets a later start make a new one.
    m_process.reset();
    return code;
}

qint64 StandinServer::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

bool StandinServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QUrl StandinServer::catalogueUrl() const
{
    return url(QStringLiteral("/catalogue/"));
}

QUrl StandinServer::weatherUrl() const
{
    return url(QStringLiteral("/weather/"));
}

QUrl StandinServer::url(const QString &pathAndQuery) const
{
    return QUrl(m_base.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::StripTrailingSlash) + pathAndQuery);
}

QString StandinServer::publicKey() const
{
    QProcess p;
    // Runs the program once more on the same data folder; a timeout or a nonzero exit gives an
    // empty key.
    p.start(binaryPath(), {QStringLiteral("--data"), m_dataDir, QStringLiteral("--public-key")});
    if (!p.waitForFinished(entryTimeLeftMs()) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput().trimmed());
}

void StandinServer::exportEnvironment() const
{
    qputenv("VESTORIA_MAKER_URL", makerUrl().toString().toUtf8());
    qputenv("VESTORIA_CATALOGUE_URL", catalogueUrl().toString().toUtf8());
    qputenv("VESTORIA_WEATHER_URL", weatherUrl().toString().toUtf8());
    qputenv("VESTORIA_UPDATE_KEY", publicKey().toUtf8());
}

bool StandinServer::setFault(const QString &path, const QString &mode, int delayMs, int status)
{
    QList<std::pair<QString, QString>> fields = {{QStringLiteral("path"), path}, {QStringLiteral("mode"), mode}};
    // delay_ms is sent only for the mode "late" and status only for the mode "status"; any other
    // mode sends just the path and the mode.
    if (mode == QLatin1String("late"))
        fields.append({QStringLiteral("delay_ms"), QString::number(delayMs)});
    if (mode == QLatin1String("status"))
        fields.append({QStringLiteral("status"), QString::number(status)});
    return fetch(url(QStringLiteral("/_control/fault")), "POST", formBody(fields), "application/x-www-form-urlencoded")
               .status
        == 200;
}

bool StandinServer::resetControls(int timeoutMs)
{
    return fetch(url(QStringLiteral("/_control/reset")), "POST", QByteArray(), QByteArray(), timeoutMs).status == 200;
}

QJsonObject StandinServer::lastRequest(const QString &path) const
{
    // The path is percent-encoded so that any slash, question mark or ampersand in it stays inside
    // the one query value.
    const Reply r = fetch(url(QStringLiteral("/_control/last?path=") + QString::fromUtf8(QUrl::toPercentEncoding(path))));
    if (r.status != 200)
        return {};
    return QJsonDocument::fromJson(r.body).object();
}

QString StandinServer::lastField(const QString &path, const QString &name) const
{
    const QJsonObject last = lastRequest(path);
    // Looks in the form fields first and then in the query fields, each a list of [name, value]
    // pairs; the first pair that matches wins, and a failed request gives an empty string.
    for (const char *list : {"fields", "queryFields"})
        for (const QJsonValue &pair : last.value(QLatin1String(list)).toArray())
            if (pair.toArray().at(0).toString() == name)
                return pair.toArray().at(1).toString();
    return {};
}

int StandinServer::heldRequests(const QString &path, int timeoutMs) const
{
    const Reply r = fetch(url(QStringLiteral("/_control/held?path=") + QString::fromUtf8(QUrl::toPercentEncoding(path))),
                          "GET", QByteArray(), QByteArray(), timeoutMs);
    // A failed request gives -1, which keeps it apart from zero held requests.
    return r.status == 200 ? r.body.toInt() : -1;
}

QByteArray StandinServer::Reply::header(const QByteArray &lowerName) const
{
    for (const auto &h : headers)
        if (h.first == lowerName)
            return h.second;
    return {};
}

StandinServer::Reply StandinServer::fetch(const QUrl &url, const QByteArray &method, const QByteArray &body,
                                          const QByteArray &contentType, int timeoutMs)
{
    Reply reply;
    if (url.host() != QLatin1String("127.0.0.1"))
        return reply;
    // kUntilTestEnds stands for whatever time the current entry still has.
    if (timeoutMs == kUntilTestEnds)
        timeoutMs = entryTimeLeftMs();
    QTcpSocket socket;
    socket.connectToHost(url.host(), static_cast<quint16>(url.port(80)));
    if (!socket.waitForConnected(timeoutMs))
        return reply;
    QByteArray request = method + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // An empty path would leave "GET  HTTP/1.0", so a "/" goes in right after the method and its
    // space.
    if (url.path().isEmpty())
        request.insert(method.size() + 1, '/');
    request += " HTTP/1.0\r\nHost: " + url.host().toUtf8() + ':' + QByteArray::number(url.port(80))
        + "\r\nAccept: */*\r\nAccept-Language: en\r\n";
    if (!contentType.isEmpty())
        request += "Content-Type: " + contentType + "\r\n";
    // A POST always carries a length, even a zero one; other methods carry one only when they have
    // a body.
    if (method == "POST" || !body.isEmpty())
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    socket.write(request);
    QByteArray raw;
    QDeadlineTimer deadline(timeoutMs);
    // HTTP/1.0 with no keep-alive means the reply ends when the server closes the connection, so
    // reading goes on until then or until the deadline; Content-Length is not used.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000))))
            raw += socket.readAll();
    }
    // Picks up any bytes that arrived along with the close.
    raw += socket.readAll();
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return reply;
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    // Anything that does not start with an HTTP status line gives an empty reply.
    if (statusLine.size() < 2 || !statusLine.at(0).startsWith("HTTP/"))
        return reply;
    reply.status = statusLine.at(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            reply.headers.append({lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed()});
    }
    reply.body = raw.mid(headEnd + 4);
    return reply;
}

QByteArray StandinServer::formBody(const QList<std::pair<QString, QString>> &fields)
{
    // Encoded by the application's own form encoder, so that the server is shown
    // exactly what the windows send.
    return vst::formEncode(vst::FormFields(fields.begin(), fields.end()));
}

} // namespace vst::test
