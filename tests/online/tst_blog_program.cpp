#include "Fixtures.h"
#include "StandinServer.h"
#include "TestMain.h"
#include "Waits.h"

#include "online/HtmlViewer.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QByteArray sandboxNote = "runs without the web engine's sandbox";
} // namespace

// The program itself, as the user running the tests starts it (as root on the CI
// machine): with nothing of the web engine's in its environment it chooses its
// first wardrobe, switches the wardrobe (which makes the forum window, hidden) and
// opens the forum, whose page loads, and it is still running.
class TestBlogProgram : public QObject {
    Q_OBJECT

    vst::test::StandinServer server;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
    }

    // The program loads none of the large libraries used only now and then at
    // start: the web engine, Qt Multimedia (with the sound server's client) and
    // ImageMagick. Only their modules link them.
    void onlyTheModulesLinkTheirLibraries_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QByteArray>("library");
        QTest::addColumn<QByteArrayList>("absentFromProgram");
        QTest::newRow("web engine") << u"vestoria-webview.so"_s << QByteArray("libqt6webenginewidgets")
                                    << QByteArrayList{"webengine"};
        QTest::newRow("multimedia") << u"vestoria-camera.so"_s << QByteArray("libqt6multimedia")
                                    << QByteArrayList{"libqt6multimedia", "libpulse", "libsndfile"};
        QTest::newRow("imagemagick") << u"vestoria-magick"_s << QByteArray("libmagick++")
                                     << QByteArrayList{"libmagick", "liblcms2", "libfftw3"};
    }
    void onlyTheModulesLinkTheirLibraries()
    {
        QFETCH(QString, module);
        QFETCH(QByteArray, library);
        QFETCH(QByteArrayList, absentFromProgram);
        const auto libraries = [](const QString &file) {
            QProcess ldd;
            ldd.start(u"ldd"_s, {file});
            if (!ldd.waitForFinished(vst::test::entryTimeLeftMs()) || ldd.exitCode() != 0)
                return QByteArray();
            return ldd.readAllStandardOutput().toLower();
        };
        const QByteArray linked = libraries(vst::test::buildDir() + u"/bin/"_s + module);
        if (linked.isEmpty())
            QSKIP("ldd cannot list the libraries here");
        QVERIFY2(linked.contains(library), linked.constData());
        const QByteArray program = libraries(vst::test::buildDir() + u"/bin/vestoria"_s);
        QVERIFY(program.contains("libqt6widgets"));
        for (const QByteArray &name : absentFromProgram)
            QVERIFY2(!program.contains(name), qPrintable(QString::fromLatin1(name + " in:\n" + program)));
    }

    // Without the module (this test program's folders hold none) the viewer reports
    // every load as failed, naming the file it looked for.
    void withoutTheModuleEveryLoadFails()
    {
        qputenv("VESTORIA_APP_DIR", QFile::encodeName(vst::test::newFolder(u"app"_s)));
        QWidget parent;
        HtmlViewer *viewer = makeWebEngineViewer(&parent);
        qunsetenv("VESTORIA_APP_DIR");
        QVERIFY(!webViewModuleLoaded());
        QVERIFY(!webViewOf(viewer));
        QSignalSpy errors(viewer, &HtmlViewer::loadError);
        viewer->load(QUrl(u"http://127.0.0.1:9/foro/foro.php"_s));
        QVERIFY(errors.wait(vst::test::entryTimeLeftMs()));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.front().at(1).toString().contains(u"vestoria-webview.so"_s));
        // A load cancelled before its report reports nothing: once a marker queued
        // after both loads has come, only the second one has reported.
        viewer->load(QUrl(u"http://127.0.0.1:9/foro/foro.php"_s));
        viewer->cancel();
        viewer->load(QUrl(u"http://127.0.0.1:9/foro/foro.php"_s));
        bool marker = false;
        QTimer::singleShot(0, viewer, [&marker] { marker = true; });
        VST_TRY_VERIFY(marker);
        QCOMPARE(errors.size(), 2);
    }

    void theForumOpensAndTheProgramRuns()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : env.keys())
            if (name.startsWith(u"QTWEBENGINE_"_s) || name == u"VESTORIA_APP_DIR"_s)
                env.remove(name);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"XDG_DATA_HOME"_s, vst::test::newFolder(u"data"_s));
        env.insert(u"VESTORIA_MAKER_URL"_s, server.makerUrl().toString());
        env.insert(u"VESTORIA_CATALOGUE_URL"_s, server.catalogueUrl().toString());
        env.insert(u"VESTORIA_WEATHER_URL"_s, server.weatherUrl().toString());
        env.insert(u"VESTORIA_TEST_STEPS"_s, u"welcome,switch=1,forum"_s);

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(vst::test::buildDir() + u"/bin/vestoria"_s, QStringList());
        QVERIFY2(program.waitForStarted(vst::test::entryTimeLeftMs()), qPrintable(program.errorString()));

        QByteArray out;
        // Ends at the first report of the forum page, or when the program ends.
        (void)vst::test::waitFor([&] {
            out += program.readAllStandardOutput();
            return program.state() == QProcess::NotRunning || out.contains("forum page loaded")
                || out.contains("forum page failed");
        });
        out += program.readAllStandardOutput();
        const bool running = program.state() == QProcess::Running;
        program.terminate();
        if (!program.waitForFinished(vst::test::entryTimeLeftMs()))
            program.kill();
        program.waitForFinished(vst::test::entryTimeLeftMs());
        const QByteArray err = program.readAllStandardError();

        QVERIFY2(running, qPrintable(u"the program ended (status %1); its output:\n"_s.arg(program.exitCode())
                                     + QString::fromLocal8Bit(out + err)));
        // The wardrobe switch made the forum window, and the forum button showed it.
        QVERIFY2(out.contains("step done switch=1\n") && out.contains("step done forum\n"), out.constData());
        QVERIFY2(out.contains("forum page loaded /foro/foro.php\n"), out.constData());
        // Run as root, the program says once that the web view has no sandbox;
        // otherwise it says nothing of it.
        QCOMPARE(err.count(sandboxNote), geteuid() == 0 ? 1 : 0);
    }
};

VESTORIA_TEST(TestBlogProgram)
#include "tst_blog_program.moc"
