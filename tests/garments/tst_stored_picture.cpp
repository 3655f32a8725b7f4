// A stored garment in the editor: its large picture held at the size the editor
// keeps a picture (a larger one decoded off the window's thread), and its picture
// files left as they are by a Modify that did not change the picture.

#include "CraftedPictures.h"
#include "EditorFixture.h"
#include "Fixtures.h"
#include "DecodeGate.h"
#include "EntryLimit.h"
#include "TestMain.h"
#include "Waits.h"

#include "garments/GarmentPicture.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/ui/WindowLayout.h"
#include "platform/PictureReader.h"
#include "platform/Seams.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QThread>

namespace {

QString large(qint64 key)
{
    return App().garmentPicturePath(QStringLiteral("grandes"), key);
}

QString mini(qint64 key)
{
    return App().garmentPicturePath(QStringLiteral("mini"), key);
}

// The editor's adjustment buttons by name.
QLabel *adjustment(const Visor *v, const QString &name)
{
    const std::map<QString, QLabel *> buttons{
        {QStringLiteral("rotate"), v->Rotar_btn},           {QStringLiteral("brighter"), v->Brillo_mas_btn},
        {QStringLiteral("darker"), v->Brillo_menos_btn},    {QStringLiteral("more contrast"), v->Contraste_mas_btn},
        {QStringLiteral("less contrast"), v->Contraste_menos_btn}, {QStringLiteral("reset"), v->Reset}};
    return buttons.at(name);
}

// A photograph-like JPEG (a colour ramp) cut short before its picture data, as an
// interrupted copy leaves it.
QByteArray cutShortJpeg()
{
    QImage ramp(2000, 1000, QImage::Format_RGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    ramp.save(&whole, "JPEG", 90);
    return whole.data().left(whole.data().indexOf(QByteArray("\xFF\xDA", 2)));
}

// A photograph-like JPEG of this size, in one scan or several.
QByteArray rampJpeg(const QSize &size, bool progressive)
{
    QImage ramp(size, QImage::Format_RGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    QImageWriter writer(&whole, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(ramp);
    return whole.data();
}

// The JPEG with its picture data cut after this share of it, as an interrupted
// copy leaves a file.
QByteArray cutInItsPictureData(const QByteArray &jpeg, double share)
{
    const qint64 scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    return jpeg.left(scan + qint64(double(jpeg.size() - scan) * share));
}

// The JPEG with a marker in the middle of its picture data, where the decoder
// finds its data ending early and fills in the rest.
QByteArray strayMarkerInItsPictureData(QByteArray jpeg)
{
    const qint64 scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    qint64 at = scan + (jpeg.size() - scan) / 2;
    while (uchar(jpeg[at - 1]) == 0xFF || uchar(jpeg[at]) == 0xFF || uchar(jpeg[at + 1]) == 0xFF)
        ++at;
    jpeg[at] = char(0xFF);
    jpeg[at + 1] = char(0xD5);
    return jpeg;
}

// The JPEG with four bytes in the middle of its picture data changed, as a bit
// error in a copy leaves them: two 0xFF bytes, each followed by the 0 that makes it
// data, sixteen 1 bits in a row, which begin no Huffman code. libjpeg warns of a
// bad Huffman code and decodes on past it, the rest of the picture garbled.
QByteArray corruptInItsPictureData(QByteArray jpeg)
{
    const qint64 scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    qint64 at = scan + (jpeg.size() - scan) / 2;
    while (uchar(jpeg[at - 1]) == 0xFF)
        ++at;
    jpeg.replace(at, 4, QByteArray("\xFF\x00\xFF\x00", 4));
    return jpeg;
}

// The JPEG with bytes of padding between its picture data and the marker that
// ends it, as some encoders and tools leave them: libjpeg skips them with a
// warning, and the picture decodes whole.
QByteArray paddedBeforeItsEnd(const QByteArray &jpeg)
{
    const qint64 end = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
    return jpeg.left(end) + QByteArray(16, '\0') + jpeg.mid(end);
}

void waitForDecodes()
{
    VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
    QCoreApplication::processEvents();
}

} // namespace

class TestStoredPicture : public QObject {
    Q_OBJECT

    EditorFixture f;
    Principal *p = nullptr;

    Visor *showGarment(qint64 key)
    {
        p->Mostrar_ropa(true);
        Ropa_cv *g = EditorFixture::gridGarment(p, key);
        if (!g)
            return nullptr;
        f.press(g);
        Visor *v = vst::win<Visor>();
        v->show();
        return v;
    }

private slots:
    void init()
    {
        f.start(1);
        p = f.openMain();
        QVERIFY(p);
    }
    void cleanup()
    {
        vst::picture_reader::testing::setBeforeDecode({});
        p = nullptr;
        f.finish();
    }

    // Modify writes what the user changed; the picture files of a garment whose
    // picture was not changed stay byte for byte, however large the stored picture
    // (the editor holds it at 640 by 640 at most) and whatever encoder wrote it.
    void modifyKeepsAnUnchangedPictureAsStored_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QSize>("held");
        QTest::newRow("as the program stores it") << QByteArray() << QSize(640, 320);
        QTest::newRow("larger, from elsewhere") << crafted::flatJpeg({2000, 1000}, 3) << QSize(640, 320);
    }
    void modifyKeepsAnUnchangedPictureAsStored()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QSize, held);
        const qint64 key = f.addGarment(p->closet()->Placardid, QStringLiteral("Jacket"), true, true, true, 2);
        if (!stored.isEmpty())
            QVERIFY(vst::test::writeFile(large(key), stored));
        const QByteArray largeBytes = vst::test::readFile(large(key));
        const QByteArray miniBytes = vst::test::readFile(mini(key));
        Visor *v = showGarment(key);
        QVERIFY(v);
        VST_TRY_COMPARE(v->Imagen_completa.size(), held);
        QVERIFY(!v->pictureChanged());
        QVERIFY(!v->Aviso_foto_txt->isVisible());
        v->nombre_txt->setText(QStringLiteral("Jacket (blue)"));
        QVERIFY(v->modificar->isEnabled());
        QTest::mouseClick(v->modificar, Qt::LeftButton);
        QVERIFY(f.fake->messages.isEmpty());
        vst::RecordSet rs = App().Db->select(QStringLiteral("SELECT nombre FROM ropa WHERE ropa_pk=?"), {key});
        QCOMPARE(rs.text(QStringLiteral("nombre")), QStringLiteral("Jacket (blue)"));
        QCOMPARE(vst::test::readFile(large(key)), largeBytes);
        QCOMPARE(vst::test::readFile(mini(key)), miniBytes);
    }

