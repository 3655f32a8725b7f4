#include "Crypto.h"
#include "Http.h"
#include "Lockout.h"
#include "Site.h"
#include "Storage.h"
#include "TestMain.h"
#include "Text.h"
#include "StandinsTestUtil.h"
#include "Waits.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vst::standins;

namespace {

// Holds every hash that enters the gate until release(), and tells how many are
// held; while one is held, whether the storage lock was free.
class HeldHashes {
public:
    explicit HeldHashes(Site &site) : m_site(site)
    {
        site.hashing.setInsideHook([this] {
            std::unique_lock lk(m_mutex);
            ++m_held;
            // Tried from another thread: the hashing thread would be granted a
            // recursive lock that it holds. Other requests take the lock for a moment
            // now and then; a lock held for the whole hash is never had.
            bool free = false;
            std::thread([&] {
                const QDeadlineTimer giveUp = vst::test::entryDeadline();
                while (!free && !giveUp.hasExpired()) {
                    free = m_site.db.tryLock().owns_lock();
                    std::this_thread::yield();
                }
            }).join();
            m_storageFreeEveryTime = m_storageFreeEveryTime && free;
            m_changed.notify_all();
            m_changed.wait(lk, [this] { return m_released; });
        });
    }
    ~HeldHashes()
    {
        release();
        m_site.hashing.setInsideHook({});
    }
    // Whether `count` hashes are held before the entry's time is up.
    [[nodiscard]] bool waitForHeld(int count)
    {
        std::unique_lock lk(m_mutex);
        return m_changed.wait_for(lk, std::chrono::milliseconds(vst::test::entryTimeLeftMs()),
                                  [&] { return m_held >= count; });
    }
    void release()
    {
        std::lock_guard lk(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool storageWasFree()
    {
        std::lock_guard lk(m_mutex);
        return m_storageFreeEveryTime;
    }

private:
    Site &m_site;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_released = false;
    bool m_storageFreeEveryTime = true;
};

Request form(const std::string &path, const std::string &body, const std::string &peer = "127.0.0.1")
{
    Request r;
    r.method = "POST";
    r.path = path;
    r.headers.emplace("content-type", "application/x-www-form-urlencoded");
    r.body = body;
    r.peer = peer;
    return r;
}

// A clock that the test moves, for the lockout and the paces; safe from any thread.
class FakeClock {
public:
    std::chrono::steady_clock::time_point operator()() const { return m_start + std::chrono::milliseconds(m_ms.load()); }
    void advance(std::chrono::steady_clock::duration by)
    {
        m_ms += std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
    }

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::atomic<long long> m_ms{0};
};

Request get(const std::string &path, const std::string &query = {})
{
    Request r;
    r.method = "GET";
    r.path = path;
    r.query = query;
    return r;
}

} // namespace

// Password hashes are slow on purpose: none runs under the storage lock, only a few
// run at once, and requests that need none never wait for one.
class TestHashing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(cryptoInit());
        std::string error;
        QVERIFY2(m_db.open(m_dir.filePath(QStringLiteral("s.sqlite")).toStdString(), error), error.c_str());
        // The gate takes as many callers waiting as it has hashing threads, and one
        // more, all from one address if need be: few hashes fill it, and however the
        // callers meet at the gate, one more than it runs at once always finds a place.
        const int hashThreads = HashGate::defaultSlots();
        m_site.reset(new Site{"http://127.0.0.1:1/", m_db, SigningKey{}, HashGate{hashThreads, hashThreads + 1, hashThreads + 1}});
        // Where the hashes run and who waits for them is tested here, not what they
        // cost: light hashes, and callers that wait for the hashes the test holds as
        // long as it holds them.
        m_site->hashing.setHashCost(HashCost::Light);
        m_site->hashing.setWaitLimit(std::chrono::minutes(10));
        addAllRoutes(m_router, *m_site);
        // Two identities to post under, made before any hash is held.
        QCOMPARE(m_router.dispatch(form("/foro/nuevo_mensaje.php", "dato1=Ann&dato2=pw-ann-1&mensaje=hi")).body,
                 std::string("mensaje=nuevo"));
        for (const char *account : {"servicio=alta&texto_un=shop1&texto_ps=pass1&nombre=Shop&activa=1",
                                    "servicio=alta&texto_un=shop3&texto_ps=pass3&activa=1",
                                    "servicio=alta&texto_un=shop4&texto_ps=pass4&activa=1"}) {
            const Reply made = m_router.dispatch(form("/orbel/tienda_abm_libre.php", account));
            QVERIFY(made.body.find("<confirmacion>alta</confirmacion>") != std::string::npos);
        }
        QCOMPARE(m_router.dispatch(form("/foro/nuevo_mensaje.php", "dato1=Locky&dato2=pw-locky&mensaje=hi")).body,
                 std::string("mensaje=nuevo"));
    }

