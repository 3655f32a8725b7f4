// Every drop shadow the windows place, drawn in its band alone, is the shadow drawn
// over the whole control, and paints the same.
#include "ShadowReference.h"
#include "TestMain.h"
#include "WardrobeFixture.h"

#include "amazon/Amazon.h"
#include "designer/Tienda.h"
#include "garments/Visor.h"
#include "shared/Sombra.h"
#include "wardrobes/Editor_guardarropas.h"
#include "wardrobes/Regalito.h"
#include "wardrobes/Sex.h"

#include <QApplication>
#include <QTest>
#include <set>

namespace {
constexpr int kWoman = 4;
}

class TestWindowShadows : public QObject {
    Q_OBJECT

    WardrobeFixture f;

private slots:
    void cleanup() { f.finish(); }

    void everyShadowAsDrawnWhole()
    {
        f.start(kWoman);
        f.addGarment(kWoman, 59, QStringLiteral("a top"), true, true, true, 3);
        QVERIFY(f.open());
        vst::win<Visor>();
        vst::win<Amazon>();
        vst::win<Sex>();
        vst::win<Regalito>();
        vst::win<Editor_guardarropas>();
        vst::win<Tienda>();

        std::set<std::pair<int, int>> sizes;
        int shadows = 0;
        const QColor background(87, 77, 61);
        for (QWidget *window : QApplication::topLevelWidgets())
            for (Sombra *s : window->findChildren<Sombra *>()) {
                if (!s->isOpen()) // a shadow on a panel never shown yet is not drawn yet
                    continue;
                ++shadows;
                // A shadow that stretched keeps its picture until it is drawn again.
                const QSize size = s->backdrop().size();
                const vst::Picture whole = shadow_reference::dropShadow(size, s->Redonda);
                QCOMPARE(s->backdrop().maskOrNull(), whole.maskOrNull());
                if (!sizes.insert({size.width(), size.height()}).second)
                    continue;
                QImage shown(size, QImage::Format_ARGB32_Premultiplied);
                shown.fill(background);
                s->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
                QCOMPARE(shown, shadow_reference::paintedOn(whole, background));
            }
        // The main window alone places 24 shadows, the catalogue window 13.
        QVERIFY2(shadows > 60, qPrintable(QString::number(shadows)));
        QVERIFY2(sizes.size() > 20, qPrintable(QString::number(sizes.size())));
    }
};

VESTORIA_TEST(TestWindowShadows)
#include "tst_window_shadows.moc"
