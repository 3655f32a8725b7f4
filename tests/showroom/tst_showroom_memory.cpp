// The showroom fed the pictures of a careless designer: nine items and a brand of
// 5600 by 5600 pixels in small JPEG files. They are decoded straight to the size
// the window shows, so the program's resident memory grows by what is on screen,
// not by what the files hold; and each cell shows its own picture.
#include "MemoryCost.h"
#include "../garments/CraftedPictures.h"
#include "../online/ReplyServer.h"
#include "EncodedJpeg.h"
#include "EntryLimit.h"
#include "StandinServer.h"
#include "TestMain.h"
#include "UserEvents.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "platform/HttpSocket.h"
#include "showroom/Orbel.h"
#include "showroom/ShowroomQuery.h"
#include "shared/BevelButton.h"
#include "shared/ui/Controls.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using vst::test::resetPeak;
using vst::test::statusBytes;

constexpr int kSide = 5600;
constexpr qint64 kGrowthBound = 100LL << 20;

qint64 residentBytes()
{
    return statusBytes("VmRSS:");
}

// The processor time the process has taken so far, every thread's.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QColor itemColour(int k)
{
    return QColor::fromHsv((k * 40) % 360, 220, 210);
}

// A JPEG of kSide by kSide in one colour: a few hundred kilobytes, baseline with
// the chroma halved both ways, as cameras and Qt's own writer make them. Written
// by libjpeg from one row given again and again: the decodes are the subject here,
// and a picture of 125 MB drawn and converted for each file only cost the test
// time.
QByteArray bigJpeg(const QColor &colour)
{
    vst::test::JpegWriter writer;
    jpeg_compress_struct &info = writer.info;
    info.image_width = kSide;
    info.image_height = kSide;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 50, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(kSide) * 3);
    for (size_t x = 0; x < size_t(kSide); ++x) {
        row[3 * x] = JSAMPLE(colour.red());
        row[3 * x + 1] = JSAMPLE(colour.green());
        row[3 * x + 2] = JSAMPLE(colour.blue());
    }
    std::vector<JSAMPROW> rows(64, row.data());
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, rows.data(), std::min<JDIMENSION>(64, info.image_height - info.next_scanline));
    return writer.finish();
}

