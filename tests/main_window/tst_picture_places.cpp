// A named pipe where a garment's picture should be, as a copied or restored
// wardrobe folder can hold one, or a file of gigabytes that begins as a JPEG:
// every place that reads the picture shows the placeholder and the window goes on
// answering. Nothing writes to the pipe, so a read that opened it would wait for
// ever; each case runs under a watchdog that fails the test program instead. The
// large file is refused by its size: the bytes the program read meanwhile are
// counted.

#include "DragHelper.h"
#include "FileCost.h"
#include "TestMain.h"
#include "Watchdog.h"
#include "WardrobeFixture.h"

#include "combinations/CombinationSheet.h"
#include "designer/Tienda.h"
#include "garments/Visor.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"

#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTableWidget>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

constexpr int kWoman = 4;
constexpr int kShown = 59;

int gridIndexOf(const Principal *p, qint64 key)
{
    for (int i = 0; i < p->closet()->Largo_ropa; ++i)
        if (p->closet()->ropa(i) && p->closet()->ropa(i)->Ropa_id == key)
            return i;
    return -1;
}

bool isPipe(const QString &path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

constexpr qint64 kHuge = qint64(4) << 30;
constexpr qint64 kLarge = qint64(200) << 20;

} // namespace

class TestPicturePlaces : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;
    qint64 coat = 0; // with both pictures, until the pipe takes one's place

    // The hover enlargement's timer, fired at once.
    void hover(QWidget *garment)
    {
        user_events::sendEnter(garment);
        QVERIFY(p->closet()->Reloj_ampliacion->isActive());
        p->closet()->Reloj_ampliacion->stop();
        p->closet()->Reloj_ampliacion_Action();
        user_events::landPictures();
    }

    Ropa_cv *coatOnTheGrid()
    {
        const int i = gridIndexOf(p, coat);
        return i < 0 ? nullptr : p->closet()->ropa(i);
    }

    void putOnTheSelection()
    {
        Ropa_cv *g = coatOnTheGrid();
        QVERIFY(g);
        QCOMPARE(drag_test::pressAndDrop(g, p->outfit()->Seleccion_rect_int), 1);
        QCOMPARE(p->outfit()->prendas().size(), size_t(1));
    }

