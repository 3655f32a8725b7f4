/*
 * Drives the main window's forum button, the menu bar's items and the wardrobe sheet's buttons,
 * then finds the resulting Blog and Cuentenos windows with vst::find and checks what they show.
 * Loads are counted on the fake viewer's load list, and edit commands on its command list. App()
 * holds the current nickname, password and Sexo, which the switch and a reopened window read. The
 * main window is opened fresh by init for each test. Each test sees only the windows it opens
 * itself.
 */
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "app/MenuBar1.h"
#include "online/Blog.h"
#include "online/Cuentenos.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "wardrobes/Sex.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;

// How the forum and the feedback form are reached: the main window's forum
// button, the "Tell Us Something" item, the wardrobe switch and the Edit menu.
class TestBlogWiring : public QObject {
    Q_OBJECT

    WardrobeFixture w;
    // Set by init from a held main window, and set back to null in cleanup before the fixture
    // finishes, so no test starts with a pointer from an earlier one.
    Principal *main = nullptr;

    // Takes a member pointer to one of the Sex sheet's buttons, such as &Sex::Mujer_primero, so
    // each test chooses the wardrobe. The click is what performs the switch that the later App()
    // checks read.
    void switchTo(QPushButton *Sex::*button)
    {
        main->Contenedor_cv->setVisible(false);
        Sex *sheet = vst::win<Sex>();
        sheet->show();
        QTest::mouseClick(sheet->*button, Qt::LeftButton);
    }

private slots:
    void init()
    {
        qputenv("VESTORIA_MAKER_URL", "http://127.0.0.1:9/");
        w.start(1);
        main = w.openHeld();
        QVERIFY(main);
    }
    void cleanup()
    {
        main = nullptr;
        w.finish();
        vst::test::closeServiceAddresses();
    }

    void theForumButtonShowsTheForum()
    {
        QCOMPARE(main->Sexo_btn1->text(), u"F"_s);
        QCOMPARE(main->Sexo_btn1->toolTip(), u"Vestoria Forum"_s);
        QTest::mouseClick(main->Sexo_btn1, Qt::LeftButton);
        Blog *b = vst::find<Blog>();
        QVERIFY(b);
        QVERIFY(b->isVisible());
        // The first press creates the window and makes exactly one load in the fake viewer.
        QCOMPARE(w.fake->viewer->loads.size(), size_t(1));
        // Pressed again: the same window, no new load.
        QTest::mouseClick(main->Sexo_btn1, Qt::LeftButton);
        QCOMPARE(vst::find<Blog>(), b);
        // Still one load: a second press while the window exists only shows it again.
        QCOMPARE(w.fake->viewer->loads.size(), size_t(1));

        // Closed and pressed again: a fresh window with the then current identity.
        b->close();
        QVERIFY(!vst::find<Blog>());
        // The identity is changed only after the old window is gone, so the check on the new
        // window shows it is read when the window is made.
        App().Nick_name = u"Nora"_s;
        App().Nick_password = u"vt_12121212_frm"_s;
        QTest::mouseClick(main->Sexo_btn1, Qt::LeftButton);
        b = vst::find<Blog>();
        QVERIFY(b && b->isVisible());
        QCOMPARE(b->Nick_name_txt->text(), u"Nora"_s);
        QCOMPARE(w.fake->viewer->loads.size(), size_t(1)); // the new window's viewer
    }

    void theMenuItemShowsTheFeedbackForm()
    {
        // The menu handlers are installed here before the item is looked up, so that the lookup
        // can find Menu_cuentenos.
        App()._ApplicationAddMenuHandlers();
        QAction *item = MenuBar1::instance().item(u"Menu_cuentenos"_s);
        QVERIFY(item);
        QCOMPARE(item->text(), u"Tell Us Something"_s);
        item->trigger();
        Cuentenos *f = vst::find<Cuentenos>();
        QVERIFY(f && f->isVisible());
        // Text typed into the form marks this instance; a second trigger must bring back this same
        // form rather than a new one.
        f->Mensaje_txt->setPlainText(u"kept"_s);
        item->trigger();
        QCOMPARE(vst::find<Cuentenos>(), f);
    }

