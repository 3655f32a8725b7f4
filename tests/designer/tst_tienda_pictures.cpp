// Pictures dropped on the designer window's artwork canvas and item cells: a
// transparent picture comes out on white, a camera photograph past Qt's own
// allowance is taken at the 640 fit, and a file that cannot be read says so and
// leaves the canvas as it was.
#include "Dialogs.h"
#include "../garments/CraftedPictures.h"
#include "../main_window/DragHelper.h"
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "designer/Tienda.h"
#include "platform/Paths.h"
#include "shared/Problema.h"
#include "shared/ShadowPictures.h"

#include <QBuffer>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;
using vst::test::dialogText;
using vst::test::dismissDialog;

namespace {


// A logo: a red disc on a transparent ground.
QImage logo(const QSize &size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 20, 20));
    p.drawEllipse(QRect(QPoint(0, 0), size).adjusted(size.width() / 4, size.height() / 4, -size.width() / 4,
                                                      -size.height() / 4));
    return img;
}

QString fileWith(const QString &name, const QByteArray &bytes)
{
    const QString path = vst::test::newFolder(u"drops"_s) + u"/"_s + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

class TestTiendaPictures : public QObject {
    Q_OBJECT

    WardrobeFixture w;
    QString camera; // a 7360 by 4912 photograph, made once

    Tienda *openWindow()
    {
        Tienda *t = vst::win<Tienda>();
        t->show();
        return t;
    }
    // The drop targets, by name: the artwork canvas or item cell 5.
    static Percha *target(Tienda *t, bool artwork)
    {
        t->Panel_orbel->tabs()->setCurrentIndex(artwork ? 1 : 2);
        return artwork ? t->Cargadora : t->Pieza_cv[5];
    }

private slots:
    void initTestCase()
    {
        QImage photo(7360, 4912, QImage::Format_RGB32);
        photo.fill(QColor(40, 90, 170));
        camera = vst::test::newFolder(u"camera"_s) + u"/DSC_0001.JPG"_s;
        QVERIFY(photo.save(camera, "JPEG", 70));
    }
    void init()
    {
        w.start(4);
        QVERIFY(w.open());
    }
    void cleanup()
    {
        dismissDialog();
        w.finish();
    }

    void targets_data()
    {
        QTest::addColumn<bool>("artwork");
        QTest::newRow("artwork canvas") << true;
        QTest::newRow("item cell") << false;
    }

    // Transparent areas of a dropped picture, file or picture, come out white.
    void transparencyBecomesWhite_data() { targets_data(); }
    void transparencyBecomesWhite()
    {
        QFETCH(bool, artwork);
        Tienda *t = openWindow();
        Percha *cell = target(t, artwork);

        const QString png = vst::test::newFolder(u"logo"_s) + u"/logo.png"_s;
        QVERIFY(logo({1280, 960}).save(png, "PNG"));
        for (const auto &mime : {drag_test::foreignFile(png), drag_test::foreignPicture(logo({300, 200}))}) {
            cell->Imagen.reset();
            QVERIFY(drag_test::dropOn(cell, mime.get()));
            drag_test::landPictures();
            QVERIFY(cell->Imagen);
            QVERIFY(cell->Marcado);
            const vst::Picture &taken = *cell->Imagen;
            QVERIFY(taken.size() == QSize(640, 480) || taken.size() == QSize(300, 200));
            const QImage drawn = taken.composed();
            QCOMPARE(drawn.pixelColor(2, 2), QColor(Qt::white));
            QCOMPARE(drawn.pixelColor(taken.width() - 3, taken.height() - 3), QColor(Qt::white));
            const QColor centre = drawn.pixelColor(taken.width() / 2, taken.height() / 2);
            QVERIFY(centre.red() > 200 && centre.green() < 40);
            // As the canvas shows it: white, not black.
            const QImage shown = cell->backdrop().composed();
            const QRect face = vst::shadow::toPixels(vst::shadow::fittedRect(taken.size(), cell->size()));
            QCOMPARE(shown.pixelColor(face.topLeft() + QPoint(1, 1)), QColor(Qt::white));
        }
        QVERIFY(dialogText().isEmpty());
    }

    // A 36-megapixel camera JPEG is taken at the 640 fit.
    void aCameraPhotographIsTaken_data() { targets_data(); }
    void aCameraPhotographIsTaken()
    {
        QFETCH(bool, artwork);
        Tienda *t = openWindow();
        Percha *cell = target(t, artwork);
        QVERIFY(!cell->Marcado);
        const auto mime = drag_test::foreignFile(camera);
        QVERIFY(drag_test::dropOn(cell, mime.get()));
        drag_test::landPictures();
        QVERIFY(dialogText().isEmpty());
        QVERIFY(cell->Marcado);
        QCOMPARE(cell->Imagen->size(), QSize(640, 427));
        const QColor centre = cell->Imagen->colour().pixelColor(320, 213);
        QVERIFY(std::abs(centre.red() - 40) < 12 && std::abs(centre.blue() - 170) < 12);
    }

    // A file that cannot be read is said so, and the canvas keeps what it had.
    void anUnreadableDropIsTold_data()
    {
        QTest::addColumn<bool>("artwork");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray page("<html><body>Not a picture</body></html>");
        const QByteArray bomb = crafted::runLengthBmp({16000, 16000}, Qt::red);
        const QByteArray claim = crafted::headerOnlyJpeg({20000, 20000});
        QTest::newRow("a page, on the artwork") << true << page;
        QTest::newRow("a page, on a cell") << false << page;
        QTest::newRow("a BMP bomb, on the artwork") << true << bomb;
        QTest::newRow("a BMP bomb, on a cell") << false << bomb;
        QTest::newRow("a JPEG claiming 400 MP, on a cell") << false << claim;
        // 16 bits a channel, 280 MB when decoded, as an interlaced PNG must be: whole.
        QTest::newRow("an interlaced 16-bit PNG of 35 MP, on a cell")
            << false << crafted::headerOnlyPng({7000, 5000}, 16, true);
    }
    void anUnreadableDropIsTold()
    {
        QFETCH(bool, artwork);
        QFETCH(QByteArray, bytes);
        Tienda *t = openWindow();
        Percha *cell = target(t, artwork);
        const std::shared_ptr<const vst::Picture> before = cell->Imagen;
        const auto mime = drag_test::foreignFile(fileWith(u"dropped.jpg"_s, bytes));
        drag_test::dropOn(cell, mime.get());
        drag_test::landPictures();
        QCOMPARE(dialogText(), u"This picture could not be read."_s);
        QCOMPARE(cell->Imagen, before);
        QVERIFY(!cell->Marcado);
    }

    // A PNG of 16 bits a channel past the byte bound (lowered here) is read row by
    // row to the 640 fit and shown; a TIFF of the same can only be decoded whole
    // and is refused.
    void deepPicturesAgainstTheByteBound_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("16-bit PNG") << QByteArray("PNG") << true;
        QTest::newRow("16-bit TIFF") << QByteArray("TIF") << false;
    }
    void deepPicturesAgainstTheByteBound()
    {
        QFETCH(QByteArray, type);
        QFETCH(bool, shown);
        QImage deep(1280, 960, QImage::Format_RGBX64); // 9.8 MB when decoded whole
        deep.fill(QColor(40, 90, 170));
        const QString path = vst::test::newFolder(u"deep"_s) + u"/deep."_s + QString::fromLatin1(type).toLower();
        QVERIFY(deep.save(path, type == "TIF" ? "TIFF" : type.constData()));
        Tienda *t = openWindow();
        Percha *cell = target(t, false);
        const std::shared_ptr<const vst::Picture> before = cell->Imagen;
        vst::picture_reader::testing::setDecodedBytesBound(4 << 20);
        const auto mime = drag_test::foreignFile(path);
        drag_test::dropOn(cell, mime.get());
        drag_test::landPictures();
        vst::picture_reader::testing::setDecodedBytesBound(0);
        QCOMPARE(dialogText(), shown ? QString() : u"This picture could not be read."_s);
        QCOMPARE(cell->Marcado, shown);
        if (!shown) {
            QCOMPARE(cell->Imagen, before);
            return;
        }
        QCOMPARE(cell->Imagen->size(), QSize(640, 480));
        const QColor centre = cell->Imagen->colour().pixelColor(320, 240);
        QVERIFY(std::abs(centre.red() - 40) < 4 && std::abs(centre.blue() - 170) < 4);
    }

    // The cells read the pictures the garment editor reads: a PSD file, and the
    // encoded picture a drag carries without a file.
    void theEditorsPicturesAreTaken_data()
    {
        QTest::addColumn<QByteArray>("type"); // empty: a file
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        const QColor colour(40, 90, 170);
        QTest::newRow("PSD file") << QByteArray() << crafted::flatPsd({300, 200}, colour) << QSize(300, 200);
        QImage photo(1600, 1200, QImage::Format_RGB32);
        photo.fill(colour);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(photo.save(&buffer, "JPEG", 95));
        QTest::newRow("JPEG data, no file") << QByteArray("image/jpeg") << jpeg << QSize(640, 480);
    }
    void theEditorsPicturesAreTaken()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        Tienda *t = openWindow();
        Percha *cell = target(t, false);
        const std::shared_ptr<const vst::Picture> before = cell->Imagen;
        QMimeData mime;
        if (type.isEmpty())
            mime.setUrls({QUrl::fromLocalFile(fileWith(u"small.psd"_s, bytes))});
        else
            mime.setData(QString::fromLatin1(type), bytes);
        user_events::HeldDecodes held;
        QVERIFY(drag_test::dropOn(cell, &mime));
        QCOMPARE(cell->Imagen, before); // decoded away from the window's thread
        held.letGo();
        drag_test::landPictures();
        QVERIFY(dialogText().isEmpty());
        QCOMPARE(cell->Imagen->size(), size);
        const QColor centre = cell->Imagen->colour().pixelColor(size.width() / 2, size.height() / 2);
        QVERIFY2(std::abs(centre.red() - 40) < 4 && std::abs(centre.blue() - 170) < 4, qPrintable(centre.name()));
    }

    // A dropped file is decoded away from the window's thread: the window takes
    // what the user types while the decode is held, and the picture lands after.
    // A later drop on the same canvas wins over a decode still under way.
    void dropsAreDecodedOffTheWindowsThread()
    {
        Tienda *t = openWindow();
        Percha *cell = target(t, false);
        const std::shared_ptr<const vst::Picture> before = cell->Imagen;
        user_events::HeldDecodes held;
        const auto photo = drag_test::foreignFile(camera);
        QVERIFY(drag_test::dropAt(cell, photo.get(), user_events::centre(cell)));
        // The decode is held; the window goes on.
        QCOMPARE(cell->Imagen, before);
        bool ran = false;
        QTimer::singleShot(0, t, [&ran] { ran = true; });
        VST_TRY_VERIFY(ran);
        t->User_name_txt->setFocus();
        QTest::keyClicks(t->User_name_txt, u"ada"_s);
        QCOMPARE(t->User_name_txt->text(), u"ada"_s);
        QCOMPARE(cell->Imagen, before);
        // A picture dropped now, decoded away from the window's thread as well,
        // wins over the file still decoding.
        const auto picture = drag_test::foreignPicture(logo({300, 200}));
        QVERIFY(drag_test::dropAt(cell, picture.get(), user_events::centre(cell)));
        QCOMPARE(cell->Imagen, before);
        held.letGo(2);
        drag_test::landPictures();
        QCOMPARE(cell->Imagen->size(), QSize(300, 200));

        // Held again, then let go: the file lands.
        QVERIFY(drag_test::dropAt(cell, photo.get(), user_events::centre(cell)));
        QCOMPARE(cell->Imagen->size(), QSize(300, 200));
        held.letGo();
        VST_TRY_COMPARE(cell->Imagen->size(), QSize(640, 427));
        QVERIFY(dialogText().isEmpty());
    }

    // The window closed while a decode runs: the decode ends and goes nowhere.
    void closedWhileDecoding()
    {
        Tienda *t = openWindow();
        Percha *cell = target(t, true);
        user_events::HeldDecodes held;
        const auto photo = drag_test::foreignFile(camera);
        QVERIFY(drag_test::dropAt(cell, photo.get(), user_events::centre(cell)));
        t->close();
        VST_TRY_VERIFY(!vst::find<Tienda>());
        held.letGo();
        drag_test::landPictures();
        QVERIFY(dialogText().isEmpty());
        QVERIFY(!vst::find<Tienda>());
    }
};

VESTORIA_TEST(TestTiendaPictures)
#include "tst_tienda_pictures.moc"
