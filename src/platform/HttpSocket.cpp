#include "HttpSocket.h"

#include "Files.h"

#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <curl/curl.h>

#include <algorithm>
#include <utility>

namespace vst {

static_assert(CURL_ERROR_SIZE == 256, "the error buffer of HttpSocket");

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

QByteArray &extraCertificates()
{
    static QByteArray pem;
    return pem;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The values of every header of that name, joined as one list.
QByteArray headerList(const QList<QNetworkReply::RawHeaderPair> &headers, const QByteArray &name)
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

bool hasHeader(const QList<QNetworkReply::RawHeaderPair> &headers, const QByteArray &name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&name](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// What a failure of libcurl's is to the windows, which tell a time limit and a
// dropped connection alike.
int networkError(CURLcode code, long systemError)
{
    using R = QNetworkReply;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return R::HostNotFoundError;
    case CURLE_COULDNT_RESOLVE_PROXY: return R::ProxyNotFoundError;
    case CURLE_COULDNT_CONNECT: return R::ConnectionRefusedError;
    case CURLE_OPERATION_TIMEDOUT: return R::TimeoutError;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR: return R::RemoteHostClosedError;
    // A failed read of the socket, or bytes read that are no HTTP (a broken
    // chunked body).
    case CURLE_RECV_ERROR: return systemError ? R::RemoteHostClosedError : R::ProtocolFailure;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return R::SslHandshakeFailedError;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_OUT_OF_MEMORY: // also a header line past libcurl's own bound
    case CURLE_FILESIZE_EXCEEDED: return R::ProtocolFailure;
    default: return R::UnknownNetworkError;
    }
}

} // namespace

// libcurl's callbacks, called only from inside CurlMulti's calls into libcurl.
struct HttpSocketCallbacks {
    static size_t header(char *data, size_t size, size_t count, void *socket)
    {
        const size_t n = size * count;
        return static_cast<HttpSocket *>(socket)->takeHeaderLine(QByteArray(data, qsizetype(n))) ? n : 0;
    }
    static size_t body(char *data, size_t size, size_t count, void *socket)
    {
        const size_t n = size * count;
        return static_cast<HttpSocket *>(socket)->takeBody(data, qint64(n)) ? n : 0;
    }
    static int progress(void *socket, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
    {
        static_cast<HttpSocket *>(socket)->m_sent = qint64(sent);
        return static_cast<HttpSocket *>(socket)->framingWithinBound() ? 0 : 1;
    }
    // Everything libcurl reads of the reply's body as it came off the wire, chunk
    // framing included, before it is decoded.
    static int debug(CURL *, curl_infotype type, char *, size_t size, void *socket)
    {
        if (type == CURLINFO_DATA_IN)
            static_cast<HttpSocket *>(socket)->m_wireBody += qint64(size);
        return 0;
    }
};

HttpSocket::HttpSocket(QObject *parent)
    : QObject(parent)
{
}

HttpSocket::~HttpSocket()
{
    close();
}

void HttpSocket::setExtraTrustedCertificates(const QByteArray &pem)
{
    extraCertificates() = pem;
}

void HttpSocket::get(const QUrl &url)
{
    if (begin(url))
        start({"GET", url, {}, {}});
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
    start({"GET", url, {}, {}});
}

void HttpSocket::postForm(const QUrl &url, const FormFields &fields)
{
    if (!begin(url))
        return;
    start({"POST", url, formEncode(fields),
           {{"Accept", "*/*"}, {"Accept-Language", "en"}, {"Content-Type", "application/x-www-form-urlencoded"}}});
}

void HttpSocket::postBody(const QUrl &url, const QByteArray &contentType, const QByteArray &body)
{
    if (!begin(url))
        return;
    QList<Header> headers;
    if (!contentType.isEmpty())
        headers.append(Header("Content-Type", contentType));
    start({"POST", url, body, headers});
}

void HttpSocket::close()
{
    ++m_generation;
    endHop();
    m_request.reset();
    m_file.reset(); // an uncommitted save file removes its temporary file
    m_filePath.clear();
    m_page = QByteArray();
}

bool HttpSocket::isBusy() const
{
    return m_request.has_value();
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

void HttpSocket::start(Request request)
{
    m_request = std::move(request);
    m_redirects = 0;
    // A page ends in time whatever the server sends; a download goes on while its
    // bytes flow.
    m_deadline = m_file ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(m_timeLimits.pageMs);
    startHop();
}

void HttpSocket::startHop()
{
    const Request &r = *m_request;
    m_status = 0;
    m_headers.clear();
    m_headSize = 0;
    m_inBody = false;
    m_contentLength = -1;
    m_received = m_receivedTold = 0;
    m_wireBody = 0;
    m_sent = m_sentTold = 0;
    m_redirect.reset();
    m_failure.reset();
    m_failedBodyDropped = false;
    m_curlError.fill(0);

    CURL *easy = curl_easy_init();
    m_easy = easy;
    const QByteArray address = r.url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are ours to follow (headComplete()): one to another scheme arrives
    // as its reply, and https never goes down to http.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Taking a transfer off never waits for a name lookup still under way.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // One request a connection.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    // A proxy's answer to CONNECT is not the reply.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!extraCertificates().isEmpty()) {
        curl_blob blob{extraCertificates().data(), size_t(extraCertificates().size()), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }

    // No compressed replies: a small compressed body can stand for gigabytes. Asked
    // this way, and with libcurl inflating nothing (no CURLOPT_ACCEPT_ENCODING), a
    // compressed body arrives as it was sent, counted against the limit as it is
    // and unreadable as a page.
    curl_slist *headers = nullptr;
    for (const auto &[name, value] : r.headers)
        headers = curl_slist_append(headers, QByteArray(name + ": " + value).constData());
    headers = curl_slist_append(headers, "Accept-Encoding: identity");
    headers = curl_slist_append(headers, "Connection: close");
    // Only the headers asked for: none of libcurl's own Accept, form type, or wait
    // for "100 Continue" before a large body.
    if (!hasHeader(r.headers, "Accept"))
        headers = curl_slist_append(headers, "Accept:");
    if (r.method == "POST" && !hasHeader(r.headers, "Content-Type"))
        headers = curl_slist_append(headers, "Content-Type:");
    headers = curl_slist_append(headers, "Expect:");
    m_requestHeaders = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (r.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.constData()); // kept in m_request meanwhile
    }

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpSocketCallbacks::header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpSocketCallbacks::body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpSocketCallbacks::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // libcurl reads a readable socket many times over in one call (a hundred
    // reads in 7.88): the size of a read bounds what one event of this thread
    // takes in.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(ReadSize));
    // The body's bytes as read, framing and all, are counted as they come
    // (framingWithinBound()); libcurl hands them on only to its debug function.
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &HttpSocketCallbacks::debug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_curlError.data());

    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeLimits.connectMs));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, long(m_timeLimits.stallBytesPerSecond));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(m_timeLimits.stallSeconds));
    if (!m_deadline.isForever())
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(1, m_deadline.remainingTime())));

    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    CurlMulti::forThisThread().add(easy, this);
}

