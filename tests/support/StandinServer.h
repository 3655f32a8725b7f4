#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <utility>

// The built vestoria-standins program, run for a test on a free loopback port with a
// private data folder: the maker's server, the apparel catalogue and the weather
// service that the online windows talk to. Its test controls are on: a path can be
// made to answer late, never, with an error status or with a body that is not XML,
// and the last request on a path can be read back.
namespace vst::test {

class StandinServer {
public:
    // The data folder is a private temporary one unless dataDir is given; it lives as
    // long as this object, so stop() and start() again find the same storage.
    explicit StandinServer(const QString &dataDir = QString());
    ~StandinServer();
    StandinServer(const StandinServer &) = delete;
    StandinServer &operator=(const StandinServer &) = delete;

    // Starts the program and reads its first line, the maker's base address. Waits
    // as long as the start takes, up to the end of the test's time (entryDeadline()).
    bool start(QString *error = nullptr);
    // More arguments for the program's next start, such as {"--read-timeout", "600"}.
    void setExtraArguments(const QStringList &arguments) { m_extraArguments = arguments; }
    // Password hashes at the least cost (--light-hashes) from the next start, for a
    // test whose time would go to hashes it does not test.
    void setLightHashes(bool light) { m_lightHashes = light; }
    // SIGTERM, then waits for the program to end (up to the end of the test's time);
    // returns its exit code (-1 when it had to be killed or was not running).
    int stop();
    bool isRunning() const;
    // The program's process id while it runs (for reading its /proc entries), or 0.
    qint64 processId() const;

    QUrl makerUrl() const { return m_base; }
    QUrl catalogueUrl() const;
    QUrl weatherUrl() const;
    // An address on the server: url("/orbel/subir.php"), url("/foro/foro.php?nada=1").
    QUrl url(const QString &pathAndQuery) const;
    QString dataDir() const { return m_dataDir; }
    // The public half of the update signing key, lower-case hex.
    QString publicKey() const;

    // Sets VESTORIA_MAKER_URL, VESTORIA_CATALOGUE_URL, VESTORIA_WEATHER_URL and
    // VESTORIA_UPDATE_KEY for the application under test.
    void exportEnvironment() const;

    // Test controls. mode is "late" (delayMs, then the normal answer), "never" (held
    // until the faults change or the server stops), "working" (held so too, but
    // keeping its worker and its address's turn, as a service at work), "status"
    // (that error status), "notxml" (a plain-text body) or "none".
    bool setFault(const QString &path, const QString &mode, int delayMs = 0, int status = 500);
    // timeoutMs: how long each waits for its answer; kUntilTestEnds (the default): as
    // long as the test's time lasts (entryDeadline()), for on a busy machine an
    // answer that waits for a password hash takes what the hash takes.
    static constexpr int kUntilTestEnds = -1;
    bool resetControls(int timeoutMs = kUntilTestEnds);
    // The last request on a path: method, path, query, contentType, bodySize,
    // queryFields and fields (arrays of [name, value]) or parts (name, filename,
    // size, value). Empty when none came.
    QJsonObject lastRequest(const QString &path) const;
    // The value of the first field of that name in lastRequest(path).
    QString lastField(const QString &path, const QString &name) const;
    // How many requests on path are being held by a "never" or "working" fault now.
    int heldRequests(const QString &path, int timeoutMs = kUntilTestEnds) const;

    struct Reply {
        int status = 0; // 0: no HTTP answer
        QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case
        QByteArray body;
        QByteArray header(const QByteArray &lowerName) const;
    };
    // A blocking HTTP/1.0 exchange on a socket of its own (the caller's event loop
    // does not run meanwhile). For loopback addresses only.
    static Reply fetch(const QUrl &url, const QByteArray &method = "GET", const QByteArray &body = QByteArray(),
                       const QByteArray &contentType = QByteArray(), int timeoutMs = kUntilTestEnds);
    // The form body as the application posts it: pairs joined by "&", names and
    // values escaped as its form encoder does.
    static QByteArray formBody(const QList<std::pair<QString, QString>> &fields);

    static QString binaryPath();

private:
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_dataDir;
    std::unique_ptr<QProcess> m_process;
    QUrl m_base;
    QStringList m_extraArguments;
    bool m_lightHashes = false;
};

} // namespace vst::test