private slots:
    void init()
    {
        f.start(kWoman);
        coat = f.addGarment(kWoman, kShown, QStringLiteral("Coat"), true, true, true, 3);
        f.addGarment(kWoman, kShown, QStringLiteral("Gloves"), true, true, true, 1);
        QImage large(640, 480, QImage::Format_RGB32);
        large.fill(Qt::darkRed);
        QVERIFY(large.save(App().garmentPicturePath(QStringLiteral("grandes"), coat), "JPEG"));
    }

    void cleanup()
    {
        f.finish();
        p = nullptr;
    }

    void aPipeInThePlace_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("folder"); // of the picture the entry stands in for
        QTest::addColumn<qint64>("huge");    // the size of a file in place of the pipe
        const std::pair<const char *, const char *> places[] = {
            {"grid thumbnail at start", "start"}, {"hover on the grid", "hover grid"},
            {"hover on the selection area", "hover selection"}, {"garment editor", "editor"},
            {"saved combination reopened", "reopen"}, {"printed sheet", "print"},
            {"designer item cell", "designer"}};
        // A file far larger than any picture (refused by every read), and one that
        // only the decode off the window's thread may read.
        for (const qint64 huge : {qint64(0), kHuge, kLarge})
            for (const auto &[name, place] : places) {
                const QString p = QString::fromLatin1(place);
                const QString folder = p == QLatin1String("start") || p == QLatin1String("reopen")
                                           ? QStringLiteral("mini")
                                           : QStringLiteral("grandes");
                const char *file = huge == kHuge ? ", a 4 GiB file" : huge == kLarge ? ", a 200 MB file" : "";
                QTest::newRow((QByteArray(name) + file).constData()) << p << folder << huge;
            }
    }

    void aPipeInThePlace()
    {
        QFETCH(QString, place);
        QFETCH(QString, folder);
        QFETCH(qint64, huge);
        const QString path = App().garmentPicturePath(folder, coat);
        const auto pipeIn = [&path, huge] {
            QFile::remove(path);
            if (huge)
                QVERIFY(vst::test::writeSparse(path, vst::test::jpegMagic(), huge));
            else
                QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        };
        // A blocking open waits for a writer that never comes.
        const vst::test::Watchdog watchdog(place.toStdString(), 60s);
        const qint64 readBefore = vst::test::bytesRead();
        QVERIFY(readBefore >= 0);
        const qint64 windowReadBefore = vst::test::bytesReadByThisThread();
        QVERIFY(windowReadBefore >= 0);
        if (place == QLatin1String("start"))
            pipeIn();
        p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->Largo_ropa, 2);
        const vst::Picture *placeholder = no_photo();
        QVERIFY(placeholder);

        if (place == QLatin1String("start")) {
            Ropa_cv *g = coatOnTheGrid();
            QVERIFY(g && g->Imagen);
        } else if (place == QLatin1String("hover grid")) {
            pipeIn();
            hover(coatOnTheGrid());
            QVERIFY(!p->closet()->Ampliacion_cont->isHidden());
            QCOMPARE(p->closet()->Ampliacion_foto->size(), placeholder->size());
        } else if (place == QLatin1String("hover selection")) {
            putOnTheSelection();
            pipeIn();
            hover(p->outfit()->prendas().front());
            QVERIFY(!p->closet()->Ampliacion_cont->isHidden());
            QCOMPARE(p->closet()->Ampliacion_foto->size(), placeholder->size());
        } else if (place == QLatin1String("editor")) {
            pipeIn();
            drag_test::Runner runner;
            QTest::mousePress(coatOnTheGrid(), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(coatOnTheGrid(), Qt::LeftButton, {}, QPoint(5, 5));
            user_events::landPictures();
            QCOMPARE(runner.started.size(), size_t(1));
            const Visor *v = vst::find<Visor>();
            QVERIFY(v);
            QCOMPARE(v->shownGarment(), qint32(coat));
            QCOMPARE(v->Imagen_completa.size(), placeholder->size());
        } else if (place == QLatin1String("reopen")) {
            putOnTheSelection();
            QTest::keyClicks(p->outfit()->combinacion_txt, QStringLiteral("Sunday"));
            p->outfit()->Comb_grabar_btn->click();
            QVERIFY(p->outfit()->Combinaciones_enc_id > 0);
            p->outfit()->Comb_limpiar_btn->click();
            QVERIFY(p->outfit()->prendas().empty());
            pipeIn();
            QTest::mouseClick(p->outfit()->Combinaciones_btn, Qt::LeftButton);
            QTableWidget *list = p->outfit()->Combinaciones_list;
            QCOMPARE(list->rowCount(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 0)).center());
            QCOMPARE(p->outfit()->prendas().size(), size_t(1));
            QCOMPARE(p->outfit()->prendas().front()->Imagen->size(), placeholder->size());
        } else if (place == QLatin1String("print")) {
            putOnTheSelection();
            pipeIn();
            const sheet::Content content = p->outfit()->sheetContent();
            QCOMPARE(content.garments.size(), size_t(1));
            QCOMPARE(content.garments.front().large, placeholder->composed());
        } else if (place == QLatin1String("designer")) {
            pipeIn();
            Tienda *t = vst::win<Tienda>();
            t->show();
            t->Panel_orbel->tabs()->setCurrentIndex(2);
            Percha *cell = t->Pieza_cv[5];
            const std::shared_ptr<const vst::Picture> before = cell->Imagen;
            const auto garment = drag_test::own(GarmentDrag::Flag::Ropa, qint32(coat), 0);
            drag_test::dropOn(cell, garment.get());
            user_events::landPictures();
            QCOMPARE(cell->Imagen, before); // nothing to take: the cell stays as it was
        } else {
            QFAIL(qPrintable(QStringLiteral("no place ") + place));
        }
        // The window still answers, and the entry is left where it is; the large
        // file was never read on the window's thread (the window, its fonts and
        // the wardrobe take a few megabytes), nor at all past the decode's bound.
        QTest::mouseClick(p->outfit()->Combinaciones_btn, Qt::LeftButton);
        if (huge) {
            QCOMPARE(QFileInfo(path).size(), huge);
            QCOMPARE_LT(vst::test::bytesReadByThisThread() - windowReadBefore, qint64(16) << 20);
            QCOMPARE_LT(vst::test::bytesRead() - readBefore, qint64(256 + 16) << 20);
        } else {
            QVERIFY(isPipe(path));
        }
    }
};

VESTORIA_TEST(TestPicturePlaces)
#include "tst_picture_places.moc"
