#include "StandinsTestUtil.h"
#include "TestMain.h"

#include "Http.h"

#include <QScopeGuard>
#include <QTest>
#include <algorithm>

using namespace standins_test;

namespace {

// A request of its own that follows each faulty one in the same bytes: a server that
// took the faulty one's end elsewhere than where it is would answer this one too.
const QByteArray kSmuggled = "GET /smuggled HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const QByteArray kForum = "POST /foro/nuevo_mensaje.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n";

struct Answers {
    QList<int> statuses;
    QByteArray firstBody;
    QByteArray rest; // bytes that are no whole answer
};

// The answers in what the server sent, each a head and the body its Content-Length
// gives. libmicrohttpd 0.9.75 writes the head of an answer of its own twice in a
// row: a head repeated at once is one answer.
Answers answersIn(const QByteArray &bytes)
{
    Answers out;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n\r\n", pos);
        const QByteArray head = bytes.mid(pos, end < 0 ? -1 : end + 4 - pos);
        if (end < 0 || !head.startsWith("HTTP/1.1 ")) {
            out.rest = bytes.mid(pos);
            break;
        }
        pos = end + 4;
        while (bytes.mid(pos, head.size()) == head)
            pos += head.size();
        out.statuses.append(head.mid(9, 3).toInt());
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (out.statuses.size() == 1)
            out.firstBody = bytes.mid(pos, length);
        pos += length;
    }
    return out;
}

} // namespace

