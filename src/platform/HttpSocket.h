#pragma once

#include "FormEncode.h"
#include "HttpExchange.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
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

// One HTTP exchange at a time for one window, an HttpExchange: read on this
// thread and never far ahead of it. Starting a transfer first closes the current
// one, and a closed or superseded transfer emits nothing at all afterwards. Only
// http and https addresses are fetched. There is no time limit here: callers run
// their own watchdog and call close(). There is a size limit: a page reply is
// held to pageLimit() bytes as it arrives, and a longer one is given up at once
// with error(TooLarge), its data dropped. Replies are asked for uncompressed
// ("Accept-Encoding: identity"); a compressed one is not inflated.
class HttpSocket : public QObject {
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

    explicit HttpSocket(QObject *parent = nullptr);
    ~HttpSocket() override;

    // The most bytes a page reply (not a download) may carry on this socket;
    // takes effect from the next transfer.
    void setPageLimit(qint64 bytes) { m_pageLimit = bytes; }
    qint64 pageLimit() const { return m_pageLimit; }

    void get(const QUrl &url);
    // Streams the body into a temporary file beside filePath and renames it over
    // filePath once the whole body arrived with a 2xx status. Any other status or
    // failure leaves filePath as it was. A body larger than maxBytes (when not
    // negative) is given up at once with error(TooLarge).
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
    // past its size limit (TooLarge).
    void error(int code, const QString &message);

private:
    bool begin(const QUrl &url);
    void start(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
               QList<HttpExchange::Header> headers = {});
    void failLater(int code, const QString &message);
    void onReadyRead(quint64 generation);
    void onFinished(quint64 generation);
    bool takePage(const QByteArray &data);
    void failTooLarge(qint64 limit, const char *what);

    quint64 m_generation = 0;
    QPointer<HttpExchange> m_exchange;
    QUrl m_url;
    QString m_filePath;
    qint64 m_maxBytes = -1;
    qint64 m_pageLimit = DefaultPageLimit;
    QByteArray m_page; // the page reply so far
    std::unique_ptr<QSaveFile> m_file;
};

} // namespace vst
