// A wardrobe copied from elsewhere whose garments' pictures are a camera's or an
// editor's photographs (ForeignPhotos.h: progressive, a script of 34 scans,
// optimised tables, ImageMagick's Plane interlace): every place the user sees a
// garment in shows the photograph once it is read, at the size of the program's
// own pictures, never the placeholder for good. A grid cell's thumbnail stands
// centred in its cell.

#include "CoatOnTheGrid.h"
#include "DragHelper.h"
#include "EntryLimit.h"
#include "FileCost.h"
#include "ForeignPhotos.h"
#include "TestMain.h"
#include "UserEvents.h"
#include "Waits.h"
#include "Watchdog.h"

#include "designer/Tienda.h"
#include "garments/Visor.h"
#include "main_window/BrowseRules.h"
#include "main_window/GarmentGrid.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/ui/WindowLayout.h"
#include "shared/ShadowPictures.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QScrollBar>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <QTabBar>
#include <QTableWidget>

using namespace coat_fixture;

class TestForeignPhotos : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;
    qint64 coat = 0;

    Prenda_cv *onTheSelection(qint64 key) { return coat_fixture::onTheSelection(p, key); }

    // The size the hover's enlargement shows a picture of this size at.
    QSize enlarged(const QSize &picture) const
    {
        return browse::fitEnlargement(QRect(QPoint(0, 0), p->closet()->Ampliacion_rect_medio->size()), picture).size();
    }

    // The hover enlargement's timer, fired at once.
    void hover(QWidget *garment)
    {
        user_events::sendEnter(garment);
        QVERIFY(p->closet()->Reloj_ampliacion->isActive());
        p->closet()->Reloj_ampliacion->stop();
        p->closet()->Reloj_ampliacion_Action();
    }

    static void photoRows()
    {
        QTest::addColumn<int>("photo");
        for (int n = 0; n < int(vst::test::foreign::photos().size()); ++n)
            QTest::newRow(vst::test::foreign::photos()[size_t(n)].name) << n;
    }

    // The coat's pictures replaced by the photograph, the place used as the user
    // uses it: the photograph lands there.
    void showsIn(const QString &place)
    {
        QFETCH(int, photo);
        const vst::test::foreign::Photo &foreign = vst::test::foreign::photos()[size_t(photo)];
        const vst::test::Watchdog watchdog(foreign.name);
        for (const char *folder : {"mini", "grandes"}) {
            const QString path = App().garmentPicturePath(QLatin1String(folder), coat);
            QFile::remove(path);
            QVERIFY(vst::test::writeFile(path, foreign.bytes));
        }
        // The program's pictures of this photograph: 100 by 75 and 640 by 480.
        const QSize thumbnail = vst::picture_reader::fitInto(foreign.size, 100);
        const QSize large = vst::picture_reader::fitInto(foreign.size, 640);
        p = f.open();
        QVERIFY(p);
        const auto landed = [](auto shown) {
            user_events::landPictures();
            return vst::test::waitFor([&] { return shown(); });
        };

        if (place == QLatin1String("grid")) {
            p->closet()->Mostrar_ropa(true);
            QVERIFY(landed([&] {
                Ropa_cv *g = onTheGrid(p, coat);
                return g && g->Imagen && g->Imagen->size() == thumbnail;
            }));
            // Centred in its cell, as a thumbnail the program made stands.
            Ropa_cv *g = onTheGrid(p, coat);
            const QRect area = vst::layout::windowRect(p->closet()->Ropa_rect_int);
            const grid::Placement cell =
                grid::place(g->Ropa_orden, area, g->size(), p->closet()->Barra_ropa_sb->value());
            QCOMPARE(g->size(), thumbnail + QSize(vst::shadow::margin, vst::shadow::margin));
            QCOMPARE(vst::layout::windowPos(g), cell.topLeft);
            QCOMPARE(g->pos(), cell.topLeft - area.topLeft());
        } else if (place == QLatin1String("selection area")) {
            // Dropped from the grid before the grid's read landed, and reopened
            // from a saved combination: the photograph lands in both.
            Ropa_cv *g = onTheGrid(p, coat);
            QVERIFY(g);
            QCOMPARE(drag_test::pressAndDrop(g, p->outfit()->Seleccion_rect_int), 1);
            QVERIFY(landed([&] {
                Prenda_cv *s = onTheSelection(coat);
                return s && s->Imagen && s->Imagen->size() == thumbnail;
            }));
            const QPoint corner = onTheSelection(coat)->pos();
            QTest::keyClicks(p->outfit()->combinacion_txt, QStringLiteral("Sunday"));
            p->outfit()->Comb_grabar_btn->click();
            p->outfit()->Comb_limpiar_btn->click();
            QVERIFY(p->outfit()->prendas().empty());
            grid::thumbnail_cache::clear(); // read anew
            QTest::mouseClick(p->outfit()->Combinaciones_btn, Qt::LeftButton);
            QTableWidget *list = p->outfit()->Combinaciones_list;
            QCOMPARE(list->rowCount(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 0)).center());
            QVERIFY(landed([&] {
                Prenda_cv *s = onTheSelection(coat);
                return s && s->Imagen && s->Imagen->size() == thumbnail;
            }));
            // Where the program's own thumbnail stood.
            QCOMPARE(onTheSelection(coat)->pos(), corner);
            QCOMPARE(onTheSelection(coat)->size(), thumbnail + QSize(vst::shadow::margin, vst::shadow::margin));
        } else if (place == QLatin1String("hover on the grid")) {
            Ropa_cv *g = onTheGrid(p, coat);
            QVERIFY(g);
            hover(g);
            QVERIFY(landed([&] { return vst::find<Visor>() && vst::find<Visor>()->Imagen_completa.size() == large; }));
            QVERIFY(!p->closet()->Ampliacion_cont->isHidden());
            QCOMPARE(p->closet()->Ampliacion_foto->size(), enlarged(large));
        } else if (place == QLatin1String("hover on the selection area")) {
            QCOMPARE(drag_test::pressAndDrop(onTheGrid(p, coat), p->outfit()->Seleccion_rect_int), 1);
            Prenda_cv *s = onTheSelection(coat);
            QVERIFY(s);
            hover(s);
            QVERIFY(landed([&] {
                return !p->closet()->Ampliacion_cont->isHidden()
                       && p->closet()->Ampliacion_foto->size() == enlarged(large);
            }));
        } else if (place == QLatin1String("garment editor")) {
            drag_test::Runner runner;
            QTest::mousePress(onTheGrid(p, coat), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(onTheGrid(p, coat), Qt::LeftButton, {}, QPoint(5, 5));
            QVERIFY(landed([&] {
                const Visor *v = vst::find<Visor>();
                return v && v->shownGarment() == qint32(coat) && v->Imagen_completa.size() == large;
            }));
        } else if (place == QLatin1String("designer item cell")) {
            Tienda *t = vst::win<Tienda>();
            t->show();
            t->Panel_orbel->tabs()->setCurrentIndex(2);
            Percha *cell = t->Pieza_cv[6];
            const std::shared_ptr<const vst::Picture> before = cell->Imagen;
            const auto garment = drag_test::own(GarmentDrag::Flag::Ropa, qint32(coat), 0);
            drag_test::dropOn(cell, garment.get());
            QVERIFY(landed([&] { return cell->Imagen != before && cell->Imagen->size() == large; }));
        } else {
            QFAIL(qPrintable(QStringLiteral("no place ") + place));
        }
    }