    void theWardrobeSwitchSetsTheModelPictures()
    {
        // Closed windows are not made (the forum's would start its web view): opened
        // later, they show the new wardrobe's drawing.
        QVERIFY(!vst::find<Blog>() && !vst::find<Cuentenos>());
        switchTo(&Sex::Mujer_primero);
        QCOMPARE(App().Sexo, u"M"_s);
        QVERIFY(!vst::find<Blog>());
        QVERIFY(!vst::find<Cuentenos>());
        // No fake viewer exists yet, because no forum window has been created.
        QVERIFY(!w.fake->viewer);
        QTest::mouseClick(main->Sexo_btn1, Qt::LeftButton);
        Blog *b = vst::find<Blog>();
        QVERIFY(b && b->isVisible());
        // After the switch to M, a window opened later shows the voluptuosidad drawing.
        QCOMPARE(b->Modelo_cv->backdrop().composed(), voluptuosidad()->composed());
        QCOMPARE(w.fake->viewer->loads.size(), size_t(1));
        QCOMPARE(b->Nick_name_txt->text(), u"vozorozad"_s);
        App()._ApplicationAddMenuHandlers();
        MenuBar1::instance().item(u"Menu_cuentenos"_s)->trigger();
        Cuentenos *f = vst::find<Cuentenos>();
        QVERIFY(f && f->isVisible());
        QCOMPARE(f->Modelo_cv->backdrop().composed(), voluptuosidad()->composed());

        // Open windows keep what they hold; only the drawing changes.
        b->Nick_name_txt->setText(u"Nora"_s);
        const QString password = b->Nick_password_txt->text();
        // The database row changes before the switch, so the App() nickname check after it shows
        // that switching wardrobes rereads the stored identity.
        w.exec(u"update guardarropas set nick_name = 'Other', nick_password = 'vt_55556666_frm' where guardarropa_pk = 1"_s);
        switchTo(&Sex::Hombre_primero);
        QCOMPARE(App().Nick_name, u"Other"_s);
        QCOMPARE(vst::find<Blog>(), b);
        QCOMPARE(vst::find<Cuentenos>(), f);
        QCOMPARE(b->Modelo_cv->backdrop().composed(), responsabilidad()->composed());
        QCOMPARE(f->Modelo_cv->backdrop().composed(), responsabilidad()->composed());
        QCOMPARE(b->Nick_name_txt->text(), u"Nora"_s);
        QCOMPARE(b->Nick_password_txt->text(), password);
        // The switch only redraws: the open forum keeps its one load and its typed fields.
        QCOMPARE(w.fake->viewer->loads.size(), size_t(1));
    }

    void editItemsReachTheForumsViewer()
    {
        QTest::mouseClick(main->Sexo_btn1, Qt::LeftButton);
        Blog *b = vst::find<Blog>();
        QVERIFY(b);
        // A value of 1 is what the web engine test waits for after a finished load. Here it is set
        // by hand, because the fake viewer never loads anything.
        b->foro_panel->setValue(1);
        b->activateWindow();
        QVERIFY(vst::test::waitForActive(b));
        FakeHtmlViewer *v = w.fake->viewer;
        // The focus is on the viewer's inner widget, as with the web engine.
        v->inner->setFocus();
        VST_TRY_COMPARE(QApplication::focusWidget(), v->inner);
        const QStringList items{u"EditCut"_s, u"EditCopy"_s, u"EditPaste"_s, u"EditClear"_s, u"EditSelectAll"_s};
        for (const QString &name : items)
            MenuBar1::instance().item(name)->trigger();
        // All five commands arrive at the viewer in the order triggered.
        VST_TRY_COMPARE(v->commands, items);

        // The nickname field takes them itself.
        b->Nick_name_txt->setFocus();
        VST_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(b->Nick_name_txt));
        MenuBar1::instance().item(u"EditSelectAll"_s)->trigger();
        VST_TRY_VERIFY(b->Nick_name_txt->hasSelectedText());
        // The viewer's list is unchanged, so Select All went to the nickname field alone.
        QCOMPARE(v->commands, items);
    }
};

VESTORIA_TEST(TestBlogWiring)
#include "tst_blog_wiring.moc"
