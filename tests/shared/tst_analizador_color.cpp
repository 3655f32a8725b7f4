/*
 * Checks the colour analyser on pictures built in memory and on thumbnail files written into a
 * fresh data folder. Analizar_imagen cases pair a picture with the packed colour expected back, an
 * average of three sampled pixels. Analizar_miniatura cases write bytes, or nothing, to one
 * thumbnail path and compare each channel within a tolerance. init gives every case its own
 * Vestoria and data folder, with the thumbnail subfolder made and App().Directorio pointed at it,
 * and cleanup drops both.
 */
#include "TestMain.h"

#include "core/Vestoria.h"
#include "shared/Analizador_color.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, the layout that red(), green()
// and blue() take apart; packed(0, 0, 3) is 3 and packed(1, 0, 0) is 65536.
constexpr qint32 packed(int r, int g, int b) { return r * 65536 + g * 256 + b; }

// A picture filled with a colour that no case expects, with the given pixels set.
QImage picture(int w, int h, const std::vector<std::pair<QPoint, QColor>> &pixels)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(201, 99, 47));
    for (const auto &[p, c] : pixels)
        img.setPixelColor(p, c);
    return img;
}

// The three points of a 100 by 100 picture: (40, 50), (50, 50), (80, 50).
QImage hundred(const QColor &a, const QColor &b, const QColor &c)
{
    return picture(100, 100, {{{40, 50}, a}, {{50, 50}, b}, {{80, 50}, c}});
}

// Writes the picture into memory at quality 95 instead of to a file, so the bytes can then be
// written under a name with no extension.
QByteArray encoded(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format, 95);
    return bytes;
}

} // namespace

class TestAnalizadorColor : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_app = std::make_unique<Vestoria>();
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        QVERIFY(QDir().mkpath(m_data->path() + QStringLiteral("/Cloth_database/mini")));
        App().Directorio = m_data->path();
    }

    void cleanup()
    {
        m_app.reset();
        m_data.reset();
    }

    void analizarImagen_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<qint32>("expected");

        QTest::newRow("1x1 reads its one pixel")
            << picture(1, 1, {{{0, 0}, QColor(12, 34, 56)}}) << packed(12, 34, 56);
        // The three reads are averaged per channel: red (30+30+0)/3 = 20, green (60+60+0)/3 = 40,
        // blue (90+90+3)/3 = 61.
        QTest::newRow("3x2 reads (1,1) twice and (2,1)")
            << picture(3, 2, {{{1, 1}, QColor(30, 60, 90)}, {{2, 1}, QColor(0, 0, 3)}})
            << packed(20, 40, 61);
        QTest::newRow("5x4 reads (2,2) twice and (4,2)")
            << picture(5, 4, {{{2, 2}, QColor(90, 0, 30)}, {{4, 2}, QColor(0, 90, 0)}})
            << packed(60, 30, 20);
        // 31/3 is 10.33, and the expected 10 shows that the average is truncated, not rounded; the
        // next row does the same, with 2/3 giving 0.
        QTest::newRow("red 10 10 11 gives 10")
            << hundred(QColor(10, 1, 2), QColor(10, 1, 2), QColor(11, 1, 2)) << packed(10, 1, 2);
        QTest::newRow("green 0 0 2 gives 0")
            << hundred(QColor(5, 0, 7), QColor(5, 0, 7), QColor(5, 2, 7)) << packed(5, 0, 7);
        QTest::newRow("blue 255 three times gives 255")
            << hundred(QColor(3, 4, 255), QColor(3, 4, 255), QColor(3, 4, 255)) << packed(3, 4, 255);

        // The picture is seven rows high and white only where x is below 50, so of the three reads
        // one is white and two are black, and each channel is 255/3 = 85.
        QImage halves(100, 7, QImage::Format_RGB32);
        halves.fill(Qt::black);
        for (int y = 0; y < halves.height(); ++y)
            for (int x = 0; x < 50; ++x)
                halves.setPixelColor(x, y, Qt::white);
        QTest::newRow("left half white, 100 wide") << halves << packed(85, 85, 85);

        // A null image gives 0, which is black, instead of failing.
        QTest::newRow("no pixels") << QImage() << 0;
    }

    void analizarImagen()
    {
        QFETCH(QImage, image);
        QFETCH(qint32, expected);
        QCOMPARE(Analizador_color::Analizar_imagen(image), expected);
    }

    void analizarMiniatura_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QColor>("expected");
        QTest::addColumn<int>("tolerance");

        QImage solid(100, 100, QImage::Format_RGB32);
        solid.fill(QColor(200, 120, 40));
        // JPEG is lossy, so each channel may be off by up to 2, while the PNG must come back
        // exact.
        QTest::newRow("JPEG of one colour") << true << encoded(solid, "JPEG") << QColor(200, 120, 40) << 2;
        QTest::newRow("PNG, found by content") << true << encoded(solid, "PNG") << QColor(200, 120, 40) << 0;
        QTest::newRow("missing") << false << QByteArray() << QColor(0, 0, 0) << 0;
        // Bytes that do not decode as a picture give 0, as a missing or empty file does.
        QTest::newRow("not a picture") << true << QByteArray("\xff\xd8 no picture here") << QColor(0, 0, 0) << 0;
        QTest::newRow("empty file") << true << QByteArray() << QColor(0, 0, 0) << 0;
    }

    void analizarMiniatura()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(QColor, expected);
        QFETCH(int, tolerance);

        // The thumbnail name has no extension, so the PNG row passes only if the format is found
        // from the file's contents.
        const QString thumbnail = m_data->path() + QStringLiteral("/Cloth_database/mini/ropa_m_00000042");
        if (present) {
            QFile f(thumbnail);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), content.size());
        }
        const qint32 colour = Analizador_color::Analizar_miniatura(thumbnail);
        // On failure, the message shows the colour in hexadecimal.
        QVERIFY2(qAbs(Analizador_color::red(colour) - expected.red()) <= tolerance, qPrintable(QString::number(colour, 16)));
        QVERIFY2(qAbs(Analizador_color::green(colour) - expected.green()) <= tolerance, qPrintable(QString::number(colour, 16)));
        QVERIFY2(qAbs(Analizador_color::blue(colour) - expected.blue()) <= tolerance, qPrintable(QString::number(colour, 16)));
        // No bit may be set above the 24 bits of the three channels.
        QCOMPARE(colour & ~0xffffff, 0);
    }

private:
    std::unique_ptr<Vestoria> m_app;
    std::unique_ptr<QTemporaryDir> m_data; // a data folder of its own for every case
};

VESTORIA_TEST(TestAnalizadorColor)
#include "tst_analizador_color.moc"
