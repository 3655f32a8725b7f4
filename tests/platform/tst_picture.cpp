/*
 * Tests Picture, which pairs a colour image with a grey mask where mask grey g stands for alpha
 * 255 − g, and the two ways a garment's stored picture is read. Picture::fromFile gives a picture
 * only for the program's own form (among these cases, a plain JPEG with no orientation block),
 * while picture_reader::read decodes any format it accepts. The file tests write bytes under a
 * suffixless name in a fresh folder and compare what both readers give.
 */
#include "../garments/CraftedPictures.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "platform/Picture.h"
#include "platform/PictureReader.h"

#include <QBuffer>
#include <QTest>

using vst::Picture;

class TestPicture : public QObject {
    Q_OBJECT
private slots:
    void maskGreyBecomesAlpha_data()
    {
        QTest::addColumn<int>("grey");
        QTest::addColumn<int>("alpha");
        QTest::newRow("black is opaque") << 0 << 255;
        QTest::newRow("white is transparent") << 255 << 0;
        // Alpha is 255 minus the grey: 255 − 100 = 155.
        QTest::newRow("mid grey") << 100 << 155;
    }
    void maskGreyBecomesAlpha()
    {
        QFETCH(int, grey);
        QFETCH(int, alpha);
        Picture p(4, 3);
        p.colour().fill(QColor(10, 20, 30));
        // Mask grey 0 means opaque, so a new picture shows fully until its mask is drawn on.
        QCOMPARE(p.maskGrey(1, 1), 0); // a new picture starts opaque
        p.mask().setPixel(2, 1, qRgb(grey, grey, grey));
        const QImage out = p.composed();
        QCOMPARE(qAlpha(out.pixel(2, 1)), alpha);
        QCOMPARE(qAlpha(out.pixel(0, 0)), 255);
        // The colour is kept beside the new alpha, even in the row where white makes the pixel
        // fully transparent.
        QCOMPARE(qRed(out.pixel(2, 1)), 10);
    }

    void whiteMarkedTransparent()
    {
        Picture p(2, 1);
        p.colour().setPixel(0, 0, qRgb(255, 255, 255));
        p.colour().setPixel(1, 0, qRgb(254, 255, 255));
        // Only exact white (255, 255, 255) gets mask grey 255; a red of 254 stays opaque.
        p.makeWhiteTransparent();
        QCOMPARE(p.maskGrey(0, 0), 255);
        QCOMPARE(p.maskGrey(1, 0), 0);
    }

    void pictureWithoutMaskIsOpaque()
    {
        QImage img(3, 3, QImage::Format_RGB32);
        img.fill(Qt::red);
        // An RGB32 image has no alpha channel, so no mask is made and the composed picture stays
        // opaque.
        const Picture p(img);
        QVERIFY(!p.hasMask());
        QCOMPARE(qAlpha(p.composed().pixel(1, 1)), 255);
    }

    void alphaOfAnImageBecomesItsMask()
    {
        QImage img(2, 1, QImage::Format_ARGB32);
        img.setPixel(0, 0, qRgba(1, 2, 3, 255));
        img.setPixel(1, 0, qRgba(1, 2, 3, 55));
        const Picture p(img);
        QCOMPARE(p.maskGrey(0, 0), 0);
        // Alpha 55 gives mask grey 255 − 55 = 200, the inverse of composing.
        QCOMPARE(p.maskGrey(1, 0), 200);
    }

    void filesAreRecognisedByContent()
    {
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(QColor(0, 0, 255));
        const QString path = vst::test::newFolder() + QStringLiteral("/ropa_m_00000001");
        QVERIFY(img.save(path, "JPEG"));
        // JPEG bytes under a name with no suffix are still read, and junk under a .jpg name gives
        // a null picture, so the content decides, not the name.
        const Picture p = Picture::fromFile(path, 100);
        QCOMPARE(p.size(), QSize(8, 6));
        const QString junk = vst::test::newFolder() + QStringLiteral("/junk.jpg");
        QVERIFY(vst::test::writeFile(junk, "not a picture"));
        QVERIFY(Picture::fromFile(junk, 100).isNull());
    }

    // A garment's stored picture (a thumbnail, in a file without a suffix) in the
    // program's own form comes out as the picture reader decodes any picture file;
    // any other is left to that reader, off the window's thread (`own` false), and
    // there turned upright; what it does not take is no picture.
    void jpegFilesReadAsAnyFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("own");
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(QColor(0, 0, 255));
        img.setPixel(1, 1, qRgb(255, 255, 0));
        const auto encoded = [&img](const char *format) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, format);
            return bytes;
        };
        const QByteArray jpeg = encoded("JPEG");
        // An Exif block that says the picture is to be turned a quarter clockwise.
        QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
        // The segment length counts its own two bytes: 32 + 2 = 34, written high byte first.
        const int length = int(exif.size()) + 2;
        // The APP1 marker FF E1 and its segment go right after the two-byte start marker, ahead of
        // the rest of the JPEG.
        const QByteArray turned = jpeg.left(2) + QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF)
                                  + exif + jpeg.mid(2);
        QTest::newRow("jpeg") << jpeg << QSize(8, 6) << true;
        // The quarter turn swaps the sides, 8 by 6 to 6 by 8, and fromFile refuses this file.
        QTest::newRow("jpeg to be turned") << turned << QSize(6, 8) << false;
        QTest::newRow("png") << encoded("PNG") << QSize(8, 6) << false;
        // The first 20 bytes only: the header starts but no picture follows.
        QTest::newRow("cut short") << jpeg.left(20) << QSize() << false;
        QTest::newRow("not a picture") << QByteArray("\xFF\xD8\xFF not really") << QSize() << false;
        // More scans than any photograph: stopped at the limit, no picture.
        QTest::newRow("JPEG of 10,000 empty scans") << crafted::scanFlood({64, 48}, 10'000) << QSize() << false;
        // Formats that are not the program's are no picture, whatever Qt reads.
        QTest::newRow("SVG") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='6'>"
                                           "<rect width='8' height='6' fill='blue'/></svg>")
                             << QSize() << false;
        QTest::newRow("XPM") << encoded("XPM") << QSize() << false;
    }
    void jpegFilesReadAsAnyFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QSize, size);
        QFETCH(bool, own);
        const QString path = vst::test::newFolder() + QStringLiteral("/ropa_m_00000001");
        QVERIFY(vst::test::writeFile(path, contents));
        const QImage read = vst::picture_reader::read(path).picture;
        // An invalid expected size stands for a refusal, which yields a null image of size 0 by 0.
        QCOMPARE(read.size(), size.isValid() ? size : QSize(0, 0));
        const Picture stored = Picture::fromFile(path, 100);
        QCOMPARE(stored.isNull(), !own);
        if (own)
            QCOMPARE(stored.colour(), read.convertToFormat(QImage::Format_RGB32));
    }
};

VESTORIA_TEST(TestPicture)
#include "tst_picture.moc"