private slots:
    void initTestCase()
    {
        // Made once, before any entry's clock matters.
        QCOMPARE(vst::test::foreign::photos().size(), size_t(6));
    }

    void init()
    {
        coat = startWithACoat(f);
        QVERIFY(coat);
        grid::thumbnail_cache::clear();
    }

    void cleanup()
    {
        f.finish();
        p = nullptr;
    }

    // A placard of photographs shown again decodes none of them again: the grid
    // keeps what it read while the files stay as they were. A file written again
    // is read again, the others not.
    void aPlacardShownAgainReadsNoPhotographAgain()
    {
        const vst::test::Watchdog watchdog("a placard shown again");
        const QByteArray &photo = vst::test::foreign::photos().back().bytes; // 1280 by 960
        std::vector<qint64> keys{coat};
        for (int n = 0; n < 15; ++n)
            keys.push_back(f.addGarment(kWoman, kShown, QStringLiteral("Scarf %1").arg(n), true, true, true, 2));
        for (const qint64 key : keys) {
            const QString path = App().garmentPicturePath(QStringLiteral("mini"), key);
            QFile::remove(path);
            QVERIFY(vst::test::writeFile(path, photo));
        }
        std::atomic<int> decodes{0};
        vst::picture_reader::testing::setBeforeDecode([&decodes] { ++decodes; });
        const auto cleanup = qScopeGuard([] { vst::picture_reader::testing::setBeforeDecode({}); });
        p = f.open();
        QVERIFY(p);
        const auto shown = [this](int times) {
            for (int n = 0; n < times; ++n) {
                p->closet()->Mostrar_ropa(true);
                QVERIFY(vst::test::waitFor([this] { return !p->closet()->decodingThumbnails(); }));
            }
        };
        // Beside the photographs, the first display decodes what is not the grid's
        // (the catalogue's preview of the placard); three more, none of them.
        shown(1);
        const int first = decodes.load();
        QCOMPARE_GE(first, int(keys.size()));
        shown(3);
        QCOMPARE(decodes.load(), first);
        for (const qint64 key : keys) {
            Ropa_cv *g = onTheGrid(p, key);
            QVERIFY(g && g->Imagen);
            QCOMPARE(g->Imagen->size(), QSize(100, 75));
        }
        // One written again (another photograph, another size): read once more.
        const QString changed = App().garmentPicturePath(QStringLiteral("mini"), keys[3]);
        QVERIFY(QFile::remove(changed));
        QVERIFY(vst::test::writeFile(changed, vst::test::encodedJpeg(vst::test::cameraPicture({300, 300}), {})));
        const int before = decodes.load();
        shown(1);
        QCOMPARE_GE(decodes.load() - before, 1);
        Ropa_cv *g = onTheGrid(p, keys[3]);
        QVERIFY(g && g->Imagen);
        QCOMPARE(g->Imagen->size(), QSize(100, 100));

        // One written over in place, its size and modification time kept (as
        // `cp -p` or `rsync -t --inplace` leave a file): read once more too.
        const QString over = App().garmentPicturePath(QStringLiteral("mini"), keys[4]);
        struct stat was;
        QCOMPARE(::stat(QFile::encodeName(over).constData(), &was), 0);
        QByteArray other = vst::test::encodedJpeg(vst::test::cameraPicture({200, 100}), {});
        QVERIFY(other.size() < was.st_size);
        other.append(QByteArray(int(was.st_size - other.size()), '\0')); // past its end, read by no one
        {
            QFile file(over);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(other), qint64(other.size()));
        }
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(over).constData(), times, 0), 0);
        shown(1);
        g = onTheGrid(p, keys[4]);
        QVERIFY(g && g->Imagen);
        QCOMPARE(g->Imagen->size(), QSize(100, 50));
    }

    void grid_data()
    {
        photoRows();
    }
    void grid()
    {
        showsIn(QStringLiteral("grid"));
    }
    void selectionArea_data()
    {
        photoRows();
    }
    void selectionArea()
    {
        showsIn(QStringLiteral("selection area"));
    }
    // A combination of foreign thumbnails reopened: the selection area reads them
    // two at a time, as one window's decodes go, however many garments it brings.
    void theSelectionAreaReadsTwoAtATime()
    {
        const vst::test::Watchdog watchdog("two at a time");
        std::vector<qint64> keys{coat};
        for (int n = 0; n < 5; ++n)
            keys.push_back(f.addGarment(kWoman, kShown, QStringLiteral("Scarf %1").arg(n), true, true, true, 2));
        QByteArray png;
        {
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            QVERIFY(vst::test::noisePicture({100, 75}).save(&buffer, "PNG"));
        }
        for (const qint64 key : keys) {
            const QString path = App().garmentPicturePath(QStringLiteral("mini"), key);
            QFile::remove(path);
            QVERIFY(vst::test::writeFile(path, png));
        }
        p = f.open();
        QVERIFY(p);
        VST_TRY_VERIFY(!p->closet()->decodingThumbnails());
        for (const qint64 key : keys)
            QCOMPARE(drag_test::pressAndDrop(onTheGrid(p, key), p->outfit()->Seleccion_rect_int), 1);
        QTest::keyClicks(p->outfit()->combinacion_txt, QStringLiteral("Scarves"));
        p->outfit()->Comb_grabar_btn->click();
        p->outfit()->Comb_limpiar_btn->click();
        QVERIFY(p->outfit()->prendas().empty());
        grid::thumbnail_cache::clear(); // read anew

        std::atomic<int> inside{0}, most{0};
        QSemaphore reached, resume;
        const auto released = qScopeGuard([&resume] {
            vst::picture_reader::testing::setBeforeDecode({});
            resume.release(100);
        });
        vst::picture_reader::testing::setBeforeDecode([&] {
            if (QThread::currentThread() == qApp->thread())
                return;
            const int now = ++inside;
            for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
            }
            reached.release();
            resume.acquire();
            --inside;
        });
        QTest::mouseClick(p->outfit()->Combinaciones_btn, Qt::LeftButton);
        QTableWidget *list = p->outfit()->Combinaciones_list;
        QCOMPARE(list->rowCount(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 0)).center());
        QCOMPARE(p->outfit()->prendas().size(), keys.size());
        // Each held read let go in turn; the next comes to the gate as one ends.
        for (size_t n = 0; n < keys.size(); ++n) {
            QVERIFY(vst::test::waitFor([&] { return reached.tryAcquire(); }));
            resume.release();
        }
        QVERIFY(vst::test::waitFor([&] {
            user_events::landPictures();
            for (const qint64 key : keys) {
                Prenda_cv *g = onTheSelection(key);
                if (!g || !g->Imagen || g->Imagen->size() != QSize(100, 75))
                    return false;
            }
            return true;
        }));
        QCOMPARE_LE(most.load(), 2);
    }

    void hoverOnTheGrid_data()
    {
        photoRows();
    }
    void hoverOnTheGrid()
    {
        showsIn(QStringLiteral("hover on the grid"));
    }
    void hoverOnTheSelectionArea_data()
    {
        photoRows();
    }
    void hoverOnTheSelectionArea()
    {
        showsIn(QStringLiteral("hover on the selection area"));
    }
    void garmentEditor_data()
    {
        photoRows();
    }
    void garmentEditor()
    {
        showsIn(QStringLiteral("garment editor"));
    }
    void designerItemCell_data()
    {
        photoRows();
    }
    void designerItemCell()
    {
        showsIn(QStringLiteral("designer item cell"));
    }
};

VESTORIA_TEST(TestForeignPhotos)
#include "tst_foreign_photos.moc"
