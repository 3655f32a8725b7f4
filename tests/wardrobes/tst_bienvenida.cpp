/*
 * Tests the first-wardrobe dialog Bienvenida, each test on its own copy of the template database.
 * Each test gets fake seams that record messages and modal runs, a new Vestoria, and an App().Db
 * whose settings are loaded before any window is made. Tests pick a picture either by clicking it
 * directly or through the fake's onModal hook while execModal runs. They then check App() and what
 * a second connection reads from the configuracion row. Triggers that abort updates, and rows
 * changed through another connection, supply the failure and trimming cases.
 */
#include "FakeSeams.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "app/Inicio.h"
#include "core/Vestoria.h"
#include "platform/Registry.h"
#include "shared/Sombra.h"
#include "wardrobes/Bienvenida.h"

#include <QTest>

// Per-test state: init makes the fake, then the Vestoria and connection in start, and cleanup
// tears them down in reverse after closing every registered window.
class TestBienvenida : public QObject {
    Q_OBJECT

    std::unique_ptr<vst::test::FakeSeams> fake;
    std::unique_ptr<Vestoria> vestoria;
    QString path;

    // The connection must be in place and configuracion selected before loadSettings runs, since
    // the settings are read from that recordset.
    void start()
    {
        vestoria = std::make_unique<Vestoria>();
        App().Db = std::make_unique<vst::Db>();
        QVERIFY(App().Db->connect(path));
        App().Configuracion_recordset = App().Db->select(QStringLiteral("select * from configuracion"));
        App().loadSettings();
    }
    // Reads configuracion through a separate connection, so a check sees only what App().Db
    // committed, not uncommitted state on the program's own connection.
    vst::RecordSet settingsOnDisk()
    {
        // Static, so it outlives each test; it reconnects only when it is not connected or still
        // points at a path other than the current copy.
        static vst::Db db; // a second connection reads what was committed
        if (!db.isConnected() || db.path() != path)
            db.connect(path);
        return db.select(QStringLiteral("select * from configuracion"));
    }

private slots:
    void init()
    {
        // A fresh copy for every test, so one test's writes, triggers or edited rows never reach
        // the next.
        path = vst::test::copyOfTemplate();
        fake = std::make_unique<vst::test::FakeSeams>();
        start();
    }
    void cleanup()
    {
        // Windows are closed while the Vestoria and the fake they may use still exist.
        vst::registry::closeAll();
        vestoria.reset();
        fake.reset();
    }

    void opensCentredOverAHiddenSplash()
    {
        Inicio *splash = vst::win<Inicio>();
        // Stopping Reloj_comienzo keeps the splash as it is, so its visibility changes only when
        // Bienvenida is made.
        splash->Reloj_comienzo->stop();
        QVERIFY(splash->isVisible());
        Bienvenida *b = vst::win<Bienvenida>();
        QVERIFY(!splash->isVisible());
        QVERIFY(b->isHidden()); // shown modally by its caller
        QCOMPARE(b->windowTitle(), QStringLiteral("Select your First Wardrobe"));
        QCOMPARE(b->size(), QSize(540, 420));
        // With the fake's 1440 by 900 screen, centring the 540 by 420 dialog gives (1440 − 540) /
        // 2 = 450 and (900 − 420) / 2 = 240.
        QCOMPARE(b->pos(), QPoint(450, 240));
        QCOMPARE(b->Guardarropa_nombre_txt[1]->text(), QStringLiteral("First Wardrobe\nFor Men"));
        QCOMPARE(b->Guardarropa_nombre_txt[4]->text(), QStringLiteral("First Wardrobe\nFor Women"));
        QCOMPARE(b->Hombre_primero->focusPolicy(), Qt::NoFocus);
        QCOMPARE(b->Mujer_primero->geometry(), QRect(320, 50, 170, 300));
        // The shadow sits 7 pixels right of and below Mujer_primero at (320, 50), with the same
        // size.
        QCOMPARE(b->Sombra_cv[2]->geometry(), QRect(327, 57, 170, 300));
    }

    void smallScreenGivesNegativePlacement()
    {
        fake->screen = QRect(0, 0, 500, 400);
        // No clamping to the screen: (500 − 540) / 2 = −20 and (400 − 420) / 2 = −10.
        QCOMPARE(vst::win<Bienvenida>()->pos(), QPoint(-20, -10));
    }

