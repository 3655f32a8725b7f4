// A garment's picture that is a PNG of as many empty chunks as a stored picture's
// 8 MiB hold (699,050 texts around a picture of 100 by 75): the grid's thumbnail
// at start, the hover enlargement and the garment editor each show the
// placeholder, and cost the window's thread no more CPU than a real picture in
// the same place does, give or take 100 ms (they took 2.5 s, 4 to 9 s and 17 s).

#include "../garments/PngFloods.h"
#include "CoatOnTheGrid.h"
#include "DragHelper.h"
#include "TestMain.h"
#include "ThreadCpu.h"
#include "UserEvents.h"
#include "WardrobeFixture.h"

#include "garments/Visor.h"
#include "platform/PictureReader.h"
#include "shared/BuiltinPictures.h"

#include <QFile>

using namespace coat_fixture;

namespace {

// The flood, written where a picture of the garment goes.
bool flood(const QString &path)
{
    static const QByteArray bytes = crafted::flooded({100, 75}, crafted::pngChunk("tEXt", {}),
                                                     vst::picture_reader::maxStoredPictureBytes);
    QFile::remove(path);
    QFile out(path);
    return bytes.size() > (8 << 20) - 100 && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

} // namespace

class TestChunkFlood : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;
    qint64 coat = 0;

    Ropa_cv *coatOnTheGrid() { return onTheGrid(p, coat); }

    // The hover enlargement of the coat, its timer fired at once; the CPU the
    // window's thread took for it.
    double hover()
    {
        const double before = vst::test::threadCpuSeconds();
        user_events::sendEnter(coatOnTheGrid());
        p->closet()->Reloj_ampliacion->stop();
        p->closet()->Reloj_ampliacion_Action();
        user_events::landPictures();
        const double spent = vst::test::threadCpuSeconds() - before;
        user_events::sendLeave(coatOnTheGrid());
        return spent;
    }

    // The coat's editor opened by a click, as a user opens it; the CPU the window's
    // thread took for it, and the size of the picture it shows.
    std::pair<double, QSize> edit()
    {
        const double before = vst::test::threadCpuSeconds();
        {
            drag_test::Runner runner;
            QTest::mousePress(coatOnTheGrid(), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(coatOnTheGrid(), Qt::LeftButton, {}, QPoint(5, 5));
            user_events::landPictures();
        }
        const double spent = vst::test::threadCpuSeconds() - before;
        Visor *v = vst::find<Visor>();
        if (!v || v->shownGarment() != qint32(coat))
            return {spent, QSize()};
        const QSize shown = v->Imagen_completa.size();
        v->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return {spent, shown};
    }

    // The main window opened; the CPU the window's thread took for it.
    double open()
    {
        const double before = vst::test::threadCpuSeconds();
        p = f.open();
        return vst::test::threadCpuSeconds() - before;
    }

    void closeAll()
    {
        vst::registry::closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        p = nullptr;
    }

private slots:
    // The CPU the window's thread spends is compared below: its work by the clock
    // is no part of it.
    void initTestCase() { vst::test::stopClockWork(); }

    void init()
    {
        coat = startWithACoat(f);
        QVERIFY(coat);
    }

    void cleanup()
    {
        f.finish();
        p = nullptr;
    }

    // The grid's thumbnail, read on the window's thread as the window opens: the
    // window opened twice with the real thumbnail (the first time makes what is
    // made once), then with the flood in its place.
    void theThumbnailAtStart()
    {
        QVERIFY(open() >= 0 && p);
        closeAll();
        const double real = open();
        QVERIFY(p && coatOnTheGrid());
        QVERIFY(coatOnTheGrid()->Imagen && coatOnTheGrid()->Imagen->size() != no_photo()->size());
        closeAll();
        QVERIFY(flood(App().garmentPicturePath(QStringLiteral("mini"), coat)));
        const double flooded = open();
        qInfo("window's thread: %.3f s with the flood, %.3f s with the real thumbnail", flooded, real);
        QVERIFY2(real >= 0 && flooded - real < 0.1, qPrintable(QStringLiteral("%1 s, %2 s with the real thumbnail")
                                                                    .arg(flooded)
                                                                    .arg(real)));
        QVERIFY(p && coatOnTheGrid());
        QVERIFY(coatOnTheGrid()->Imagen);
        QCOMPARE(coatOnTheGrid()->Imagen->size(), no_photo()->size());
    }

    // The hover enlargement: the real picture twice, then the flood.
    void theHoverEnlargement()
    {
        open();
        QVERIFY(p);
        hover();
        const double real = hover();
        QVERIFY(p->closet()->Ampliacion_foto->size() != no_photo()->size());
        QVERIFY(flood(App().garmentPicturePath(QStringLiteral("grandes"), coat)));
        const double flooded = hover();
        qInfo("window's thread: %.3f s with the flood, %.3f s with the real picture", flooded, real);
        QVERIFY2(real >= 0 && flooded - real < 0.1,
                 qPrintable(QStringLiteral("%1 s, %2 s with the real picture").arg(flooded).arg(real)));
        QVERIFY(!p->closet()->Ampliacion_cont->isHidden());
        QCOMPARE(p->closet()->Ampliacion_foto->size(), no_photo()->size());
    }

    // The garment editor: opened on the real picture twice, then on the flood.
    void theEditor()
    {
        open();
        QVERIFY(p);
        QCOMPARE(edit().second, QSize(640, 480));
        const auto [real, shown] = edit();
        QCOMPARE(shown, QSize(640, 480));
        QVERIFY(flood(App().garmentPicturePath(QStringLiteral("grandes"), coat)));
        const auto [flooded, placeholder] = edit();
        qInfo("window's thread: %.3f s with the flood, %.3f s with the real picture", flooded, real);
        QVERIFY2(real >= 0 && flooded - real < 0.1,
                 qPrintable(QStringLiteral("%1 s, %2 s with the real picture").arg(flooded).arg(real)));
        QCOMPARE(placeholder, no_photo()->size());
    }
};

VESTORIA_TEST(TestChunkFlood)
#include "tst_chunk_flood.moc"
