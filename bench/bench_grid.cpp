// How long the main window takes to display a placard of many garments, beside the
// time that merely decoding their thumbnails takes.
//
//   bench_grid [garments ...] [--runs N]      (default: 500 1000 2000, 7 runs)
//
// For each count it fills a temporary wardrobe with that many garments in one
// placard, each with its own 100-pixel JPEG thumbnail, opens the main window
// offscreen and times Principal::Mostrar_ropa(true): to the first screen painted
// (the query, the previous grid closed and deleted, the controls of the visible
// rows made with their thumbnails, placed and painted), and to the whole grid read
// (every other thumbnail read on the thread pool). The decode figure reads the same
// files one after the other with the same reader and nothing else. The scroll
// figure is the slowest step of a scroll from top to bottom, half a row a step,
// started right after a display. Each figure is the median of the runs.

#include "BenchWardrobe.h"
#include "shared/PlacardIcons.h"
#include "core/Vestoria.h"
#include "main_window/ClosetBrowser.h"
#include "main_window/GarmentGrid.h"
#include "main_window/Principal.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;

QStringList thumbnailFiles()
{
    QStringList files;
    vst::RecordSet rs = App().Db->select(QStringLiteral("SELECT ropa_pk FROM ropa ORDER BY puntaje DESC, ropa_pk DESC"));
    for (rs.first(); !rs.eof(); rs.next())
        files << App().garmentPicturePath(QStringLiteral("mini"), rs.integer(QStringLiteral("ropa_pk")));
    return files;
}

double elapsedMs(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Counts the paint events of grid garments.
class PaintCounter : public QObject {
public:
    int painted = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<Ropa_cv *>(watched))
            ++painted;
        return false;
    }
};
PaintCounter *paints = nullptr;

// What the event loop does next after a change to the grid: the closed controls
// deleted, the new ones polished, what changed painted (garments among it).
void settle(Principal *)
{
    const int before = paints->painted;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    if (paints->painted == before)
        qFatal("no garment was painted");
}

struct GridTimes {
    double firstScreen = 0; // the visible rows painted
    double whole = 0;       // and every thumbnail of the grid read
};

GridTimes timeDisplay(Principal *p)
{
    QElapsedTimer t;
    t.start();
    p->Mostrar_ropa(true);
    settle(p);
    GridTimes d;
    d.firstScreen = elapsedMs(t);
    while (p->closet()->decodingThumbnails())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    d.whole = elapsedMs(t);
    return d;
}

// Shows the grid again and scrolls it from the top to the bottom at once, half a
// row a step, while the thread pool is still reading: the slowest step, placing
// and painting included.
double worstScrollStep(Principal *p)
{
    p->Mostrar_ropa(true);
    settle(p);
    QScrollBar *bar = p->closet()->Barra_ropa_sb;
    double worst = 0;
    for (int v = grid::pitch / 2; v <= bar->maximum(); v += grid::pitch / 2) {
        QElapsedTimer t;
        t.start();
        bar->setValue(v);
        settle(p);
        worst = std::max(worst, elapsedMs(t));
    }
    while (p->closet()->decodingThumbnails())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return worst;
}

double timeDecode(const QStringList &files)
{
    QElapsedTimer t;
    t.start();
    qint64 pixels = 0;
    for (const QString &f : files)
        pixels += vst::Picture::fromFile(f, 100).width();
    const double ms = t.nsecsElapsed() / 1e6;
    if (pixels == 0)
        qFatal("no thumbnail decoded");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const auto [counts, runs] = bench::arguments(app.arguments(), {500, 1000, 2000});

    using bench::kPlacard;
    using bench::kWardrobe;
    QTemporaryDir tmp;
    const QString db = tmp.path() + QStringLiteral("/Cloth_database/Vestoria.rsd");
    QDir().mkpath(tmp.path() + QStringLiteral("/Cloth_database"));
    if (!QFile::copy(QStringLiteral(VESTORIA_TEMPLATE_DB), db))
        qFatal("template database missing: %s (build the project first)", VESTORIA_TEMPLATE_DB);
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);

    Vestoria vestoria;
    App().Db = std::make_unique<vst::Db>();
    if (!App().Db->connect(db))
        qFatal("cannot open %s", qPrintable(db));
    App().Configuracion_recordset = App().Db->select(QStringLiteral("select * from configuracion"));
    App().Configuracion_recordset.first();
    App().loadSettings();
    App().Directorio = tmp.path();
    App().Icono_placard = crearMatrizPlacares();
    App().Guardarropa_id = kWardrobe;
    App().loadWardrobe();

    PaintCounter counter;
    paints = &counter;
    app.installEventFilter(&counter);
    Principal *p = vst::win<Principal>();
    p->show();
    p->Reloj_clima->stop();
    p->Reloj_actualizador->stop();
    QCoreApplication::processEvents();

    QRandomGenerator rng(20261212);
    std::printf("%8s %10s %10s %10s %8s %8s %10s %10s\n", "garments", "first ms", "whole ms", "decode ms",
                "first/d", "whole/d", "us/item", "scroll ms");
    for (int count : counts) {
        bench::fill(count, rng);
        const QStringList files = thumbnailFiles();
        timeDisplay(p); // warm: the files in the page cache, the grid of this size once
        timeDecode(files);
        std::vector<double> first, whole, decode, scroll;
        for (int r = 0; r < runs; ++r) {
            const GridTimes d = timeDisplay(p);
            first.push_back(d.firstScreen);
            whole.push_back(d.whole);
            decode.push_back(timeDecode(files));
        }
        for (int r = 0; r < runs; ++r)
            scroll.push_back(worstScrollStep(p));
        if (p->closet()->Largo_ropa != count)
            qFatal("the grid shows %d garments, not %d", p->closet()->Largo_ropa, count);
        const double f = median(first), w = median(whole), c = median(decode);
        std::printf("%8d %10.1f %10.1f %10.1f %8.3f %8.2f %10.1f %10.1f\n", count, f, w, c, f / c, w / c,
                    w * 1000.0 / count, median(scroll));
        std::fflush(stdout);
    }

    p->closet()->Reloj_mostrar_ropa->stop();
    vst::registry::closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
