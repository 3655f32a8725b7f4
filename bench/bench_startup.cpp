// How long the program takes from its start to the first garment painted in the
// main window, for a wardrobe whose first placard holds few or many garments.
//
//   bench_startup [garments ...] [--runs N]      (default: 1 5000, 7 runs)
//
// For each count it makes a data folder of its own (the template wardrobe, the
// women's wardrobe chosen, that many garments in its first placard, each with its
// own 100-pixel JPEG thumbnail). Each run starts this program again as the real
// program (`--child`: the same start-up as vestoria's, offscreen, the online
// services pointed at a closed port), which writes one line when a grid garment
// receives its first paint event and ends there. The figure is the wall time from
// starting the process to that line, the median of the runs; the runs of the
// counts alternate, so that a busy moment of the machine falls on all of them.
// The last column is each count's time over the first count's.

#include "BenchWardrobe.h"
#include "app/Main.h"
#include "core/Vestoria.h"
#include "platform/Files.h"
#include "shared/ui/ArrayControls.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// ---- the child: the real program, told to report its first painted garment

class FirstGarmentPainted : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<Ropa_cv *>(watched)) {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

void watchFirstPaint()
{
    if (qEnvironmentVariableIsSet("BENCH_STARTUP_CHILD"))
        QCoreApplication::instance()->installEventFilter(new FirstGarmentPainted);
}
Q_COREAPP_STARTUP_FUNCTION(watchFirstPaint)

// ---- the parent

const QString kTemplate = QStringLiteral(VESTORIA_RESOURCES "/Vestoria");

// A data folder of the template holding `count` garments, under `root`/share.
void makeDataFolder(const QString &root, int count, QRandomGenerator &rng)
{
    const QString folder = root + QStringLiteral("/share/Vestoria");
    QDir().mkpath(root + QStringLiteral("/share"));
    if (!vst::files::copyFolder(kTemplate, folder))
        qFatal("cannot copy %s (build the project first)", qPrintable(kTemplate));
    const QString db = folder + QStringLiteral("/Cloth_database/Vestoria.rsd");
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    QDir().mkpath(folder + QStringLiteral("/Cloth_database/grandes"));

    Vestoria vestoria;
    App().Db = std::make_unique<vst::Db>();
    if (!App().Db->connect(db))
        qFatal("cannot open %s", qPrintable(db));
    App().Directorio = folder;
    App().Db->execute(QStringLiteral("UPDATE configuracion SET guardarropa_fk=%1, autoactualiza=0").arg(bench::kWardrobe));
    App().Db->commit();
    bench::fill(count, rng);
    App().Db.reset();
}

double timeStart(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_STARTUP_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("VESTORIA_APP_DIR"), QStringLiteral(VESTORIA_APP_DIR));
    env.insert(QStringLiteral("VESTORIA_MAKER_URL"), QStringLiteral("http://127.0.0.1:9/"));
    env.insert(QStringLiteral("VESTORIA_CATALOGUE_URL"), QStringLiteral("http://127.0.0.1:9/catalogue/"));
    env.insert(QStringLiteral("VESTORIA_WEATHER_URL"), QStringLiteral("http://127.0.0.1:9/weather/"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    QByteArray out;
    while (!out.contains("painted\n")) {
        if (!child.waitForReadyRead(60000))
            qFatal("the program ended or stalled before painting a garment");
        out += child.readAllStandardOutput();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    child.waitForFinished(10000);
    return ms;
}

int parent(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto [counts, runs] = bench::arguments(app.arguments(), {1, 5000});

    QTemporaryDir tmp;
    QRandomGenerator rng(20261213);
    std::vector<QString> roots;
    for (int count : counts) {
        roots.push_back(tmp.path() + QStringLiteral("/w%1-%2").arg(roots.size()).arg(count));
        makeDataFolder(roots.back(), count, rng);
        timeStart(roots.back()); // warm: the files in the page cache
    }
    std::vector<std::vector<double>> times(counts.size());
    for (int r = 0; r < runs; ++r)
        for (size_t c = 0; c < counts.size(); ++c)
            times[c].push_back(timeStart(roots[c]));

    std::printf("%9s %16s %7s\n", "garments", "first paint ms", "ratio");
    const double base = bench::median(times[0]);
    for (size_t c = 0; c < counts.size(); ++c) {
        const double m = bench::median(times[c]);
        std::printf("%9d %16.1f %7.2f\n", counts[c], m, m / base);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--child") == 0)
            return runVestoria(argc, argv);
    return parent(argc, argv);
}
