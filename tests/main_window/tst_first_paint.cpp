// The main window's first paint: the first screen of garments is built before the
// window is shown, the windows made hidden for the grid come after the garments
// are painted, and the pattern is the one fill of the window where it lies.
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "amazon/Amazon.h"
#include "garments/Visor.h"
#include "shared/Percha.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTest>

namespace {

constexpr int kWoman = 4;
constexpr int kTops = 59; // the wardrobe's first placard

// What the first paints find.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const Principal *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool garmentPainted = false;
    bool patternPainted = false;
    bool hiddenWindowsBeforeGarment = false;
    QRegion contentPainted; // in content coordinates
    QRegion windowPainted;  // the main window's own paints, in its coordinates

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const QRegion region = static_cast<QPaintEvent *>(event)->region();
        if (!garmentPainted && qobject_cast<Ropa_cv *>(watched)) {
            garmentPainted = true;
            hiddenWindowsBeforeGarment = vst::find<Visor>() || vst::find<Amazon>();
        }
        if (watched == m_window->Fondo_cv)
            patternPainted = true;
        if (watched == m_window->content())
            contentPainted += region;
        if (watched == m_window)
            windowPainted += region;
        return false;
    }

private:
    const Principal *m_window;
};

} // namespace

class TestFirstPaint : public QObject {
    Q_OBJECT

    WardrobeFixture f;

private slots:
    void cleanup() { f.finish(); }

    void garmentsBeforeTheHiddenWindows()
    {
        f.start(kWoman);
        for (int i = 0; i < 3; ++i)
            f.addGarment(kWoman, kTops, QStringLiteral("top %1").arg(i), true, true, true, i);
        Principal *p = vst::win<Principal>();
        // Made and opened, not shown yet: the first screen is there already.
        QVERIFY(!p->isVisible());
        QCOMPARE(p->closet()->Largo_ropa, 3);
        QVERIFY(!p->closet()->Reloj_mostrar_ropa->isActive());
        for (int i = 0; i < 3; ++i)
            QVERIFY(p->closet()->Ropa_cv.at(i));
        QVERIFY(!vst::find<Visor>());
        QVERIFY(!vst::find<Amazon>());

        PaintWatch watch(p);
        p->show();
        QVERIFY(vst::test::waitForExposed(p));
        VST_TRY_VERIFY(watch.garmentPainted);
        QVERIFY(!watch.hiddenWindowsBeforeGarment);
        // Made right after, hidden, as the grid's display leaves them.
        VST_TRY_VERIFY(vst::find<Visor>() && vst::find<Amazon>());
        QVERIFY(!vst::find<Visor>()->isVisible());
        QVERIFY(!vst::find<Amazon>()->isVisible());
        QVERIFY(!vst::find<Amazon>()->Foto->backdrop().isNull()); // the placard's picture
        QCOMPARE(vst::find<Amazon>()->Foto->backdrop().size(), p->closet()->fondo_ropa_cv->backdrop().size());

        // A later display, the window painted, uses them at once.
        vst::find<Amazon>()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vst::find<Amazon>());
        p->Mostrar_ropa(true);
        QVERIFY(vst::find<Amazon>());
    }

    // Where the pattern lies neither the content's back colour nor the window's
    // background is painted under it.
    void patternIsTheOneFill()
    {
        f.start(kWoman);
        Principal *p = vst::win<Principal>();
        PaintWatch watch(p);
        p->show();
        QVERIFY(vst::test::waitForExposed(p));
        VST_TRY_VERIFY(watch.patternPainted);
        const QRect pattern = p->Fondo_cv->geometry() & p->content()->rect();
        QCOMPARE(pattern, p->content()->rect());
        QVERIFY(!p->Fondo_cv->backdrop().isNull());
        QVERIFY(!watch.contentPainted.intersects(pattern));
        const QRect patternInWindow = pattern.translated(p->content()->pos());
        QVERIFY(!watch.windowPainted.intersects(patternInWindow));
    }
};

VESTORIA_TEST(TestFirstPaint)
#include "tst_first_paint.moc"
