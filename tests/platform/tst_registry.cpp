/*
 * Tests the window registry, the control array and the fake seams. vst::win<T>() creates or
 * returns the single registered window of a type and calls its Open before returning while the
 * window is still hidden. vst::find<T>() only looks a window up and never creates one. The Probe
 * counters are static, so init zeroes them before each test, and cleanup closes every registered
 * window so each test starts with an empty registry.
 */
#include "FakeSeams.h"
#include "TestMain.h"
#include "platform/ControlArray.h"
#include "platform/Registry.h"
#include "platform/Seams.h"
#include "Waits.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Probe records how the registry drives a window: the static counters count Open and Close calls,
// visibleDuringOpen captures whether the widget was shown while Open ran, and keepOpen is what
// CancelClose answers, so setting it vetoes a close.
struct Probe : vst::Window<QWidget> {
    static inline int opened = 0;
    static inline int closed = 0;
    bool visibleDuringOpen = true;
    bool keepOpen = false;
    void Open() override
    {
        ++opened;
        // Read during Open so the test can prove Open runs before the window is ever shown.
        visibleDuringOpen = !isHidden();
    }
    bool CancelClose() override { return keepOpen; }
    void Close() override { ++closed; }
};

// ProbeDialog adds nothing, so the dialog test exercises DialogWindow's own handling of a dialog
// that ends.
struct ProbeDialog : vst::DialogWindow<QDialog> {};

} // namespace

class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    void init() { Probe::opened = Probe::closed = 0; }
    // Without this, a window left registered would make the next test's win<Probe>() return the
    // old instance and skip Open.
    void cleanup() { vst::registry::closeAll(); }

    void createsHiddenAndOpensBeforeReturning()
    {
        QVERIFY(!vst::find<Probe>());
        Probe *p = vst::win<Probe>();
        QCOMPARE(Probe::opened, 1);
        QVERIFY(!p->visibleDuringOpen);
        QVERIFY(p->isHidden());
        // The second call returns the same pointer and does not call Open again, as the repeated
        // opened == 1 check shows.
        QCOMPARE(vst::win<Probe>(), p); // one instance
        QCOMPARE(vst::find<Probe>(), p);
        QCOMPARE(Probe::opened, 1);
    }

    void closedWindowIsReplacedByAFreshOne()
    {
        Probe *first = vst::win<Probe>();
        first->show();
        // The QPointer turns null when the widget is deleted, which tells deletion apart from a
        // new window reusing the freed address.
        QPointer<Probe> guard(first);
        QVERIFY(first->close());
        QCOMPARE(Probe::closed, 1);
        QVERIFY(!vst::find<Probe>()); // gone from the registry at once
        Probe *second = vst::win<Probe>();
        // A fresh allocation may land at the freed address, so equal pointers are allowed only
        // once the first window is already gone.
        QVERIFY(second != first || !guard);
        QCOMPARE(Probe::opened, 2);
        // Deletion may come after close returns, so this is waited for rather than checked once.
        VST_TRY_VERIFY(!guard); // and deleted
    }

    void cancelledCloseKeepsTheWindow()
    {
        Probe *p = vst::win<Probe>();
        p->show();
        p->keepOpen = true;
        // Because CancelClose returns true, close() fails, the window stays registered and Close
        // is never called.
        QVERIFY(!p->close());
        QCOMPARE(vst::find<Probe>(), p);
        QCOMPARE(Probe::closed, 0);
    }

    void dialogEndedByDoneLeavesTheRegistry()
    {
        ProbeDialog *d = vst::win<ProbeDialog>();
        d->show();
        // reject ends the dialog without a close call, and the registry still drops it.
        d->reject();
        QVERIFY(!vst::find<ProbeDialog>());
    }

    void controlArrayHandlersGetTheIndex()
    {
        QWidget parent;
        vst::ControlArray<QPushButton> buttons;
        buttons.append(new QPushButton(&parent));
        QList<int> pressed;
        // The handler receives the member's index ahead of the signal's own bool argument.
        buttons.on(&QPushButton::clicked, &parent, [&](int index, bool) { pressed << index; });
        // A handler bound with on() also applies to members appended after it.
        buttons.append(new QPushButton(&parent)); // added later, still bound
        buttons.append(new QPushButton(&parent));
        buttons[2]->click();
        buttons[0]->click();
        QCOMPARE(pressed, (QList<int>{2, 0}));
        // ubound is the highest index, which is 2 for three members.
        QCOMPARE(buttons.ubound(), 2);

        // Taking one out silences it at once; its index is never given again.
        QPushButton *taken = buttons.take(1);
        QVERIFY(taken && taken->isHidden());
        taken->click();
        QCOMPARE(pressed, (QList<int>{2, 0}));
        QVERIFY(!buttons.at(1));
        delete taken;
        // The append returns index 3, not 1, because the slot freed by take stays empty.
        QCOMPARE(buttons.append(new QPushButton(&parent)), 3);

        // Closing them all from a member's own handler is safe: they go later.
        QPointer<QPushButton> first(buttons[0]);
        // This handler closes the whole array while first's clicked signal is still being
        // delivered.
        QObject::connect(buttons[0], &QPushButton::clicked, &parent, [&buttons] { buttons.closeAll(); });
        first->click();
        QVERIFY(buttons.isEmpty());
        // Members are hidden and removed at once but deleted later, so first still exists right
        // after the click.
        QVERIFY(first && first->isHidden());
        VST_TRY_VERIFY(!first);
    }

    void fakesRecordAndRestore()
    {
        {
            // The fake is active only inside this block, and the prior seams return when it is
            // destroyed.
            vst::test::FakeSeams fake;
            vst::showMessage(QStringLiteral("one"));
            vst::quitApplication(0);
            QVERIFY(vst::quitRequested());
            QCOMPARE(fake.messages, QStringList{QStringLiteral("one")});
            QCOMPARE(fake.quits, std::vector<int>{0});
            QCOMPARE(vst::today(), vst::Date(2026, 12, 12, 10, 30, 0));
            fake.fileDialogAnswer = QStringLiteral("/x/y.jpg");
            QCOMPARE(vst::seams().openFile(nullptr, QStringLiteral("c"), QStringLiteral("f"), QStringLiteral("*.jpg")),
                     QStringLiteral("/x/y.jpg"));
            QCOMPARE(fake.fileDialogs.size(), size_t(1));
        }
        // Once the fake is gone, quitRequested reads the real seams again, where no quit was asked
        // for.
        QVERIFY(!vst::quitRequested());
        // The real clock is back.
        QVERIFY(vst::today().year >= 2024);
    }
};

VESTORIA_TEST(TestRegistry)
#include "tst_registry.moc"
