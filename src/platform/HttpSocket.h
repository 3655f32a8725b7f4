#pragma once

#include "CurlMulti.h"
#include "FormEncode.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>
#include <array>
#include <memory>
#include <optional>

class QSaveFile;

namespace vst {

// Whether an address is one we fetch or open: http or https, with a host.
bool isWebAddress(const QUrl &url);
// The web address a text from outside names (blanks around it do not count), or
// nothing when it names none.
std::optional<QUrl> webAddress(const QString &text);

// An HTTP status of success (2xx).
bool isSuccessStatus(int status);

// One HTTP exchange at a time for one window, on libcurl (CurlMulti): read on
// this thread and never ahead of it. Starting a transfer first closes the current
// one, and a closed or superseded transfer emits nothing at all afterwards. Only
// http and https addresses are fetched, redirects followed within them (never from
// https down to http), at most MaxRedirects. The proxy comes from the environment
// (http_proxy, https_proxy, all_proxy, no_proxy).
//
// Bytes: a page reply is held to pageLimit() bytes as it arrives, and a longer one
// is given up at once with error(TooLarge), its data dropped; a download to its
// maxBytes the same way. The head of a reply, with its interim answers and
// trailers, is held to MaxHead bytes, each of its lines to MaxLine. The framing of
// a chunked body (chunk sizes and their extensions) is held to FramingPerByte
// bytes for each byte of the body and MaxFraming more: a reply past it fails
// (ProtocolFailure). Replies are
// asked for uncompressed ("Accept-Encoding: identity"); a compressed one is not
// inflated.
//
// Time (timeLimits()): connecting gives up after a while; so does an exchange that
// receives almost nothing for a while (stalled); and a page exchange, not a
// download, ends within a while whatever the server sends. A download goes on as
// long as its bytes flow. A time limit ends the exchange with
// error(QNetworkReply::TimeoutError).
class HttpSocket : public QObject, private CurlMulti::Owner {
    Q_OBJECT

public:
    // error() codes are QNetworkReply::NetworkError values, plus this one for a
    // download whose file could not be written (or whose target is a symbolic link).
    static constexpr int FileError = -1;
    // The code of error() for a page or a download that passed the size allowed.
    static constexpr int TooLarge = -2;
    // What a page reply may weigh by default: far above any real answer of the
    // services we talk to.
    static constexpr qint64 DefaultPageLimit = 512 * 1024;
    // For a page whose answer is a short text (a status word) compared whole.
    static constexpr qint64 ShortReplyLimit = 16 * 1024;
    // What a downloaded picture may weigh at the most.
    static constexpr qint64 PictureLimit = 4 * 1024 * 1024;
    // What of the body of a download that did not succeed is read (and dropped)
    // before the exchange ends with downloadComplete().
    static constexpr qint64 FailedDownloadLimit = 64 * 1024;
    // Each line of a reply's head and trailers, and its head with any interim
    // answers and trailers together.
    static constexpr qint64 MaxLine = 16 * 1024;
    static constexpr qint64 MaxHead = 64 * 1024;
    // The bytes of a body's framing as it comes off the wire (chunk sizes, their
    // extensions, line ends): FramingPerByte for each byte of the body, and
    // MaxFraming more.
    static constexpr qint64 MaxFraming = 64 * 1024;
    static constexpr qint64 FramingPerByte = 8;
    // What libcurl reads of a socket at a time; it reads at most a hundred times
    // in one event of this thread.
    static constexpr qint64 ReadSize = 4 * 1024;
    static constexpr int MaxRedirects = 20;

    struct TimeLimits {
        int connectMs = 15'000;
        // Stalled: fewer than stallBytesPerSecond for stallSeconds on end.
        int stallSeconds = 30;
        int stallBytesPerSecond = 64;
        // A page exchange, redirects included.
        int pageMs = 60'000;
    };

    explicit HttpSocket(QObject *parent = nullptr);
    ~HttpSocket() override;

    // The most bytes a page reply (not a download) may carry on this socket;
    // takes effect from the next transfer.
    void setPageLimit(qint64 bytes) { m_pageLimit = bytes; }
    qint64 pageLimit() const { return m_pageLimit; }
    // Take effect from the next transfer; tests shorten them.
    void setTimeLimits(const TimeLimits &limits) { m_timeLimits = limits; }
    const TimeLimits &timeLimits() const { return m_timeLimits; }
    // Certificates (PEM) that the transfers started after trust instead of the
    // system's bundle, on every socket: for tests that serve https on loopback.
    static void setExtraTrustedCertificates(const QByteArray &pem);

