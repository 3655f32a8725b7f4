#include "Catalogue.h"
#include "Crypto.h"
#include "DemoData.h"
#include "Http.h"
#include "Nicknames.h"
#include "Server.h"
#include "Site.h"
#include "Storage.h"
#include "Text.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>

using namespace vst::standins;

namespace {

std::string repeated(const std::string &piece, size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// U+FDFA, whose compatibility form is 18 characters long, percent-encoded.
std::string fdfa(size_t times)
{
    return repeated("%EF%B7%BA", times);
}

} // namespace

// What one request may cost: every field is held to its length before any work on
// it, so the work grows no faster than what the limits allow, whatever a client
// sends. Measured in work: the bytes of a name that the name functions worked on,
// the hashes made, and the answer.
class TestCosts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(cryptoInit());
        std::string error;
        QVERIFY2(m_db.open(m_dir.filePath(QStringLiteral("s.sqlite")).toStdString(), error), error.c_str());
        QVERIFY2(ensureDemoData(m_db, error), error.c_str());
        m_site.reset(new Site{"http://127.0.0.1:1/", m_db, SigningKey{}});
        m_site->hashing.setInsideHook([this] { ++m_hashes; });
        addAllRoutes(m_router, *m_site);
    }

    void oneRequestWorksOnNoMoreThanTheLimits_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answer"); // a part of it
        QTest::addColumn<int>("hashes");
        const auto add = [](const char *tag, const char *path, const std::string &body, const char *answer, int hashes = 0) {
            QTest::newRow(tag) << QByteArray(path) << QByteArray::fromStdString(body) << QByteArray(answer) << hashes;
        };
        const std::string mb = std::string(1024 * 1024, 'a');
        const std::string eightMb = std::string(8 * 1024 * 1024 - 64, 'a');
        add("login, 80,000 x U+FDFA", "/orbel/tienda_consulta.php", "texto_un=" + fdfa(80000) + "&texto_ps=pw", "<tienda_pk>0<");
        add("login, a name of 1 MB", "/orbel/tienda_consulta.php", "texto_un=" + mb + "&texto_ps=pw", "<tienda_pk>0<");
        add("login, a password of 8 MB", "/orbel/tienda_consulta.php", "texto_un=someone&texto_ps=" + eightMb, "<tienda_pk>0<");
        add("login, 33 x U+FDFA, within the limit", "/orbel/tienda_consulta.php", "texto_un=" + fdfa(33) + "&texto_ps=pw",
            "<tienda_pk>0<");
        add("new account, a name of 8 MB", "/orbel/tienda_abm_libre.php",
            "servicio=alta&texto_ps=pw-long&texto_un=" + eightMb, "<confirmacion>no modifico<");
        add("new account, 80,000 x U+FDFA", "/orbel/tienda_abm_libre.php",
            "servicio=alta&texto_ps=pw-long&texto_un=" + fdfa(80000), "<confirmacion>no modifico<");
        add("account change, a name of 1 MB", "/orbel/tienda_abm_libre.php",
            "servicio=modificacion&texto_ps=pw-long&texto_un=" + mb, "<confirmacion>no modifico<");
        add("collection query, 80,000 x U+FDFA", "/orbel/tienda_colecciones_consulta.php",
            "texto_ps=pw&texto_un=" + fdfa(80000), "<confirmacion>cuenta no valida<");
        add("collection save, a name of 1 MB", "/orbel/tienda_colecciones_abm.php",
            "texto_sx=M&texto_ps=pw&texto_un=" + mb, "<confirmacion>coleccion no modificada<");
        add("forum, a nickname of 8 MB", "/foro/nuevo_mensaje.php", "dato2=pw&mensaje=hi&dato1=" + eightMb, "mensaje=mal");
        add("forum, 80,000 x U+FDFA", "/foro/nuevo_mensaje.php", "dato2=pw&mensaje=hi&dato1=" + fdfa(80000), "mensaje=mal");
        add("feedback, a message of 8 MB", "/comunicacion_soft/mandar_mail.php", "mensaje=" + eightMb, "correo=mal");
        const std::string search = "Service=AWSECommerceService&AWSAccessKeyId=k&Operation=ItemSearch&SearchIndex=Apparel";
        add("catalogue, Keywords of 8 MB", "/catalogue/onca/xml", search + "&Keywords=" + repeated("shirt+", 1398000),
            "<Code>AWS.ParameterOutOfRange</Code>");
        add("catalogue, 8 MB of BrowseNode", "/catalogue/onca/xml", search + "&BrowseNode=" + repeated("1045844%2C", 838000),
            "<Code>AWS.ParameterOutOfRange</Code>");
        add("catalogue, Keywords at the limit", "/catalogue/onca/xml",
            search + "&Keywords=" + repeated("shirt+", kMaxSearchFieldBytes / 6) + "men", "<TotalResults>");
    }

    void oneRequestWorksOnNoMoreThanTheLimits()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answer);
        QFETCH(int, hashes);
        Request r;
        r.method = "POST";
        r.path = path.toStdString();
        r.body = body.toStdString();
        r.peer = "127.0.0.1";
        const int hashesBefore = m_hashes;
        const Reply reply = m_router.dispatch(r);
        QVERIFY2(QByteArray::fromStdString(reply.body).contains(answer), reply.body.substr(0, 300).c_str());
        QCOMPARE(m_hashes - hashesBefore, hashes);
        QVERIFY2(largestNameWorkedOn() <= kMaxNameBytes, qPrintable(QString::number(largestNameWorkedOn())));
    }

    // A form's values are decoded up to one byte past the caller's limit, no further.
    void formValuesAreCutPastTheLimit_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("within") << QByteArray("v=a+b%20c") << QByteArray("a b c");
        QTest::newRow("at the limit") << QByteArray("v=%41%42%43%44%45%46%47%48") << QByteArray("ABCDEFGH");
        QTest::newRow("past it, encoded") << QByteArray("v=") + QByteArray("%41").repeated(1 << 20) << QByteArray("AAAAAAAAA");
        QTest::newRow("past it, plain") << QByteArray("v=") + QByteArray(8 << 20, 'b') << QByteArray("bbbbbbbbb");
        QTest::newRow("a name past it") << QByteArray(1 << 20, 'n') + "=1&v=ok" << QByteArray("ok");
    }

    void formValuesAreCutPastTheLimit()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, value);
        const Fields form = parseForm(body.toStdString(), 8);
        QCOMPARE(QByteArray::fromStdString(field(form, "v")), value);
        for (const auto &[name, v] : form)
            QVERIFY(name.size() <= 9 && v.size() <= 9);
    }

    // The catalogue's words are split once for all the items.
    void keywordsAreSplitOnce()
    {
        const std::vector<std::string> words = keywordWords("  Men  SHIRT\tblue ");
        QCOMPARE(words, (std::vector<std::string>{"men", "shirt", "blue"}));
        CatalogueItem item;
        item.title = "Blue Oxford Shirt";
        item.node = "1045844"; // men shirts
        QVERIFY(matchesKeywords(item, words));
        QVERIFY(!matchesKeywords(item, keywordWords("women shirt")));
        QVERIFY(!matchesKeywords(item, {}));
    }

    // A request body is gathered from the pieces the connection reads. Its room is
    // not made for the announced length up front but grows as the bytes come, by
    // doubling (never piece by piece): each byte is copied about twice at most, and an
    // announced body ends in a room of its exact length.
    void bodyBytesAreCopiedAFewTimesAtMost_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<int>("copiesOfEachByte");
        QTest::newRow("announced, pieces of 16 KB") << true << 16 * 1024 << 2;
        QTest::newRow("announced, pieces of 1,000 bytes") << true << 1000 << 2;
        QTest::newRow("announced, pieces of 7 bytes") << true << 7 << 2;
        QTest::newRow("chunks of 16 KB") << false << 16 * 1024 << 3;
        QTest::newRow("chunks of 7 bytes") << false << 7 << 3;
    }

    void bodyBytesAreCopiedAFewTimesAtMost()
    {
        QFETCH(bool, announced);
        QFETCH(int, pieceBytes);
        QFETCH(int, copiesOfEachByte);
        const size_t total = kMaxBodyBytes;
        const std::string piece(static_cast<size_t>(pieceBytes), 'a');
        std::string body;
        size_t copied = 0;
        // The room grows as the bytes come: the first piece takes no more than its share.
        appendBodyPiece(body, std::string_view(piece.data(), 1), announced ? total : 0);
        QVERIFY2(body.capacity() <= kFirstBodyRoom, qPrintable(QString::number(body.capacity())));
        copied = 1;
        while (body.size() < total) {
            const std::string_view next(piece.data(), std::min(piece.size(), total - body.size()));
            const size_t capacity = body.capacity();
            const size_t before = body.size();
            appendBodyPiece(body, next, announced ? total : 0);
            if (body.capacity() != capacity)
                copied += before; // moved to the new room
            copied += next.size();
        }
        QCOMPARE(body.size(), total);
        QVERIFY2(copied <= total * static_cast<size_t>(copiesOfEachByte),
                 qPrintable(QStringLiteral("%1 bytes copied for a body of %2").arg(copied).arg(total)));
        if (announced)
            QCOMPARE(body.capacity(), total); // no room beyond the body
    }

private:
    QTemporaryDir m_dir;
    Storage m_db;
    std::unique_ptr<Site> m_site;
    Router m_router;
    std::atomic<int> m_hashes{0};
};

VESTORIA_TEST(TestCosts)
#include "tst_costs.moc"
