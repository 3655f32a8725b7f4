#include "Fixtures.h"
#include "TestMain.h"

#include "app/GraphicalSession.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The program ends before it makes any window; never reached when it works.
constexpr int kWait = 60000;
} // namespace

// Started where no window system can be had, the program says so in one line of
// its own and ends with a failure status, instead of Qt's abort that tells the
// user to reinstall it.
class TestGraphicalSession : public QObject {
    Q_OBJECT

private slots:
    void withoutADisplayTheProgramSaysSoAndEnds_data()
    {
        // Environment variables set for the start (all others of the window system
        // removed), and what the line names.
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("named");
        QTest::newRow("nothing set") << QStringList() << u"DISPLAY is not set"_s;
        QTest::newRow("a display that does not open")
            << QStringList{u"DISPLAY=:65000"_s} << u"the display :65000 cannot be opened"_s;
        QTest::newRow("X11 asked for, no DISPLAY")
            << QStringList{u"QT_QPA_PLATFORM=xcb"_s} << u"DISPLAY is not set (platform xcb)"_s;
        QTest::newRow("Wayland asked for, no WAYLAND_DISPLAY")
            << QStringList{u"QT_QPA_PLATFORM=wayland"_s, u"DISPLAY=:65000"_s}
            << u"WAYLAND_DISPLAY is not set (platform wayland)"_s;
        QTest::newRow("Wayland, then X11 with options")
            << QStringList{u"QT_QPA_PLATFORM=wayland;xcb:nograb"_s} << u"DISPLAY is not set (platform xcb)"_s;
    }
    void withoutADisplayTheProgramSaysSoAndEnds()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, named);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"XDG_SESSION_TYPE"_s})
            env.remove(name);
        for (const QString &setting : settings)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        env.insert(u"XDG_DATA_HOME"_s, vst::test::newFolder(u"data"_s));

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(vst::test::buildDir() + u"/bin/vestoria"_s, QStringList());
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        if (!program.waitForFinished(kWait)) {
            program.kill();
            program.waitForFinished();
            QFAIL("the program did not end");
        }
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(u"it crashed:\n"_s + err));
        QVERIFY2(program.exitCode() != 0, qPrintable(err));
        QVERIFY2(err.endsWith(u'\n') && err.count(u'\n') == 1, qPrintable(err));
        QVERIFY2(err.startsWith(u"Vestoria needs a graphical session"_s), qPrintable(err));
        QVERIFY2(err.contains(named), qPrintable(err));
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
    }

    // Where one of the platforms asked for needs no display, or is one the program
    // does not know, the choice is Qt's (the tests themselves run offscreen).
    void otherPlatformsAreLeftToQt_data()
    {
        QTest::addColumn<QByteArray>("platforms");
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<bool>("refused");
        QTest::newRow("offscreen") << QByteArray("offscreen") << QByteArrayList() << false;
        QTest::newRow("X11, else offscreen") << QByteArray("xcb;offscreen") << QByteArrayList() << false;
        QTest::newRow("VNC with options") << QByteArray("vnc:size=800x600") << QByteArrayList() << false;
        QTest::newRow("offscreen asked for in the arguments")
            << QByteArray("xcb") << QByteArrayList{"-platform", "offscreen"} << false;
        QTest::newRow("X11 asked for in the arguments")
            << QByteArray("offscreen") << QByteArrayList{"--platform", "xcb"} << true;
        QTest::newRow("X11 alone") << QByteArray("xcb") << QByteArrayList() << true;
    }
    void otherPlatformsAreLeftToQt()
    {
        QFETCH(QByteArray, platforms);
        QFETCH(QByteArrayList, arguments);
        QFETCH(bool, refused);
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", platforms);
        QByteArrayList args{"vestoria"};
        args += arguments;
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const QString said = missingGraphicalSession(int(args.size()), argv.data());
        qputenv("QT_QPA_PLATFORM", platform);
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        QCOMPARE(!said.isEmpty(), refused);
    }
};

VESTORIA_TEST(TestGraphicalSession)
#include "tst_graphical_session.moc"
