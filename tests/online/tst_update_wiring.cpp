/*
 * Drives the update and About windows through the entry points the rest of the program uses, with
 * the UpdateWindow fixture w started before each test and stopped after it. init points the maker
 * URL environment variable at a loopback address before starting the fixture, and cleanup stops it
 * and closes the service addresses. The daily-check rows set App().Autoactualiza and
 * App().Autoupdate_fecha, call the main window's timer action, then look for an Actualizador with
 * vst::find. The other tests call App's menu actions or click the wardrobe switch, then check
 * which windows exist, whether they are visible and whether a query is still busy.
 */
#include "TestMain.h"
#include "UpdateWindow.h"

#include "online/Acerca.h"
#include "shared/BackdropCanvas.h"
#include "shared/BuiltinPictures.h"
#include "wardrobes/Sex.h"

#include <QPushButton>
#include <QTest>

// How the rest of the program reaches the update and About windows: the main
// window's daily check, the Help menu's items and the wardrobe switch.
class TestUpdateWiring : public QObject {
    Q_OBJECT
    UpdateWindow w;

private slots:
    void init()
    {
        // Set before w.start(), so anything the start reads from the environment already sees this
        // loopback address.
        qputenv("VESTORIA_MAKER_URL", "http://127.0.0.1:9/");
        w.start();
    }
    void cleanup()
    {
        w.stop();
        vst::test::closeServiceAddresses();
    }

    void dailyCheck_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("lastCheck"); // empty: never
        QTest::addColumn<bool>("asks");
        // The main window opened on 2026-12-12 at 10:30 (the fake clock).
        QTest::newRow("on, yesterday") << true << "2026-12-11 10:30:00" << true;
        QTest::newRow("on, a year ago to the day") << true << "2025-12-12 10:30:00" << true;
        QTest::newRow("on, a month ago to the day") << true << "2026-11-12 10:30:00" << true;
        QTest::newRow("on, never") << true << "" << true;
        // Both of these rows fall on the clock's own day, one before and one after its time, and
        // neither asks. The yesterday row, exactly one day back, does ask, so the check compares
        // calendar days rather than elapsed hours.
        QTest::newRow("on, earlier today") << true << "2026-12-12 00:00:01" << false;
        QTest::newRow("on, later today") << true << "2026-12-12 23:59:59" << false;
        // With automatic checks off, no window is created even when the last check is a day old.
        QTest::newRow("off, yesterday") << false << "2026-12-11 10:30:00" << false;
    }
    void dailyCheck()
    {
        QFETCH(bool, automatic);
        QFETCH(QString, lastCheck);
        QFETCH(bool, asks);
        App().Autoactualiza = automatic;
        // An empty column means no check was ever stored, so the optional is cleared rather than
        // parsed.
        App().Autoupdate_fecha = lastCheck.isEmpty() ? std::nullopt : vst::Date::fromSqlText(lastCheck);
        w.main->Reloj_actualizador_Action();
        Actualizador *a = vst::find<Actualizador>();
        QCOMPARE(a != nullptr, asks);
        if (!asks)
            return;
        // The daily check creates the window hidden, with its HTTP query running and its Espera
        // timer armed.
        QVERIFY(a->isHidden());
        QVERIFY(a->Consulta_http->isBusy());
        QVERIFY(a->Espera->isActive());
    }

    void helpMenuShowsTheWindowOverTheMainWindow()
    {
        w.main->hide();
        App()._Menu_update_Action();
        QVERIFY(w.main->isVisible());
        Actualizador *a = vst::find<Actualizador>();
        QVERIFY(a && a->isVisible());
        QVERIFY(a->Consulta_http->isBusy());
    }

    void helpMenuShowsAHiddenInstanceWithoutAskingAgain()
    {
        App().Autoactualiza = true;
        App().Autoupdate_fecha = std::nullopt;
        w.main->Reloj_actualizador_Action();
        Actualizador *a = vst::find<Actualizador>();
        QVERIFY(a && a->isHidden());
        // The query is closed and a reply is handed straight to the slot, so the hidden window
        // holds a finished answer without any network traffic.
        a->Consulta_http->close();
        a->Consulta_http_PageReceived(QUrl(), 200,
                                      describe({{"actualiza", QStringLiteral("no")},
                                                {"version", QStringLiteral("2.0.0")},
                                                {"mensaje_no", QStringLiteral("You have the latest version.")}}));
        // The menu reuses that instance: the same pointer, now visible, showing the received
        // message, with no new query started.
        App()._Menu_update_Action();
        QCOMPARE(vst::find<Actualizador>(), a);
        QVERIFY(a->isVisible());
        QCOMPARE(a->Mensaje_txt->text(), QStringLiteral("You have the latest version."));
        QVERIFY(!a->Consulta_http->isBusy());
    }

    void aboutMenuShowsTheAboutWindow()
    {
        App()._Menu_about_Action();
        Acerca *about = vst::find<Acerca>();
        QVERIFY(about && about->isVisible());
        QVERIFY(about->Copyright_txt->text().endsWith(QStringLiteral("Version ") + App().LongVersion));
    }

    void wardrobeSwitchSetsTheAboutDrawing()
    {
        // Closed, it is not made for the drawing; the menu then shows it with the
        // new wardrobe's.
        QVERIFY(!vst::find<Acerca>());
        w.main->Contenedor_cv->setVisible(false);
        Sex *s = vst::win<Sex>();
        s->show();
        // Clicking a wardrobe choice while no About window exists must not create one.
        QTest::mouseClick(s->Mujer_primero, Qt::LeftButton);
        QVERIFY(!vst::find<Acerca>());
        App()._Menu_about_Action();
        Acerca *about = vst::find<Acerca>();
        QVERIFY(about && about->isVisible());
        // The About window made afterwards uses the backdrop of the choice just clicked.
        QCOMPARE(about->Modelo_cv->backdrop().colour(), voluptuosidad()->colour());
        // Open, it keeps everything but the drawing.
        s = vst::win<Sex>();
        s->show();
        QTest::mouseClick(s->Hombre_primero, Qt::LeftButton);
        // With the window already open, the switch keeps the same instance and changes only its
        // backdrop; the version text is not appended a second time.
        QCOMPARE(vst::find<Acerca>(), about);
        QCOMPARE(about->Modelo_cv->backdrop().colour(), responsabilidad()->colour());
        QCOMPARE(about->Copyright_txt->text().count(QStringLiteral("Version ")), 1);
        // The update window is not one of the windows the switch reaches.
        QVERIFY(!vst::find<Actualizador>());
    }
};

VESTORIA_TEST(TestUpdateWiring)
#include "tst_update_wiring.moc"