    // Every service that checks or makes a hash, each with every slot of the gate
    // taken by it and one more waiting: the storage lock stays free throughout, and
    // requests that need no hash are answered meanwhile.
    void hashesRunOutsideTheStorageLockAndAreBounded_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("forum, wrong password") << QByteArray("/foro/nuevo_mensaje.php") << QByteArray("dato1=Ann&dato2=wrong&mensaje=hi");
        QTest::newRow("forum, new nickname") << QByteArray("/foro/nuevo_mensaje.php") << QByteArray("dato1=Newcomer&dato2=pw-new&mensaje=hi");
        QTest::newRow("login") << QByteArray("/orbel/tienda_consulta.php") << QByteArray("texto_un=shop3&texto_ps=wrong");
        QTest::newRow("new account") << QByteArray("/orbel/tienda_abm_libre.php")
                                     << QByteArray("servicio=alta&texto_un=shop2&texto_ps=pass2&activa=1");
        QTest::newRow("account change") << QByteArray("/orbel/tienda_abm_libre.php")
                                        << QByteArray("servicio=modificacion&texto_un=shop1&texto_ps=pass1&nombre=S&activa=1");
        QTest::newRow("collection query") << QByteArray("/orbel/tienda_colecciones_consulta.php")
                                          << QByteArray("texto_un=shop1&texto_ps=pass1");
        QTest::newRow("collection save") << QByteArray("/orbel/tienda_colecciones_abm.php")
                                         << QByteArray("texto_un=shop1&texto_ps=pass1&texto_sx=M&nombre_coleccion=C");
    }

    void hashesRunOutsideTheStorageLockAndAreBounded()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        const int capacity = m_site->hashing.capacity();
        std::vector<std::thread> posters;
        {
            HeldHashes held(*m_site);
            // Released and joined however the block is left.
            const auto joinAll = qScopeGuard([&] {
                held.release();
                for (auto &t : posters)
                    if (t.joinable())
                        t.join();
            });
            for (int i = 0; i <= capacity; ++i)
                posters.emplace_back([&] { m_router.dispatch(form(path.toStdString(), body.toStdString())); });
            QVERIFY(held.waitForHeld(capacity));
            // The one more waits at the gate, not inside it.
            while (m_site->hashing.waiting() < 1)
                std::this_thread::yield();
            QCOMPARE(m_site->hashing.running(), capacity);
            QCOMPARE(m_site->hashing.waiting(), 1);

            // Requests that need no hash are answered while every slot is taken.
            QCOMPARE(m_router.dispatch(get("/foro/foro.php", "nada=1")).status, 200);
            QCOMPARE(m_router.dispatch(get("/weather/globalweather.asmx/GetWeather", "CityName=Paris&CountryName=France")).status, 200);
            QCOMPARE(m_router.dispatch(get("/orbel/archivos/marca_00000001.jpg")).status, 404);
            QCOMPARE(m_router.dispatch(form("/comunicacion_soft/mandar_mail.php", "mensaje=hello")).body, std::string("correo=ok"));
            QCOMPARE(m_router.dispatch(form("/foro/nuevo_mensaje.php", "dato1=vozorozad&dato2=vozorozad&mensaje=x")).body,
                     std::string("mensaje=ok"));
            QVERIFY(held.storageWasFree());
        }
        QCOMPARE(m_site->hashing.running(), 0);
    }

    // The server's hashes are made by helper processes. One killed under a hash is
    // started again and the hash made all the same; stopping the gate cuts a hash
    // under way short (its caller gives up as a waiting one does), and leaves no
    // helper behind. The helper is held stopped (SIGSTOP) while the hash is in it.
    void helpersAreStartedAgainAndCutOnStop()
    {
        const std::string program =
            QFileInfo(vst::test::StandinServer::binaryPath()).dir().filePath(QStringLiteral("vestoria-hasher")).toStdString();
        std::string error;
        {
            HashGate gate(1);
            QVERIFY(!gate.useHasher("/nonexistent/vestoria-hasher", error));
            QVERIFY(error.find("/nonexistent/vestoria-hasher") != std::string::npos);
        }
        HashGate gate(1);
        gate.setHashCost(HashCost::Light); // passed on to the helpers
        QVERIFY2(gate.useHasher(program, error), error.c_str());
        const QList<qint64> first = standins_test::hashingHelpers(::getpid());
        QCOMPARE(first.size(), 1);

        QCOMPARE(::kill(pid_t(first[0]), SIGSTOP), 0);
        std::string made;
        std::thread hashing([&] {
            try {
                made = gate.hash("pw");
            } catch (const ServiceStopping &) {
            }
        });
        while (gate.running() < 1)
            std::this_thread::yield();
        QCOMPARE(::kill(pid_t(first[0]), SIGKILL), 0);
        hashing.join();
        QCOMPARE(verifyPassword(made, "pw"), std::optional<bool>(true));
        QVERIFY2(made.starts_with("$argon2id$v=19$m=8,t=1,p=1$"), made.c_str());
        const QList<qint64> second = standins_test::hashingHelpers(::getpid());
        QCOMPARE(second.size(), 1);
        QVERIFY(second[0] != first[0]);

        QCOMPARE(::kill(pid_t(second[0]), SIGSTOP), 0);
        std::atomic<bool> gaveUp = false, ended = false;
        std::thread checking([&] {
            try {
                gate.verify(made, "pw");
            } catch (const ServiceStopping &) {
                gaveUp = true;
            }
            ended = true;
        });
        // Should the stop not end it, the helper is let go, so that the test ends.
        const auto letGo = qScopeGuard([&] {
            ::kill(pid_t(second[0]), SIGCONT);
            checking.join();
        });
        while (gate.running() < 1)
            std::this_thread::yield();
        gate.stop();
        VST_TRY_VERIFY(ended);
        QVERIFY(gaveUp);
        QVERIFY(standins_test::hashingHelpers(::getpid()).isEmpty());
    }

    void stoppingSendsTheWaitingAway()
    {
        HashGate gate(1);
        std::mutex m;
        std::condition_variable cv;
        bool inside = false, release = false;
        gate.setInsideHook([&] {
            std::unique_lock lk(m);
            inside = true;
            cv.notify_all();
            cv.wait(lk, [&] { return release; });
        });
        std::string made;
        std::thread first([&] { made = gate.hash("pw"); });
        {
            std::unique_lock lk(m);
            cv.wait(lk, [&] { return inside; });
        }
        bool gaveUp = false;
        std::thread second([&] {
            try {
                gate.verify(made, "pw");
            } catch (const ServiceStopping &) {
                gaveUp = true;
            }
        });
        while (gate.waiting() < 1)
            std::this_thread::yield();
        gate.stop();
        second.join();
        QVERIFY(gaveUp);
        {
            std::lock_guard lk(m);
            release = true;
            cv.notify_all();
        }
        first.join();
        // The hash that was running finished, and it is a good one.
        QCOMPARE(verifyPassword(made, "pw"), std::optional<bool>(true));
        QVERIFY_THROWS_EXCEPTION(ServiceStopping, gate.hash("later"));
    }

    // After Lockout::kFreeWrong wrong passwords from an attacker, the owner's right
    // password from another address is held for its turn, not refused: it is
    // checked (one hash more) when the spacing has passed, and opens the account.
    void theRightPasswordGetsInUnderAttack_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("wrong");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<QByteArray>("refused"); // a part of the refusal
        QTest::addColumn<QByteArray>("taken");   // a part of the answer to the right password
        QTest::newRow("forum") << QByteArray("/foro/nuevo_mensaje.php") << QByteArray("dato1=LOCKY&dato2=guess&mensaje=x")
                               << QByteArray("dato1=Locky&dato2=pw-locky&mensaje=x") << QByteArray("mensaje=mal")
                               << QByteArray("mensaje=ok");
        QTest::newRow("store login") << QByteArray("/orbel/tienda_consulta.php") << QByteArray("texto_un=shop4&texto_ps=guess")
                                     << QByteArray("texto_un=shop4&texto_ps=pass4") << QByteArray("<tienda_pk>0</tienda_pk>")
                                     << QByteArray("<mensaje>Welcome back");
    }

    void theRightPasswordGetsInUnderAttack()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, wrong);
        QFETCH(QByteArray, right);
        QFETCH(QByteArray, refused);
        QFETCH(QByteArray, taken);
        std::atomic<int> hashes{0};
        m_site->hashing.setInsideHook([&] { ++hashes; });
        FakeClock clock;
        m_site->lockout.setClock(std::ref(clock));
        const auto restore = qScopeGuard([this] {
            m_site->hashing.setInsideHook({});
            m_site->lockout.setClock({});
        });
        const auto answer = [&](const QByteArray &body, const char *peer) {
            return QByteArray::fromStdString(m_router.dispatch(form(path.toStdString(), body.toStdString(), peer)).body);
        };
        for (int i = 1; i <= Lockout::kFreeWrong; ++i) {
            QVERIFY(answer(wrong, "127.0.0.2").contains(refused));
            QCOMPARE(hashes.load(), i);
        }
        // The attacker's next guess waits for the account's next turn; while it
        // waits, one more from the same address is answered at once, unchecked.
        QByteArray attackers, owners;
        std::thread attacker([&] { attackers = answer(wrong, "127.0.0.2"); });
        std::thread owner;
        const auto joinAll = qScopeGuard([&] {
            for (std::thread *t : {&attacker, &owner}) {
                if (!t->joinable())
                    continue;
                clock.advance(std::chrono::milliseconds(Lockout::kMaxDelayMs));
                m_site->lockout.wake();
                t->join();
            }
        });
        while (m_site->lockout.held() < 1)
            std::this_thread::yield();
        QVERIFY(answer(wrong, "127.0.0.2").contains(refused));
        owner = std::thread([&] { owners = answer(right, "127.0.0.1"); });
        while (m_site->lockout.held() < 2)
            std::this_thread::yield();
        QCOMPARE(hashes.load(), Lockout::kFreeWrong);

        // At the turn the owner's address, which has not been guessing, goes first.
        clock.advance(std::chrono::milliseconds(Lockout::kFirstDelayMs));
        m_site->lockout.wake();
        owner.join();
        QVERIFY2(owners.contains(taken), owners.constData());
        QCOMPARE(hashes.load(), Lockout::kFreeWrong + 1);
        QCOMPARE(m_site->lockout.held(), 1);
        // The attacker's guess is checked at the turn after, spaced out further.
        clock.advance(Lockout::delayAfter(Lockout::kFreeWrong + 1) - std::chrono::milliseconds(1));
        m_site->lockout.wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a guess let through now would be counted
        QCOMPARE(hashes.load(), Lockout::kFreeWrong + 1);
        clock.advance(std::chrono::milliseconds(1));
        m_site->lockout.wake();
        attacker.join();
        QVERIFY(attackers.contains(refused));
        QCOMPARE(hashes.load(), Lockout::kFreeWrong + 2);
    }

    // Wrong passwords for one account, sent at once from one address, get no more
    // hashes than the free ones, and one more waits; the rest are answered at once.
    void aCrowdOfWrongPasswordsGetsFewHashes()
    {
        Lockout lockout;
        int now = 0, held = 0;
        for (int i = 0; i < 50; ++i) {
            const Lockout::Ticket t = lockout.admit("account", "127.0.0.2");
            now += t.admission == Lockout::Admission::Now ? 1 : 0;
            held += t.admission == Lockout::Admission::Held ? 1 : 0;
        }
        QCOMPARE(now, Lockout::kFreeWrong);
        QCOMPARE(held, 1);
        // Another account is not held up by it.
        QVERIFY(lockout.admit("other", "127.0.0.2").admission == Lockout::Admission::Now);
    }

    // Feedback is paced per client address as forum posts are per nickname, and so
    // is the default nickname, which everyone may post as.
    void feedbackAndTheDefaultNicknameArePacedPerAddress_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("taken");
        QTest::addColumn<QByteArray>("refused");
        QTest::newRow("feedback") << QByteArray("/comunicacion_soft/mandar_mail.php")
                                  << QByteArray("nombre_real=A&email=a%40b.c&tema=t&mensaje=hello") << QByteArray("correo=ok")
                                  << QByteArray("correo=mal");
        QTest::newRow("default nickname") << QByteArray("/foro/nuevo_mensaje.php")
                                          << QByteArray("dato1=vozorozad&dato2=vozorozad&mensaje=hi") << QByteArray("mensaje=ok")
                                          << QByteArray("mensaje=mal");
    }

    void feedbackAndTheDefaultNicknameArePacedPerAddress()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, taken);
        QFETCH(QByteArray, refused);
        FakeClock clock;
        m_site->forumPace.setClock(std::ref(clock));
        m_site->feedbackPace.setClock(std::ref(clock));
        const auto restore = qScopeGuard([this] {
            m_site->forumPace.setClock({});
            m_site->feedbackPace.setClock({});
        });
        const auto send = [&](const char *peer) {
            return QByteArray::fromStdString(m_router.dispatch(form(path.toStdString(), body.toStdString(), peer)).body);
        };
        // Addresses of this row only: the paces are the site's.
        const std::string flooder = "127.0.1." + std::to_string(QTest::currentDataTag()[0]);
        const std::string other = "127.0.2." + std::to_string(QTest::currentDataTag()[0]);
        for (int i = 0; i < PostPace::kBurst; ++i)
            QCOMPARE(send(flooder.c_str()), taken);
        QCOMPARE(send(flooder.c_str()), refused);
        QCOMPARE(send(other.c_str()), taken);
        clock.advance(std::chrono::seconds(PostPace::kSecondsPerPost));
        QCOMPARE(send(flooder.c_str()), taken);
        QCOMPARE(send(flooder.c_str()), refused);
    }

    // One nickname posts PostPace::kBurst messages at once, then one every
    // kSecondsPerPost; past that its posts are refused in the forum's form.
    void postsOfOneNicknameArePaced()
    {
        PostPace::Clock::time_point now = PostPace::Clock::now();
        m_site->forumPace.setClock([&now] { return now; });
        const auto restore = qScopeGuard([this] { m_site->forumPace.setClock({}); });
        const auto postAs = [this](const char *nick) {
            return m_router.dispatch(form("/foro/nuevo_mensaje.php", std::string("dato1=") + nick + "&dato2=pw-pace&mensaje=m")).body;
        };
        QCOMPARE(postAs("Pacer"), std::string("mensaje=nuevo"));
        for (int i = 1; i < PostPace::kBurst; ++i)
            QCOMPARE(postAs("Pacer"), std::string("mensaje=ok"));
        QCOMPARE(postAs("Pacer"), std::string("mensaje=mal"));
        QCOMPARE(postAs("PACER"), std::string("mensaje=mal"));
        // Other nicknames post as before.
        QCOMPARE(postAs("Other pacer"), std::string("mensaje=nuevo"));
        now += std::chrono::seconds(PostPace::kSecondsPerPost);
        QCOMPARE(postAs("Pacer"), std::string("mensaje=ok"));
        QCOMPARE(postAs("Pacer"), std::string("mensaje=mal"));
    }

    // With every slot taken and an address holding all the places it may, one more
    // request of that address is answered at once in its service's own form; the
    // same request from another address takes the place of one of the first
    // address's and is served next.
    void aFullGateIsSharedBetweenAddresses_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("refused"); // a part of the answer
        QTest::addColumn<QByteArray>("served");  // a part of the answer when served
        QTest::newRow("forum") << QByteArray("/foro/nuevo_mensaje.php") << QByteArray("dato1=Ann&dato2=pw-ann-1&mensaje=hi")
                               << QByteArray("mensaje=mal") << QByteArray("mensaje=ok");
        QTest::newRow("login") << QByteArray("/orbel/tienda_consulta.php") << QByteArray("texto_un=shop1&texto_ps=pass1")
                               << QByteArray("<tienda_pk>0</tienda_pk>") << QByteArray("<mensaje>Welcome back");
        QTest::newRow("account save") << QByteArray("/orbel/tienda_abm_libre.php")
                                      << QByteArray("servicio=alta&texto_un=shop9&texto_ps=pass9&activa=1")
                                      << QByteArray("<confirmacion>no modifico</confirmacion>")
                                      << QByteArray("<confirmacion>alta</confirmacion>");
        QTest::newRow("collection query") << QByteArray("/orbel/tienda_colecciones_consulta.php")
                                          << QByteArray("texto_un=shop1&texto_ps=pass1")
                                          << QByteArray("<confirmacion>cuenta no valida</confirmacion>")
                                          << QByteArray("<confirmacion>");
    }

    void aFullGateIsSharedBetweenAddresses()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, refused);
        QFETCH(QByteArray, served);
        const int capacity = m_site->hashing.capacity();
        const int share = m_site->hashing.maxWaitingPerAddress();
        const std::string flooder = "127.0.0.2";
        std::vector<std::thread> fillers;
        static int made = 0;
        std::thread innocent;
        QByteArray innocents;
        {
            HeldHashes held(*m_site);
            const auto joinAll = qScopeGuard([&] {
                held.release();
                for (auto &t : fillers)
                    t.join();
                if (innocent.joinable())
                    innocent.join();
            });
            // New accounts one after the other from one address, each in the gate
            // before the next comes, until the address holds its share.
            for (int i = 0; i < capacity + share; ++i) {
                const std::string account = "servicio=alta&texto_un=filler" + std::to_string(++made) + "&texto_ps=pw-f&activa=1";
                fillers.emplace_back([this, account, flooder] {
                    m_router.dispatch(form("/orbel/tienda_abm_libre.php", account, flooder));
                });
                // The slots taken first, each held, then the places.
                if (i < capacity)
                    QVERIFY(held.waitForHeld(i + 1));
                else
                    while (m_site->hashing.waiting(flooder) < i + 1 - capacity)
                        std::this_thread::yield();
            }
            const Reply r = m_router.dispatch(form(path.toStdString(), body.toStdString(), flooder));
            QCOMPARE(r.status, 200);
            QVERIFY2(QByteArray::fromStdString(r.body).contains(refused), r.body.c_str());
            QCOMPARE(m_site->hashing.waiting(flooder), share);

            // Another address finds a place and waits for its hash.
            innocent = std::thread([&] {
                innocents = QByteArray::fromStdString(m_router.dispatch(form(path.toStdString(), body.toStdString(), "127.0.0.1")).body);
            });
            while (m_site->hashing.waiting("127.0.0.1") < 1)
                std::this_thread::yield();
            QVERIFY(m_site->hashing.waiting() <= m_site->hashing.maxWaiting());
        }
        QVERIFY2(innocents.contains(served), innocents.constData());
    }

private:
    QTemporaryDir m_dir;
    Storage m_db;
    std::unique_ptr<Site> m_site;
    Router m_router;
};

VESTORIA_TEST(TestHashing)
#include "tst_hashing.moc"
