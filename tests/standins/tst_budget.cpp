#include "BodyBudget.h"
#include "TestMain.h"

#include <QTest>
#include <memory>

using namespace vst::standins;

namespace {

constexpr size_t kMb = 1024 * 1024;

} // namespace

// The bytes that request bodies hold (BodyBudget.h), counted per room and address.
class TestBudget : public QObject {
    Q_OBJECT

private slots:
    // A room released and then destroyed gives its bytes back once: the other room
    // of its address keeps what it holds.
    void aReleasedRoomGivesBackOnce()
    {
        BodyBudget budget(32 * kMb, 96 * kMb);
        BodyRoom kept;
        QVERIFY(kept.growTo(budget, "127.0.0.2", 3 * kMb));
        {
            BodyRoom released;
            QVERIFY(released.growTo(budget, "127.0.0.2", 2 * kMb));
            QCOMPARE(budget.heldBy("127.0.0.2"), 5 * kMb);
            released.release();
            QCOMPARE(budget.heldBy("127.0.0.2"), 3 * kMb);
        }
        QCOMPARE(budget.heldBy("127.0.0.2"), 3 * kMb);
        QCOMPARE(budget.held(), 3 * kMb);
        kept.release();
        QCOMPARE(budget.held(), size_t(0));
    }

    // When the bytes in all run short, the bodies of the largest holder give way
    // first, and a newcomer's body is taken; an address never passes its share.
    void theLargestHolderGivesWay()
    {
        BodyBudget budget(24 * kMb, 40 * kMb);
        std::vector<std::unique_ptr<BodyRoom>> large, small;
        for (int i = 0; i < 3; ++i) {
            large.push_back(std::make_unique<BodyRoom>());
            QVERIFY(large.back()->growTo(budget, "127.0.0.2", 8 * kMb));
        }
        QVERIFY(!BodyRoom().growTo(budget, "127.0.0.2", 1)); // past its share
        for (int i = 0; i < 2; ++i) {
            small.push_back(std::make_unique<BodyRoom>());
            QVERIFY(small.back()->growTo(budget, "127.0.0.3", 8 * kMb));
        }
        QCOMPARE(budget.held(), 40 * kMb);
        BodyRoom newcomer;
        QVERIFY(budget.fits("127.0.0.4", 8 * kMb));
        QVERIFY(newcomer.growTo(budget, "127.0.0.4", 8 * kMb));
        int shed = 0;
        for (const auto &r : large)
            shed += r->shed();
        QCOMPARE(shed, 1);
        QVERIFY(!small[0]->shed() && !small[1]->shed());
        QCOMPARE(budget.heldBy("127.0.0.2"), 16 * kMb);
        QCOMPARE(budget.held(), 40 * kMb);
        // A room that gave way takes nothing more.
        for (const auto &r : large)
            if (r->shed())
                QVERIFY(!r->growTo(budget, "127.0.0.2", 16 * kMb));
    }
};

VESTORIA_TEST(TestBudget)
#include "tst_budget.moc"
