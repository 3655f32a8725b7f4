/*
 * Checks the problem dialog. It is created hidden at 400 by 200 with an Ok button over a shadow,
 * and showOver shows it centred over a caller without waiting for it to close. Carriage returns
 * become line breaks, long texts are drawn in a smaller font, the dialog is reused when shown
 * again, and Ok closes it. A single-shot watchdog guards every test against showOver running a
 * loop of its own.
 */
#include "FakeSeams.h"
#include "TestMain.h"
#include "platform/Registry.h"
#include "shared/BevelButton.h"
#include "shared/FittedLabel.h"
#include "shared/Problema.h"
#include "shared/Sombra.h"
#include "Waits.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

class TestProblema : public QObject {
    Q_OBJECT
    std::unique_ptr<vst::test::FakeSeams> m_fake;
    // Fires only when showing the dialog runs an event loop of its own: it then
    // closes the dialog so that the test goes on, and the test fails.
    QTimer m_watchdog;
    // Set by the watchdog; cleanup fails the test when it is true.
    bool m_waited = false;

private slots:
    void initTestCase()
    {
        m_watchdog.setSingleShot(true);
        // Connected once for the whole run; init restarts the timer before each test.
        m_watchdog.callOnTimeout([this] {
            m_waited = true;
            if (Problema *p = vst::find<Problema>())
                p->close();
        });
    }
    void init()
    {
        m_fake = std::make_unique<vst::test::FakeSeams>();
        m_waited = false;
        // Restarted for each test, so the second is counted from that test's start.
        m_watchdog.start(1000);
    }
    void cleanup()
    {
        m_watchdog.stop();
        vst::registry::closeAll();
        m_fake.reset();
        // The check comes last because QVERIFY2 returns on failure; placed earlier, it would skip
        // closing the windows and dropping the fake.
        QVERIFY2(!m_waited, "showing the dialog waited for it to close");
    }

    void createdHiddenWithOkOverTheShadow()
    {
        Problema *p = vst::win<Problema>();
        QVERIFY(p->isHidden());
        QCOMPARE(p->size(), QSize(400, 200));
        // Ok's top left is (163, 150) and the shadow's is (170, 157), 7 pixels right of and below
        // it, at the same 75 by 30 size.
        QCOMPARE(p->Ok_btn->geometry(), QRect(163, 150, 75, 30));
        QVERIFY(p->Ok_btn->isHidden());
        QCOMPARE(p->Sombra_cv->geometry(), QRect(170, 157, 75, 30));
        // The shadow lies beneath both buttons.
        const QObjectList order = p->children();
        // For widgets, children() lists siblings in stacking order, lowest first, so a lower index
        // is painted underneath.
        QVERIFY(order.indexOf(p->Sombra_cv) < order.indexOf(p->Cerrar_btn));
        QVERIFY(order.indexOf(p->Sombra_cv) < order.indexOf(p->Ok_btn));
    }

    void centredOverTheCaller_data()
    {
        QTest::addColumn<QRect>("caller");
        QTest::addColumn<QPoint>("expected");
        // x = 100 + (984 - 400) / 2 = 392 and y = 80 + (610 - 200) / 2 = 285.
        QTest::newRow("main window") << QRect(100, 80, 984, 610) << QPoint(392, 285);
        // Odd differences are truncated: (985 - 400) / 2 = 292.5 gives 292, and (611 - 200) / 2 =
        // 205.5 gives 205.
        QTest::newRow("odd differences") << QRect(0, 0, 985, 611) << QPoint(292, 205);
        // A caller smaller than the dialog gives negative halves, 500 + (300 - 400) / 2 = 450 and
        // 400 + (100 - 200) / 2 = 350, so the dialog overhangs it.
        QTest::newRow("caller smaller than the dialog") << QRect(500, 400, 300, 100) << QPoint(450, 350);
    }
    void centredOverTheCaller()
    {
        QFETCH(QRect, caller);
        QFETCH(QPoint, expected);
        QWidget window;
        window.setGeometry(caller);
        Problema *p = Problema::showOver(&window, QStringLiteral("Artwork needed"));
        QCOMPARE(p->pos(), expected);
        QVERIFY(!p->isHidden());
        // showOver shows Ok, hides Cerrar, and leaves Ok where it was created.
        QVERIFY(!p->Ok_btn->isHidden());
        QVERIFY(p->Cerrar_btn->isHidden());
        QCOMPARE(p->Ok_btn->pos(), QPoint(163, 150));
    }

