/*
 * Checks each launcher in a table built once in initTestCase: pressed, it opens its window, and
 * pressed again after that window is minimised, it brings back the same window, shown, not
 * minimised and active. Each launcher pairs a press, either a mouse click on a control or the
 * trigger of a named menu item, with a fresh lookup of the window it should open. Before each test
 * the fixture starts, the main window is opened and held, and the application's menu handlers are
 * added; cleanup drops the main pointer before finishing the fixture. A second test checks that
 * two menu items also restore a minimised main window.
 */
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "app/MenuBar1.h"
#include "amazon/Amazon.h"
#include "designer/Tienda.h"
#include "garments/Camara_quartz.h"
#include "garments/Visor.h"
#include "online/Acerca.h"
#include "online/Actualizador.h"
#include "online/Blog.h"
#include "online/Clima.h"
#include "online/Cuentenos.h"
#include "shared/BevelButton.h"
#include "showroom/Orbel.h"
#include "wardrobes/Editor_guardarropas.h"
#include "wardrobes/Regalito.h"

#include <QAction>
#include <QTest>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

// Every button and menu item that opens a window brings a minimised one back:
// pressed again, its window is shown, no longer minimised, and active.
class TestLaunchers : public QObject {
    Q_OBJECT

    WardrobeFixture w;
    Principal *main = nullptr;

    // press does what the user would; window finds the window anew on each call, so the window
    // after the second press can be compared with the first.
    struct Launcher {
        std::function<void()> press;
        std::function<QWidget *()> window;
    };
    std::map<QString, Launcher> launchers;

    // Clicks at a fixed point near the control's top-left corner, not at its centre.
    void click(QWidget *control) { QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(10, 8)); }
    static std::function<void()> menuItem(const char *name)
    {
        // The name is captured as a pointer, so it must outlive the lambda, which the string
        // literals passed here do.
        return [name] { MenuBar1::instance().item(QLatin1String(name))->trigger(); };
    }
    template <class T>
    static std::function<QWidget *()> windowOf()
    {
        // Cast to QWidget so every entry has the same return type whatever T is.
        return [] { return static_cast<QWidget *>(vst::find<T>()); };
    }

private slots:
    void initTestCase()
    {
        // The click lambdas capture this and read main only when pressed, so they use the main
        // window opened by init for the current test, not the null it holds here.
        launchers = {
            {u"Amazon"_s, {[this] { click(main->Amazon_btn); }, windowOf<Amazon>()}},
            {u"Orbel"_s, {[this] { click(main->BevelButton1); }, windowOf<Orbel>()}},
            {u"F (forum)"_s, {[this] { click(main->Sexo_btn1); }, windowOf<Blog>()}},
            {u"Viewer"_s, {[this] { click(main->visor_btn); }, windowOf<Visor>()}},
            {u"the weather line"_s, {[this] { click(main->Clima_txt); }, windowOf<Clima>()}},
            {u"About"_s, {menuItem("Menu_about"), windowOf<Acerca>()}},
            {u"Camera"_s, {menuItem("Menu_camara"), windowOf<Camara_quartz>()}},
            {u"Software Update"_s, {menuItem("Menu_update"), windowOf<Actualizador>()}},
            {u"Tell Us Something"_s, {menuItem("Menu_cuentenos"), windowOf<Cuentenos>()}},
            {u"Set Weather"_s, {menuItem("Menu_clima"), windowOf<Clima>()}},
            {u"Wardrobe editor"_s, {menuItem("Menu_editor_guardarropas"), windowOf<Editor_guardarropas>()}},
            {u"Dedicated to"_s, {menuItem("Menu_regalito"), windowOf<Regalito>()}},
            {u"For Designers"_s, {menuItem("Menu_tiendas"), windowOf<Tienda>()}},
            {u"the designer's Need help?"_s,
             {[this] { click(vst::win<Tienda>()->Need_help_btn); }, windowOf<Cuentenos>()}},
            {u"the designer's Orbel"_s, {[this] { click(vst::win<Tienda>()->Ejemplo_btn); }, windowOf<Orbel>()}},
        };
    }
    void init()
    {
        vst::test::closeServiceAddresses();
        w.start(1);
        main = w.openHeld();
        QVERIFY(main);
        App()._ApplicationAddMenuHandlers();
    }
    void cleanup()
    {
        // Cleared so no press can reach a window from a fixture that has finished.
        main = nullptr;
        w.finish();
    }

    void aMinimisedWindowComesBack_data()
    {
        QTest::addColumn<QString>("launcher");
        // One row per launcher, in the map's order of names.
        for (const auto &[name, launcher] : launchers)
            QTest::newRow(qPrintable(name)) << name;
    }
    void aMinimisedWindowComesBack()
    {
        QFETCH(QString, launcher);
        const Launcher &l = launchers.at(launcher);
        // These buttons sit on the designer window, which must be shown and turned to the Orbel
        // page before either can be clicked.
        if (launcher.startsWith(u"the designer's"_s)) {
            Tienda *t = vst::win<Tienda>();
            vst::showToFront(t);
            QVERIFY(vst::test::waitForExposed(t));
            t->Panel_orbel->setValue(0); // the page of the Orbel button
        }
        l.press();
        QWidget *window = l.window();
        QVERIFY(window);
        QVERIFY(window->isVisible());

        window->showMinimized();
        QVERIFY(window->isMinimized());
        l.press();
        // The second press must bring back the same window object, not open another.
        QCOMPARE(l.window(), window);
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        VST_TRY_VERIFY(window->isActiveWindow());
    }

    // Software Update and the wardrobe editor show the main window too: a
    // minimised one comes back with their sheet.
    void theMainWindowComesBackWithItsSheets_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("Software Update") << u"Menu_update"_s;
        QTest::newRow("Wardrobe editor") << u"Menu_editor_guardarropas"_s;
    }
    void theMainWindowComesBackWithItsSheets()
    {
        QFETCH(QString, item);
        main->showMinimized();
        QVERIFY(main->isMinimized());
        // Triggered by the same item names the table's menu launchers use.
        MenuBar1::instance().item(item)->trigger();
        QVERIFY(!main->isMinimized());
        QVERIFY(main->isVisible());
    }
};

VESTORIA_TEST(TestLaunchers)
#include "tst_launchers.moc"
