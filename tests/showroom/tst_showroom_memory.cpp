// The showroom fed the pictures of a careless designer: nine items and a brand of
// 5600 by 5600 pixels in small JPEG files. They are decoded straight to the size
// the window shows, so the program's resident memory grows by what is on screen,
// not by what the files hold; and each cell shows its own picture.
#include "../online/ReplyServer.h"
#include "StandinServer.h"
#include "TestMain.h"
#include "WardrobeFixture.h"

#include "platform/HttpSocket.h"
#include "showroom/Orbel.h"
#include "showroom/ShowroomQuery.h"
#include "shared/BevelButton.h"
#include "shared/ui/Controls.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 60000; // loopback transfers and decodes; never reached when things work
constexpr int kSide = 5600;
constexpr qint64 kGrowthBound = 100LL << 20;

// The resident size of this process, from the kernel's account of it.
qint64 residentBytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

QColor itemColour(int k)
{
    return QColor::fromHsv((k * 40) % 360, 220, 210);
}

// A JPEG of kSide by kSide in one colour: a few hundred kilobytes.
QByteArray bigJpeg(const QColor &colour)
{
    QByteArray bytes;
    {
        QImage picture(kSide, kSide, QImage::Format_RGB32);
        picture.fill(colour);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 50);
    }
    return bytes;
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16
           && std::abs(a.blue() - b.blue()) < 16;
}

} // namespace

class TestShowroomMemory : public QObject {
    Q_OBJECT

    vst::test::StandinServer server;
    WardrobeFixture w;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        server.exportEnvironment();
    }

    void largePicturesCostWhatIsShown()
    {
        w.start(1);
        QVERIFY(w.open());

        // The pictures, on a loopback server of the test's own; the query's reply
        // from the stand-in, its addresses pointed there.
        ReplyServer pictures;
        QVERIFY(pictures.listening());
        for (int k = 0; k <= 9; ++k) {
            const QByteArray file = bigJpeg(itemColour(k));
            QVERIFY(file.size() < vst::HttpSocket::PictureLimit);
            pictures.answer("/picture" + QByteArray::number(k) + ".jpg", {200, file, false});
        }
        const auto query = vst::test::StandinServer::fetch(
            server.url(u"/orbel/muestra_soft.php?nada=1"_s), "POST",
            vst::test::StandinServer::formBody({{u"texto_sx"_s, u"H"_s}}), "application/x-www-form-urlencoded");
        QByteArray body = query.body;
        const showroom::Reply stored = showroom::readReply(body);
        QCOMPARE(stored.status, showroom::Reply::Read);
        QVERIFY(!stored.marca.isEmpty());
        body.replace(stored.marca.toUtf8(), pictures.base(u"/picture0.jpg"_s).toEncoded());
        for (int k = 1; k <= 9; ++k) {
            QVERIFY(!stored.fotos[size_t(k - 1)].isEmpty());
            body.replace(stored.fotos[size_t(k - 1)].toUtf8(),
                         pictures.base(u"/picture%1.jpg"_s.arg(k)).toEncoded());
        }

        Orbel *o = vst::win<Orbel>();
        o->show();
        QVERIFY(QTest::qWaitForWindowExposed(o));
        QTest::qWait(50);
        const qint64 before = residentBytes();
        QVERIFY(before > 0);

        QVERIFY(server.setFault(u"/orbel/muestra_soft.php"_s, u"never"_s));
        o->Buscar_orbel();
        o->Orbel_http_PageReceived(body);
        QVERIFY(QTest::qWaitFor(
            [o] {
                for (int i = 1; i <= 9; ++i)
                    if (o->Fotito[i]->isHidden() || !o->Fotito[i]->isEnabled())
                        return false;
                return o->Marca_cv->Imagen && o->Marca_cv->Imagen != o->Imagen_soon;
            },
            kWait));
        QCOMPARE(pictures.targets.size(), 10);
        QTest::qWait(50);
        const qint64 growth = residentBytes() - before;
        qInfo("resident growth for nine items and a brand of %dx%d: %lld MB", kSide, kSide, growth >> 20);
        QVERIFY2(growth < kGrowthBound, qPrintable(u"grew by %1 MB"_s.arg(growth >> 20)));

        // Each cell and the brand show their own picture, kept at the large view's size.
        for (int i = 1; i <= 9; ++i) {
            const std::shared_ptr<const vst::Picture> kept = o->Imagenes[size_t(i)];
            QVERIFY(kept && kept != o->Imagen_soon);
            QCOMPARE(kept->size(), QSize(450, 450));
            QVERIFY2(near(kept->colour().pixelColor(225, 225), itemColour(i)), qPrintable(QString::number(i)));
            QCOMPARE(o->Fotito[i]->backdrop().size(), QSize(127, 127));
            QVERIFY(near(o->Fotito[i]->backdrop().colour().pixelColor(60, 60), itemColour(i)));
        }
        QCOMPARE(o->Marca_cv->Imagen->size(), QSize(450, 450));
        QVERIFY(near(o->Marca_cv->backdrop().colour().pixelColor(225, 225), itemColour(0)));

        w.finish();
    }
};

VESTORIA_TEST(TestShowroomMemory)
#include "tst_showroom_memory.moc"