    void carriageReturnsStartNewLines()
    {
        QWidget window;
        Problema *p = Problema::showOver(
            &window, QStringLiteral("The message was not sent\rPlease try again later\rThanks you"));
        // Each carriage return becomes a newline; nothing else in the text changes.
        QCOMPARE(p->Mensaje_txt->text(),
                 QStringLiteral("The message was not sent\nPlease try again later\nThanks you"));
    }

    // A short text keeps the large handwriting; a long one, with a web address
    // that cannot be broken between words, is drawn smaller so that all of it shows.
    void longTextsAreDrawnSmallerNotCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("smaller");
        QTest::newRow("short") << QStringLiteral("Artwork needed") << false;
        QTest::newRow("two sentences")
            << QStringLiteral("The collection could not be read.\rThe server could not be reached.") << true;
        QTest::newRow("a web address")
            << QStringLiteral("The help document could not be opened. It is at\r"
                              "http://127.0.0.1:39765/vestoria_manual.pdf")
            << true;
    }
    void longTextsAreDrawnSmallerNotCut()
    {
        QFETCH(QString, text);
        QFETCH(bool, smaller);
        QWidget window;
        Problema *p = Problema::showOver(&window, text);
        const auto *label = qobject_cast<const FittedLabel *>(p->Mensaje_txt);
        QVERIFY(label);
        // The label's own font size is the large one; shownPixelSize is the size it actually draws
        // with.
        const int large = QFontInfo(label->font()).pixelSize();
        QCOMPARE(label->shownPixelSize() < large, smaller);
        QFont shown = label->font();
        shown.setPixelSize(label->shownPixelSize());
        const QRect box = label->contentsRect();
        // The text is measured wrapped at the label's content width in the shown size; a height of
        // 100000 leaves room for every line, so the returned height is the real one.
        const QRect used = QFontMetrics(shown).boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap,
                                                            label->text());
        QVERIFY(used.width() <= box.width() && used.height() <= box.height());
    }

    void showingDoesNotWaitAndOutlivesTheCaller()
    {
        auto caller = std::make_unique<QWidget>();
        caller->show();
        Problema *p = Problema::showOver(caller.get(), QStringLiteral("Thanks you for your message"));
        // m_waited still false here means showOver returned before the watchdog had to close the
        // dialog.
        QVERIFY(!m_waited);
        QVERIFY(p->isVisible());
        // Closing and deleting the caller leaves the dialog visible and registered, so the dialog
        // is not one of the caller's children.
        caller->close();
        caller.reset();
        QVERIFY(p->isVisible());
        QCOMPARE(vst::find<Problema>(), p);
    }

    void okCloses()
    {
        QWidget first, second;
        first.setGeometry(0, 0, 800, 600);
        second.setGeometry(1000, 100, 400, 400);
        QPointer<Problema> p = Problema::showOver(&first, QStringLiteral("bad password"));
        // A second showOver while the first is open returns the same dialog with the new text,
        // re-centred over the second caller: 1000 + (400 - 400) / 2 = 1000 and 100 + (400 - 200) /
        // 2 = 200.
        QCOMPARE(Problema::showOver(&second, QStringLiteral("Invalid username or password")), p.data());
        QCOMPARE(p->Mensaje_txt->text(), QStringLiteral("Invalid username or password"));
        QCOMPARE(p->pos(), QPoint(1000, 200));
        QTest::mouseClick(p->Ok_btn, Qt::LeftButton);
        // Ok removes the dialog from the registry at once, but the object is deleted later, so the
        // QPointer is polled until it clears.
        QVERIFY(!vst::find<Problema>());
        VST_TRY_VERIFY(!p);
    }
};

VESTORIA_TEST(TestProblema)
#include "tst_problema.moc"