    // A stored picture larger than the editor keeps is decoded off the window's
    // thread: the editor shows the placeholder while the decode is held, the
    // picture once it lands; a picture brought in meanwhile is not replaced by it,
    // and the placeholder is never turned into the garment's picture.
    void aLargeStoredPictureLandsOffTheWindowsThread_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("newPictureMeanwhile");
        QTest::addColumn<bool>("rotatedMeanwhile");
        const QByteArray huge = crafted::flatJpeg({14000, 14000}, 1);
        QTest::newRow("lands") << huge << false << false;
        QTest::newRow("a new picture meanwhile") << huge << true << false;
        QTest::newRow("rotated meanwhile") << huge << false << true;
        // One of the editor's size, but in scans: their number has no bound.
        QBuffer progressive;
        progressive.open(QIODevice::WriteOnly);
        QImageWriter writer(&progressive, "jpeg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(EditorFixture::solid({640, 640}, Qt::gray)));
        QTest::newRow("in several scans, of the editor's size") << progressive.data() << false << false;
    }
    void aLargeStoredPictureLandsOffTheWindowsThread()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, newPictureMeanwhile);
        QFETCH(bool, rotatedMeanwhile);
        const qint64 key = f.addGarment(p->closet()->Placardid, QStringLiteral("Coat"), true, true, true, 2);
        QVERIFY(vst::test::writeFile(large(key), stored));
        vst::test::DecodeGate gate;
        Visor *v = showGarment(key);
        QVERIFY(v);
        QCOMPARE(gate.onWindowThread.load(), 0);
        QVERIFY(gate.reached.tryAcquire(1, vst::test::entryTimeLeftMs())); // decoding, held
        QCOMPARE(v->Imagen_completa.size(), no_photo()->size());
        if (newPictureMeanwhile)
            v->takePicture(EditorFixture::solid({800, 400}, Qt::blue));
        if (rotatedMeanwhile) {
            QTest::mouseClick(v->Rotar_btn, Qt::LeftButton);
            QVERIFY(!v->pictureChanged());
        }
        gate.resume.release();
        VST_TRY_COMPARE(vst::PictureLoader::decodesUnderWay(), 0);
        QCoreApplication::processEvents();
        if (newPictureMeanwhile) {
            QCOMPARE(v->Imagen_completa.size(), QSize(640, 320));
            QVERIFY(EditorFixture::near(v->Imagen_completa.pixelColor(320, 160), Qt::blue));
            QVERIFY(v->pictureChanged());
        } else {
            VST_TRY_COMPARE(v->Imagen_completa.size(), QSize(640, 640));
            QCOMPARE(v->Imagen_original.cacheKey(), v->Imagen_completa.cacheKey());
            QCOMPARE(vst::layout::windowRect(v->Cargador).size(), QSize(300, 300));
            QVERIFY(!v->pictureChanged());
        }
    }

    // A stored picture in the program's own form is shown the moment the garment is
    // opened, before any decode off the window's thread could land; the same
    // picture in another form (a PNG) shows the placeholder until its decode lands.
    void aPictureInTheProgramsOwnFormShowsAtOnce_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("a JPEG as the program writes it") << QByteArray("JPEG") << true;
        QTest::newRow("a PNG") << QByteArray("PNG") << false;
    }
    void aPictureInTheProgramsOwnFormShowsAtOnce()
    {
        QFETCH(QByteArray, format);
        QFETCH(bool, atOnce);
        const QColor colour(200, 60, 30);
        const qint64 key = f.addGarment(p->closet()->Placardid, QStringLiteral("Coat"), true, true, true, 2, colour);
        QVERIFY(EditorFixture::solid({640, 320}, colour).save(large(key), format.constData()));
        vst::test::DecodeGate gate; // holds every decode off the window's thread
        Visor *v = showGarment(key);
        QVERIFY(v);
        const auto showsTheCoat = [v, colour] {
            return v->Imagen_completa.size() == QSize(640, 320)
                && EditorFixture::near(v->Imagen_completa.pixelColor(320, 160), colour);
        };
        QCOMPARE(showsTheCoat(), atOnce);
        if (atOnce)
            return;
        QCOMPARE(v->Imagen_completa.size(), no_photo()->size());
        QVERIFY(gate.reached.tryAcquire(1, vst::test::entryTimeLeftMs())); // decoding, held
        gate.resume.release();
        QTRY_VERIFY_WITH_TIMEOUT(showsTheCoat(), vst::test::entryTimeLeftMs());
    }

    // A stored picture the editor cannot show shows the placeholder, which is no
    // picture of the garment: an adjustment changes nothing, Modify changes the
    // row alone and leaves both picture files byte for byte, and the form emptied
    // does not make the placeholder a new garment's picture.
    void aPictureThatCannotBeShownIsNeverWrittenOver_data()
    {
        QTest::addColumn<QByteArray>("stored"); // empty: no file
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("says"); // in the editor's note over the placeholder
        // 486 MB of coefficients, past the decode bound.
        const QByteArray refused = crafted::flatJpeg({9000, 9000}, 3, true);
        const QString tooLarge = QStringLiteral("too large to be shown");
        const QString unreadable = QStringLiteral("could not be read");
        const QString damaged = QStringLiteral("cut short or damaged");
        QTest::newRow("a 9000 by 9000 progressive JPEG, rotated") << refused << QStringLiteral("rotate") << tooLarge;
        QTest::newRow("the same, brighter") << refused << QStringLiteral("brighter") << tooLarge;
        QTest::newRow("the same, reset") << refused << QStringLiteral("reset") << tooLarge;
        QTest::newRow("a JPEG cut short, less contrast") << cutShortJpeg() << QStringLiteral("less contrast")
                                                         << unreadable;
        QTest::newRow("no picture at all, darker") << QByteArray("this is no photograph") << QStringLiteral("darker")
                                                   << unreadable;
        QTest::newRow("a missing file, rotated") << QByteArray() << QStringLiteral("rotate")
                                                 << QStringLiteral("missing");
        // Cut inside the picture data, where libjpeg decodes what there is and
        // fills in the rest: read at once (the editor's size), and decoded off the
        // window's thread (larger, or in several scans).
        const QByteArray photo = rampJpeg({200, 150}, false);
        QTest::newRow("half of a small photo, rotated") << cutInItsPictureData(photo, 0.5) << QStringLiteral("rotate")
                                                        << damaged;
        QTest::newRow("its first 300 bytes of picture data, brighter")
            << photo.left(photo.indexOf(QByteArray("\xFF\xDA", 2)) + 300) << QStringLiteral("brighter") << damaged;
        QTest::newRow("a progressive photo cut after its first scans, rotated")
            << cutInItsPictureData(rampJpeg({2000, 1000}, true), 0.06) << QStringLiteral("rotate") << damaged;
        // Cut where a scan ends: libjpeg finds no data missing, only the file's end.
        const QByteArray inScans = rampJpeg({2000, 1000}, true);
        QTest::newRow("a progressive photo cut between two scans, rotated")
            << inScans.left(inScans.indexOf(QByteArray("\xFF\xDA", 2), inScans.indexOf(QByteArray("\xFF\xDA", 2)) + 2))
            << QStringLiteral("rotate") << damaged;
        QTest::newRow("a larger photo cut at half, darker")
            << cutInItsPictureData(rampJpeg({1600, 1200}, false), 0.5) << QStringLiteral("darker") << damaged;
        QTest::newRow("a stray marker in the picture data, rotated") << strayMarkerInItsPictureData(photo)
                                                                     << QStringLiteral("rotate") << damaged;
        // Corrupt entropy-coded data: decoded whole, with a warning (in a scan of
        // a progressive picture; in one scan libjpeg-turbo's fast Huffman decoder
        // passes over a bad code without one).
        QTest::newRow("corrupt Huffman data in a progressive photo, brighter")
            << corruptInItsPictureData(rampJpeg({2000, 1000}, true)) << QStringLiteral("brighter") << damaged;
    }
    void aPictureThatCannotBeShownIsNeverWrittenOver()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, pressed);
        QFETCH(QString, says);
        const qint64 key = f.addGarment(p->closet()->Placardid, QStringLiteral("Jacket"), true, true, true, 2);
        if (stored.isEmpty())
            QVERIFY(QFile::remove(large(key)));
        else
            QVERIFY(vst::test::writeFile(large(key), stored));
        const auto before = EditorFixture::pictureFiles();
        Visor *v = showGarment(key);
        QVERIFY(v);
        waitForDecodes();
        QCOMPARE(v->Imagen_completa.size(), no_photo()->size());
        // The user is told why, and that Modify keeps the files.
        QVERIFY(v->Aviso_foto_txt->isVisible());
        QVERIFY2(v->Aviso_foto_txt->text().contains(says), qPrintable(v->Aviso_foto_txt->text()));
        QVERIFY(v->Aviso_foto_txt->text().contains(QStringLiteral("Modify keeps")));

        QTest::mouseClick(adjustment(v, pressed), Qt::LeftButton);
        QVERIFY(!v->pictureChanged());
        v->nombre_txt->setText(QStringLiteral("Jacket (blue)"));
        QTest::mouseClick(v->modificar, Qt::LeftButton);
        QVERIFY(f.fake->messages.isEmpty());
        vst::RecordSet rs = App().Db->select(QStringLiteral("SELECT nombre FROM ropa WHERE ropa_pk=?"), {key});
        QCOMPARE(rs.text(QStringLiteral("nombre")), QStringLiteral("Jacket (blue)"));
        QCOMPARE(EditorFixture::pictureFiles(), before);

        // Shown again after the Modify; then emptied for a new garment.
        waitForDecodes();
        QCOMPARE(v->shownGarment(), qint32(key));
        QVERIFY(v->Aviso_foto_txt->isVisible());
        QTest::mouseClick(v->Limpiar_btn, Qt::LeftButton);
        QTest::mouseClick(adjustment(v, pressed), Qt::LeftButton);
        QVERIFY(!v->Agregar->isEnabled());
        QVERIFY(v->Mensaje_fondo_txt->isVisible());
        QVERIFY(!v->Aviso_foto_txt->isVisible());
        QCOMPARE(v->Imagen_completa.size(), QSize(300, 300));
    }

    // A photo that decodes whole, with padding bytes before a marker, is shown and
    // can be adjusted: Modify writes the adjusted picture.
    void aPhotoWithPaddingBeforeAMarkerCanBeAdjusted_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("read at once") << paddedBeforeItsEnd(rampJpeg({200, 150}, false)) << QSize(200, 150);
        QTest::newRow("decoded off the window's thread")
            << paddedBeforeItsEnd(rampJpeg({1600, 1200}, false)) << QSize(640, 480);
        QTest::newRow("in several scans") << paddedBeforeItsEnd(rampJpeg({800, 600}, true)) << QSize(640, 480);
    }
    void aPhotoWithPaddingBeforeAMarkerCanBeAdjusted()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QSize, shown);
        const qint64 key = f.addGarment(p->closet()->Placardid, QStringLiteral("Jacket"), true, true, true, 2);
        QVERIFY(vst::test::writeFile(large(key), stored));
        const QByteArray miniBytes = vst::test::readFile(mini(key));
        Visor *v = showGarment(key);
        QVERIFY(v);
        waitForDecodes();
        QCOMPARE(v->Imagen_completa.size(), shown);
        QVERIFY2(!v->Aviso_foto_txt->isVisible(), qPrintable(v->Aviso_foto_txt->text()));

        QTest::mouseClick(v->Rotar_btn, Qt::LeftButton);
        QVERIFY(v->pictureChanged());
        QCOMPARE(v->Imagen_completa.size(), shown.transposed());
        QTest::mouseClick(v->modificar, Qt::LeftButton);
        QVERIFY(f.fake->messages.isEmpty());
        QCOMPARE(QImage(large(key)).size(), shown.transposed());
        QVERIFY(vst::test::readFile(mini(key)) != miniBytes);
    }

    // A press on an adjustment while the stored picture decodes counts for
    // nothing: once the picture has landed, one press makes one step.
    void anAdjustmentWhileThePictureDecodesCountsForNothing_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<double>("brightness");
        QTest::addColumn<int>("rotation");
        QTest::newRow("rotate") << QStringLiteral("rotate") << 0.0 << 90;
        QTest::newRow("brighter") << QStringLiteral("brighter") << garment_picture::brightnessStep << 0;
    }
    void anAdjustmentWhileThePictureDecodesCountsForNothing()
    {
        QFETCH(QString, pressed);
        QFETCH(double, brightness);
        QFETCH(int, rotation);
        const qint64 key = f.addGarment(p->closet()->Placardid, QStringLiteral("Coat"), true, true, true, 2);
        QVERIFY(vst::test::writeFile(large(key), crafted::flatJpeg({2000, 1000}, 3)));
        vst::test::DecodeGate gate;
        Visor *v = showGarment(key);
        QVERIFY(v);
        QVERIFY(gate.reached.tryAcquire(1, vst::test::entryTimeLeftMs())); // decoding, held
        QTest::mouseClick(adjustment(v, pressed), Qt::LeftButton);
        gate.resume.release();
        waitForDecodes();
        QCOMPARE(v->Imagen_completa.size(), QSize(640, 320));
        const QImage landed = v->Imagen_completa;

        QTest::mouseClick(adjustment(v, pressed), Qt::LeftButton);
        QCOMPARE(v->Varia_rotacion, rotation);
        QCOMPARE(v->Varia_brillo, brightness);
        QCOMPARE(v->Imagen_completa, garment_picture::adjusted(landed, brightness, 0, rotation));
        QVERIFY(v->pictureChanged());
    }
};

VESTORIA_TEST(TestStoredPicture)
#include "tst_stored_picture.moc"
