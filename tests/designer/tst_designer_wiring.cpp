// How the designer account window is reached: the "For Designers" menu item and
// the wardrobe switch, which sets its model drawing last.
#include "TestMain.h"
#include "WardrobeFixture.h"

#include "app/MenuBar1.h"
#include "designer/Tienda.h"
#include "online/Cuentenos.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "wardrobes/Sex.h"

#include <QAction>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test starts the wardrobe fixture on wardrobe 1 in init and finishes it in cleanup, so every
// check begins from a fresh fixture.
class TestDesignerWiring : public QObject {
    Q_OBJECT

    WardrobeFixture w;

    Tienda *openTienda()
    {
        Tienda *t = vst::win<Tienda>();
        t->show();
        return t;
    }

private slots:
    void init() { w.start(1); }
    void cleanup() { w.finish(); }

    void theMenuItemOpensTheWindow()
    {
        // Menu handlers are added before the lookup, since the item's trigger is what opens the
        // designer window in this test.
        App()._ApplicationAddMenuHandlers();
        QAction *item = MenuBar1::instance().item(u"Menu_tiendas"_s);
        QVERIFY(item);
        QCOMPARE(item->text(), u"Setup Your Orbel Fashion Designer Account"_s);
        item->trigger();
        Tienda *t = vst::find<Tienda>();
        QVERIFY(t);
        QVERIFY(t->isVisible());
        // A second trigger must bring back the same window rather than build a second one.
        item->trigger();
        QCOMPARE(vst::find<Tienda>(), t);
    }

    void theWardrobeSwitchSetsTheModelPicture()
    {
        Principal *main = w.open();
        QVERIFY(main);
        main->Contenedor_cv->setVisible(false);
        Sex *sheet = vst::win<Sex>();
        sheet->show();
        // Picking the first men's wardrobe while no designer window exists must not create one
        // just to set its drawing.
        QTest::mouseClick(sheet->Hombre_primero, Qt::LeftButton);
        QVERIFY(!vst::find<Tienda>()); // not made for the drawing
        App()._ApplicationAddMenuHandlers();
        MenuBar1::instance().item(u"Menu_tiendas"_s)->trigger();
        Tienda *t = vst::find<Tienda>();
        QVERIFY(t && t->isVisible());
        // Opened afterwards, the window already shows the drawing the men's switch chose.
        QCOMPARE(t->Modelo_cv->backdrop().composed(), responsabilidad()->composed());

        // Text typed before the second switch proves the open window is kept and only its model
        // drawing changes.
        t->Nombre_negocio_txt->setText(u"kept"_s);
        main->Contenedor_cv->setVisible(false);
        sheet = vst::win<Sex>();
        sheet->show();
        QTest::mouseClick(sheet->Mujer_primero, Qt::LeftButton);
        QCOMPARE(vst::find<Tienda>(), t);
        QCOMPARE(t->Modelo_cv->backdrop().composed(), voluptuosidad()->composed());
        QCOMPARE(t->Nombre_negocio_txt->text(), u"kept"_s);
    }

    // "Need help?" opens the feedback form (the Orbel button is tried against the
    // stand-in server in tst_tienda).
    void helpLink()
    {
        Tienda *t = openTienda();
        // No feedback form exists before the click, so the one found afterwards was opened by the
        // help button.
        QVERIFY(!vst::find<Cuentenos>());
        QTest::mouseClick(t->Need_help_btn, Qt::LeftButton);
        Cuentenos *feedback = vst::find<Cuentenos>();
        QVERIFY(feedback);
        QVERIFY(feedback->isVisible());
    }
};

VESTORIA_TEST(TestDesignerWiring)
#include "tst_designer_wiring.moc"
