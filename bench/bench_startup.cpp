// How long the program takes from its start to the first garment painted in the
// main window, step by step, beside a floor: the least Qt Widgets program that
// shows one thumbnail where the first garment shows (bench_floor).
//
//   bench_startup [garments ...] [--runs N] [--program FILE]
//                 (default: 1 5000, 7 runs, the program built beside it)
//
// For each count it makes a data folder of its own (the template wardrobe, the
// women's wardrobe chosen, that many garments in its first placard, each with its
// own 100-pixel JPEG thumbnail). Each run starts the program afresh with the probe
// library preloaded (StartupProbe.cpp), which reports the time of each step and
// ends the program when a grid garment receives its first paint event; the floor
// program is started the same way. The online services point at a closed port.
//
// It runs offscreen, and also on the X server of DISPLAY when that is set (a
// virtual one such as Xvfb will do). The runs alternate, floor and program and
// count by count, so that a busy moment of the machine falls on all of them. The
// figures are medians, in ms from the start of the process.

#include "BenchWardrobe.h"
#include "core/Vestoria.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

const QString kTemplate = QStringLiteral(VESTORIA_RESOURCES "/Vestoria");

// The steps the probe reports, in their order.
const char *const kSteps[] = {"main", "application", "constructed", "shown", "painted"};
const char *const kStepNames[] = {"process start -> main()", "application object", "main window constructed",
                                  "main window shown", "first garment painted"};
constexpr int kStepCount = 5;
// The pause before each start, in milliseconds.
constexpr unsigned long kSettleMs = 100;

long long now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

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

// One start: the time of each step, and where the garment was painted.
struct Run {
    double ms[kStepCount] = {};
    QPoint garment;
    QSize window;
};

struct Child {
    QString program;
    QStringList arguments;
    QProcessEnvironment env;
};

Run timeStart(const Child &c)
{
    QProcess child;
    child.setProcessEnvironment(c.env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const long long start = now();
    child.start(c.program, c.arguments);
    QByteArray out;
    while (!out.contains("probe painted")) {
        if (!child.waitForReadyRead(60000))
            qFatal("%s ended or stalled before painting a garment", qPrintable(c.program));
        out += child.readAllStandardOutput();
    }
    child.waitForFinished(10000);
    out += child.readAllStandardOutput();

    Run run;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 3 || f[0] != "probe")
            continue;
        for (int s = 0; s < kStepCount; ++s)
            if (f[1] == kSteps[s])
                run.ms[s] = (f[2].toLongLong() - start) / 1e6;
        if (f[1] == "painted" && f.size() >= 7) {
            run.garment = QPoint(f[3].toInt(), f[4].toInt());
            run.window = QSize(f[5].toInt(), f[6].toInt());
        }
    }
    // A step the program went through unseen takes the time of the next one.
    for (int s = kStepCount - 2; s >= 0; --s)
        if (run.ms[s] <= 0)
            run.ms[s] = run.ms[s + 1];
    return run;
}

double medianOf(const std::vector<Run> &runs, int step)
{
    std::vector<double> v;
    for (const Run &r : runs)
        v.push_back(r.ms[step]);
    return bench::median(v);
}

QProcessEnvironment childEnvironment(const QString &root, const QString &platform, bool program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VESTORIA_PROBE));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("BENCH_PROBE_WINDOW"), program ? QStringLiteral("Principal") : QStringLiteral("FloorWindow"));
    env.insert(QStringLiteral("BENCH_PROBE_GARMENT"), program ? QStringLiteral("Ropa_cv") : QStringLiteral("FloorThumbnail"));
    if (program) {
        env.insert(QStringLiteral("VESTORIA_APP_DIR"), QStringLiteral(VESTORIA_APP_DIR));
        env.insert(QStringLiteral("VESTORIA_MAKER_URL"), QStringLiteral("http://127.0.0.1:9/"));
        env.insert(QStringLiteral("VESTORIA_CATALOGUE_URL"), QStringLiteral("http://127.0.0.1:9/catalogue/"));
        env.insert(QStringLiteral("VESTORIA_WEATHER_URL"), QStringLiteral("http://127.0.0.1:9/weather/"));
    }
    return env;
}

