#include "StandinServer.h"
#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>

using vst::test::StandinServer;

namespace {

// The nice value of a process or thread (the 19th field of its stat line), or -100
// when it cannot be read.
int niceOf(qint64 id)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(id));
    if (!f.open(QIODevice::ReadOnly))
        return -100;
    const QByteArray line = f.readAll();
    // The name in parentheses may hold blanks: the fields are counted after it.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    bool ok = false;
    const int nice = fields.value(16).toInt(&ok);
    return ok ? nice : -100;
}

} // namespace

// The server's password helpers, with hashes at their full cost: a test of its own,
// as full hashes take long on a loaded machine.
class TestHashHelpers : public QObject {
    Q_OBJECT

private slots:
    // Password hashes are made by helper processes that the server starts beside
    // itself: the server's own memory never takes a hash's 64 MB, and a helper that
    // was killed is started again for the next password, which is checked as before.
    void passwordsAreHashedByHelpersStartedAgainWhenKilled()
    {
        StandinServer server;
        QVERIFY(server.start());
        const qint64 pid = server.processId();
        const QList<qint64> helpers = standins_test::hashingHelpers(pid);
        QVERIFY(!helpers.isEmpty());
        // They hash at the server's own priority: a login is not put behind the rest
        // of a busy machine's work.
        for (qint64 helper : helpers)
            QCOMPARE(niceOf(helper), niceOf(pid));
        for (const QString &thread : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QCOMPARE(niceOf(thread.toLongLong()), niceOf(pid));
        const auto post = [&](const char *path, const QByteArray &body) {
            return StandinServer::fetch(server.url(QString::fromLatin1(path)), "POST", body,
                                        "application/x-www-form-urlencoded").body;
        };
        const long before = standins_test::statusKb(pid, "VmRSS");
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
        clear.close();
        QVERIFY(post("/orbel/tienda_abm_libre.php", "servicio=alta&texto_un=helper1&texto_ps=pass1&activa=1")
                    .contains("<confirmacion>alta</confirmacion>"));
        QVERIFY(post("/orbel/tienda_consulta.php", "texto_un=helper1&texto_ps=pass1").contains("Welcome back"));
        const long grewKb = standins_test::statusKb(pid, "VmHWM") - before;
        QVERIFY2(grewKb < 32 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grewKb)));

        for (qint64 helper : helpers)
            QCOMPARE(::kill(pid_t(helper), SIGKILL), 0);
        QVERIFY(post("/orbel/tienda_consulta.php", "texto_un=helper1&texto_ps=pass1").contains("Welcome back"));
        QVERIFY(post("/orbel/tienda_consulta.php", "texto_un=helper1&texto_ps=wrong").contains("Invalid username or password"));
        const QList<qint64> now = standins_test::hashingHelpers(pid);
        QVERIFY(!now.isEmpty());
        for (qint64 helper : now)
            QVERIFY(!helpers.contains(helper));
        QCOMPARE(server.stop(), 0);
    }

private:
};

VESTORIA_TEST(TestHashHelpers)
#include "tst_hashhelpers.moc"
