// A placard of many garments: the grid shows its first screen at once, reads the
// other thumbnails on its threads, and every cell that comes into view shows its
// own garment, whether the threads have read it yet or not.

#include "DragHelper.h"
#include "EntryLimit.h"
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "garments/PrincipalLink.h"
#include "main_window/GarmentGrid.h"
#include "platform/PictureReader.h"
#include "platform/Registry.h"
#include "shared/BuiltinPictures.h"
#include "shared/ui/WindowLayout.h"

#include <QFile>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <map>
#include <memory>
#include <set>

namespace {

constexpr int kWoman = 4;
constexpr int kShown = 59;
constexpr int kGarments = 240; // 80 rows of three; about four and a half in view
const QColor kCombined(240, 216, 166);

using user_events::sendWheel;

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
        && std::abs(a.blue() - b.blue()) <= 12;
}

// Keeps every thread of a pool busy until released, so that nothing queued on it
// runs in the meantime.
class PoolHold {
public:
    void hold(QThreadPool *pool)
    {
        m_pool = pool;
        m_held = pool->maxThreadCount();
        QSemaphore started;
        for (int i = 0; i < m_held; ++i)
            pool->start([this, &started] {
                started.release();
                m_gate.acquire();
            });
        started.acquire(m_held);
    }
    void release()
    {
        m_gate.release(std::exchange(m_held, 0));
    }
    ~PoolHold() { release(); }

private:
    QThreadPool *m_pool = nullptr;
    QSemaphore m_gate;
    int m_held = 0;
};

} // namespace

class TestBigGrid : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    PoolHold held;
    std::map<qint32, QColor> colours; // each garment's thumbnail colour, by key
    std::vector<qint32> byRank;       // the keys in display order

    ClosetBrowser *closet() const { return vst::win<Principal>()->closet(); }

    // Every cell in view shows a control, and each shown control shows its own
    // garment's thumbnail; nothing out of view shows.
    void checkView()
    {
        ClosetBrowser *c = closet();
        const QRect area = vst::layout::windowRect(c->Ropa_rect_int);
        const int scroll = c->Barra_ropa_sb->value();
        std::set<int> expected, shown;
        for (int rank = 0; rank < c->Largo_ropa; ++rank)
            if (grid::place(rank, area, QSize(grid::cell, grid::cell), scroll).visible)
                expected.insert(rank);
        for (const Ropa_cv *g : c->Ropa_rect_int->findChildren<Ropa_cv *>(Qt::FindDirectChildrenOnly)) {
            if (!g->isVisible())
                continue;
            shown.insert(g->Ropa_orden);
            const QColor painted = g->backdrop().colour().pixelColor(46, 46);
            QVERIFY2(near(painted, colours.at(g->Ropa_id)),
                     qPrintable(QStringLiteral("rank %1 at scroll %2 shows %3, not %4")
                                    .arg(g->Ropa_orden)
                                    .arg(scroll)
                                    .arg(painted.name(), colours.at(g->Ropa_id).name())));
        }
        QVERIFY(!expected.empty());
        QCOMPARE(shown, expected);
    }

    // The user turns the wheel over the grid, a notch at a time, to its end; the
    // view is checked after every notch.
    void scrollToTheEnd()
    {
        QScrollBar *bar = closet()->Barra_ropa_sb;
        QVERIFY(bar->maximum() > 0);
        for (int notch = 0; bar->value() < bar->maximum(); ++notch) {
            QVERIFY2(notch < 10000, "the wheel does not move the grid");
            sendWheel(closet()->Ropa_cont, -120);
            checkView();
            if (QTest::currentTestFailed())
                return;
        }
    }

    void removeThumbnails()
    {
        for (const auto &[key, colour] : colours)
            QVERIFY(QFile::remove(App().garmentPicturePath(QStringLiteral("mini"), key)));
    }