    void get(const QUrl &url);
    // Streams the body into a temporary file beside filePath and renames it over
    // filePath once the whole body arrived with a 2xx status. Any other status or
    // failure leaves filePath as it was. A body larger than maxBytes (when not
    // negative) is given up at once with error(TooLarge). The body of any other
    // status is not written, and read no further than FailedDownloadLimit: the
    // exchange then ends with downloadComplete() all the same.
    void getToFile(const QUrl &url, const QString &filePath, qint64 maxBytes = -1);
    // Posts the fields form-encoded (formEncode()) with "Accept: */*",
    // "Accept-Language: en" and "Content-Type: application/x-www-form-urlencoded".
    void postForm(const QUrl &url, const FormFields &fields);
    void postBody(const QUrl &url, const QByteArray &contentType, const QByteArray &body);

    // Stops the current transfer; nothing more is emitted for it.
    void close();
    // True while a request is out. A refused address is never busy (its error()
    // comes once the caller has returned).
    bool isBusy() const;

signals:
    // Any HTTP reply, whatever its status (404 and 500 included). url is the address
    // that was asked for, even when redirects were followed. A redirect to a scheme
    // other than http(s) is not followed and arrives as its own 3xx reply.
    void pageReceived(const QUrl &url, int status, const QList<QNetworkReply::RawHeaderPair> &headers,
                      const QByteArray &body);
    // The end of getToFile(); the file was written only when status is 2xx.
    void downloadComplete(const QUrl &url, int status, const QString &filePath);
    void receiveProgress(qint64 received, qint64 total);
    void sendProgress(qint64 sent, qint64 total);
    // The exchange failed below HTTP: refused connection, unknown host, refused
    // address scheme, a redirect from https to http, a reply that is not HTTP or
    // cut short, a download file that could not be written, a page or a download
    // past its size limit (TooLarge), a time limit (QNetworkReply::TimeoutError).
    void error(int code, const QString &message);

private:
    using Header = QNetworkReply::RawHeaderPair;
    struct Request {
        QByteArray method;
        QUrl url; // the address now asked, after any redirects
        QByteArray body;
        QList<Header> headers;
    };
    struct Failure {
        int code;
        QString message;
    };
    friend struct HttpSocketCallbacks;

    bool begin(const QUrl &url);
    void start(Request request);
    void startHop();
    void endHop();
    void failLater(int code, const QString &message);
    // libcurl's callbacks: they keep what arrives and may stop the transfer, and
    // never emit anything.
    bool takeHeaderLine(QByteArray line);
    bool headComplete();
    bool takeBody(const char *data, qint64 size);
    bool framingWithinBound();
    bool stop(int code, const QString &message);
    // From the event loop.
    void transferMoved() override;
    void transferDone(int curlCode) override;
    void tellProgress();

    quint64 m_generation = 0;
    QUrl m_url; // the address asked for
    QString m_filePath;
    qint64 m_maxBytes = -1;
    qint64 m_pageLimit = DefaultPageLimit;
    TimeLimits m_timeLimits;
    QByteArray m_page; // the page reply so far
    std::unique_ptr<QSaveFile> m_file;

    // The exchange, while one runs: its request, its deadline as a page, and the
    // libcurl transfer (CURL *) of its current request.
    std::optional<Request> m_request;
    QDeadlineTimer m_deadline;
    int m_redirects = 0;
    void *m_easy = nullptr;
    void *m_requestHeaders = nullptr; // curl_slist *
    std::array<char, 256> m_curlError{}; // libcurl's words for a failure (CURL_ERROR_SIZE)

    // The reply of the current request.
    int m_status = 0;
    QList<Header> m_headers;
    qint64 m_headSize = 0;
    bool m_inBody = false; // the final head has ended: body, then trailers
    qint64 m_contentLength = -1;
    qint64 m_received = 0;
    qint64 m_wireBody = 0; // the body as read, before chunks are decoded
    qint64 m_receivedTold = 0;
    qint64 m_sent = 0;
    qint64 m_sentTold = 0;
    std::optional<QUrl> m_redirect;
    std::optional<Failure> m_failure;
    bool m_failedBodyDropped = false; // a failed download's body ended at its bound
};

} // namespace vst
