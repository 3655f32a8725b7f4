#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QTcpSocket;

namespace vst {

// One HTTP/1.1 exchange (request, reply) on a socket of our own, read on the
// thread that made it. The socket takes no more than ReadAhead bytes from the
// system before they are read here, and the body is handed on as it is read, so
// however fast a server sends and however long this thread is kept from its
// event loop, what is held for the reply stays bounded: a server cannot get ahead
// of the reader. The body is handed on as it is on the wire, less the chunked
// framing: nothing is inflated.
//
// Redirects (301, 302, 303, 307, 308) are followed within http and https, never
// from https to http; 301, 302 and 303 turn into a GET without a body, 307 and 308
// repeat the request. A redirect to any other scheme, or without a usable
// Location, is not followed and arrives as the reply. Nothing is emitted before
// start() has returned; nothing after abort().
class HttpExchange : public QObject {
    Q_OBJECT

public:
    // What the socket may read ahead of us, and what the body may gather before it
    // is handed on.
    static constexpr qint64 ReadAhead = 64 * 1024;
    // Each line of a reply (status, header, chunk size, trailer), and the lines of
    // one reply's head, its interim answers and its trailers together.
    static constexpr qsizetype MaxLine = 16 * 1024;
    static constexpr qsizetype MaxHead = 64 * 1024;
    static constexpr int MaxRedirects = 20;

    using Header = QNetworkReply::RawHeaderPair;

    HttpExchange(QByteArray method, QUrl url, QList<Header> headers, QByteArray body,
                 QObject *parent = nullptr);
    ~HttpExchange() override;

    // Connects and sends, from the event loop.
    void start();
    // Stops the exchange; nothing more is emitted.
    void abort();

    // The body bytes arrived since the last call.
    QByteArray readAll();
    // The status of the final reply, 0 until its head arrived.
    int status() const { return m_status; }
    const QList<Header> &rawHeaderPairs() const { return m_headers; }
    // NoError, or why the exchange failed: an error of the connection, a reply that
    // is not HTTP or cut short, a refused redirect.
    QNetworkReply::NetworkError error() const { return m_error; }
    QString errorString() const { return m_errorString; }

signals:
    // The final reply's body has bytes to readAll().
    void readyRead();
    // Body bytes so far, and the whole (-1 when the reply does not say).
    void downloadProgress(qint64 received, qint64 total);
    void uploadProgress(qint64 sent, qint64 total);
    // Once, at the end, whether it went well or not.
    void finished();

private:
    enum class Stage { Idle, StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Finished };
    enum class Framing { None, Length, Chunked, UntilClose };

    void connectTo(const QUrl &url);
    void onConnected();
    void onBytesWritten(qint64 bytes);
    void onSocketError();
    void onClosed();
    void endOfConnection();
    void process();
    bool step();
    bool takeLine(QByteArray &line);
    bool headComplete();
    bool followRedirect();
    void takeBody(qint64 most);
    void succeed();
    void finishNow();
    void fail(QNetworkReply::NetworkError code, const QString &message);
    void dropSocket();

    QByteArray m_method;
    QUrl m_url; // the address now asked, after any redirects
    QList<Header> m_requestHeaders;
    QByteArray m_requestBody;
    int m_redirects = 0;

    QPointer<QTcpSocket> m_socket;
    qint64 m_headBytes = 0; // of the request as written, to tell its body's progress
    qint64 m_written = 0;

    Stage m_stage = Stage::Idle;
    Framing m_framing = Framing::None;
    int m_status = 0;
    QList<Header> m_headers;
    qsizetype m_headSize = 0;
    qint64 m_contentLength = -1;
    qint64 m_remaining = 0; // of the sized body or of the current chunk
    qint64 m_received = 0;
    QByteArray m_body; // read, not yet taken
    bool m_processing = false;
    bool m_closed = false; // the server has ended the connection
    bool m_finishEmitted = false;

    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorString;
};

} // namespace vst