private slots:
    void init()
    {
        f.start(kWoman);
        colours.clear();
        byRank.clear();
        for (int i = 0; i < kGarments; ++i) {
            // Neighbours differ by 47 degrees of hue; a picture on the wrong garment shows.
            const QColor colour = QColor::fromHsv((i * 47) % 360, 255, 255);
            const qint64 key = f.addGarment(WardrobeFixture::Commit::Later, kWoman, kShown,
                                            QStringLiteral("garment %1").arg(i), true, true, true, 3, QSize(93, 93),
                                            colour);
            QVERIFY(key > 0);
            colours[qint32(key)] = colour;
            byRank.insert(byRank.begin(), qint32(key)); // equal scores: the newest first
        }
        // In one commit: one by one, the disk's waits were most of this test's time.
        QVERIFY2(App().Db->commit(), qPrintable(App().Db->errorMessage()));
        // The window is made first (its first screen with it), so that its reading
        // threads can be held up before the display a test makes.
        vst::win<Principal>();
    }
    void cleanup()
    {
        held.release();
        f.finish();
    }

    void firstScreenAtOnceTheRestOnTheThreads()
    {
        // A garment far down without its thumbnail shows no_photo, read on a thread.
        const qint32 missing = byRank[150];
        QVERIFY(QFile::remove(App().garmentPicturePath(QStringLiteral("mini"), missing)));
        colours.erase(missing);
        held.hold(closet()->thumbnailReaders());
        Principal *p = f.open();
        QVERIFY(p);
        p->Mostrar_ropa(true);
        ClosetBrowser *c = closet();
        QCOMPARE(c->Largo_ropa, kGarments);
        // The first screen and a screen ahead have their controls; the rest wait.
        QVERIFY2(c->madeControls() >= 12 && c->madeControls() <= 48, qPrintable(QString::number(c->madeControls())));
        checkView();
        QVERIFY(c->decodingThumbnails());

        held.release();
        VST_TRY_VERIFY(!c->decodingThumbnails());
        // Read on the threads: the files are no longer needed for the rest. The
        // missing one comes now, white: still no_photo, as the thread found it.
        removeThumbnails();
        colours[missing] = no_photo()->colour().pixelColor(46, 46);
        QImage white(93, 93, QImage::Format_RGB32);
        white.fill(Qt::white);
        QVERIFY(white.save(App().garmentPicturePath(QStringLiteral("mini"), missing), "JPEG"));
        scrollToTheEnd();
        QCOMPARE(c->Barra_ropa_sb->value(), c->Barra_ropa_sb->maximum());
    }

    // Before the window's first paint only the first screen and a screen ahead are
    // read, the bar already spanning every garment; the rest right after the paint.
    void theRestIsReadAfterTheFirstPaint()
    {
        ClosetBrowser *c = closet();
        QVERIFY(!vst::win<Principal>()->isVisible());
        QCOMPARE(c->Largo_ropa, kGarments);
        QVERIFY2(c->garmentsRead() >= c->madeControls() && c->garmentsRead() < kGarments,
                 qPrintable(QString::number(c->garmentsRead())));
        QCOMPARE(c->Barra_ropa_sb->maximum(), grid::scrollMaximum(kGarments, c->Ropa_rect_int->size()));
        // Only the cells in view have their control; those a screen ahead follow the paint.
        const QRect area = vst::layout::windowRect(c->Ropa_rect_int);
        int inView = 0;
        while (grid::place(inView, area, QSize(grid::cell, grid::cell), 0).visible)
            ++inView;
        QVERIFY(inView > 0);
        QCOMPARE(c->madeControls(), inView);
        QVERIFY(f.open());
        QVERIFY(c->madeControls() > inView);
        QCOMPARE(c->garmentsRead(), kGarments);
        QCOMPARE(c->ropa(kGarments - 1)->Ropa_id, byRank.back());
        checkView();
    }

    // Asked for before the paint, a garment not read yet is read with the rest.
    void aGarmentAskedForEarlyIsReadAtOnce()
    {
        ClosetBrowser *c = closet();
        QVERIFY(c->garmentsRead() < kGarments);
        const Ropa_cv *g = c->ropa(kGarments - 1);
        QVERIFY(g);
        QCOMPARE(g->Ropa_id, byRank.back());
        QCOMPARE(c->garmentsRead(), kGarments);
        QCOMPARE(principal_link::indexOf(byRank[200]), 200);
        QVERIFY(f.open());
        QCOMPARE(c->Largo_ropa, kGarments);
        scrollToTheEnd();
    }

    void cellsComingIntoViewAreReadOnTheSpot()
    {
        held.hold(closet()->thumbnailReaders());
        QVERIFY(f.open());
        f.open()->Mostrar_ropa(true);
        scrollToTheEnd();
        // Nothing came from the threads: they are still held.
        QVERIFY(closet()->decodingThumbnails());
        QCOMPARE(closet()->madeControls(), kGarments);
    }

    void garmentsOutOfViewAreFoundOrderedAndMarked()
    {
        QVERIFY(f.open());
        ClosetBrowser *c = closet();
        const int before = c->madeControls();
        // The garment the editor asks for by key, far down the grid.
        const qint32 last = byRank.back();
        const int index = principal_link::indexOf(last);
        QVERIFY(index >= 0);
        const Ropa_cv *g = c->ropa(index);
        QVERIFY(g);
        QCOMPARE(g->Ropa_id, last);
        QCOMPARE(g->Nombre_ropa, QStringLiteral("garment 0"));
        QCOMPARE(g->Notas_ropa, QStringLiteral("notes of garment 0"));
        QVERIFY(near(g->Imagen->colour().pixelColor(46, 46), colours.at(last)));
        QVERIFY(g->isHidden());
        QCOMPARE(c->madeControls(), before + 1);

        // Ordered by its colour, it comes first.
        c->orderByColour(colours.at(last));
        QCOMPARE(g->Ropa_orden, 0);
        QVERIFY(g->isVisible());
        checkView();

        // Combined with the garment shown first before the ordering: that one on the
        // selection area marks the other wherever it is in the grid.
        const qint32 first = byRank.front();
        f.exec(QStringLiteral("INSERT INTO combinaciones_det (combinaciones_enc_fk, ropa_fk) VALUES (7, ?), (7, ?)"),
               {first, last});
        c->Mostrar_ropa(true);
        const int firstIndex = principal_link::indexOf(first);
        Ropa_cv *shownFirst = c->ropa(firstIndex);
        QVERIFY(shownFirst->isVisible());
        {
            drag_test::Runner runner;
            QWidget *target = p()->outfit()->Seleccion_rect_int;
            runner.target = [target] { return target; };
            QTest::mouseClick(shownFirst, Qt::LeftButton, {}, QPoint(5, 5));
            QCOMPARE(runner.started.size(), size_t(1));
        }
        QCOMPARE(p()->outfit()->prendas().size(), size_t(1));
        scrollToTheEnd();
        const Ropa_cv *marked = c->ropa(principal_link::indexOf(last));
        QVERIFY(marked->isVisible());
        QCOMPARE(marked->backdrop().colour().pixelColor(0, 0), kCombined);
        QCOMPARE(c->ropa(principal_link::indexOf(byRank[kGarments - 2]))->backdrop().colour().pixelColor(0, 0),
                 QColor(Qt::black));
    }

    // The thumbnails of a placard are read for it alone: when the user shows another
    // placard, or closes the window, the decode under way stops at its next check
    // and no other file of the placard gone is read; the new placard's thumbnails
    // land.
    void theReadingStopsWithItsPlacard_data()
    {
        QTest::addColumn<bool>("anotherPlacard"); // else the window closed
        QTest::newRow("another placard shown") << true;
        QTest::newRow("the window closed") << false;
    }
    void theReadingStopsWithItsPlacard()
    {
        QFETCH(bool, anotherPlacard);
        // Blouses (the second icon): two garments whose thumbnails are PNGs, read on
        // the threads too.
        std::map<qint32, QColor> blouses;
        for (const QColor &colour : {QColor(Qt::blue), QColor(Qt::yellow)}) {
            const qint64 key = f.addGarment(kWoman, 40, QStringLiteral("blouse"), true, true, true, 3, QSize());
            QImage thumbnail(93, 93, QImage::Format_RGB32);
            thumbnail.fill(colour);
            QVERIFY(thumbnail.save(App().garmentPicturePath(QStringLiteral("mini"), key), "PNG"));
            blouses[qint32(key)] = colour;
        }
        grid::thumbnail_cache::clear();
        // One reading thread, so that the blocks are read in their order: of one
        // file, one, one, then two. The first three decodes pass; the fourth is held
        // until the reading is stopped or the test lets it go, at the latest at the
        // entry's end (a reading never stopped fails the test, never hangs it).
        QThreadPool *readers = closet()->thumbnailReaders();
        readers->setMaxThreadCount(1);
        struct Hold {
            std::atomic<int> decodes{0};
            // Decodes begun on a reading already stopped: a block that reads on.
            std::atomic<int> begunStopped{0};
            QSemaphore reached, letGo;
        };
        const auto hold = std::make_shared<Hold>();
        vst::picture_reader::testing::setBeforeDecode([hold] {
            if (QThread::currentThread() == qApp->thread())
                return;
            if (vst::picture_reader::stopped())
                ++hold->begunStopped;
            if (++hold->decodes != 4)
                return;
            hold->reached.release();
            const QDeadlineTimer end = vst::test::entryDeadline();
            while (!vst::picture_reader::stopped() && !end.hasExpired() && !hold->letGo.tryAcquire(1, 5)) {
            }
        });
        const auto unhook = qScopeGuard([hold] {
            vst::picture_reader::testing::setBeforeDecode({});
            hold->letGo.release(1000);
        });
        Principal *p = f.open();
        QVERIFY(p);
        QVERIFY(hold->reached.tryAcquire(1, vst::test::entryTimeLeftMs()));
        const auto mini = [](qint32 key) { return App().garmentPicturePath(QStringLiteral("mini"), key); };
        std::set<qint32> readBefore;
        for (const auto &[key, colour] : colours)
            if (grid::thumbnail_cache::find(mini(key)))
                readBefore.insert(key);
        QVERIFY(!readBefore.empty());

        if (anotherPlacard) {
            QTest::mouseClick(closet()->placard_cv[1], Qt::LeftButton);
            // Let go now whatever happened: a reading not stopped reads on.
            hold->letGo.release();
            ClosetBrowser *c = closet();
            const auto blousesShown = [&] {
                if (c->Largo_ropa != 2)
                    return false;
                for (int i = 0; i < 2; ++i) {
                    const Ropa_cv *g = c->ropa(i);
                    if (!g || !blouses.count(g->Ropa_id)
                        || !near(g->Imagen->colour().pixelColor(46, 46), blouses[g->Ropa_id]))
                        return false;
                }
                return true;
            };
            QTRY_VERIFY_WITH_TIMEOUT(blousesShown(), vst::test::entryTimeLeftMs());
            QVERIFY(readers->waitForDone(vst::test::entryTimeLeftMs()));
        } else {
            // The window goes with its reading threads, which it waits for.
            QVERIFY(p->close());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The decode held stopped without its picture, and the decodes after it were
        // the new placard's alone.
        for (const auto &[key, colour] : colours)
            if (!readBefore.count(key))
                QVERIFY2(!grid::thumbnail_cache::find(mini(key)),
                         qPrintable(QStringLiteral("garment %1 read after the reading was stopped").arg(key)));
        // The new placard's reading may begin again as its display settles (a
        // blouse then read twice, the first read stopped), never the old one's.
        QCOMPARE(hold->begunStopped.load(), 0);
        QVERIFY2(hold->decodes >= 4 + (anotherPlacard ? int(blouses.size()) : 0)
                     && hold->decodes <= 4 + (anotherPlacard ? 2 * int(blouses.size()) : 0),
                 qPrintable(QString::number(hold->decodes.load())));
    }

    // A read that cannot stop (a pass of ImageMagick's over a large picture
    // reports nothing until it is done) is not waited for when the window goes:
    // the window closes with the read still under way, which ends on its own.
    void theWindowGoesWithoutWaitingForAReadThatCannotStop()
    {
        grid::thumbnail_cache::clear();
        struct Hold {
            std::atomic<bool> holding{true};
            QSemaphore reached, letGo;
        };
        const auto hold = std::make_shared<Hold>();
        // The first decode on the reading threads is held, stopped or not, until
        // the test lets it go (at the latest at the entry's end).
        vst::picture_reader::testing::setBeforeDecode([hold] {
            if (QThread::currentThread() == qApp->thread() || !hold->holding.exchange(false))
                return;
            hold->reached.release();
            hold->letGo.tryAcquire(1, vst::test::entryTimeLeftMs());
        });
        const auto unhook = qScopeGuard([hold] {
            vst::picture_reader::testing::setBeforeDecode({});
            hold->letGo.release(1000);
        });
        Principal *window = f.open();
        QVERIFY(window);
        QVERIFY(hold->reached.tryAcquire(1, vst::test::entryTimeLeftMs()));
        QVERIFY(closet()->decodingThumbnails());
        QVERIFY(window->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vst::find<Principal>());
        // Gone, with the read it could not stop still held.
        QCOMPARE(hold->letGo.available(), 0);
        QVERIFY(vst::picture_reader::readsUnderWay() > 0);
        hold->letGo.release();
        QVERIFY(QTest::qWaitFor([] { return vst::picture_reader::readsUnderWay() == 0; }, vst::test::entryTimeLeftMs()));
    }

private:
    static Principal *p() { return vst::win<Principal>(); }
};

VESTORIA_TEST(TestBigGrid)
#include "tst_big_grid.moc"
