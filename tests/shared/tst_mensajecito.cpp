/*
 * Checks the short-lived note window. Its countdown timer starts as soon as text is set, and it
 * deletes itself when the timer fires. showBeside places it at the control's screen position plus
 * an offset, showCentred centres it over a window with a chosen period, and a second call reuses
 * the open note. Every test gets a fresh FakeSeams in init, and cleanup closes all registered
 * windows before dropping it, so a note left by one test is never found by the next.
 */
#include "FakeSeams.h"
#include "TestMain.h"
#include "platform/Registry.h"
#include "shared/Mensajecito.h"
#include "Waits.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// A caller's window at (200, 150) with a button at (300, 400) in window
// coordinates, inside a panel at (20, 30).
struct CallerWindow {
    // window is declared first so that it exists before panel and button are created with it as
    // their parent; its destructor then deletes both children, so the caller needs no cleanup of
    // its own.
    QWidget window;
    QWidget *panel = new QWidget(&window);
    QPushButton *button = new QPushButton(panel);
    CallerWindow()
    {
        window.setGeometry(200, 150, 800, 600);
        panel->setGeometry(20, 30, 500, 500);
        button->setGeometry(280, 370, 80, 20);
    }
};

} // namespace

class TestMensajecito : public QObject {
    Q_OBJECT
    std::unique_ptr<vst::test::FakeSeams> m_fake;

private slots:
    void init() { m_fake = std::make_unique<vst::test::FakeSeams>(); }
    void cleanup()
    {
        // Every registered window is closed first, so the next test's vst::win and vst::find see
        // none; the fake seams are dropped only after that.
        vst::registry::closeAll();
        m_fake.reset();
    }

    void countdownStartsWhenTheTextIsSet()
    {
        Mensajecito *note = vst::win<Mensajecito>();
        note->Mensaje_txt->setText(QStringLiteral("Cloth added"));
        QVERIFY(note->isHidden()); // not shown yet, already counting
        QVERIFY(note->Reloj->isActive());
        QVERIFY(note->Reloj->isSingleShot());
        // The default period is 1500 ms, and the note is 150 by 75, the size the centring
        // arithmetic below subtracts.
        QCOMPARE(note->Reloj->interval(), 1500);
        QCOMPARE(note->size(), QSize(150, 75));
    }

    void timerClosesTheNote()
    {
        CallerWindow caller;
        // A QPointer is used because the note deletes itself on timeout; the pointer then turns
        // null instead of dangling.
        QPointer<Mensajecito> note = Mensajecito::showBeside(QStringLiteral("Done"), caller.button, 0, 50);
        QVERIFY(!note->isHidden());
        // Shortening the running timer's period keeps the wait below short instead of 1.5 s.
        note->Reloj->setInterval(10); // a caller's own period, short enough to wait for
        VST_TRY_VERIFY(!note);
        // Once deleted, the note is also gone from the registry.
        QVERIFY(!vst::find<Mensajecito>());
        // The next note is a fresh one with the default period.
        Mensajecito *next = vst::win<Mensajecito>();
        // A new note starts from its default label text and period, not the 10 ms set on the old
        // one.
        QCOMPARE(next->Mensaje_txt->text(), QStringLiteral("Mensaje"));
        QCOMPARE(next->Reloj->interval(), 1500);
    }

    void placedBesideTheControl_data()
    {
        // Each row gives the offset passed to showBeside and the expected top left of the note on
        // the screen.
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<QPoint>("expected");
        // The button stands at (500, 550) on the screen.
        QTest::newRow("placard changed") << 80 << -12 << QPoint(580, 538);
        // The expected point is the button's screen position plus (dx, dy): here 500 + 0 and 550 +
        // 50 give (500, 600).
        QTest::newRow("combination saved") << 0 << 50 << QPoint(500, 600);
        // Negative offsets move the note left of and above the button: 500 - 75 = 425, 550 - 100 =
        // 450.
        QTest::newRow("cloth added") << -75 << -100 << QPoint(425, 450);
        QTest::newRow("done beside a spinner") << -68 << 50 << QPoint(432, 600);
    }
    void placedBesideTheControl()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(QPoint, expected);
        CallerWindow caller;
        // The text is the same in every row, so only the offset decides the position.
        Mensajecito *note = Mensajecito::showBeside(QStringLiteral("Combination saved"), caller.button, dx, dy);
        QCOMPARE(note->pos(), expected);
        QVERIFY(!note->isHidden());
        QCOMPARE(note->Mensaje_txt->text(), QStringLiteral("Combination saved"));
    }

    void notPulledBackOntoTheScreen()
    {
        QWidget window;
        window.setGeometry(10, 20, 400, 300);
        auto *button = new QPushButton(&window);
        button->setGeometry(5, 10, 60, 20);
        // The button sits at (10 + 5, 20 + 10) = (15, 30) on the screen; 100 up gives y = -70, and
        // the note is left there above the screen's top edge rather than moved back into view.
        QCOMPARE(Mensajecito::showBeside(QStringLiteral("Cloth Deleted"), button, 0, -100)->pos(), QPoint(15, -70));
    }

    void centredWithALongerPeriod()
    {
        QWidget window;
        window.setGeometry(100, 80, 984, 610);
        // The third argument is the countdown period in milliseconds.
        Mensajecito *note = Mensajecito::showCentred(QStringLiteral("Please wait..."), &window, 12000);
        // The note's own 150 by 75 size is what is subtracted: 984 - 150 = 834 and 610 - 75 = 535,
        // each half truncated.
        QCOMPARE(note->pos(), QPoint(517, 347)); // 100 + 834 / 2, 80 + 535 / 2 (347.5)
        QCOMPARE(note->Reloj->interval(), 12000);
        QVERIFY(note->Reloj->isActive());
        // More than the default 1500 ms still remaining shows that the timer was started with the
        // longer period.
        QVERIFY(note->Reloj->remainingTime() > 1500);
    }

    void secondNoteReusesTheWindowAndItsCountdown()
    {
        CallerWindow caller;
        Mensajecito *first = Mensajecito::showBeside(QStringLiteral("Combination saved"), caller.button, 0, 50);
        // The remaining time is read before the 40 ms wait so that the second call can be compared
        // against it.
        const int before = first->Reloj->remainingTime();
        QTest::qWait(40);
        // A second showBeside with offset (80, -12) moves the open note to (580, 538) instead of
        // creating another.
        Mensajecito *second = Mensajecito::showBeside(QStringLiteral("Placard changed"), caller.button, 80, -12);
        QCOMPARE(second, first);
        QCOMPARE(second->Mensaje_txt->text(), QStringLiteral("Placard changed"));
        QCOMPARE(second->pos(), QPoint(580, 538));
        QVERIFY(second->Reloj->isActive());
        // Had the second call restarted the timer, the remaining time would be back near its full
        // value; a drop of at least 30 ms after a 40 ms wait leaves 10 ms of slack for timer
        // granularity.
        QVERIFY2(second->Reloj->remainingTime() <= before - 30, "the countdown started again");
    }
};

VESTORIA_TEST(TestMensajecito)
#include "tst_mensajecito.moc"