    // Each row gives the picture clicked, the wardrobe key it must make current, its sex code and
    // the stored name.
    void choosing_data()
    {
        QTest::addColumn<bool>("man");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("sexo");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("the man's picture") << true << 1 << QStringLiteral("H") << QStringLiteral("Men - First Wardrobe");
        QTest::newRow("the woman's picture") << false << 4 << QStringLiteral("M") << QStringLiteral("Women - First Wardrobe");
    }
    void choosing()
    {
        QFETCH(bool, man);
        QFETCH(int, key);
        QFETCH(QString, sexo);
        QFETCH(QString, nombre);
        // The click happens inside the modal run, the way a user's click would reach the waiting
        // dialog.
        fake->onModal = [man](QDialog *d) {
            auto *b = static_cast<Bienvenida *>(d);
            QTest::mouseClick(man ? b->Hombre_primero : b->Mujer_primero, Qt::LeftButton);
        };
        Bienvenida *b = vst::win<Bienvenida>();
        QPointer<Bienvenida> guard(b);
        vst::seams().execModal(b);
        QCOMPARE(App().Guardarropa_id, key);
        QCOMPARE(App().Sexo, sexo);
        QCOMPARE(App().Guardarropa_nombre, nombre);
        QCOMPARE(App().Nick_name, QStringLiteral("vozorozad"));
        // A choice closes the dialog and it is no longer found in the registry.
        QVERIFY(!vst::find<Bienvenida>()); // closed
        // The key and sex code must be on disk too, not just in App().
        vst::RecordSet c = settingsOnDisk();
        QCOMPARE(c.integer(QStringLiteral("guardarropa_fk")), key);
        QCOMPARE(c.text(QStringLiteral("sexo")), sexo);
        QVERIFY(fake->messages.isEmpty());
    }

    void closingWithoutAChoiceActivatesNothing()
    {
        // No onModal hook is set, so nothing is clicked during the modal run; the key must stay 0
        // in memory and on disk.
        vst::seams().execModal(vst::win<Bienvenida>());
        QCOMPARE(App().Guardarropa_id, 0);
        QCOMPARE(settingsOnDisk().integer(QStringLiteral("guardarropa_fk")), 0);
        QVERIFY(!vst::find<Bienvenida>());
    }

    void failedSaveStillCloses()
    {
        // The database refuses every change of the settings row.
        QVERIFY(App().Db->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON configuracion "
                                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        // Committed so that the program's own update of the settings row runs into the trigger.
        QVERIFY(App().Db->commit());
        Bienvenida *b = vst::win<Bienvenida>();
        b->show();
        QTest::mouseClick(b->Mujer_primero, Qt::LeftButton);
        QCOMPARE(fake->messages, QStringList{QStringLiteral("¡ERROR! ¡No se pudo actualizar la configuracion!")});
        // The refused save is reported, yet wardrobe 4 is still made current and the dialog still
        // closes.
        QCOMPARE(App().Guardarropa_id, 4);
        QVERIFY(!vst::find<Bienvenida>());
    }

    void trimmedRowAndSexCodeSavedTrimmed()
    {
        {
            // Scoped so this connection's commit is done and the connection closed before the
            // dialog reads the row.
            vst::Db other;
            QVERIFY(other.connect(path));
            QVERIFY(other.execute(QStringLiteral("UPDATE guardarropas SET nombre=?, sexo=? WHERE guardarropa_pk='1'"),
                                  {QStringLiteral("  Mine "), QStringLiteral(" H ")}));
            QVERIFY(other.commit());
        }
        Bienvenida *b = vst::win<Bienvenida>();
        b->show();
        QTest::mouseClick(b->Hombre_primero, Qt::LeftButton);
        // Both the name and the sex code were stored with spaces around them; each is used and
        // saved trimmed.
        QCOMPARE(App().Guardarropa_nombre, QStringLiteral("Mine"));
        QCOMPARE(settingsOnDisk().text(QStringLiteral("sexo")), QStringLiteral("H"));
    }
};

VESTORIA_TEST(TestBienvenida)
#include "tst_bienvenida.moc"
