#include "HttpSocket.h"

#include "HttpExchange.h"

#include <QFileInfo>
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

HttpSocket::HttpSocket(QObject *parent)
    : QObject(parent)
{
}

HttpSocket::~HttpSocket()
{
    close();
}

void HttpSocket::get(const QUrl &url)
{
    if (begin(url))
        start("GET", url);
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
    start("GET", url);
}

void HttpSocket::postForm(const QUrl &url, const FormFields &fields)
{
    if (!begin(url))
        return;
    start("POST", url, formEncode(fields),
          {{"Accept", "*/*"}, {"Accept-Language", "en"}, {"Content-Type", "application/x-www-form-urlencoded"}});
}

void HttpSocket::postBody(const QUrl &url, const QByteArray &contentType, const QByteArray &body)
{
    if (!begin(url))
        return;
    QList<HttpExchange::Header> headers;
    if (!contentType.isEmpty())
        headers.append(HttpExchange::Header("Content-Type", contentType));
    start("POST", url, body, headers);
}

void HttpSocket::close()
{
    ++m_generation;
    if (HttpExchange *exchange = m_exchange) {
        m_exchange = nullptr;
        exchange->disconnect(this);
        exchange->abort();
        exchange->deleteLater();
    }
    m_file.reset(); // an uncommitted save file removes its temporary file
    m_filePath.clear();
    m_page = QByteArray();
}

bool HttpSocket::isBusy() const
{
    return !m_exchange.isNull();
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

void HttpSocket::start(const QByteArray &method, const QUrl &url, const QByteArray &body,
                       QList<HttpExchange::Header> headers)
{
    headers.prepend(HttpExchange::Header("User-Agent", "Mozilla/5.0"));
    // No compressed replies: a small compressed body can stand for gigabytes.
    // Asked this way, a compressed body arrives as it was sent, counted against the
    // limit as it is and unreadable as a page.
    headers.append(HttpExchange::Header("Accept-Encoding", "identity"));
    // Our own exchange rather than the access manager's: its socket is read on this
    // thread and reads ahead no further than a bound of its own, so what a fast
    // server sends cannot pile up faster than it is read (and held to the limit),
    // even while this thread is kept from its event loop. The access manager reads
    // on a thread of its own and is bounded only once its request has started there.
    auto *exchange = new HttpExchange(method, url, std::move(headers), body);
    m_exchange = exchange;

    const quint64 generation = m_generation;
    connect(exchange, &HttpExchange::downloadProgress, this, [this, generation](qint64 received, qint64 total) {
        if (generation == m_generation)
            emit receiveProgress(received, total);
    });
    connect(exchange, &HttpExchange::uploadProgress, this, [this, generation](qint64 sent, qint64 total) {
        if (generation == m_generation)
            emit sendProgress(sent, total);
    });
    connect(exchange, &HttpExchange::readyRead, this, [this, generation] { onReadyRead(generation); });
    connect(exchange, &HttpExchange::finished, this, [this, generation] { onFinished(generation); });
    exchange->start();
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
    if (generation != m_generation || !m_exchange)
        return;
    const QByteArray data = m_exchange->readAll();
    if (!m_file) {
        takePage(data);
        return;
    }
    if (!isSuccessStatus(m_exchange->status()))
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
    if (generation != m_generation || !m_exchange)
        return;
    // Detach everything first: a handler of the signals below may start the next
    // transfer on this socket.
    HttpExchange *exchange = m_exchange;
    m_exchange = nullptr;
    exchange->disconnect(this);
    exchange->deleteLater();
    std::unique_ptr<QSaveFile> file = std::move(m_file);
    const QString filePath = std::exchange(m_filePath, QString());
    const QUrl url = m_url;

    const int status = exchange->status();
    const QNetworkReply::NetworkError code = exchange->error();
    if (status <= 0 || code != QNetworkReply::NoError) {
        file.reset();
        m_page = QByteArray();
        emit error(code == QNetworkReply::NoError ? QNetworkReply::ProtocolFailure : code,
                   exchange->errorString());
        return;
    }
    if (!file) {
        // The last piece is held to the limit as every other one was.
        if (!takePage(exchange->readAll()))
            return;
        const QByteArray page = std::exchange(m_page, QByteArray());
        emit pageReceived(url, status, exchange->rawHeaderPairs(), page);
        return;
    }
    if (isSuccessStatus(status)) {
        const QByteArray rest = exchange->readAll();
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