void measure(const QString &platform, const QString &program, const std::vector<int> &counts,
             const std::vector<QString> &roots, int runs)
{
    std::vector<Child> programs;
    for (const QString &root : roots)
        programs.push_back({program, {}, childEnvironment(root, platform, true)});
    // Warm runs: the files in the page cache, and the floor told where the garment goes.
    Run placed;
    for (const Child &c : programs)
        placed = timeStart(c);
    placed = timeStart(programs.front());
    const QString mini = roots.front() + QStringLiteral("/share/Vestoria/Cloth_database/mini");
    const QStringList thumbnails = QDir(mini).entryList(QDir::Files, QDir::Name);
    if (thumbnails.isEmpty())
        qFatal("no thumbnail in %s", qPrintable(mini));
    const Child floor{QStringLiteral(VESTORIA_FLOOR),
                      {mini + QLatin1Char('/') + thumbnails.first(), QString::number(placed.garment.x()),
                       QString::number(placed.garment.y()), QString::number(placed.window.width()),
                       QString::number(placed.window.height())},
                      childEnvironment(roots.front(), platform, false)};
    timeStart(floor);

    std::vector<Run> floorRuns;
    std::vector<std::vector<Run>> programRuns(counts.size());
    // The order turns by one each run, and each start waits a moment after the one
    // before: a start right after the program has ended runs some milliseconds
    // slower (the system is still putting the last process away), which would
    // otherwise always fall on the same count.
    const size_t starts = counts.size() + 1;
    for (int r = 0; r < runs; ++r) {
        for (size_t k = 0; k < starts; ++k) {
            const size_t which = (k + size_t(r)) % starts;
            QThread::msleep(kSettleMs);
            if (which == 0)
                floorRuns.push_back(timeStart(floor));
            else
                programRuns[which - 1].push_back(timeStart(programs[which - 1]));
        }
    }

    std::printf("\n%s (QT_QPA_PLATFORM), medians of %d runs, ms from the process start\n", qPrintable(platform), runs);
    std::printf("%-26s %8s %8s %7s", "step", "floor", "1st", "ratio");
    for (size_t c = 1; c < counts.size(); ++c)
        std::printf(" %8s %7s", qPrintable(QString::number(counts[c])), "vs 1st");
    std::printf("\n");
    for (int s = 0; s < kStepCount; ++s) {
        const double f = medianOf(floorRuns, s), base = medianOf(programRuns[0], s);
        std::printf("%-26s %8.1f %8.1f %7.2f", kStepNames[s], f, base, base / f);
        for (size_t c = 1; c < counts.size(); ++c) {
            const double m = medianOf(programRuns[c], s);
            std::printf(" %8.1f %7.2f", m, m / base);
        }
        std::printf("\n");
    }
    std::printf("(1st: %d garment%s; ratio: over the floor; vs 1st: over the 1st count)\n", counts[0],
                counts[0] == 1 ? "" : "s");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto [counts, runs] = bench::arguments(app.arguments(), {1, 5000});
    QString program = QStringLiteral(VESTORIA_APP_DIR "/bin/vestoria");
    if (const qsizetype i = app.arguments().indexOf(QStringLiteral("--program")); i > 0 && i + 1 < app.arguments().size())
        program = app.arguments().at(i + 1);

    QTemporaryDir tmp;
    QRandomGenerator rng(20261213);
    std::vector<QString> roots;
    for (int count : counts) {
        roots.push_back(tmp.path() + QStringLiteral("/w%1-%2").arg(roots.size()).arg(count));
        makeDataFolder(roots.back(), count, rng);
    }

    std::printf("program: %s\n", qPrintable(program));
    measure(QStringLiteral("offscreen"), program, counts, roots, runs);
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        measure(QStringLiteral("xcb"), program, counts, roots, runs);
    else
        std::printf("\n(DISPLAY is not set: no run under X)\n");
    return 0;
}
