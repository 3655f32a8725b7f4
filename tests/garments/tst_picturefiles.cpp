#include "CraftedPictures.h"
#include "Fixtures.h"
#include "MagickFiles.h"
#include "TestMain.h"

#include "garments/MagickModule.h"
#include "garments/PictureFiles.h"
#include "platform/DecodeBudget.h"
#include "platform/Modules.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QTest>
#include <atomic>

namespace {

const QColor paint(30, 140, 200);

QImage filled(const QSize &size, const QColor &colour = paint)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// A file of `format`, written by Qt's writers (with an orientation tag when asked).
QString qtFile(const QString &name, const QSize &size, const char *format,
               QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone)
{
    const QString path = vst::test::newFolder(QStringLiteral("pictures")) + QLatin1Char('/') + name;
    QImageWriter writer(path, format);
    writer.setTransformation(orientation);
    if (!writer.write(filled(size)))
        qWarning("could not write %s: %s", qPrintable(path), qPrintable(writer.errorString()));
    return path;
}

QString magickFile(const QString &name, const QSize &size, const char *coder)
{
    return magick_files::write(name, size, coder, paint);
}

QString craftedFile(const QString &name, const QByteArray &bytes)
{
    const QString path = vst::test::newFolder(QStringLiteral("crafted")) + QLatin1Char('/') + name;
    if (!vst::test::writeFile(path, bytes))
        qWarning("could not write %s", qPrintable(path));
    return path;
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
        && std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

class TestPictureFiles : public QObject {
    Q_OBJECT

private slots:
    void readsEveryPictureType_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("JPEG") << qtFile(QStringLiteral("a.jpg"), QSize(30, 20), "jpeg");
        QTest::newRow("JPEG without extension") << qtFile(QStringLiteral("ropa_g_00000001"), QSize(30, 20), "jpeg");
        QTest::newRow("PNG") << qtFile(QStringLiteral("a.png"), QSize(30, 20), "png");
        QTest::newRow("BMP") << qtFile(QStringLiteral("a.bmp"), QSize(30, 20), "bmp");
        QTest::newRow("TIFF") << qtFile(QStringLiteral("a.tif"), QSize(30, 20), "tiff");
        QTest::newRow("PSD") << magickFile(QStringLiteral("a.psd"), QSize(30, 20), "PSD");
        QTest::newRow("PSD, upper-case extension") << magickFile(QStringLiteral("B.PSD"), QSize(30, 20), "PSD");
        QTest::newRow("PSD without extension") << magickFile(QStringLiteral("layers"), QSize(30, 20), "PSD");
        QTest::newRow("PICT") << magickFile(QStringLiteral("a.pict"), QSize(30, 20), "PICT");
    }
    void readsEveryPictureType()
    {
        QFETCH(QString, path);
        for (const QImage &img : {picture_files::read(path), picture_files::readForIntake(path)}) {
            QCOMPARE(img.size(), QSize(30, 20));
            QVERIFY2(near(img.pixelColor(15, 10), paint), qPrintable(img.pixelColor(15, 10).name()));
        }
    }

    void unreadableFilesGiveNoPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text named .jpg") << QStringLiteral("x.jpg") << QByteArray("not a picture at all");
        QTest::newRow("cut JPEG") << QStringLiteral("x.jpeg") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
        QTest::newRow("text named .psd") << QStringLiteral("x.psd") << QByteArray("8BPS but nothing more");
        QTest::newRow("text named .pict") << QStringLiteral("x.pict") << QByteArray(600, 'z');
        QTest::newRow("empty file") << QStringLiteral("x.png") << QByteArray();
    }
    void unreadableFilesGiveNoPicture()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = vst::test::newFolder(QStringLiteral("bad")) + QLatin1Char('/') + name;
        QVERIFY(vst::test::writeFile(path, bytes));
        QVERIFY(picture_files::read(path).isNull());
        QVERIFY(picture_files::readForIntake(path).isNull());
    }

    void largePhotographsAreTaken_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("intake");
        QTest::addColumn<QSize>("expected");
        // 160 MB decoded: beyond Qt's own allowance of 128 MB, within the byte bound.
        QTest::newRow("40 megapixels, read whole")
            << craftedFile(QStringLiteral("large.bmp"), crafted::runLengthBmp(QSize(8000, 5000), paint, true)) << false
            << QSize(8000, 5000);
        QTest::newRow("108 megapixels, fitted as it is decoded")
            << craftedFile(QStringLiteral("large.jpg"), crafted::headerOnlyJpeg(QSize(12000, 9000))) << true
            << QSize(640, 480);
    }
    void largePhotographsAreTaken()
    {
        QFETCH(QString, path);
        QFETCH(bool, intake);
        QFETCH(QSize, expected);
        const int othersAllowance = QImageReader::allocationLimit();
        const QImage img = intake ? picture_files::readForIntake(path) : picture_files::read(path);
        QCOMPARE(img.size(), expected);
        if (!intake)
            QCOMPARE(img.pixelColor(6000, 4000), paint);
        // Pictures read elsewhere (downloads) keep the allowance they had.
        QCOMPARE(QImageReader::allocationLimit(), othersAllowance);
    }

    void decompressionBombsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("JPEG, 30000 by 30000")
            << craftedFile(QStringLiteral("bomb.jpg"), crafted::headerOnlyJpeg(QSize(30000, 30000)));
        QTest::newRow("BMP, 30000 by 30000")
            << craftedFile(QStringLiteral("bomb.bmp"), crafted::runLengthBmp(QSize(30000, 30000), paint));
        QTest::newRow("BMP, just over the limit")
            << craftedFile(QStringLiteral("over.bmp"), crafted::runLengthBmp(QSize(20000, 10001), paint));
        // Within the pixel bound, but 552 MB when decoded whole, as a BMP is.
        QTest::newRow("BMP, 138 megapixels")
            << craftedFile(QStringLiteral("deep.bmp"), crafted::runLengthBmp(QSize(12000, 11500), paint));
    }
    void decompressionBombsAreRefused()
    {
        QFETCH(QString, path);
        QVERIFY(picture_files::readForIntake(path).isNull());
        QVERIFY(picture_files::read(path).isNull());
    }

    // The ImageMagick module reads the size from the header and asks the program
    // before it decodes anything.
    void theMagickModuleAsksForTheSizeBeforeDecoding()
    {
        QString error;
        auto *module = qobject_cast<magick::Module *>(vst::modules::load(QStringLiteral("vestoria-magick.so"), &error));
        QVERIFY2(module, qPrintable(error));
        const QString path = magickFile(QStringLiteral("asked.psd"), QSize(30, 20), "PSD");
        QList<QSize> asked;
        qint64 bytes = 0;
        const auto answer = [&asked, &bytes](bool allow) {
            return [&asked, &bytes, allow](qint64 width, qint64 height, qint64 allocated) {
                asked.append(QSize(int(width), int(height)));
                bytes = allocated;
                return allow;
            };
        };
        QVERIFY(module->read(path, "PSD", answer(false), {}).isNull());
        QCOMPARE(asked, QList<QSize>{QSize(30, 20)});
        // At least ImageMagick's 16-bit channels and the picture handed back.
        QVERIFY2(bytes >= 30 * 20 * (8 + 4), qPrintable(QString::number(bytes)));
        const QImage img = module->read(path, "PSD", answer(true), {});
        QCOMPARE(img.size(), QSize(30, 20));
        QCOMPARE(img.format(), QImage::Format_RGB32);
        QVERIFY(near(img.pixelColor(15, 10), paint));
        // Only the named reader: a PSD is no PICT.
        QVERIFY(module->read(path, "PICT", answer(true), {}).isNull());
    }

    // ImageMagick's read stops through its own progress monitor: a PSD or PICT
    // read stopped at any of its checks (those of its monitor and the program's
    // own between the rows handed back) ends with no picture.
    void aMagickReadStoppedAtAnyCheckGivesNoPicture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("side");
        QTest::newRow("PSD") << magickFile(QStringLiteral("halt.psd"), QSize(40, 30), "PSD") << 30 << 0;
        QTest::newRow("PSD shown smaller") << magickFile(QStringLiteral("halt-small.psd"), QSize(80, 60), "PSD") << 60
                                           << 20;
        QTest::newRow("PICT") << magickFile(QStringLiteral("halt.pict"), QSize(40, 30), "PICT") << 30 << 0;
    }
    void aMagickReadStoppedAtAnyCheckGivesNoPicture()
    {
        QFETCH(QString, path);
        QFETCH(int, rows);
        QFETCH(int, side);
        const vst::picture_reader::Fit fit = side > 0 ? vst::picture_reader::fitIntoSquare(side)
                                                      : vst::picture_reader::Fit();
        std::atomic<bool> stop{false};
        const vst::picture_reader::StopScope scope(&stop);
        // ImageMagick may report from threads of its own.
        std::atomic<int> checks{0}, stopAt{0};
        vst::picture_reader::testing::setAtCheck([&] {
            if (++checks == stopAt.load())
                stop = true;
        });
        const auto unhook = qScopeGuard([] { vst::picture_reader::testing::setAtCheck({}); });
        const QImage whole = picture_files::read(path, fit);
        QVERIFY(!whole.isNull());
        const int all = checks.load();
        // ImageMagick's own reports beside the module's checks: one before and one
        // after the read, one before the rows and one every 64 rows.
        const int own = 3 + (rows + 63) / 64;
        QVERIFY2(all > own, qPrintable(QStringLiteral("%1 checks, %2 of the module's own").arg(all).arg(own)));
        for (int at = 1; at <= all; ++at) {
            checks = 0;
            stop = false;
            stopAt = at;
            QVERIFY2(picture_files::read(path, fit).isNull(),
                     qPrintable(QStringLiteral("stopped at check %1 of %2").arg(at).arg(all)));
        }
        QCOMPARE(vst::picture_reader::testing::heldNow(), 0);
    }

    // A PSD keeps its layers beside the composite picture of them all: only the
    // composite is decoded. ImageMagick is held here to the bytes of a few
    // pictures of this size, where a decode of the twelve layers needs twelve.
    void aLayeredPsdIsReadByItsComposite()
    {
        const QSize size(1000, 800);
        std::vector<Magick::Image> pictures;
        pictures.emplace_back(Magick::Geometry(size_t(size.width()), size_t(size.height())),
                              Magick::ColorRGB(paint.redF(), paint.greenF(), paint.blueF())); // the composite
        for (int layer = 0; layer < 12; ++layer)
            pictures.emplace_back(Magick::Geometry(size_t(size.width()), size_t(size.height())),
                                  Magick::ColorRGB(0.9, 0.1, layer / 12.0));
        for (Magick::Image &picture : pictures)
            picture.type(Magick::TrueColorType);
        const QString path = vst::test::newFolder(QStringLiteral("layers")) + QStringLiteral("/layers.psd");
        Magick::writeImages(pictures.begin(), pictures.end(), "PSD:" + QFile::encodeName(path).toStdString());
        pictures.clear();

        // ImageMagick's pixels of one picture: four 16-bit channels and an index.
        const MagickCore::MagickSizeType picture = MagickCore::MagickSizeType(size.width()) * size.height() * 10;
        const MagickCore::MagickSizeType memory = MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource);
        const MagickCore::MagickSizeType map = MagickCore::GetMagickResourceLimit(MagickCore::MapResource);
        const MagickCore::MagickSizeType disk = MagickCore::GetMagickResourceLimit(MagickCore::DiskResource);
        MagickCore::SetMagickResourceLimit(MagickCore::MemoryResource, 3 * picture);
        MagickCore::SetMagickResourceLimit(MagickCore::MapResource, 3 * picture);
        MagickCore::SetMagickResourceLimit(MagickCore::DiskResource, 0);
        const QImage img = picture_files::read(path);
        const QImage fitted = picture_files::readForIntake(path);
        MagickCore::SetMagickResourceLimit(MagickCore::MemoryResource, memory);
        MagickCore::SetMagickResourceLimit(MagickCore::MapResource, map);
        MagickCore::SetMagickResourceLimit(MagickCore::DiskResource, disk);
        QCOMPARE(img.size(), size);
        QVERIFY(near(img.pixelColor(500, 400), paint));
        QCOMPARE(fitted.size(), QSize(640, 512));
        QVERIFY(near(fitted.pixelColor(320, 256), paint));
    }

    void intakeDecodesToTheFittedSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QSize>("whole");
        QTest::newRow("wide") << qtFile(QStringLiteral("w.jpg"), QSize(2000, 1000), "jpeg") << QSize(640, 320)
                              << QSize(2000, 1000);
        QTest::newRow("tall") << qtFile(QStringLiteral("t.jpg"), QSize(2000, 3000), "jpeg") << QSize(426, 640)
                              << QSize(2000, 3000);
        QTest::newRow("within 640 stays whole") << qtFile(QStringLiteral("s.jpg"), QSize(600, 400), "jpeg")
                                                << QSize(600, 400) << QSize(600, 400);
        QTest::newRow("PNG") << qtFile(QStringLiteral("p.png"), QSize(1300, 650), "png") << QSize(640, 320)
                             << QSize(1300, 650);
        // Stored 2000 by 1000, shown turned a quarter: 1000 by 2000 upright.
        QTest::newRow("turned by its orientation tag")
            << qtFile(QStringLiteral("r.jpg"), QSize(2000, 1000), "jpeg", QImageIOHandler::TransformationRotate90)
            << QSize(320, 640) << QSize(1000, 2000);
    }
    void intakeDecodesToTheFittedSize()
    {
        QFETCH(QString, path);
        QFETCH(QSize, expected);
        QFETCH(QSize, whole);
        const QImage img = picture_files::readForIntake(path);
        QCOMPARE(img.size(), expected);
        QVERIFY(near(img.pixelColor(img.width() / 2, img.height() / 2), paint));
        QCOMPARE(picture_files::read(path).size(), whole); // the plain read keeps every pixel
    }

    void writesJpegWhateverTheName()
    {
        const QString path = vst::test::newFolder(QStringLiteral("out")) + QStringLiteral("/ropa_m_00000057");
        QVERIFY(vst::test::writeFile(path, "old content"));
        QVERIFY(picture_files::writeJpeg(filled(QSize(100, 50)), path));
        QVERIFY(vst::test::readFile(path).startsWith(QByteArray("\xFF\xD8\xFF", 3)));
        const QImage back = picture_files::read(path);
        QCOMPARE(back.size(), QSize(100, 50));
        QVERIFY(near(back.pixelColor(50, 25), paint));
    }

    void aFailedWriteLeavesTheEarlierPictureWhole()
    {
        const QString folder = vst::test::newFolder(QStringLiteral("out"));
        const QString path = folder + QStringLiteral("/ropa_g_00000057");
        QVERIFY(picture_files::writeJpeg(filled(QSize(100, 50)), path));
        const QByteArray earlier = vst::test::readFile(path);
        // Wider than a JPEG can be: the encoder gives up once the file is open.
        QVERIFY(!picture_files::writeJpeg(filled(QSize(70000, 1)), path));
        QCOMPARE(vst::test::readFile(path), earlier);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ropa_g_00000057")});
    }
};

VESTORIA_TEST(TestPictureFiles)
#include "tst_picturefiles.moc"
