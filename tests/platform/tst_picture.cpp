#include "Fixtures.h"
#include "TestMain.h"
#include "platform/Picture.h"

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
        QTest::newRow("mid grey") << 100 << 155;
    }
    void maskGreyBecomesAlpha()
    {
        QFETCH(int, grey);
        QFETCH(int, alpha);
        Picture p(4, 3);
        p.colour().fill(QColor(10, 20, 30));
        QCOMPARE(p.maskGrey(1, 1), 0); // a new picture starts opaque
        p.mask().setPixel(2, 1, qRgb(grey, grey, grey));
        const QImage out = p.composed();
        QCOMPARE(qAlpha(out.pixel(2, 1)), alpha);
        QCOMPARE(qAlpha(out.pixel(0, 0)), 255);
        QCOMPARE(qRed(out.pixel(2, 1)), 10);
    }

    void whiteMarkedTransparent()
    {
        Picture p(2, 1);
        p.colour().setPixel(0, 0, qRgb(255, 255, 255));
        p.colour().setPixel(1, 0, qRgb(254, 255, 255));
        p.makeWhiteTransparent();
        QCOMPARE(p.maskGrey(0, 0), 255);
        QCOMPARE(p.maskGrey(1, 0), 0);
    }

    void pictureWithoutMaskIsOpaque()
    {
        QImage img(3, 3, QImage::Format_RGB32);
        img.fill(Qt::red);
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
        QCOMPARE(p.maskGrey(1, 0), 200);
    }

    void filesAreRecognisedByContent()
    {
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(QColor(0, 0, 255));
        const QString path = vst::test::newFolder() + QStringLiteral("/ropa_m_00000001");
        QVERIFY(img.save(path, "JPEG"));
        const Picture p = Picture::fromFile(path);
        QCOMPARE(p.size(), QSize(8, 6));
        const QString junk = vst::test::newFolder() + QStringLiteral("/junk.jpg");
        QVERIFY(vst::test::writeFile(junk, "not a picture"));
        QVERIFY(Picture::fromFile(junk).isNull());
    }
};

VESTORIA_TEST(TestPicture)
#include "tst_picture.moc"
