/*
 * Tests the gift-dedication window Regalito on the wardrobe fixture, with wardrobe 1 current and
 * the main window open. The window opens showing App().Regalado_por. Dedicar stores the text
 * exactly as typed in App(), in the main window's Regalo_txt and in configuracion, then closes.
 * Closing any other way leaves all three as they were.
 */
#include "WardrobeWindows.h"

#include "TestMain.h"
#include "wardrobes/Regalito.h"

#include <QLabel>

class TestRegalito : public QObject {
    Q_OBJECT
    WardrobeWindows w;

private slots:
    void init() { w.start(1); }
    void cleanup() { w.stop(); }

    void opensCentredWithTheStoredDedication()
    {
        App().Regalado_por = QStringLiteral("For Ana");
        Regalito *r = vst::win<Regalito>();
        QVERIFY(r->isVisible()); // created visible
        QCOMPARE(r->windowTitle(), QStringLiteral("Dedicate gift"));
        // Centring 342 by 175 gives (1440 − 342) / 2 = 549 and (900 − 175) / 2 = 362.5, cut to
        // 362.
        QCOMPARE(r->pos(), QPoint(549, 362)); // 342 by 175 on 1440 by 900
        QCOMPARE(r->Regalo_txt->text(), QStringLiteral("For Ana"));
    }

    void dedicateStoresTheTextAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        // Leading and trailing spaces are kept, unlike the wardrobe names elsewhere.
        QTest::newRow("with spaces") << QStringLiteral("  To my sister ");
        // An empty dedication is stored as empty, not refused.
        QTest::newRow("empty") << QString();
    }
    void dedicateStoresTheTextAsTyped()
    {
        QFETCH(QString, typed);
        Regalito *r = vst::win<Regalito>();
        r->Regalo_txt->clear();
        QTest::keyClicks(r->Regalo_txt, typed);
        QTest::mouseClick(r->Dedicar, Qt::LeftButton);
        QCOMPARE(App().Regalado_por, typed);
        QCOMPARE(w.main->Regalo_txt->text(), typed);
        // onFile returns one string per result row, so exactly one row must hold the typed text.
        QCOMPARE(w.onFile(QStringLiteral("select regalado_por from configuracion")), QStringList{typed});
        QVERIFY(!vst::find<Regalito>());
        QVERIFY(w.fake->messages.isEmpty());
    }

    void closingDiscardsTheEdit()
    {
        const QString before = App().Regalado_por;
        Regalito *r = vst::win<Regalito>();
        QTest::keyClicks(r->Regalo_txt, QStringLiteral(" more"));
        r->close();
        QCOMPARE(App().Regalado_por, before);
        QCOMPARE(w.onFile(QStringLiteral("select regalado_por from configuracion")), QStringList{before});
        // A new window reads the dedication again, which shows the edit never reached App().
        QCOMPARE(vst::win<Regalito>()->Regalo_txt->text(), before); // a fresh window
    }

    void failedSaveIsReported()
    {
        w.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON configuracion BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        Regalito *r = vst::win<Regalito>();
        r->Regalo_txt->setText(QStringLiteral("x"));
        QTest::mouseClick(r->Dedicar, Qt::LeftButton);
        QCOMPARE(w.fake->messages, QStringList{QStringLiteral("¡ERROR! ¡No se pudo actualizar la configuracion!")});
        // The main window shows the new text even though the file refused it, and the window still
        // closes.
        QCOMPARE(w.main->Regalo_txt->text(), QStringLiteral("x"));
        QVERIFY(!vst::find<Regalito>());
    }
};

VESTORIA_TEST(TestRegalito)
#include "tst_regalito.moc"
