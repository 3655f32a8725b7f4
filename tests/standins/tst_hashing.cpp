#include "Crypto.h"
#include "Http.h"
#include "Site.h"
#include "Storage.h"
#include "TestMain.h"
#include "Text.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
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
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!free && std::chrono::steady_clock::now() < giveUp) {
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
    void waitForHeld(int count)
    {
        std::unique_lock lk(m_mutex);
        m_changed.wait(lk, [&] { return m_held >= count; });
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

Request form(const std::string &path, const std::string &body)
{
    Request r;
    r.method = "POST";
    r.path = path;
    r.headers.emplace("content-type", "application/x-www-form-urlencoded");
    r.body = body;
    return r;
}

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
        m_site.reset(new Site{"http://127.0.0.1:1/", m_db, SigningKey{}});
        addAllRoutes(m_router, *m_site);
        // Two identities to post under, made before any hash is held.
        QCOMPARE(m_router.dispatch(form("/foro/nuevo_mensaje.php", "dato1=Ann&dato2=pw-ann-1&mensaje=hi")).body,
                 std::string("mensaje=nuevo"));
        const Reply account = m_router.dispatch(form(
            "/orbel/tienda_abm_libre.php", "servicio=alta&texto_un=shop1&texto_ps=pass1&nombre=Shop&activa=1"));
        QVERIFY(account.body.find("<confirmacion>alta</confirmacion>") != std::string::npos);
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
        QTest::newRow("login") << QByteArray("/orbel/tienda_consulta.php") << QByteArray("texto_un=shop1&texto_ps=wrong");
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
            held.waitForHeld(capacity);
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
        QVERIFY(verifyPassword(made, "pw"));
        QVERIFY_THROWS_EXCEPTION(ServiceStopping, gate.hash("later"));
    }

private:
    QTemporaryDir m_dir;
    Storage m_db;
    std::unique_ptr<Site> m_site;
    Router m_router;
};

VESTORIA_TEST(TestHashing)
#include "tst_hashing.moc"
