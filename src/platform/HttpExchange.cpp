/*
 * Runs one HTTP/1.1 request over its own TCP or TLS socket and parses the reply as a stage
 * machine. Socket signals and readAll() drive process(), which calls step() until it stalls, the
 * reply ends or m_body holds ReadAhead bytes, then hands the bytes on through downloadProgress and
 * readyRead. headComplete() picks the body's framing, and followRedirect() restarts through
 * connectTo(), which resets the per-reply fields. Every end passes through succeed() or fail()
 * into finishNow().
 */
#include "HttpExchange.h"

#include "HttpSocket.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace vst {

namespace {

QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError e)
{
    using S = QAbstractSocket;
    using R = QNetworkReply;
    switch (e) {
    case S::ConnectionRefusedError: return R::ConnectionRefusedError;
    case S::RemoteHostClosedError: return R::RemoteHostClosedError;
    case S::HostNotFoundError: return R::HostNotFoundError;
    case S::SocketTimeoutError: return R::TimeoutError;
    case S::SslHandshakeFailedError:
    case S::SslInternalError:
    case S::SslInvalidUserDataError: return R::SslHandshakeFailedError;
    case S::ProxyAuthenticationRequiredError: return R::ProxyAuthenticationRequiredError;
    case S::ProxyConnectionRefusedError: return R::ProxyConnectionRefusedError;
    case S::ProxyConnectionClosedError: return R::ProxyConnectionClosedError;
    case S::ProxyConnectionTimeoutError: return R::ProxyTimeoutError;
    case S::ProxyNotFoundError: return R::ProxyNotFoundError;
    case S::ProxyProtocolError: return R::UnknownProxyError;
    default: return R::UnknownNetworkError;
    }
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The values of every header of that name, joined as one list.
QByteArray headerList(const QList<HttpExchange::Header> &headers, const QByteArray &name)
{
    QByteArray joined;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!joined.isEmpty())
            joined += ',';
        joined += value;
    }
    return joined;
}

bool allDigits(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

HttpExchange::HttpExchange(QByteArray method, QUrl url, QList<Header> headers, QByteArray body, QObject *parent)
    : QObject(parent)
    , m_method(std::move(method))
    , m_url(std::move(url))
    , m_requestHeaders(std::move(headers))
    , m_requestBody(std::move(body))
{
}

HttpExchange::~HttpExchange()
{
    abort();
}

void HttpExchange::start()
{
    // Queued so that no signal reaches the caller before start() returns; the Idle check makes a
    // repeated start(), or one after abort() (which leaves Finished), do nothing.
    QTimer::singleShot(0, this, [this] {
        if (m_stage == Stage::Idle)
            connectTo(m_url);
    });
}

void HttpExchange::abort()
{
    // Setting both flags makes process() return at once and makes any later succeed() or fail()
    // change nothing.
    m_finishEmitted = true;
    m_stage = Stage::Finished;
    dropSocket();
}

QByteArray HttpExchange::readAll()
{
    // When called from a readyRead handler, m_processing is set, and the loop running in process()
    // goes on by itself once it sees m_body emptied.
    QByteArray taken = std::exchange(m_body, QByteArray());
    // What the socket holds, or the end of the connection, waits for room here; go
    // on from the event loop.
    if (!m_processing && m_socket && (m_socket->bytesAvailable() > 0 || m_closed))
        QTimer::singleShot(0, this, [this] { process(); });
    return taken;
}

void HttpExchange::dropSocket()
{
    if (QTcpSocket *socket = m_socket) {
        m_socket = nullptr;
        // Disconnected before abort(), so the abort's own disconnected or error signals do not
        // come back into onClosed() or onSocketError().
        socket->disconnect(this);
        socket->abort();
        // Not deleted with us: we may be deleted from a handler of a signal the
        // socket is emitting.
        socket->setParent(nullptr);
        socket->deleteLater();
    }
}

void HttpExchange::connectTo(const QUrl &url)
{
    // Only per-reply state is reset; the method, the request body and m_redirects carry over, so
    // the redirect count spans every hop.
    dropSocket();
    m_url = url;
    m_stage = Stage::StatusLine;
    m_framing = Framing::None;
    m_status = 0;
    m_headers.clear();
    m_headSize = 0;
    m_contentLength = -1;
    m_remaining = 0;
    m_received = 0;
    m_body.clear();
    m_headBytes = 0;
    m_written = 0;
    m_closed = false;

    const bool tls = url.scheme() == QLatin1String("https");
    QTcpSocket *socket = nullptr;
    if (tls) {
        if (!QSslSocket::supportsSsl()) {
            // Without TLS support the exchange fails before any socket exists; m_stage is already
            // StatusLine, so fail() is not ignored.
            fail(QNetworkReply::SslHandshakeFailedError, tr("This system offers no TLS to reach %1.").arg(url.host()));
            return;
        }
        socket = new QSslSocket(this);
    } else {
        socket = new QTcpSocket(this);
    }
    socket->setReadBufferSize(ReadAhead);
    // For TLS the request waits for encrypted rather than connected, so nothing is written before
    // the handshake ends.
    if (tls)
        connect(static_cast<QSslSocket *>(socket), &QSslSocket::encrypted, this, &HttpExchange::onConnected);
    else
        connect(socket, &QAbstractSocket::connected, this, &HttpExchange::onConnected);
    connect(socket, &QIODevice::readyRead, this, &HttpExchange::process);
    connect(socket, &QIODevice::bytesWritten, this, &HttpExchange::onBytesWritten);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::onSocketError);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::onClosed);
    m_socket = socket;
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls)
        static_cast<QSslSocket *>(socket)->connectToHostEncrypted(url.host(), port);
    else
        socket->connectToHost(url.host(), port);
}