// Heads whose framing two readers could read two ways: each gets one answer, a
// refusal (or its service's own), and the connection ends; nothing after it in the
// same bytes is ever taken for a request of its own.
class TestFraming : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A client has ten minutes for a request here: only the server's own refusal
        // can end a connection within a test's time limit.
        m_server.setExtraArguments({QStringLiteral("--read-timeout"), QStringLiteral("600")});
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    void ambiguousFramingIsRefusedAndTheConnectionEnds_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // a part of the body, when it matters

        const QByteArray chunks = "3\r\na=b\r\n0\r\n\r\n";
        QTest::newRow("length, then chunked")
            << kForum + "Content-Length: 13\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks + kSmuggled << 400 << QByteArray();
        QTest::newRow("chunked, then length")
            << kForum + "Transfer-Encoding: chunked\r\nContent-Length: 13\r\n\r\n" + chunks + kSmuggled << 400 << QByteArray();
        QTest::newRow("Chunked, length")
            << kForum + "Transfer-Encoding: Chunked\r\nContent-Length: 13\r\n\r\n" + chunks + kSmuggled << 400 << QByteArray();
        QTest::newRow("tab, chunked, length")
            << kForum + "Transfer-Encoding:\tchunked\r\nContent-Length: 13\r\n\r\n" + chunks + kSmuggled << 400 << QByteArray();
        QTest::newRow("chunked with a space after")
            << kForum + "Transfer-Encoding: chunked \r\n\r\n" + chunks + kSmuggled << 400 << QByteArray();
        QTest::newRow("chunked with a tab after")
            << kForum + "Transfer-Encoding: chunked\t\r\n\r\n" + chunks + kSmuggled << 400 << QByteArray();
        QTest::newRow("Chunked with a space after")
            << kForum + "Transfer-Encoding: Chunked \r\n\r\n" + chunks + kSmuggled << 400 << QByteArray();
        QTest::newRow("space before the colon")
            << kForum + "Content-Length : " + QByteArray::number(kSmuggled.size()) + "\r\n\r\n" + kSmuggled << 400
            << QByteArray();
        QTest::newRow("tab before the colon")
            << kForum + "Content-Length\t: " + QByteArray::number(kSmuggled.size()) + "\r\n\r\n" + kSmuggled << 400
            << QByteArray();
        QTest::newRow("length folded onto a line of its own")
            << kForum + "Content-Length:\r\n " + QByteArray::number(kSmuggled.size()) + "\r\n\r\n" + kSmuggled << 400
            << QByteArray();
        QTest::newRow("a folded value")
            << "GET /foro/foro.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Note: a\r\n\tb\r\n\r\n" + kSmuggled << 400 << QByteArray();
        QTest::newRow("a lone CR inside a line")
            << kForum + "X-Note: a\rContent-Length: " + QByteArray::number(kSmuggled.size()) + "\r\n\r\n" + kSmuggled << 400
            << QByteArray();
        QTest::newRow("NUL in the target")
            << QByteArray("GET /vestoria_manual.pdf") + '\0' + ".txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + kSmuggled << 400
            << QByteArray();
        QTest::newRow("DEL in a value")
            << "GET /foro/foro.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Note: a\x7f" "b\r\n\r\n" + kSmuggled << 400 << QByteArray();
        QTest::newRow("DEL in the target")
            << "GET /foro/foro.php?nada=\x7f HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + kSmuggled << 400 << QByteArray();
        QTest::newRow("NUL in a value")
            << QByteArray("GET /foro/foro.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Note: a") + '\0' + "b\r\n\r\n" + kSmuggled << 400
            << QByteArray();
        QTest::newRow("HTTP/1.1 without Host") << "GET /foro/foro.php HTTP/1.1\r\n\r\n" + kSmuggled << 400 << QByteArray();
        QTest::newRow("two Hosts")
            << "GET /foro/foro.php HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.2\r\n\r\n" + kSmuggled << 400 << QByteArray();
        // Sound heads, loose as the standard lets them be, are answered as always.
        QTest::newRow("sound, closing")
            << QByteArray("GET /foro/foro.php?nada=1 HTTP/1.1\r\nHost:127.0.0.1\r\nX-Empty:\r\nX-Spaced:   a b  \r\n"
                          "Connection: close\r\n\r\n")
                   + kSmuggled
            << 200 << QByteArray("<!DOCTYPE html>");
        QTest::newRow("sound, chunked, closing")
            << kForum + "Transfer-Encoding: CHUNKED\r\nConnection: close\r\n\r\n" + chunks + kSmuggled << 200
            << QByteArray("mensaje=mal");
    }

    void ambiguousFramingIsRefusedAndTheConnectionEnds()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const int fd = rawConnection(m_server);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        QVERIFY(sendAll(fd, raw));
        const RawAnswer answer = readUntilClosed(fd);
        QVERIFY2(answer.closed, answer.bytes.left(300).constData());
        const Answers answers = answersIn(answer.bytes);
        QVERIFY2(answers.statuses.size() == 1 && answers.rest.isEmpty(), answer.bytes.left(600).constData());
        QCOMPARE(answers.statuses.first(), status);
        QVERIFY2(answers.firstBody.contains(body), answers.firstBody.left(300).constData());
        QVERIFY(m_server.isRunning());
    }

    // A body in chunks is held to its route's largest body as it arrives, like an
    // announced one: what passes it is refused as too large (413 from the routes
    // with no refusal of their own); what does not reaches the service.
    void aBodyInChunksIsHeldToItsRoute_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("status");
        const qint64 upload = qint64(vst::standins::kMaxBodyBytes);
        const qint64 form = qint64(vst::standins::kFormBodyBytes);
        const QByteArray weather = "/weather/globalweather.asmx/GetWeather?CityName=Paris&CountryName=France";
        QTest::newRow("an upload, the largest") << QByteArray("/orbel/subir.php") << upload << 400;
        QTest::newRow("an upload, a byte more") << QByteArray("/orbel/subir.php") << upload + 1 << 413;
        QTest::newRow("a form, the largest") << weather << form << 200;
        QTest::newRow("a form, a byte more") << weather << form + 1 << 413;
    }

    void aBodyInChunksIsHeldToItsRoute()
    {
        QFETCH(QByteArray, path);
        QFETCH(qint64, length);
        QFETCH(int, status);
        QByteArray raw = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                         "Content-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray piece(64 * 1024, 'a');
        for (qint64 at = 0; at < length; at += piece.size()) {
            const qint64 n = std::min<qint64>(piece.size(), length - at);
            raw += QByteArray::number(n, 16) + "\r\n" + piece.left(n) + "\r\n";
        }
        raw += "0\r\n\r\n";
        const int fd = rawConnection(m_server);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        sendAll(fd, raw); // the server may answer and close before the end
        const RawAnswer answer = readUntilClosed(fd);
        QVERIFY2(answer.closed, answer.bytes.left(300).constData());
        QCOMPARE(answersIn(answer.bytes).statuses.value(0), status);
    }

private:
    StandinServer m_server;
};

VESTORIA_TEST(TestFraming)
#include "tst_framing.moc"
