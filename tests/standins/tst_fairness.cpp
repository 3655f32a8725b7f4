#include "AddressTurns.h"
#include "Crypto.h"
#include "FairQueue.h"
#include "Http.h"
#include "Lockout.h"
#include "TestMain.h"
#include "Waits.h"

#include <QScopeGuard>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace vst::standins;
using namespace std::chrono_literals;

namespace {

// "a1 a2 b1 -c1" pushes items named by their address's letter and a number (a
// leading '-' marks a suspect one), "." pops one, ":" pops one that is not suspect;
// the result lists what each step did: the item popped, "+" pushed, "x" refused, "+/a2" pushed in the place of a2.
QString run(FairQueue<QString> &queue, const QString &steps)
{
    QStringList out;
    for (QString step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == QLatin1String(".") || step == QLatin1String(":")) {
            const std::optional<QString> item = queue.pop(step == QLatin1String("."));
            out << (item ? *item : QStringLiteral("-"));
            continue;
        }
        const bool suspect = step.startsWith(QLatin1Char('-'));
        if (suspect)
            step.remove(0, 1);
        std::optional<QString> displaced;
        const bool pushed = queue.push(step, "127.0.0." + step.left(1).toStdString(), suspect, &displaced);
        out << (!pushed ? QStringLiteral("x") : displaced ? QStringLiteral("+/") + *displaced : QStringLiteral("+"));
    }
    return out.join(QLatin1Char(' '));
}