void HttpExchange::onConnected()
{
    QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = m_url.scheme() == QLatin1String("https") ? 443 : 80;
    if (m_url.port() != -1 && m_url.port() != defaultPort)
        host += ':' + QByteArray::number(m_url.port());

    QByteArray head = m_method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : std::as_const(m_requestHeaders))
        head += name + ": " + value + "\r\n";
    if (!m_requestBody.isEmpty() || m_method == "POST")
        head += "Content-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
    // One exchange a connection: the end of the connection may end the body.
    head += "Connection: close\r\n\r\n";
    m_headBytes = head.size();
    m_socket->write(head + m_requestBody);
}

void HttpExchange::onBytesWritten(qint64 bytes)
{
    // Only body bytes count: with a 100-byte head and a 50-byte body, writes of 120 and then 30
    // bytes emit (20, 50) and then (50, 50); a write that stays inside the head emits nothing.
    const qint64 before = std::clamp<qint64>(m_written - m_headBytes, 0, m_requestBody.size());
    m_written += bytes;
    const qint64 sent = std::clamp<qint64>(m_written - m_headBytes, 0, m_requestBody.size());
    if (sent > before)
        emit uploadProgress(sent, m_requestBody.size());
}

void HttpExchange::onSocketError()
{
    if (!m_socket)
        return;
    const QAbstractSocket::SocketError e = m_socket->error();
    // A close by the server may be how the body ends, since the request asked for Connection:
    // close, so it goes to onClosed() rather than fail().
    if (e == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    fail(replyError(e), m_socket->errorString());
}

void HttpExchange::onClosed()
{
    // What the socket still holds is read first.
    m_closed = true;
    // Parsing first lets a sized or chunked reply whose last bytes are still buffered finish
    // before the close is judged.
    process();
}

void HttpExchange::endOfConnection()
{
    // Only a body framed by the connection's end ends well here; a close anywhere else, including
    // one short of a Content-Length, is a failure.
    if (m_stage == Stage::Body && m_framing == Framing::UntilClose)
        succeed();
    else
        fail(QNetworkReply::RemoteHostClosedError,
             m_status ? tr("The connection closed before the reply ended.")
                      : tr("The server closed the connection without a reply."));
}

void HttpExchange::process()
{
    // Guards against re-entry from the signals emitted below, whose handlers run while this call
    // is still on the stack.
    if (m_processing || m_stage == Stage::Idle || m_finishEmitted)
        return;
    m_processing = true;
    // A handler of the signals below may delete or abort this object, so both are checked after
    // each emit.
    const QPointer<HttpExchange> alive(this);
    for (;;) {
        // Steps until one makes no progress, the reply ends or m_body reaches ReadAhead; the rest
        // stays in the socket.
        while (m_stage != Stage::Finished && m_body.size() < ReadAhead && step()) {
        }
        // After a failure nothing read is handed on; the loop breaks and finished is emitted
        // below.
        if (m_body.isEmpty() || m_error != QNetworkReply::NoError)
            break;
        emit downloadProgress(m_received, m_contentLength);
        if (!alive || m_finishEmitted)
            return;
        emit readyRead();
        if (!alive || m_finishEmitted)
            return;
        // Untaken, the body waits for readAll().
        if (m_stage == Stage::Finished || !m_body.isEmpty())
            break;
    }
    m_processing = false;
    // Nothing here takes the reply further, and nothing more will come.
    if (m_stage != Stage::Finished && m_closed && m_body.isEmpty()) {
        endOfConnection();
        return;
    }
    // Emits the finished that finishNow() held back during processing, after the last bytes went
    // out through readyRead.
    if (m_stage == Stage::Finished && !m_finishEmitted) {
        m_finishEmitted = true;
        emit finished();
    }
}

bool HttpExchange::takeLine(QByteArray &line)
{
    // ReadAhead exceeds MaxLine, so a line that lacks its newline is caught once MaxLine bytes are
    // buffered, instead of being waited for without end.
    if (!m_socket->canReadLine()) {
        if (m_socket->bytesAvailable() >= MaxLine)
            fail(QNetworkReply::ProtocolFailure, tr("A line of the reply is too long."));
        return false;
    }
    line = m_socket->readLine(MaxLine + 1);
    if (!line.endsWith('\n')) {
        fail(QNetworkReply::ProtocolFailure, tr("A line of the reply is too long."));
        return false;
    }
    // The lines of the head and the trailers count together; the framing lines of a
    // chunked body do not, each bounded on its own.
    if (m_stage == Stage::StatusLine || m_stage == Stage::Headers || m_stage == Stage::Trailers) {
        m_headSize += line.size();
        if (m_headSize > MaxHead) {
            fail(QNetworkReply::ProtocolFailure, tr("The reply's head is too long."));
            return false;
        }
    }
    line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

bool HttpExchange::step()
{
    if (!m_socket)
        return false;
    QByteArray line;
    switch (m_stage) {
    case Stage::StatusLine: {
        if (!takeLine(line))
            return false;
        if (line.isEmpty())
            return true; // a stray blank line before the reply
        // HTTP/1.x SSS[ reason]
        const bool ok = line.size() >= 12 && line.startsWith("HTTP/1.") && line.at(8) == ' '
                        && allDigits(line.mid(9, 3)) && (line.size() == 12 || line.at(12) == ' ');
        const int status = ok ? line.mid(9, 3).toInt() : 0;
        if (status < 100) {
            fail(QNetworkReply::ProtocolFailure, tr("The server's answer is not HTTP."));
            return false;
        }
        m_status = status;
        m_headers.clear();
        m_stage = Stage::Headers;
        return true;
    }
    case Stage::Headers: {
        if (!takeLine(line))
            return false;
        if (line.isEmpty())
            return headComplete();
        if (line.startsWith(' ') || line.startsWith('\t')) {
            if (m_headers.isEmpty()) {
                fail(QNetworkReply::ProtocolFailure, tr("The reply's head cannot be read."));
                return false;
            }
            m_headers.last().second += ' ' + line.trimmed();
            return true;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon);
        // colon is -1 when there is no colon and 0 for an empty name; both are refused.
        if (colon <= 0 || name.contains(' ') || name.contains('\t')) {
            fail(QNetworkReply::ProtocolFailure, tr("The reply's head cannot be read."));
            return false;
        }
        m_headers.append({name, line.mid(colon + 1).trimmed()});
        return true;
    }
    case Stage::Body:
        if (m_socket->bytesAvailable() <= 0)
            return false;
        // A sized body reads at most m_remaining, never a byte past it; a body that runs until the
        // close reads whatever fits.
        takeBody(m_framing == Framing::Length ? m_remaining : ReadAhead);
        if (m_framing == Framing::Length && m_remaining == 0)
            succeed();
        return true;
    case Stage::ChunkSize: {
        if (!takeLine(line))
            return false;
        const qsizetype extension = line.indexOf(';');
        // An extension after ';' is dropped, and at most 15 hex digits keep the size within
        // qint64: "1a;x=y" gives 26, and a negative parse is refused.
        const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
        bool ok = digits.size() <= 15 && !digits.isEmpty();
        const qint64 size = ok ? digits.toLongLong(&ok, 16) : 0;
        if (!ok || size < 0) {
            fail(QNetworkReply::ProtocolFailure, tr("The reply's body cannot be read."));
            return false;
        }
        m_remaining = size;
        m_stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
        return true;
    }
    case Stage::ChunkData:
        if (m_socket->bytesAvailable() <= 0)
            return false;
        takeBody(m_remaining);
        if (m_remaining == 0)
            m_stage = Stage::ChunkEnd;
        return true;
    case Stage::ChunkEnd:
        if (!takeLine(line))
            return false;
        if (!line.isEmpty()) {
            fail(QNetworkReply::ProtocolFailure, tr("The reply's body cannot be read."));
            return false;
        }
        m_stage = Stage::ChunkSize;
        return true;
    case Stage::Trailers:
        if (!takeLine(line))
            return false;
        // Trailers are read only for their size bound and then dropped; the blank line ends the
        // reply.
        if (line.isEmpty())
            succeed();
        return true;
    case Stage::Idle:
    case Stage::Finished:
        return false;
    }
    return false;
}

bool HttpExchange::headComplete()
{
    // 101 would switch protocols and is refused; other 1xx answers are skipped, and the next
    // status line is read.
    if (m_status < 200) {
        if (m_status == 101) {
            fail(QNetworkReply::ProtocolFailure, tr("The server's answer is not HTTP."));
            return false;
        }
        // An interim answer; the reply follows. Its head counts with the reply's, so
        // that interim answers without end are not read without end.
        m_status = 0;
        m_headers.clear();
        m_stage = Stage::StatusLine;
        return true;
    }
    // True means a new hop has started or the redirect failed; returning false stops step(), so
    // nothing is read from the new socket before it connects.
    if (followRedirect())
        return false;

    const QByteArray coding = headerList(m_headers, "Transfer-Encoding").trimmed();
    const QByteArray length = headerList(m_headers, "Content-Length");
    // HEAD, 204 and 304 have no body. Transfer-Encoding beats Content-Length, and only a last
    // coding of chunked is decoded: "gzip, chunked" is chunked, while "chunked, gzip" runs until
    // the close.
    if (m_method == "HEAD" || m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
    } else if (!coding.isEmpty()) {
        const QByteArray last = coding.mid(coding.lastIndexOf(',') + 1).trimmed().toLower();
        m_framing = last == "chunked" ? Framing::Chunked : Framing::UntilClose;
    } else if (!length.isEmpty()) {
        // Repeated, every value must agree.
        const QList<QByteArray> values = length.split(',');
        const QByteArray first = values.first().trimmed();
        const bool agree = std::all_of(values.begin(), values.end(),
                                       [&first](const QByteArray &v) { return v.trimmed() == first; });
        if (!agree || !allDigits(first) || first.size() > 15) {
            fail(QNetworkReply::ProtocolFailure, tr("The reply's length cannot be read."));
            return false;
        }
        m_framing = Framing::Length;
        m_contentLength = first.toLongLong();
        m_remaining = m_contentLength;
    } else {
        m_framing = Framing::UntilClose;
    }

    switch (m_framing) {
    case Framing::None:
        succeed();
        break;
    case Framing::Length:
        if (m_remaining == 0)
            succeed();
        else
            m_stage = Stage::Body;
        break;
    case Framing::Chunked:
        m_stage = Stage::ChunkSize;
        break;
    case Framing::UntilClose:
        m_stage = Stage::Body;
        break;
    }
    return true;
}

bool HttpExchange::followRedirect()
{
    if (!isRedirect(m_status))
        return false;
    // Exactly one Location; its address may hold commas.
    const auto isLocation = [](const Header &h) { return h.first.compare("Location", Qt::CaseInsensitive) == 0; };
    // No Location, or more than one, leaves the redirect as the reply, and headComplete() goes on
    // to its framing.
    if (std::count_if(m_headers.begin(), m_headers.end(), isLocation) != 1)
        return false;
    const QByteArray location = std::find_if(m_headers.begin(), m_headers.end(), isLocation)->second.trimmed();
    if (location.isEmpty())
        return false;
    const QUrl target = m_url.resolved(QUrl::fromEncoded(location));
    if (!isWebAddress(target))
        return false; // not followed: the redirect is the reply
    if (m_url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http")) {
        fail(QNetworkReply::InsecureRedirectError, tr("A redirect from https to http was refused."));
        return true;
    }
    // Counted before the check, so the 21st redirect of one exchange fails.
    if (++m_redirects > MaxRedirects) {
        fail(QNetworkReply::TooManyRedirectsError, tr("Too many redirects."));
        return true;
    }
    // 301, 302 and 303 turn a POST into a GET without a body and drop Content-Type; a GET with an
    // empty body sends no Content-Length.
    if (m_status != 307 && m_status != 308 && m_method != "GET" && m_method != "HEAD") {
        m_method = "GET";
        m_requestBody.clear();
        m_requestHeaders.removeIf([](const Header &h) {
            return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    }
    connectTo(target);
    return true;
}

void HttpExchange::takeBody(qint64 most)
{
    // The third bound keeps m_body at or below ReadAhead, the size at which process() stops
    // calling step().
    const qint64 n = std::min({most, m_socket->bytesAvailable(), ReadAhead - qint64(m_body.size())});
    if (n <= 0)
        return;
    const QByteArray data = m_socket->read(n);
    m_body += data;
    m_received += data.size();
    m_remaining -= data.size();
}

void HttpExchange::succeed()
{
    // The first outcome wins: after Finished, including after abort(), a later succeed() or fail()
    // changes nothing.
    if (m_stage == Stage::Finished)
        return;
    m_stage = Stage::Finished;
    finishNow();
}

void HttpExchange::fail(QNetworkReply::NetworkError code, const QString &message)
{
    if (m_stage == Stage::Finished)
        return;
    m_error = code;
    m_errorString = message;
    m_stage = Stage::Finished;
    finishNow();
}

void HttpExchange::finishNow()
{
    dropSocket();
    // Inside process(), finished waits until the bytes read so far have gone out through
    // readyRead.
    if (m_processing || m_finishEmitted)
        return; // process() says it once it has handed on what it read
    m_finishEmitted = true;
    emit finished();
}

} // namespace vst
