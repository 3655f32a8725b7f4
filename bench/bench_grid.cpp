// How long the main window takes to display a placard of many garments, beside the
// time that merely decoding their thumbnails takes.
//
//   bench_grid [garments ...] [--runs N]      (default: 500 1000 2000, 7 runs)
//
// For each count it fills a temporary wardrobe with that many garments in one
// placard, each with its own 100-pixel JPEG thumbnail, opens the main window
// offscreen and times Principal::Mostrar_ropa(true) end to end: the query, closing
// the previous grid (its controls deleted too), reading every thumbnail, making and
// placing every control, and painting what shows. The decode figure reads the same
// files with the same reader and nothing else. Each figure is the median of the runs.

#include "shared/PlacardIcons.h"
#include "core/Vestoria.h"
#include "main_window/Principal.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWardrobe = 4; // a woman's wardrobe of the template
constexpr int kPlacard = 59; // its first placard

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A thumbnail with some detail in it, so that it decodes like a photograph would.
QImage thumbnail(int i, QRandomGenerator &rng)
{
    static const QSize sizes[] = {{100, 75}, {75, 100}, {100, 100}, {100, 67}};
    const QSize size = sizes[i % 4];
    QImage img(size, QImage::Format_RGB32);
    const QColor base = QColor::fromHsv(int(rng.bounded(360)), 80 + int(rng.bounded(150)), 90 + int(rng.bounded(150)));
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(rng.bounded(40)) - 20 + ((x / 7 + y / 5) % 2) * 25;
            line[x] = qRgb(std::clamp(base.red() + n, 0, 255), std::clamp(base.green() + n, 0, 255),
                           std::clamp(base.blue() + n, 0, 255));
        }
    }
    return img;
}

void fill(int count, QRandomGenerator &rng)
{
    App().Db->execute(QStringLiteral("DELETE FROM ropa"));
    App().Db->commit();
    const QString mini = App().Directorio + QStringLiteral("/Cloth_database/mini");
    QDir(mini).removeRecursively();
    QDir().mkpath(mini);
    for (int i = 0; i < count; ++i) {
        const auto key = App().Db->insert(QStringLiteral("ropa"),
                                          {{QStringLiteral("placard_fk"), kPlacard},
                                           {QStringLiteral("guardarropa_fk"), kWardrobe},
                                           {QStringLiteral("nombre"), QStringLiteral("garment %1").arg(i)},
                                           {QStringLiteral("notas"), QString()},
                                           {QStringLiteral("verano"), i % 2},
                                           {QStringLiteral("media"), 1},
                                           {QStringLiteral("invierno"), (i / 2) % 2},
                                           {QStringLiteral("rojo"), int(rng.bounded(256))},
                                           {QStringLiteral("verde"), int(rng.bounded(256))},
                                           {QStringLiteral("azul"), int(rng.bounded(256))},
                                           {QStringLiteral("puntaje"), int(rng.bounded(6))}});
        if (!key)
            qFatal("insert failed: %s", qPrintable(App().Db->errorMessage()));
        thumbnail(i, rng).save(App().garmentPicturePath(QStringLiteral("mini"), *key), "JPEG", 85);
    }
    App().Db->commit();
}

QStringList thumbnailFiles()
{
    QStringList files;
    vst::RecordSet rs = App().Db->select(QStringLiteral("SELECT ropa_pk FROM ropa ORDER BY puntaje DESC, ropa_pk DESC"));
    for (rs.first(); !rs.eof(); rs.next())
        files << App().garmentPicturePath(QStringLiteral("mini"), rs.integer(QStringLiteral("ropa_pk")));
    return files;
}

double timeDisplay(Principal *p)
{
    QElapsedTimer t;
    t.start();
    p->Mostrar_ropa(true);
    // What the event loop does next: the closed controls deleted, the new ones
    // polished, the visible ones painted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    p->repaint();
    return t.nsecsElapsed() / 1e6;
}

double timeDecode(const QStringList &files)
{
    QElapsedTimer t;
    t.start();
    qint64 pixels = 0;
    for (const QString &f : files)
        pixels += vst::Picture::fromFile(f).width();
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

    std::vector<int> counts;
    int runs = 7;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else if (args.at(i).toInt() > 0)
            counts.push_back(args.at(i).toInt());
    }
    if (counts.empty())
        counts = {500, 1000, 2000};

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

    Principal *p = vst::win<Principal>();
    p->show();
    p->Reloj_clima->stop();
    p->Reloj_actualizador->stop();
    QCoreApplication::processEvents();

    QRandomGenerator rng(20261212);
    std::printf("%9s %12s %12s %7s %16s\n", "garments", "display ms", "decode ms", "ratio", "display us/item");
    for (int count : counts) {
        fill(count, rng);
        const QStringList files = thumbnailFiles();
        timeDisplay(p); // warm: the files in the page cache, the grid of this size once
        timeDecode(files);
        std::vector<double> display, decode;
        for (int r = 0; r < runs; ++r) {
            display.push_back(timeDisplay(p));
            decode.push_back(timeDecode(files));
        }
        if (p->closet()->Largo_ropa != count)
            qFatal("the grid shows %d garments, not %d", p->closet()->Largo_ropa, count);
        const double d = median(display), c = median(decode);
        std::printf("%9d %12.1f %12.1f %7.2f %16.1f\n", count, d, c, d / c, d * 1000.0 / count);
        std::fflush(stdout);
    }

    p->closet()->Reloj_mostrar_ropa->stop();
    vst::registry::closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
