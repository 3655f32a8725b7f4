#include "TestMain.h"

#include "combinations/MailPicture.h"

#include <QTest>

namespace {

QImage filled(int w, int h, const QColor &colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A placed garment: its control at an offset on the area, its picture 7 pixels
// smaller, its backdrop grey and its large picture green.
mail::Garment garment(const QRect &control)
{
    return {control, filled(control.width(), control.height(), QColor(90, 90, 90)),
            filled(300, 300, QColor(0, 160, 0)), control.size() - QSize(7, 7)};
}

bool near(const QColor &a, const QColor &b)
{
    // JPEG-free here, but smoothing may blend an edge pixel.
    return qAbs(a.red() - b.red()) < 8 && qAbs(a.green() - b.green()) < 8 && qAbs(a.blue() - b.blue()) < 8;
}

} // namespace

class TestMailPicture : public QObject {
    Q_OBJECT

private slots:
    void sizeAndPlaces_data()
    {
        QTest::addColumn<QRect>("control");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("drawnTop");
        QTest::addColumn<int>("drawnBottom");
        // A 99-pixel thumbnail with its shadow, at the area's top-left corner.
        QTest::newRow("at the corner") << QRect(0, 0, 107, 106) << QSize(723, 259) << 100 << 259;
        // From 50 to 250 below the area's top: drawn from 100 to 400, 75 blank under it.
        QTest::newRow("lower down") << QRect(40, 50, 107, 200) << QSize(723, 475) << 100 << 400;
    }
    void sizeAndPlaces()
    {
        QFETCH(QRect, control);
        QFETCH(QSize, size);
        QFETCH(int, drawnTop);
        QFETCH(int, drawnBottom);
        const QImage picture = mail::compose(QImage(), QSize(482, 398), {garment(control)});
        QCOMPARE(picture.size(), size);
        const int x = int(control.left() * 1.5);
        const int middle = x + 40;
        // The frame's top row, the large picture inside it, the enlarged shadow
        // beside it, and white where nothing is drawn (not black).
        QCOMPARE(picture.pixelColor(middle, drawnTop), QColor(Qt::black));
        QVERIFY(near(picture.pixelColor(middle, drawnTop + 20), QColor(0, 160, 0)));
        const int pictureRight = x + int((control.width() - 7) * 1.5);
        QVERIFY(near(picture.pixelColor(pictureRight + 3, drawnTop + 20), QColor(90, 90, 90)));
        QCOMPARE(picture.pixelColor(middle, drawnTop - 10), QColor(Qt::white));
        QCOMPARE(picture.pixelColor(700, drawnTop + 20), QColor(Qt::white));
        if (drawnBottom < size.height())
            QCOMPARE(picture.pixelColor(middle, drawnBottom + 10), QColor(Qt::white));
        // The rule under the logo.
        QCOMPARE(picture.pixelColor(5, 80), QColor(Qt::black));
        QCOMPARE(picture.pixelColor(700, 80), QColor(Qt::black));
        QCOMPARE(picture.pixelColor(700, 81), QColor(Qt::white));
    }

    void laterGarmentsCoverEarlierOnes()
    {
        mail::Garment first = garment({0, 0, 107, 107});
        mail::Garment second = garment({50, 0, 107, 107});
        second.large = filled(300, 300, QColor(0, 0, 200));
        const QImage picture = mail::compose(QImage(), QSize(482, 398), {first, second});
        // Where they overlap (x 75 to 150 in the picture), the second shows.
        QVERIFY(near(picture.pixelColor(110, 150), QColor(0, 0, 200)));
        QVERIFY(near(picture.pixelColor(40, 150), QColor(0, 160, 0)));
    }

    void logoAtHalfSize()
    {
        const QImage picture = mail::compose(filled(200, 120, QColor(200, 0, 0)), QSize(482, 398), {});
        QCOMPARE(picture.size(), QSize(723, 100));
        QVERIFY(near(picture.pixelColor(98, 58), QColor(200, 0, 0)));
        QCOMPARE(picture.pixelColor(102, 40), QColor(Qt::white));
        QCOMPARE(picture.pixelColor(40, 62), QColor(Qt::white));
    }
};

VESTORIA_TEST(TestMailPicture)
#include "tst_mail_picture.moc"