// A picture of 1200 by 1200 pixels at 16 bits a channel in one colour: 11 MB
// when decoded whole, a small file.
QByteArray deepPicture(const QColor &colour, const char *type)
{
    QByteArray bytes;
    QImage picture(1200, 1200, QImage::Format_RGBX64);
    picture.fill(colour);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, type);
    if (QByteArray(type) == "TIFF")
        writer.setCompression(1); // LZW; PNG is compressed anyway
    writer.write(picture);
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

    // Shows the showroom a collection whose brand (0) and items (1 to 9) are these
    // files, served from a loopback server of the test's own, and waits until every
    // picture has landed: how much the resident memory grew meanwhile.
    qint64 showCollection(Orbel *o, const std::array<QByteArray, 10> &files)
    {
        // The query's reply from the stand-in, its addresses pointed at the pictures.
        ReplyServer pictures;
        if (!pictures.listening() || !server.resetControls())
            return -1;
        for (int k = 0; k <= 9; ++k) {
            if (files[size_t(k)].size() >= vst::HttpSocket::PictureLimit)
                return -1;
            pictures.answer("/picture" + QByteArray::number(k), {200, files[size_t(k)], false});
        }
        const auto query = vst::test::StandinServer::fetch(
            server.url(u"/orbel/muestra_soft.php?nada=1"_s), "POST",
            vst::test::StandinServer::formBody({{u"texto_sx"_s, u"H"_s}}), "application/x-www-form-urlencoded");
        QByteArray body = query.body;
        const showroom::Reply stored = showroom::readReply(body);
        if (stored.status != showroom::Reply::Read || stored.marca.isEmpty())
            return -1;
        body.replace(stored.marca.toUtf8(), pictures.base(u"/picture0"_s).toEncoded());
        for (int k = 1; k <= 9; ++k) {
            if (stored.fotos[size_t(k - 1)].isEmpty())
                return -1;
            body.replace(stored.fotos[size_t(k - 1)].toUtf8(), pictures.base(u"/picture%1"_s.arg(k)).toEncoded());
        }

        o->show();
        if (!vst::test::waitForExposed(o))
            return -1;
        // What the showing posted (its first paint) done before the first reading.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const qint64 before = residentBytes();
        if (before <= 0 || !server.setFault(u"/orbel/muestra_soft.php"_s, u"never"_s))
            return -1;
        o->Buscar_orbel();
        o->Orbel_http_PageReceived(body);
        const bool landed = vst::test::waitFor([o, &pictures] {
            // A cell shows once its picture or the placeholder is there; the
            // brand's page once its picture has landed.
            for (int i = 1; i <= 9; ++i)
                if (o->Fotito[i]->isHidden())
                    return false;
            return o->Panel_foto->value() == 1 && pictures.targets.size() == 10;
        });
        if (!landed)
            return -1;
        user_events::landPictures();
        // The cells' paints of what landed done before the second.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return residentBytes() - before;
    }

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
        std::array<QByteArray, 10> files;
        for (int k = 0; k <= 9; ++k)
            files[size_t(k)] = bigJpeg(itemColour(k));
        Orbel *o = vst::win<Orbel>();
        const qint64 growth = showCollection(o, files);
        QVERIFY(growth != -1);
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

    // Pictures made to hurt, small files all: an SVG naming a large picture again
    // and again, an icon whose directory understates the picture it holds, a BMP
    // that claims 8000 by 8000 and holds a kilobyte. Each cell gets the
    // placeholder, and memory stays where it was.
    void picturesMadeToHurtGetThePlaceholder()
    {
        w.start(1);
        QVERIFY(w.open());
        QByteArray png;
        {
            QImage large(4000, 4000, QImage::Format_RGB32);
            large.fill(Qt::darkRed);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(large.save(&buffer, "PNG"));
        }
        QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'"
                         " width='100' height='100'>";
        const QByteArray inlined = "data:image/png;base64," + png.toBase64();
        for (int i = 0; i < 8; ++i)
            svg += "<image x='" + QByteArray::number(i) + "' width='100' height='100' xlink:href='" + inlined + "'/>";
        svg += "</svg>";
        const std::array<QByteArray, 3> kinds = {svg, crafted::iconHolding(png), crafted::truncatedBmp({8000, 8000})};
        std::array<QByteArray, 10> files;
        for (int k = 0; k <= 9; ++k)
            files[size_t(k)] = kinds[size_t(k % 3)];
        Orbel *o = vst::win<Orbel>();
        const qint64 growth = showCollection(o, files);
        QVERIFY(growth != -1);
        qInfo("resident growth for ten pictures made to hurt: %lld MB", growth >> 20);
        QVERIFY2(growth < kGrowthBound, qPrintable(u"grew by %1 MB"_s.arg(growth >> 20)));
        for (int i = 1; i <= 9; ++i)
            QVERIFY2(o->Imagenes[size_t(i)] == o->Imagen_soon, qPrintable(QString::number(i)));
        w.finish();
    }

    // Pictures whose libraries would allocate past the byte bound, small files
    // both: a PNG whose text chunk claims 2 GiB a few bytes before the file ends
    // (libpng allocates and clears the claim), and a CMYK TIFF of 8000 by 8000 in
    // one strip (libtiff's strip as large as the picture beside it). Each cell
    // gets the placeholder, and memory stays where it was.
    void picturesWhoseLibrariesWouldOverreachGetThePlaceholder()
    {
        w.start(1);
        QVERIFY(w.open());
        const std::array<QByteArray, 2> kinds = {
            crafted::withChunk(crafted::flatPng({400, 300}), "tEXt", QByteArray("key\0value", 9), true, 0x7FFF0000),
            crafted::cmykTiff({8000, 8000}, 8000)};
        std::array<QByteArray, 10> files;
        for (int k = 0; k <= 9; ++k)
            files[size_t(k)] = kinds[size_t(k % 2)];
        Orbel *o = vst::win<Orbel>();
        const qint64 start = residentBytes();
        resetPeak();
        const qint64 growth = showCollection(o, files);
        QVERIFY(growth != -1);
        qInfo("resident growth for ten pictures whose libraries would overreach: %lld MB, at the peak %lld MB",
              growth >> 20, (statusBytes("VmHWM:") - start) >> 20);
        QVERIFY2(growth < kGrowthBound, qPrintable(u"grew by %1 MB"_s.arg(growth >> 20)));
        for (int i = 1; i <= 9; ++i)
            QVERIFY2(o->Imagenes[size_t(i)] == o->Imagen_soon, qPrintable(QString::number(i)));
        w.finish();
    }

    // PNG pictures of 1000 by 1000 carrying compressed text that libpng would
    // inflate and keep until each read ends, real files of 434 KB and 1 MB: 60
    // zTXt chunks inflating to 7 MiB each, 5 iTXt chunks inflating to 200 MiB
    // each (the program grew by 4.5 GB for ten of them). Every cell shows its
    // picture, and memory stays where it was, at the peak too.
    void picturesCarryingTextCostTheirPixels()
    {
        w.start(1);
        QVERIFY(w.open());
        std::array<QByteArray, 10> files;
        for (int k = 0; k <= 9; ++k) {
            QImage picture(1000, 1000, QImage::Format_RGB32);
            picture.fill(itemColour(k));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&buffer, "PNG"));
            files[size_t(k)] = k % 2 ? crafted::withCompressedTexts(png, "iTXt", 5, qint64(200) << 20)
                                     : crafted::withCompressedTexts(png, "zTXt", 60, qint64(7) << 20);
            QVERIFY(!files[size_t(k)].isEmpty());
        }
        Orbel *o = vst::win<Orbel>();
        const qint64 start = residentBytes();
        resetPeak();
        const double cpu = cpuSeconds();
        const qint64 growth = showCollection(o, files);
        QVERIFY(growth != -1);
        const qint64 peak = statusBytes("VmHWM:") - start;
        qInfo("resident growth for ten pictures carrying text: %lld MB, at the peak %lld MB, %.1f s of CPU",
              growth >> 20, peak >> 20, cpuSeconds() - cpu);
        QVERIFY2(growth < kGrowthBound && peak < kGrowthBound,
                 qPrintable(u"grew by %1 MB, %2 MB at the peak"_s.arg(growth >> 20).arg(peak >> 20)));
        for (int i = 1; i <= 9; ++i) {
            const std::shared_ptr<const vst::Picture> kept = o->Imagenes[size_t(i)];
            QVERIFY2(kept && kept != o->Imagen_soon, qPrintable(QString::number(i)));
            QVERIFY2(near(kept->colour().pixelColor(225, 225), itemColour(i)), qPrintable(QString::number(i)));
        }
        QVERIFY(near(o->Marca_cv->backdrop().colour().pixelColor(225, 225), itemColour(0)));
        w.finish();
    }

    // Pictures of 16 bits a channel past the byte bound (lowered here): a PNG is
    // read row by row to the size shown, a TIFF, decoded only whole, gets the
    // placeholder.
    void deepPicturesAgainstTheByteBound()
    {
        w.start(1);
        QVERIFY(w.open());
        std::array<QByteArray, 10> files;
        for (int k = 0; k <= 9; ++k)
            files[size_t(k)] = deepPicture(itemColour(k), k % 2 ? "TIFF" : "PNG");
        vst::picture_reader::testing::setDecodedBytesBound(8 << 20);
        auto restore = qScopeGuard([] { vst::picture_reader::testing::setDecodedBytesBound(0); });
        Orbel *o = vst::win<Orbel>();
        const qint64 growth = showCollection(o, files);
        QVERIFY(growth != -1);
        QVERIFY2(growth < kGrowthBound, qPrintable(u"grew by %1 MB"_s.arg(growth >> 20)));
        for (int i = 1; i <= 9; ++i) {
            const std::shared_ptr<const vst::Picture> kept = o->Imagenes[size_t(i)];
            if (i % 2) {
                QVERIFY2(kept == o->Imagen_soon, qPrintable(QString::number(i)));
                continue;
            }
            QVERIFY(kept && kept != o->Imagen_soon);
            QCOMPARE(kept->size(), QSize(450, 450));
            QVERIFY2(near(kept->colour().pixelColor(225, 225), itemColour(i)), qPrintable(QString::number(i)));
        }
        QVERIFY(o->Marca_cv->Imagen != o->Imagen_soon);
        QVERIFY(near(o->Marca_cv->backdrop().colour().pixelColor(225, 225), itemColour(0)));
        w.finish();
    }
};

VESTORIA_TEST(TestShowroomMemory)
#include "tst_showroom_memory.moc"