void HttpSocket::endHop()
{
    if (CURL *easy = std::exchange(m_easy, nullptr)) {
        CurlMulti::forThisThread().remove(easy);
        curl_easy_cleanup(easy);
    }
    if (void *headers = std::exchange(m_requestHeaders, nullptr))
        curl_slist_free_all(static_cast<curl_slist *>(headers));
}

bool HttpSocket::stop(int code, const QString &message)
{
    m_failure = Failure{code, message};
    return false;
}

bool HttpSocket::takeHeaderLine(QByteArray line)
{
    if (line.size() > MaxLine)
        return stop(QNetworkReply::ProtocolFailure, tr("A line of the reply is too long."));
    // The head, the interim answers before it and the trailers after the body count
    // together.
    m_headSize += line.size();
    if (m_headSize > MaxHead)
        return stop(QNetworkReply::ProtocolFailure, tr("The reply's head is too long."));
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (m_inBody)
        return true; // a trailer
    if (line.startsWith("HTTP/")) {
        // libcurl hands on only status lines it has read: HTTP/x[.y] SSS[ reason]
        m_status = line.mid(line.indexOf(' ') + 1, 3).toInt();
        m_headers.clear();
        return true;
    }
    if (line.isEmpty())
        return headComplete();
    if (line.startsWith(' ') || line.startsWith('\t')) {
        if (m_headers.isEmpty())
            return stop(QNetworkReply::ProtocolFailure, tr("The reply's head cannot be read."));
        m_headers.last().second += ' ' + line.trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = line.left(colon);
    if (colon <= 0 || name.contains(' ') || name.contains('\t'))
        return stop(QNetworkReply::ProtocolFailure, tr("The reply's head cannot be read."));
    m_headers.append({name, line.mid(colon + 1).trimmed()});
    return true;
}

bool HttpSocket::headComplete()
{
    if (m_status < 200) {
        if (m_status == 101)
            return stop(QNetworkReply::ProtocolFailure, tr("The server's answer is not HTTP."));
        m_headers.clear(); // an interim answer; the reply follows
        return true;
    }
    if (isRedirect(m_status)) {
        // Exactly one Location; its address may hold commas.
        const auto isLocation = [](const Header &h) { return h.first.compare("Location", Qt::CaseInsensitive) == 0; };
        const auto location = std::find_if(m_headers.cbegin(), m_headers.cend(), isLocation);
        const QUrl target = location == m_headers.cend() || location->second.trimmed().isEmpty()
                                ? QUrl()
                                : m_request->url.resolved(QUrl::fromEncoded(location->second.trimmed()));
        if (std::count_if(m_headers.cbegin(), m_headers.cend(), isLocation) == 1 && isWebAddress(target)) {
            if (m_request->url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http"))
                return stop(QNetworkReply::InsecureRedirectError, tr("A redirect from https to http was refused."));
            if (m_redirects >= MaxRedirects)
                return stop(QNetworkReply::TooManyRedirectsError, tr("Too many redirects."));
            // Followed once this request has ended, which is now: its body is not read.
            m_redirect = target;
            return false;
        }
        // Not followed: the redirect is the reply.
    }
    const QByteArray length = headerList(m_headers, "Content-Length");
    if (m_status != 204 && m_status != 304 && headerList(m_headers, "Transfer-Encoding").isEmpty()
        && !length.isEmpty()) {
        // Repeated, every value must agree.
        const QList<QByteArray> values = length.split(',');
        const QByteArray first = values.first().trimmed();
        const bool agree = std::all_of(values.begin(), values.end(),
                                       [&first](const QByteArray &v) { return v.trimmed() == first; });
        if (!agree || !allDigits(first) || first.size() > 15)
            return stop(QNetworkReply::ProtocolFailure, tr("The reply's length cannot be read."));
        m_contentLength = first.toLongLong();
    }
    m_inBody = true;
    return true;
}

bool HttpSocket::takeBody(const char *data, qint64 size)
{
    // Counted as it arrives, so that an endless reply is cut off at its bound
    // instead of being gathered whole.
    m_received += size;
    if (!m_file) {
        if (m_pageLimit >= 0 && m_page.size() + size > m_pageLimit)
            return stop(TooLarge, tr("The reply is larger than %1 bytes.").arg(m_pageLimit));
        m_page.append(data, size);
        return true;
    }
    if (!isSuccessStatus(m_status)) {
        // Not written, the target stays as it was; and not read without end.
        if (m_received <= FailedDownloadLimit)
            return true;
        m_failedBodyDropped = true;
        return false;
    }
    if (m_maxBytes >= 0 && m_file->size() + size > m_maxBytes)
        return stop(TooLarge, tr("The download is larger than %1 bytes.").arg(m_maxBytes));
    if (m_file->write(data, size) != size)
        return stop(FileError, m_file->errorString());
    return true;
}

bool HttpSocket::framingWithinBound()
{
    // Chunk sizes and their extensions, which libcurl reads and drops without a
    // bound of its own: FramingPerByte bytes for each byte of the body (a body
    // sent a byte a chunk needs five), and MaxFraming more.
    if (m_failure || m_wireBody - m_received <= MaxFraming + FramingPerByte * m_received)
        return true;
    stop(QNetworkReply::ProtocolFailure, tr("The reply's chunk framing is too long."));
    return false;
}

void HttpSocket::transferMoved()
{
    tellProgress();
}

void HttpSocket::tellProgress()
{
    if (!m_request)
        return;
    const QPointer<HttpSocket> alive(this);
    const quint64 generation = m_generation;
    if (m_sent > m_sentTold) {
        m_sentTold = m_sent;
        emit sendProgress(m_sent, m_request->body.size());
        if (!alive || generation != m_generation)
            return;
    }
    if (m_received > m_receivedTold) {
        m_receivedTold = m_received;
        emit receiveProgress(m_received, m_contentLength);
    }
}

void HttpSocket::transferDone(int curlCode)
{
    const QPointer<HttpSocket> alive(this);
    const quint64 generation = m_generation;
    curl_off_t sent = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK)
        m_sent = std::max(m_sent, qint64(sent));
    tellProgress(); // what moved last comes first
    if (!alive || generation != m_generation)
        return;

    long systemError = 0;
    curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &systemError);
    const QString curlMessage = m_curlError[0] ? QString::fromUtf8(m_curlError.data())
                                               : QString::fromUtf8(curl_easy_strerror(CURLcode(curlCode)));
    const std::optional<Failure> failure = std::exchange(m_failure, std::nullopt);
    const std::optional<QUrl> redirect = std::exchange(m_redirect, std::nullopt);
    const int status = m_status;
    const bool bodyDropped = m_failedBodyDropped;
    const bool headEnded = m_inBody;
    endHop();

    if (redirect && !failure) {
        ++m_redirects;
        Request &r = *m_request;
        if (status != 307 && status != 308 && r.method != "GET" && r.method != "HEAD") {
            r.method = "GET";
            r.body.clear();
            r.headers.removeIf([](const Header &h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
        }
        r.url = *redirect;
        startHop();
        return;
    }

    // The exchange is over. Everything is taken first: a handler of the signals
    // below may start the next transfer on this socket.
    m_request.reset();
    std::unique_ptr<QSaveFile> file = std::move(m_file);
    const QString filePath = std::exchange(m_filePath, QString());
    const QByteArray page = std::exchange(m_page, QByteArray());
    const QList<Header> headers = std::exchange(m_headers, {});
    const QUrl url = m_url;

    if (failure) {
        file.reset();
        emit error(failure->code, failure->message);
        return;
    }
    if (curlCode == CURLE_OK && !headEnded) {
        // The connection ended within the head, which libcurl takes for a reply.
        file.reset();
        emit error(QNetworkReply::RemoteHostClosedError, tr("The connection closed before the reply ended."));
        return;
    }
    if (curlCode != CURLE_OK && !bodyDropped) {
        file.reset();
        emit error(networkError(CURLcode(curlCode), systemError), curlMessage);
        return;
    }
    if (!file) {
        emit pageReceived(url, status, headers, page);
        return;
    }
    if (isSuccessStatus(status) && !files::commit(*file)) {
        const QString message = file->errorString();
        file.reset();
        emit error(FileError, message);
        return;
    }
    file.reset();
    emit downloadComplete(url, status, filePath);
}

} // namespace vst
