#include "HttpSocket.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <utility>

namespace vst {

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

std::optional<QUrl> webAddress(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!isWebAddress(url))
        return std::nullopt;
    return url;
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status < 300;
}

namespace {

std::function<void()> &beforeBound()
{
    static std::function<void()> hold;
    return hold;
}

// Errors below HTTP (network layer 1–99, proxy 101–199): no usable reply came back,
// even if a status line did (a connection dropped in the middle of the body).
bool isTransportError(QNetworkReply::NetworkError e) { return e >= 1 && e <= 199; }

} // namespace

HttpSocket::HttpSocket(QObject *parent)
    : QObject(parent)
{
}

HttpSocket::~HttpSocket()
{
    close();
}

void HttpSocket::setBeforeBound(std::function<void()> hold)
{
    beforeBound() = std::move(hold);
}

QNetworkAccessManager &HttpSocket::network()
{
    // Owned by the application object, so that it goes before the event loop does.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *manager;
}

void HttpSocket::get(const QUrl &url)
{
    if (begin(url))
        start(Method::Get, QNetworkRequest(url));
}

void HttpSocket::getToFile(const QUrl &url, const QString &filePath, qint64 maxBytes)
{
    if (!begin(url))
        return;
    const QFileInfo target(filePath);
    if (target.isSymLink() || target.isDir()) {
        failLater(FileError, QStringLiteral("Cannot write the download to %1.").arg(filePath));
        return;
    }
    auto file = std::make_unique<QSaveFile>(filePath);
    if (!file->open(QIODevice::WriteOnly)) {
        failLater(FileError, file->errorString());
        return;
    }
    m_filePath = filePath;
    m_maxBytes = maxBytes;
    m_file = std::move(file);
    start(Method::Get, QNetworkRequest(url));
}

void HttpSocket::postForm(const QUrl &url, const FormFields &fields)
{
    if (!begin(url))
        return;
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Language", "en");
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    start(Method::Post, request, formEncode(fields));
}

void HttpSocket::postBody(const QUrl &url, const QByteArray &contentType, const QByteArray &body)
{
    if (!begin(url))
        return;
    QNetworkRequest request(url);
    if (!contentType.isEmpty())
        request.setRawHeader("Content-Type", contentType);
    start(Method::Post, request, body);
}

void HttpSocket::close()
{
    ++m_generation;
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_file.reset(); // an uncommitted save file removes its temporary file
    m_filePath.clear();
    m_page = QByteArray();
}

bool HttpSocket::isBusy() const
{
    return !m_reply.isNull();
}

bool HttpSocket::begin(const QUrl &url)
{
    close();
    m_url = url;
    if (isWebAddress(url))
        return true;
    failLater(QNetworkReply::ProtocolUnknownError,
              QStringLiteral("Only http and https addresses are fetched: %1")
                  .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
    return false;
}

void HttpSocket::failLater(int code, const QString &message)
{
    // Queued, so that the caller has returned before it hears of the failure; a
    // close() or a new transfer in the meantime drops it.
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, code, message] {
        if (generation == m_generation)
            emit error(code, message);
    });
}

