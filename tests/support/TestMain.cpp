#include "TestMain.h"

#include "EntryLimit.h"

#include "online/HtmlViewer.h"
#include "shared/BuiltinPictures.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <limits>
#include <map>

namespace vst::test {
namespace {

std::map<QString, std::function<QObject *()>> &tests()
{
    static std::map<QString, std::function<QObject *()>> t;
    return t;
}

QString g_home;

} // namespace

void registerTest(const char *file, std::function<QObject *()> make)
{
    tests()[QFileInfo(QString::fromLocal8Bit(file)).completeBaseName()] = std::move(make);
}

QString homeDir() { return g_home; }

QString buildDir()
{
    return QString::fromLocal8Bit(qgetenv("VESTORIA_BUILD_DIR"));
}

QString sourceDir()
{
    return QString::fromLocal8Bit(qgetenv("VESTORIA_SOURCE_DIR"));
}

void closeServiceAddresses()
{
    // Nothing listens on the discard port of loopback: a request fails at once.
    qputenv("VESTORIA_MAKER_URL", "http://127.0.0.1:9/");
    qputenv("VESTORIA_CATALOGUE_URL", "http://127.0.0.1:9/catalogue/");
    qputenv("VESTORIA_WEATHER_URL", "http://127.0.0.1:9/weather/");
}

} // namespace vst::test

int main(int argc, char **argv)
{
    // The run's time (entryDeadline()) and its watchdog.
    vst::test::startEntryClock();
    // Every run gets a private HOME and data folders, and never a real screen.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    vst::test::g_home = home.path();
    const QByteArray h = QFile::encodeName(home.path());
    qputenv("HOME", h);
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("TMPDIR", h + "/tmp");
    QDir().mkpath(home.path() + QStringLiteral("/tmp"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vst::test::closeServiceAddresses();
    // No proxy a developer may have set stands between a test and its loopback
    // servers; the tests of proxies set their own.
    for (const char *proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                              "NO_PROXY"})
        qunsetenv(proxy);
    // The web view module's environment as the program sets it.
    prepareWebViewEnvironment();

    QApplication app(argc, argv);
    registerFonts(); // the program's fonts, as the program maps them
    QStringList args = app.arguments();
    QStringList which;
    if (args.size() > 1 && args.at(1).startsWith(QLatin1String("tst_")))
        which << args.takeAt(1);
    else
        for (const auto &t : vst::test::tests())
            which << t.first;

    int failures = 0;
    for (const QString &name : which) {
        auto it = vst::test::tests().find(name);
        if (it == vst::test::tests().end()) {
            qWarning("no test named %s", qPrintable(name));
            return 2;
        }
        std::unique_ptr<QObject> obj(it->second());
        vst::test::setEntryClass(obj->metaObject()->className());
        failures += QTest::qExec(obj.get(), args);
    }
    return failures ? 1 : 0;
}
