// A stored garment in the editor: its large picture held at the size the editor
// keeps a picture (a larger one decoded off the window's thread), and its picture
// files left as they are by a Modify that did not change the picture.

#include "CraftedPictures.h"
#include "EditorFixture.h"
#include "Fixtures.h"
#include "DecodeGate.h"
#include "TestMain.h"

#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/ui/WindowLayout.h"
#include "platform/PictureReader.h"
#include "platform/Seams.h"

#include <QBuffer>
#include <QImageWriter>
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
        QTRY_COMPARE_WITH_TIMEOUT(v->Imagen_completa.size(), held, 60000);
        QVERIFY(!v->pictureChanged());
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
        QVERIFY(gate.reached.tryAcquire(1, 60000)); // decoding, held
        QCOMPARE(v->Imagen_completa.size(), no_photo()->size());
        if (newPictureMeanwhile)
            v->takePicture(EditorFixture::solid({800, 400}, Qt::blue));
        if (rotatedMeanwhile) {
            QTest::mouseClick(v->Rotar_btn, Qt::LeftButton);
            QVERIFY(!v->pictureChanged());
        }
        gate.resume.release();
        QTRY_COMPARE_WITH_TIMEOUT(vst::PictureLoader::decodesUnderWay(), 0, 60000);
        QCoreApplication::processEvents();
        if (newPictureMeanwhile) {
            QCOMPARE(v->Imagen_completa.size(), QSize(640, 320));
            QVERIFY(EditorFixture::near(v->Imagen_completa.pixelColor(320, 160), Qt::blue));
            QVERIFY(v->pictureChanged());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(v->Imagen_completa.size(), QSize(640, 640), 60000);
            QCOMPARE(v->Imagen_original.cacheKey(), v->Imagen_completa.cacheKey());
            QCOMPARE(vst::layout::windowRect(v->Cargador).size(), QSize(300, 300));
            QVERIFY(!v->pictureChanged());
        }
    }
};

VESTORIA_TEST(TestStoredPicture)
#include "tst_stored_picture.moc"
