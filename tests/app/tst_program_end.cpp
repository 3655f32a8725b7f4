#include "Fixtures.h"
#include "ProgramRun.h"
#include "StandinServer.h"
#include "TestMain.h"
#include "Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The program's end with a picture decode under way that never stops (a library
// that reports no progress within its pass over a large picture): the program
// stops every read, gives them a moment, and ends without waiting for the one
// still under way, before the statics it uses are destroyed, with the status its
// quit gave and its run's own folder removed.
class TestProgramEnd : public QObject {
    Q_OBJECT

    vst::test::StandinServer server;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
    }

    void theProgramEndsDespiteAReadThatNeverStops_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("status");
        QTest::newRow("the program's quit") << u"hold-read"_s << 0;
        QTest::newRow("a quit of status 3") << u"hold-read=3"_s << 3;
    }
    void theProgramEndsDespiteAReadThatNeverStops()
    {
        QFETCH(QString, step);
        QFETCH(int, status);
        const QString temp = vst::test::newFolder(u"temp"_s);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"VESTORIA_APP_DIR"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"TMPDIR"_s, temp);
        env.insert(u"XDG_DATA_HOME"_s, vst::test::newFolder(u"data"_s));
        env.insert(u"VESTORIA_MAKER_URL"_s, server.makerUrl().toString());
        env.insert(u"VESTORIA_CATALOGUE_URL"_s, server.catalogueUrl().toString());
        env.insert(u"VESTORIA_WEATHER_URL"_s, server.weatherUrl().toString());
        env.insert(u"VESTORIA_TEST_STEPS"_s, u"welcome,"_s + step);

        vst::test::ProgramRun started(env);
        QProcess &program = started.process;
        QVERIFY2(started.started(), qPrintable(program.errorString()));

        // The quit comes once the decode is under way: from there the program ends.
        QByteArray out;
        const QByteArray quit = "step done " + step.toLatin1() + '\n';
        (void)vst::test::waitFor([&] {
            out += program.readAllStandardOutput();
            return out.contains(quit) || program.state() == QProcess::NotRunning;
        });
        QElapsedTimer sinceTheQuit;
        sinceTheQuit.start();
        QVERIFY2(out.contains(quit), out.constData());
        QVERIFY(program.waitForFinished(vst::test::entryTimeLeftMs()));
        const qint64 took = sinceTheQuit.elapsed();
        out += program.readAllStandardOutput();
        const QByteArray err = program.readAllStandardError();

        // It ended by itself, with its quit's status, at once: the stopped reads
        // are given a tenth of a second, never the seconds of a decode (the bound
        // leaves a loaded machine room for the end's own work, a fraction of a
        // second).
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(u"it crashed:\n"_s + QString::fromLocal8Bit(err)));
        QVERIFY2(program.exitCode() == status,
                 qPrintable(u"status %1:\n"_s.arg(program.exitCode()) + QString::fromLocal8Bit(err)));
        QVERIFY2(took < 5000, qPrintable(u"it ended %1 ms after its quit"_s.arg(took)));
        // Its run's own folder, made while it ran, went with it.
        const qsizetype at = out.indexOf("run folder ");
        QVERIFY2(at >= 0, out.constData());
        const QString run = QString::fromLocal8Bit(out.mid(at + 11, out.indexOf('\n', at) - at - 11));
        QVERIFY2(run.startsWith(temp + u"/vestoria-"_s), qPrintable(run));
        QVERIFY2(!QFileInfo::exists(run), qPrintable(run));
        QCOMPARE(QDir(QFileInfo(run).path()).entryList({u"run-*"_s}, QDir::AllEntries | QDir::Hidden), QStringList());
    }
};

VESTORIA_TEST(TestProgramEnd)
#include "tst_program_end.moc"