// The same for the requests running in turns: "a1" pushes, "." takes (the item, or
// "-" when none may run), "/a" finishes one of a's running items, "wa" and "ra" have
// one of them wait and resume.
QString runTurns(AddressTurns<QString> &turns, const QString &steps)
{
    QStringList out;
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const std::string address = "127.0.0." + step.right(1).toStdString();
        if (step == QLatin1String(".")) {
            const auto item = turns.take();
            out << (item ? item->second : QStringLiteral("-"));
        } else if (step.startsWith(QLatin1Char('/'))) {
            turns.finished(address);
        } else if (step.startsWith(QLatin1Char('w')) || step.startsWith(QLatin1Char('r'))) {
            turns.waits(address, step.startsWith(QLatin1Char('w')));
        } else {
            turns.push("127.0.0." + step.left(1).toStdString(), step);
        }
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

// The rules that share the password hashes between client addresses and space out
// the checks of an account under attack, against a clock of the test's own.
class TestFairness : public QObject {
    Q_OBJECT

private slots:
    void addressesAreServedInTurn_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<int>("perAddress");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("result");
        QTest::newRow("one address, first come first served") << 8 << 8 << "a1 a2 a3 . . ." << "+ + + a1 a2 a3";
        QTest::newRow("a flood does not keep another address waiting")
            << 8 << 8 << "a1 a2 a3 a4 b1 . . . ." << "+ + + + + a1 b1 a2 a3";
        QTest::newRow("in turn, round and round") << 8 << 8 << "a1 a2 b1 b2 c1 . . . . ." << "+ + + + + a1 b1 c1 a2 b2";
        QTest::newRow("a newcomer goes before an address just served")
            << 8 << 8 << "a1 a2 a3 . b1 . ." << "+ + + a1 + b1 a2";
        QTest::newRow("an address that comes back waits for the others")
            << 8 << 8 << "a1 b1 . a2 . ." << "+ + a1 + b1 a2";
        QTest::newRow("an address holds its share at most") << 8 << 2 << "a1 a2 a3 b1" << "+ + x +";
        QTest::newRow("a suspect check waits behind its address's others")
            << 8 << 8 << "-a1 a2 . ." << "+ + a2 a1";
        QTest::newRow("a check of no suspect account goes before other addresses' suspect ones")
            << 8 << 8 << "-a1 -b1 -c1 . d1 . . ." << "+ + + a1 + d1 b1 c1";
        QTest::newRow("a suspect check is passed over a few times at most")
            << 8 << 8 << "-a1 b1 b2 b3 b4 b5 . . . . . ." << "+ + + + + + b1 b2 b3 b4 a1 b5";
        QTest::newRow("only what is not suspect, when asked")
            << 8 << 8 << "-a1 -b1 b2 c1 : : : ." << "+ + + + b2 c1 - a1";
        QTest::newRow("a full share: a check takes the last suspect one's place")
            << 8 << 2 << "-a1 -a2 a3 -a4 . ." << "+ + +/a2 x a3 a1";
        QTest::newRow("full: a lighter address takes the heaviest's last place")
            << 4 << 4 << "a1 a2 a3 b1 c1 . . . ." << "+ + + + +/a3 a1 b1 c1 a2";
        QTest::newRow("full: no lighter address, no place") << 2 << 2 << "a1 b1 c1 a2 . ." << "+ + x x a1 b1";
        QTest::newRow("empty") << 4 << 4 << ". a1 . ." << "- + a1 -";
    }

    void addressesAreServedInTurn()
    {
        QFETCH(int, places);
        QFETCH(int, perAddress);
        QFETCH(QString, steps);
        QFETCH(QString, result);
        FairQueue<QString> queue(places, perAddress);
        QCOMPARE(run(queue, steps), result);
        QVERIFY(queue.size() <= places);
    }

    void anItemThatGivesUpLeavesNoTurnBehind()
    {
        FairQueue<QString> queue(8, 8);
        QCOMPARE(run(queue, QStringLiteral("a1 b1 a2")), QStringLiteral("+ + +"));
        QVERIFY(queue.remove(QStringLiteral("b1")));
        QVERIFY(!queue.remove(QStringLiteral("b1")));
        QCOMPARE(run(queue, QStringLiteral(". . .")), QStringLiteral("a1 a2 -"));
        QCOMPARE(queue.size(), 0);
    }

    // The server's requests: in turns between addresses, each address with a few
    // running at most, those waiting for a hash not counted.
    void requestsRunInTurnsAndFewAtATimePerAddress_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("taken");
        QTest::newRow("one address, in order") << 4 << "a1 a2 a3 . . ." << "a1 a2 a3";
        QTest::newRow("a flood runs its limit, then another address goes first")
            << 2 << "a1 a2 a3 a4 . . . b1 . /a ." << "a1 a2 - b1 a3";
        QTest::newRow("a newcomer goes before the address just served")
            << 4 << "a1 a2 a3 . b1 . ." << "a1 b1 a2";
        QTest::newRow("in turn, round and round") << 8 << "a1 a2 b1 b2 c1 . . . . ." << "a1 b1 c1 a2 b2";
        QTest::newRow("a finished item frees its address's place")
            << 1 << "a1 a2 . . /a . ." << "a1 - a2 -";
        QTest::newRow("a waiting item leaves its place to the next, and counts again after")
            << 1 << "a1 a2 a3 . wa . . ra /a . /a ." << "a1 a2 - - a3";
        QTest::newRow("the limit is each address's own") << 1 << "a1 a2 b1 b2 . . ." << "a1 b1 -";
        QTest::newRow("empty") << 2 << ". a1 . ." << "- a1 -";
    }

    void requestsRunInTurnsAndFewAtATimePerAddress()
    {
        QFETCH(int, limit);
        QFETCH(QString, steps);
        QFETCH(QString, taken);
        AddressTurns<QString> turns(limit);
        QCOMPARE(runTurns(turns, steps), taken);
    }

    void anAddressIsForgottenWhenItHasNothingLeft()
    {
        AddressTurns<QString> turns(2);
        runTurns(turns, QStringLiteral("a1 a2 b1 . . . wa"));
        QCOMPARE(turns.addresses(), 2);
        QCOMPARE(turns.runnable(), 0);
        runTurns(turns, QStringLiteral("/b ra /a /a"));
        QCOMPARE(turns.addresses(), 0);
        QCOMPARE(turns.queued(), 0);
        QCOMPARE(turns.running("127.0.0.a"), 0);
    }

    // The spacing between the checks of an account after each wrong password.
    void delaysGrowAndAreCapped_data()
    {
        QTest::addColumn<int>("wrong");
        QTest::addColumn<int>("ms");
        QTest::newRow("none yet") << 0 << 0;
        QTest::newRow("below the free ones") << Lockout::kFreeWrong - 1 << 0;
        QTest::newRow("the first") << Lockout::kFreeWrong << 1000;
        QTest::newRow("doubled") << Lockout::kFreeWrong + 1 << 2000;
        QTest::newRow("doubled again") << Lockout::kFreeWrong + 3 << 8000;
        QTest::newRow("capped") << Lockout::kFreeWrong + 4 << 12000;
        QTest::newRow("far on") << 1000 << 12000;
    }

    void delaysGrowAndAreCapped()
    {
        QFETCH(int, wrong);
        QFETCH(int, ms);
        QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(Lockout::delayAfter(wrong)).count(), ms);
        QCOMPARE(Lockout::kMaxDelayMs, 12000);
    }

    // Guessers on one address and on many, trying without end for ten minutes of
    // the test's clock, get the free guesses and then at most one a kMaxDelayMs.
    void guessersGetAHandfulAMinute_data()
    {
        QTest::addColumn<int>("addresses");
        QTest::newRow("one address") << 1;
        QTest::newRow("forty addresses") << 40;
    }

    void guessersGetAHandfulAMinute()
    {
        QFETCH(int, addresses);
        Lockout::Clock::time_point now = Lockout::Clock::now();
        Lockout lockout;
        lockout.setClock([&now] { return now; });
        std::vector<long long> held(static_cast<size_t>(addresses), 0);
        int checks = 0, lastMinute = 0;
        const auto start = now;
        for (; now < start + 10min; now += 100ms) {
            for (int a = 0; a < addresses; ++a) {
                const std::string address = "127.0.3." + std::to_string(a);
                long long &mine = held[static_cast<size_t>(a)];
                bool checked = false;
                if (mine == 0) {
                    const Lockout::Ticket t = lockout.admit("victim", address);
                    if (t.admission == Lockout::Admission::Held)
                        mine = t.id;
                    checked = t.admission == Lockout::Admission::Now;
                }
                if (mine != 0 && lockout.turn(mine)) {
                    mine = 0;
                    checked = true;
                }
                if (checked) {
                    lockout.done("victim", "", false);
                    ++checks;
                    if (now >= start + 9min)
                        ++lastMinute;
                }
            }
        }
        QVERIFY2(lastMinute <= 60000 / Lockout::kMaxDelayMs, qPrintable(QString::number(lastMinute)));
        QVERIFY2(checks <= Lockout::kFreeWrong + 5 + 600000 / Lockout::kMaxDelayMs, qPrintable(QString::number(checks)));
    }

    // The owner, on an address of their own, gets the account's next turn however
    // many guessers wait, and the right password opens it.
    void theOwnersTurnComesWithinOneSpacing_data()
    {
        QTest::addColumn<int>("guessers");
        QTest::newRow("one guessing address") << 1;
        QTest::newRow("thirty guessing addresses") << 30;
    }

    void theOwnersTurnComesWithinOneSpacing()
    {
        QFETCH(int, guessers);
        Lockout::Clock::time_point now = Lockout::Clock::now();
        Lockout lockout;
        lockout.setClock([&now] { return now; });
        // Guessed at until every guesser has had checks and waits for more.
        std::vector<long long> held(static_cast<size_t>(guessers), 0);
        const auto guess = [&] {
            for (int a = 0; a < guessers; ++a) {
                long long &mine = held[static_cast<size_t>(a)];
                if (mine == 0) {
                    const Lockout::Ticket t = lockout.admit("victim", "127.0.4." + std::to_string(a));
                    if (t.admission == Lockout::Admission::Now)
                        lockout.done("victim", "", false);
                    else if (t.admission == Lockout::Admission::Held)
                        mine = t.id;
                }
                if (mine != 0 && lockout.turn(mine)) {
                    mine = 0;
                    lockout.done("victim", "", false);
                }
            }
        };
        for (int i = 0; i < 3000; ++i, now += 100ms)
            guess();
        const Lockout::Ticket owner = lockout.admit("victim", "127.0.0.1");
        QVERIFY(owner.admission == Lockout::Admission::Held);
        const auto asked = now;
        while (!lockout.turn(owner.id)) {
            QVERIFY(now - asked <= std::chrono::milliseconds(Lockout::kMaxDelayMs));
            guess();
            now += 100ms;
        }
        lockout.done("victim", "127.0.0.1", true);
        // The guessing goes on, spaced out as before: a right password gives the
        // guessers no new free guesses.
        const Lockout::Ticket next = lockout.admit("victim", "127.0.5.1");
        QVERIFY(next.admission == Lockout::Admission::Held);
        QVERIFY(!lockout.turn(next.id));
        lockout.withdraw(next.id);
        // The owner's address, trusted now, logs in at once, until it gives a wrong
        // password.
        for (bool right : {true, true, false}) {
            QVERIFY(lockout.admit("victim", "127.0.0.1").admission == Lockout::Admission::Now);
            lockout.done("victim", "127.0.0.1", right);
        }
        QVERIFY(lockout.admit("victim", "127.0.0.1").admission == Lockout::Admission::Held);
    }

    // Wrong passwords are forgotten kForgetSeconds after the last; a right password
    // before the spacing begins clears them.
    void wrongPasswordsAreForgotten()
    {
        Lockout::Clock::time_point now = Lockout::Clock::now();
        Lockout lockout;
        lockout.setClock([&now] { return now; });
        for (int i = 0; i < Lockout::kFreeWrong; ++i) {
            QVERIFY(lockout.admit("a", "127.0.0.2").admission == Lockout::Admission::Now);
            lockout.done("a", "127.0.0.2", false);
        }
        QVERIFY(lockout.admit("a", "127.0.0.2").admission == Lockout::Admission::Held);
        QCOMPARE(lockout.held(), 1);
        now += std::chrono::seconds(Lockout::kForgetSeconds);
        // The held check is let through at once, and the account is free again.
        QVERIFY(lockout.turn(1));
        lockout.done("a", "127.0.0.2", std::nullopt);
        QVERIFY(lockout.admit("a", "127.0.0.2").admission == Lockout::Admission::Now);
        lockout.done("a", "127.0.0.2", false);
        QVERIFY(lockout.admit("a", "127.0.0.1").admission == Lockout::Admission::Now);
        lockout.done("a", "127.0.0.1", true);
        for (int i = 0; i < Lockout::kFreeWrong; ++i) {
            QVERIFY(lockout.admit("a", "127.0.0.2").admission == Lockout::Admission::Now);
            lockout.done("a", "127.0.0.2", false);
        }
    }

    // Checks of accounts under attack take one of two hashing threads at most: the
    // other, once free, is left to a check that is no guess, which then runs at once.
    void guessesLeaveAHashingThreadToOthers()
    {
        QVERIFY(cryptoInit());
        // The gate's turns are tested, not the hashes: a light one is checked at once
        // however loaded the machine, and no caller gives up while the test holds it.
        const std::string made = hashPassword("pw", HashCost::Light);
        HashGate gate(2);
        gate.setWaitLimit(std::chrono::minutes(10));
        std::mutex m;
        std::condition_variable cv;
        int entered = 0;
        std::set<int> released;
        bool all = false;
        gate.setInsideHook([&] {
            std::unique_lock lk(m);
            const int ticket = ++entered;
            cv.notify_all();
            cv.wait(lk, [&] { return all || released.count(ticket) > 0; });
        });
        std::vector<std::thread> callers;
        const auto letGo = qScopeGuard([&] {
            {
                std::lock_guard lk(m);
                all = true;
                cv.notify_all();
            }
            for (auto &t : callers)
                if (t.joinable())
                    t.join();
        });
        const auto check = [&](const char *address, bool suspect) {
            callers.emplace_back([&gate, &made, address, suspect] {
                try {
                    gate.verify(made, "pw", suspect, address);
                } catch (const ServiceStopping &) {
                }
            });
        };
        const auto hasEntered = [&](int count) {
            std::unique_lock lk(m);
            return cv.wait_for(lk, std::chrono::milliseconds(vst::test::entryTimeLeftMs()), [&] { return entered >= count; });
        };
        check("127.0.0.2", true); // a guess, in one thread
        QVERIFY(hasEntered(1));
        check("127.0.0.5", false); // a login, in the other
        QVERIFY(hasEntered(2));
        check("127.0.0.3", true); // another guess waits
        VST_TRY_COMPARE(gate.waiting("127.0.0.3"), 1);
        {
            std::lock_guard lk(m);
            released.insert(2);
            cv.notify_all();
        }
        callers[1].join(); // the login is done: its thread is free, and takes no guess
        QCOMPARE(gate.waiting("127.0.0.3"), 1);
        QCOMPARE(gate.running(), 1);
        check("127.0.0.4", false); // the next login runs at once
        QVERIFY(hasEntered(3));
        QCOMPARE(gate.waiting("127.0.0.4"), 0);
        QCOMPARE(gate.waiting("127.0.0.3"), 1);
    }
};

VESTORIA_TEST(TestFairness)
#include "tst_fairness.moc"