void HttpSocket::start(Method method, QNetworkRequest request, const QByteArray &body)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // No compressed replies: the access manager would inflate them on its own
    // thread beyond our reach (a small "gzip bomb" can stand for gigabytes), and
    // asked this way a compressed body arrives as it was sent, counted against the
    // limit as it is and unreadable as a page.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkAccessManager &nam = network();
    QNetworkReply *reply = method == Method::Get ? nam.get(request) : nam.post(request, body);
    // The network thread reads ahead no further than this, so that what a fast
    // server sends cannot pile up faster than it is read (and held to the limit).
    // Unbounded, Qt reads a chunked body in one loop for as long as the server
    // keeps data waiting, holding it all on its own thread, and only then hands
    // it over. The bound is a message to the network thread that counts only once
    // the request has started there, and each request there has its own: a get
    // has started on return; a post starts from the event loop, so it is told from
    // there, after its start was queued; a redirect starts a new request from the
    // event loop, which is told the same way. Qt offers no earlier moment. A post
    // is safe even if this thread is held before the bound, as its body passes
    // through here before any answer is read; a get held right here (a thread
    // descheduled on a loaded machine) may have its answer read unbounded.
    const auto bound = [reply] {
        if (const std::function<void()> &hold = beforeBound())
            hold();
        reply->setReadBufferSize(ReadAhead);
    };
    if (method == Method::Get)
        bound();
    else
        QTimer::singleShot(0, reply, bound);
    connect(reply, &QNetworkReply::redirected, reply, [reply, bound] { QTimer::singleShot(0, reply, bound); });
    m_reply = reply;

    const quint64 generation = m_generation;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, generation](qint64 received, qint64 total) {
        if (generation == m_generation)
            emit receiveProgress(received, total);
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this, generation](qint64 sent, qint64 total) {
        // Qt reports a last (0, 0) once the request is done; it says nothing new and
        // would send a progress display back to zero.
        if (generation == m_generation && (sent != 0 || total != 0))
            emit sendProgress(sent, total);
    });
    connect(reply, &QIODevice::readyRead, this, [this, generation] { onReadyRead(generation); });
    connect(reply, &QNetworkReply::finished, this, [this, generation] { onFinished(generation); });
}

void HttpSocket::failTooLarge(qint64 limit, const char *what)
{
    close();
    emit error(TooLarge, QStringLiteral("The %1 is larger than %2 bytes.").arg(QLatin1String(what)).arg(limit));
}

bool HttpSocket::takePage(const QByteArray &data)
{
    // Counted as it is read, so that an endless reply is cut off at the limit
    // instead of being gathered whole; the bytes are those after content decoding.
    if (m_pageLimit >= 0 && m_page.size() + data.size() > m_pageLimit) {
        failTooLarge(m_pageLimit, "reply");
        return false;
    }
    m_page += data;
    return true;
}

void HttpSocket::onReadyRead(quint64 generation)
{
    if (generation != m_generation || !m_reply)
        return;
    const QByteArray data = m_reply->readAll();
    if (!m_file) {
        takePage(data);
        return;
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!isSuccessStatus(status))
        return; // not written; the target stays as it was
    if (m_maxBytes >= 0 && m_file->size() + data.size() > m_maxBytes) {
        failTooLarge(m_maxBytes, "download");
        return;
    }
    if (m_file->write(data) != data.size()) {
        const QString message = m_file->errorString();
        close();
        emit error(FileError, message);
    }
}

void HttpSocket::onFinished(quint64 generation)
{
    if (generation != m_generation || !m_reply)
        return;
    // Detach everything first: a handler of the signals below may start the next
    // transfer on this socket.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    std::unique_ptr<QSaveFile> file = std::move(m_file);
    const QString filePath = std::exchange(m_filePath, QString());
    const QUrl url = m_url;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError code = reply->error();
    if (status <= 0 || isTransportError(code)) {
        file.reset();
        m_page = QByteArray();
        emit error(code == QNetworkReply::NoError ? QNetworkReply::ProtocolFailure : code,
                   reply->errorString());
        return;
    }
    if (!file) {
        // The last piece is held to the limit as every other one was.
        if (!takePage(reply->readAll()))
            return;
        const QByteArray page = std::exchange(m_page, QByteArray());
        emit pageReceived(url, status, reply->rawHeaderPairs(), page);
        return;
    }
    if (isSuccessStatus(status)) {
        const QByteArray rest = reply->readAll();
        // The last piece is held to the limit as every other one was.
        if (m_maxBytes >= 0 && file->size() + rest.size() > m_maxBytes) {
            file.reset();
            failTooLarge(m_maxBytes, "download");
            return;
        }
        if (file->write(rest) != rest.size() || !file->commit()) {
            const QString message = file->errorString();
            file.reset();
            emit error(FileError, message);
            return;
        }
    }
    file.reset();
    emit downloadComplete(url, status, filePath);
}

} // namespace vst
