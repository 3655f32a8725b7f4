#include "Crypto.h"
#include "Lockout.h"
#include "PasswordHash.h"
#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace standins_test;
using vst::standins::verifyPassword;

namespace {

// Room for a hash's 64 MB: far less than that. As the server's helpers were run
// under `prlimit --as=40000000`.
constexpr rlim_t kLittleRoom = 40'000'000;

// A check's outcome as a number a child process can give as its exit code.
int code(std::optional<bool> right)
{
    return !right ? 2 : *right ? 1 : 0;
}

// The check made in a child process whose address space may grow by only a few
// megabytes (limited) or as it likes; the child's code(), or -1 when it did not end
// within the entry's time.
int checkedInChild(const std::string &hash, const std::string &password, bool limited)
{
    long pages = 0;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly))
        pages = statm.readAll().split(' ').value(0).toLong();
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit little{now + 16 * 1024 * 1024, now + 16 * 1024 * 1024};
        if (limited && (pages <= 0 || ::setrlimit(RLIMIT_AS, &little) != 0))
            ::_exit(3);
        ::_exit(code(verifyPassword(hash, password)));
    }
    if (pid < 0)
        return -1;
    const QDeadlineTimer deadline = vst::test::entryDeadline();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string madeWith(const char *password, unsigned long long opslimit, size_t memlimit, int algorithm)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password, std::strlen(password), opslimit, memlimit, algorithm) != 0)
        return {};
    return out;
}

// The soft limit of a process's address space (the hard one stays, so that it can
// be lifted again without privileges).
bool setAddressSpace(qint64 pid, rlim_t limit)
{
    rlimit r{};
    if (::prlimit(static_cast<pid_t>(pid), RLIMIT_AS, nullptr, &r) != 0)
        return false;
    r.rlim_cur = std::min(limit, r.rlim_max);
    return ::prlimit(static_cast<pid_t>(pid), RLIMIT_AS, &r, nullptr) == 0;
}

} // namespace

// A password check that could not run for want of memory is told apart from a wrong
// password: the service answers "busy" and counts no guess.
class TestPasswords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(vst::standins::cryptoInit()); }

    void aCheckWithoutMemoryIsNoAnswer_data()
    {
        QTest::addColumn<QByteArray>("hash");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<int>("outcome"); // code(): 1 right, 0 wrong, 2 not checked
        const std::string ours = vst::standins::hashPassword("pw-7781");
        QVERIFY(!ours.empty());
        std::string tampered = ours;
        tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == 'A' ? 'B' : 'A';
        const std::string argon2i = madeWith("pw-7781", 3, 8 * 1024 * 1024, crypto_pwhash_ALG_ARGON2I13);
        const std::string lighter = madeWith("pw-7781", 1, 8 * 1024 * 1024, crypto_pwhash_ALG_ARGON2ID13);
        QVERIFY(!argon2i.empty() && !lighter.empty());
        QTest::newRow("right") << QByteArray::fromStdString(ours) << QByteArray("pw-7781") << false << 1;
        QTest::newRow("wrong") << QByteArray::fromStdString(ours) << QByteArray("pw-7782") << false << 0;
        QTest::newRow("right, no memory") << QByteArray::fromStdString(ours) << QByteArray("pw-7781") << true << 2;
        QTest::newRow("wrong, no memory") << QByteArray::fromStdString(ours) << QByteArray("pw-7782") << true << 2;
        QTest::newRow("tampered hash") << QByteArray::fromStdString(tampered) << QByteArray("pw-7781") << false << 0;
        QTest::newRow("argon2i hash") << QByteArray::fromStdString(argon2i) << QByteArray("pw-7781") << false << 1;
        QTest::newRow("argon2i hash, wrong") << QByteArray::fromStdString(argon2i) << QByteArray("pw-778") << false << 0;
        QTest::newRow("other limits") << QByteArray::fromStdString(lighter) << QByteArray("pw-7781") << false << 1;
        QTest::newRow("not a hash") << QByteArray("$argon2id$v=19$m=65536,t=2,p=1$x$y") << QByteArray("pw") << false << 0;
        QTest::newRow("empty") << QByteArray() << QByteArray() << false << 0;
    }

    void aCheckWithoutMemoryIsNoAnswer()
    {
        QFETCH(QByteArray, hash);
        QFETCH(QByteArray, password);
        QFETCH(bool, limited);
        QFETCH(int, outcome);
        QCOMPARE(checkedInChild(hash.toStdString(), password.toStdString(), limited), outcome);
    }

    // Through the server, its password helpers under an address-space limit: every
    // service that checks or makes a hash gives its own refusal, a login with the
    // right password is "busy" and, as often as it is tried, counts as no guess.
    void theServerSaysBusyWhenItsHelpersFindNoMemory()
    {
        StandinServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        const Form account = {{QStringLiteral("servicio"), QStringLiteral("alta")},
                              {QStringLiteral("texto_un"), QStringLiteral("roomless.shop")},
                              {QStringLiteral("texto_ps"), QStringLiteral("roomless-pass")},
                              {QStringLiteral("activa"), QStringLiteral("1")}};
        QVERIFY(post(server, QStringLiteral("/orbel/tienda_abm_libre.php"), account).body.contains("<confirmacion>alta<"));
        const QList<qint64> helpers = hashingHelpers(server.processId());
        QVERIFY(!helpers.isEmpty());
        const auto lifted = qScopeGuard([&] {
            for (qint64 helper : helpers)
                setAddressSpace(helper, RLIM_INFINITY);
        });
        for (qint64 helper : helpers)
            QVERIFY(setAddressSpace(helper, kLittleRoom));

        const Form login = {{QStringLiteral("texto_un"), QStringLiteral("roomless.shop")},
                            {QStringLiteral("texto_ps"), QStringLiteral("roomless-pass")}};
        const QString loginPath = QStringLiteral("/orbel/tienda_consulta.php?nada=1");
        // More tries than the lockout lets go before it spaces the checks out.
        for (int i = 0; i <= vst::standins::Lockout::kFreeWrong; ++i) {
            const Xml busy(post(server, loginPath, login).body);
            QCOMPARE(busy.value("mensaje"), QStringLiteral("The server is busy; try again in a moment"));
            QCOMPARE(busy.value("tienda_pk"), QStringLiteral("0"));
        }
        const auto forum = post(server, QStringLiteral("/foro/nuevo_mensaje.php"),
                                {{QStringLiteral("dato1"), QStringLiteral("Roomless")},
                                 {QStringLiteral("dato2"), QStringLiteral("roomless-nick-pw")},
                                 {QStringLiteral("mensaje"), QStringLiteral("hello")}});
        QCOMPARE(forum.status, 200);
        QCOMPARE(forum.body, QByteArray("mensaje=mal"));
        Form another = account;
        another[1].second = QStringLiteral("roomless.other");
        QVERIFY(post(server, QStringLiteral("/orbel/tienda_abm_libre.php"), another).body.contains("<confirmacion>no modifico<"));

        // With room again the owner is let in at once: the busy tries were no wrong
        // passwords, so no check of the account waits for a turn.
        for (qint64 helper : helpers)
            QVERIFY(setAddressSpace(helper, RLIM_INFINITY));
        const Xml in(post(server, loginPath, login).body);
        QVERIFY2(in.value("mensaje").startsWith(QStringLiteral("Welcome back")), qPrintable(in.value("mensaje")));
    }
};

VESTORIA_TEST(TestPasswords)
#include "tst_passwords.moc"
