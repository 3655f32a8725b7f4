#include "BodyBudget.h"
#include "EntryLimit.h"
#include "TestMain.h"

#include <QTest>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

using namespace vst::standins;

namespace vst::standins {

// Holds a room's lock from the test, as a piece being added to its body does.
struct BodyRoomProbe {
    static std::mutex &lockOf(BodyRoom &room) { return room.m_bodyMutex; }
};

} // namespace vst::standins

namespace {

constexpr size_t kMb = 1024 * 1024;
constexpr size_t kKb = 1024;

// The clock the budgets of these tests read: moved on by the tests alone.
std::atomic<BodyBudget::Clock::rep> g_now{0};
BodyBudget::Clock::time_point fakeNow()
{
    return BodyBudget::Clock::time_point(BodyBudget::Clock::duration(g_now.load()));
}
void advance(std::chrono::milliseconds by)
{
    g_now += std::chrono::duration_cast<BodyBudget::Clock::duration>(by).count();
}

// A body being read and its room.
struct Body {
    BodyRoom room;
    std::string bytes;
};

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
        BodyBudget budget(24 * kMb, 40 * kMb, fakeNow);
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
        // A room that gave way takes nothing more, even with room to spare.
        newcomer.release();
        for (const auto &r : large)
            if (r->shed())
                QVERIFY(!r->growTo(budget, "127.0.0.2", kMb));
        QCOMPARE(budget.heldBy("127.0.0.2"), 16 * kMb);
    }

    // Four addresses each hold a body of 1 MB (512 KB and a byte of an announced
    // 1 MB came at once), the bytes in all; then `steps` times, `stepMs` apart, a
    // piece of `piece` bytes comes to each; after stepMs more, a fifth address's
    // body needs `taker` bytes. Bodies that keep pace (kMinBodyRate) give way only
    // when their address would still hold more than the taker's; slow ones, and
    // those of larger holders, give way; bodies read whole never do. A body that
    // gave way is empty, its address holds nothing, and it takes no piece more.
    void whoGivesWay_data()
    {
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<int>("piece");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<qint64>("taker");
        QTest::addColumn<bool>("taken");
        const qint64 mb = kMb;
        const int paced = int(kMinBodyRate * 3 / 4); // every 500 ms: 1.5 x the pace
        QTest::newRow("keeping pace, holding as much as the taker") << 500 << paced << 4 << false << mb << false;
        QTest::newRow("keeping pace, holding more than the taker") << 500 << paced << 4 << false << mb / 2 << true;
        QTest::newRow("a byte every 0.9 s after the burst") << 900 << 1 << 4 << false << mb << true;
        QTest::newRow("at half the pace") << 500 << int(kMinBodyRate / 4) << 4 << false << mb << true;
        QTest::newRow("silent for the slow time") << int(kSlowBodyTime.count()) << 0 << 0 << false << mb << true;
        QTest::newRow("silent for less than the slow time")
            << int(kSlowBodyTime.count()) - 1 << 0 << 0 << false << mb << false;
        QTest::newRow("silent, but read whole") << 5000 << 0 << 0 << true << mb << false;
    }

    void whoGivesWay()
    {
        QFETCH(int, stepMs);
        QFETCH(int, piece);
        QFETCH(int, steps);
        QFETCH(bool, settled);
        QFETCH(qint64, taker);
        QFETCH(bool, taken);
        BodyBudget budget(2 * kMb, 4 * kMb, fakeNow);
        std::vector<std::unique_ptr<Body>> held;
        for (int a = 0; a < 4; ++a) {
            held.push_back(std::make_unique<Body>());
            const std::string address = "127.0.0." + std::to_string(a + 2);
            // As the server takes a burst: the room grows as the pieces come.
            QVERIFY(held.back()->room.append(budget, address, held.back()->bytes, std::string(512 * kKb, 'a'), kMb));
            QVERIFY(held.back()->room.append(budget, address, held.back()->bytes, "a", kMb));
        }
        QCOMPARE(budget.held(), 4 * kMb);
        for (int i = 0; i < steps; ++i) {
            advance(std::chrono::milliseconds(stepMs));
            for (size_t a = 0; a < held.size(); ++a)
                QVERIFY(held[a]->room.append(budget, "127.0.0." + std::to_string(a + 2), held[a]->bytes,
                                             std::string(size_t(piece), 'a'), kMb));
        }
        if (settled)
            for (auto &b : held)
                QVERIFY(b->room.settle());
        advance(std::chrono::milliseconds(stepMs));

        QCOMPARE(budget.fits("127.0.0.9", size_t(taker)), taken);
        BodyRoom newcomer;
        QCOMPARE(newcomer.growTo(budget, "127.0.0.9", size_t(taker)), taken);
        QCOMPARE(budget.heldBy("127.0.0.9"), taken ? size_t(taker) : size_t(0));
        QVERIFY(budget.held() <= 4 * kMb);
        int shed = 0;
        for (size_t a = 0; a < held.size(); ++a) {
            const std::string address = "127.0.0." + std::to_string(a + 2);
            if (!held[a]->room.shed()) {
                QCOMPARE(budget.heldBy(address), kMb);
                continue;
            }
            ++shed;
            QVERIFY(held[a]->bytes.empty() && held[a]->bytes.capacity() < kKb);
            QCOMPARE(budget.heldBy(address), size_t(0));
            QVERIFY(!held[a]->room.append(budget, address, held[a]->bytes, "a", kMb));
            QCOMPARE(budget.heldBy(address), size_t(0));
            QVERIFY(!held[a]->room.settle());
        }
        // No more give way than the taker needs.
        QCOMPARE(shed, taken ? int((size_t(taker) + kMb - 1) / kMb) : 0);
    }

    // Of the bodies that would give way, the slow ones go first: a body keeping pace
    // from a larger holder (an innocent upload being read) is not shed while a slow
    // one's bytes will do.
    void theSlowGiveWayFirst()
    {
        BodyBudget budget(4 * kMb, 3 * kMb, fakeNow);
        BodyRoom slow, large;
        QVERIFY(slow.growTo(budget, "127.0.0.2", kMb));
        advance(kSlowBodyTime);
        QVERIFY(large.growTo(budget, "127.0.0.3", 2 * kMb));
        BodyRoom taker;
        QVERIFY(taker.growTo(budget, "127.0.0.9", kMb));
        QVERIFY(slow.shed());
        QVERIFY(!large.shed());
        QCOMPARE(budget.heldBy("127.0.0.3"), 2 * kMb);
    }

    // Anyone may get an address marked slow (a stalled body from the same machine):
    // a body of that address that keeps pace gives way after the bodies slow
    // themselves, whoever holds more.
    void theSlowGiveWayBeforeAMarkedAddress()
    {
        BodyBudget budget(4 * kMb, 2 * kMb, fakeNow);
        {
            Body stalled;
            QVERIFY(stalled.room.append(budget, "127.0.0.1", stalled.bytes, std::string(kKb, 'a'), kMb));
            advance(kSlowBodyTime);
        }
        BodyRoom slow1, slow2;
        QVERIFY(slow1.growTo(budget, "127.0.0.2", 512 * kKb));
        QVERIFY(slow2.growTo(budget, "127.0.0.3", 512 * kKb));
        advance(kSlowBodyTime);
        // The innocent's upload from the marked address, keeping pace.
        Body innocent;
        QVERIFY(innocent.room.append(budget, "127.0.0.1", innocent.bytes, std::string(512 * kKb, 'a'), kMb));
        QVERIFY(innocent.room.append(budget, "127.0.0.1", innocent.bytes, "a", kMb));
        QCOMPARE(budget.held(), 2 * kMb);
        BodyRoom taker1, taker2;
        QVERIFY(taker1.growTo(budget, "127.0.0.9", 512 * kKb));
        QVERIFY(taker2.growTo(budget, "127.0.0.8", 512 * kKb));
        QVERIFY(slow1.shed());
        QVERIFY(slow2.shed());
        QVERIFY(!innocent.room.shed());
        QCOMPARE(budget.heldBy("127.0.0.1"), kMb);
    }

    // An address whose body ended slow (given way, or let go as its connection
    // ended) is marked for kSlowAddressTime: its next body gives way although it
    // keeps pace and holds no more than the taker, until the mark has passed. A body
    // that ended keeping pace, or read whole, marks nothing.
    void anAddressWhoseBodyEndedSlowIsMarked_data()
    {
        QTest::addColumn<bool>("endedSlow");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<int>("afterMs"); // from the end of the first body to the taker
        QTest::addColumn<bool>("taken");
        const int marked = int(std::chrono::milliseconds(kSlowAddressTime).count());
        QTest::newRow("ended slow") << true << false << 0 << true;
        QTest::newRow("ended slow, the mark nearly passed") << true << false << marked - 1 << true;
        QTest::newRow("ended slow, the mark passed") << true << false << marked << false;
        QTest::newRow("ended keeping pace") << false << false << 0 << false;
        QTest::newRow("read whole, slow") << true << true << 0 << false;
    }

    void anAddressWhoseBodyEndedSlowIsMarked()
    {
        QFETCH(bool, endedSlow);
        QFETCH(bool, settled);
        QFETCH(int, afterMs);
        QFETCH(bool, taken);
        BodyBudget budget(2 * kMb, 2 * kMb, fakeNow);
        {
            Body first;
            QVERIFY(first.room.append(budget, "127.0.0.2", first.bytes, std::string(64 * kKb, 'a'), kMb));
            if (settled)
                QVERIFY(first.room.settle());
            if (endedSlow)
                advance(kSlowBodyTime);
        }
        advance(std::chrono::milliseconds(afterMs));
        // Its next body: just begun, at full speed, as large as the taker's.
        Body next;
        QVERIFY(next.room.append(budget, "127.0.0.2", next.bytes, std::string(512 * kKb, 'a'), kMb));
        QVERIFY(next.room.append(budget, "127.0.0.2", next.bytes, "a", kMb));
        BodyRoom other;
        QVERIFY(other.growTo(budget, "127.0.0.3", kMb));
        BodyRoom taker;
        QCOMPARE(taker.growTo(budget, "127.0.0.9", kMb), taken);
        QCOMPARE(next.room.shed(), taken);
        QVERIFY(!other.shed());
    }

    // A body of an address marked slow that keeps pace gives way only to a body at
    // least as large, counting what the taker's body holds already (a body growing
    // asks only for its next room), and whoever holds more: a smaller body is
    // refused, though its address would hold as much.
    void aMarkedBodyGivesWayOnlyToOneAsLarge_data()
    {
        QTest::addColumn<qint64>("held");   // the taker's address, in a body read whole
        QTest::addColumn<qint64>("before"); // the taker's body before it grows
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("taken");
        const qint64 mb = kMb;
        QTest::newRow("a new body smaller, its address holding as much") << mb << qint64(0) << mb / 2 << false;
        QTest::newRow("a new body as large") << mb << qint64(0) << mb << true;
        QTest::newRow("a body growing from half to as large") << qint64(0) << mb / 2 << mb << true;
        QTest::newRow("a body growing from a quarter to half") << mb / 2 << mb / 4 << mb / 2 << false;
    }

    void aMarkedBodyGivesWayOnlyToOneAsLarge()
    {
        QFETCH(qint64, held);
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(bool, taken);
        // The bytes in all: the marked body's, and what the taker's address holds
        // before its body grows.
        BodyBudget budget(4 * kMb, kMb + size_t(held + before), fakeNow);
        {
            Body stalled;
            QVERIFY(stalled.room.append(budget, "127.0.0.2", stalled.bytes, std::string(kKb, 'a'), kMb));
            advance(kSlowBodyTime);
        }
        // Its next body keeps pace: 1 MB of room, just begun.
        Body marked;
        QVERIFY(marked.room.append(budget, "127.0.0.2", marked.bytes, std::string(512 * kKb, 'a'), kMb));
        QVERIFY(marked.room.append(budget, "127.0.0.2", marked.bytes, "a", kMb));
        BodyRoom whole, taker;
        if (held) {
            QVERIFY(whole.growTo(budget, "127.0.0.9", size_t(held)));
            QVERIFY(whole.settle());
        }
        if (before)
            QVERIFY(taker.growTo(budget, "127.0.0.9", size_t(before)));
        QCOMPARE(budget.held(), kMb + size_t(held + before));
        QCOMPARE(taker.growTo(budget, "127.0.0.9", size_t(after)), taken);
        QCOMPARE(marked.room.shed(), taken);
        QCOMPARE(budget.heldBy("127.0.0.9"), size_t(held + (taken ? after : before)));
        QCOMPARE(budget.heldBy("127.0.0.2"), taken ? size_t(0) : kMb);
    }

    // A body's pace (BodyPace): `burst` bytes at once, then `piece` bytes every
    // `stepMs` for `seconds`: behind once its bytes fall short of the rate by more
    // than the slack, however long it has run; a burst buys no more than the slack.
    void aBodyIsHeldToItsPace_data()
    {
        QTest::addColumn<int>("burst");
        QTest::addColumn<int>("piece");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("behind");
        const int rate = 4096;
        QTest::newRow("at the rate, for an hour") << 0 << rate / 10 << 100 << 3600 << false;
        QTest::newRow("at 90% of the rate, for an hour") << 0 << rate * 9 / 100 << 100 << 3600 << true;
        QTest::newRow("silent for just under the slack") << 0 << 0 << 19900 << 19 << false;
        QTest::newRow("silent for the slack") << 0 << 0 << 20000 << 20 << true;
        QTest::newRow("a burst of 8 MB, then silent for the slack") << 8 << 0 << 20000 << 20 << true;
    }

    void aBodyIsHeldToItsPace()
    {
        QFETCH(int, burst);
        QFETCH(int, piece);
        QFETCH(int, stepMs);
        QFETCH(int, seconds);
        QFETCH(bool, behind);
        auto at = BodyBudget::Clock::time_point(std::chrono::hours(1));
        BodyPace pace(4096, std::chrono::seconds(20), at);
        if (burst)
            pace.add(size_t(burst) * kMb, at);
        bool fell = false;
        for (const auto end = at + std::chrono::seconds(seconds); at < end && !fell;) {
            at += std::chrono::milliseconds(stepMs);
            fell = pace.behind(at);
            pace.add(size_t(piece), at);
        }
        QCOMPARE(fell, behind);
    }

    // At most kSlowAddressesKept addresses are marked at once: past them an address
    // is not marked (its bodies are held to the rate rule alone) until marks have
    // passed.
    void theSlowMarksAreBounded()
    {
        BodyBudget budget(2 * kMb, 2 * kMb, fakeNow);
        const auto addressOf = [](size_t i) { return "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250); };
        const auto markAll = [&](size_t from, size_t count) {
            std::vector<std::unique_ptr<BodyRoom>> rooms;
            for (size_t i = from; i < from + count; ++i) {
                rooms.push_back(std::make_unique<BodyRoom>());
                QVERIFY(rooms.back()->growTo(budget, addressOf(i), 1));
            }
            advance(kSlowBodyTime);
        };
        // Whether a fresh body of the address gives way to a taker holding as much.
        const auto givesWay = [&](const std::string &address) {
            Body next;
            next.room.append(budget, address, next.bytes, std::string(512 * kKb, 'a'), kMb);
            next.room.append(budget, address, next.bytes, "a", kMb);
            BodyRoom other;
            other.growTo(budget, "127.0.0.3", kMb);
            BodyRoom taker;
            return taker.growTo(budget, "127.0.0.9", kMb);
        };
        markAll(0, kSlowAddressesKept + 1);
        QVERIFY(givesWay(addressOf(0)));
        QVERIFY(!givesWay(addressOf(kSlowAddressesKept)));
        advance(kSlowAddressTime);
        markAll(kSlowAddressesKept, 1);
        QVERIFY(givesWay(addressOf(kSlowAddressesKept)));
        QVERIFY(!givesWay(addressOf(0)));
    }

    // An address is held to its share, whatever the bytes in all leave free: what
    // would pass it does not fit, and is not counted.
    void anAddressKeepsToItsShare()
    {
        BodyBudget budget(2 * kMb, 16 * kMb, fakeNow);
        BodyRoom first, second;
        QVERIFY(first.growTo(budget, "127.0.0.2", kMb + kMb / 2));
        QVERIFY(budget.fits("127.0.0.2", kMb / 2));
        QVERIFY(!budget.fits("127.0.0.2", kMb / 2 + 1));
        QVERIFY(!second.growTo(budget, "127.0.0.2", kMb / 2 + 1));
        QCOMPARE(budget.heldBy("127.0.0.2"), kMb + kMb / 2);
        QVERIFY(budget.fits("127.0.0.3", 2 * kMb));
    }

    // Rooms are listed from their first byte; one let go from among others leaves
    // the rest listed: all of them still give way when a body needs their bytes.
    void aRoomLetGoLeavesTheOthersListed_data()
    {
        QTest::addColumn<int>("letGo"); // which of the three rooms, in the order they were made
        QTest::newRow("the first") << 0;
        QTest::newRow("the middle one") << 1;
        QTest::newRow("the last") << 2;
    }

    void aRoomLetGoLeavesTheOthersListed()
    {
        QFETCH(int, letGo);
        BodyBudget budget(4 * kMb, 3 * kMb, fakeNow);
        std::vector<std::unique_ptr<BodyRoom>> rooms;
        for (int i = 0; i < 3; ++i) {
            rooms.push_back(std::make_unique<BodyRoom>());
            QVERIFY(rooms.back()->growTo(budget, "127.0.0." + std::to_string(i + 2), kMb));
        }
        rooms[size_t(letGo)]->release();
        QCOMPARE(budget.held(), 2 * kMb);
        advance(kSlowBodyTime); // every one is slow now
        BodyRoom taker;
        QVERIFY(taker.growTo(budget, "127.0.0.9", 3 * kMb));
        for (const auto &r : rooms)
            QVERIFY(r->shed() || r.get() == rooms[size_t(letGo)].get());
        QCOMPARE(budget.held(), 3 * kMb);
        taker.release();
        QCOMPARE(budget.held(), size_t(0));
    }

    // A body whose piece is being added (its lock held) when another needs its bytes
    // is passed over, never waited for: the other takes a body that gives way
    // beside it, or is refused, at once.
    void aBodyBeingAddedToIsPassedOver()
    {
        BodyBudget budget(4 * kMb, 2 * kMb, fakeNow);
        BodyRoom busy, idle;
        // The busy body is the slower: the first to give way.
        QVERIFY(busy.growTo(budget, "127.0.0.2", kMb));
        advance(std::chrono::milliseconds(10));
        QVERIFY(idle.growTo(budget, "127.0.0.3", kMb));
        advance(kSlowBodyTime);
        std::promise<void> locked, done;
        std::thread holder([&] {
            std::lock_guard lk(BodyRoomProbe::lockOf(busy));
            locked.set_value();
            done.get_future().wait();
        });
        locked.get_future().wait();
        auto taken = std::async(std::launch::async, [&] {
            BodyRoom taker;
            const bool first = taker.growTo(budget, "127.0.0.9", kMb);
            BodyRoom second;
            const bool more = second.growTo(budget, "127.0.0.10", kMb);
            return std::make_pair(first, more);
        });
        const bool answered =
            taken.wait_for(std::chrono::milliseconds(vst::test::entryTimeLeftMs())) == std::future_status::ready;
        done.set_value();
        holder.join();
        QVERIFY(answered);
        const auto [first, more] = taken.get();
        QVERIFY(first);
        QVERIFY(!more);
        QVERIFY(idle.shed());
        QVERIFY(!busy.shed());
    }
};

VESTORIA_TEST(TestBudget)
#include "tst_budget.moc"
