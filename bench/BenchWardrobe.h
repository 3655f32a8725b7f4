#pragma once

// What the benchmarks share: a wardrobe of the template filled with garments of
// one placard, each with its own 100-pixel JPEG thumbnail, and the median of runs.

#include "core/Vestoria.h"

#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace bench {

inline constexpr int kWardrobe = 4; // a woman's wardrobe of the template
inline constexpr int kPlacard = 59; // its first placard

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A thumbnail with some detail in it, so that it decodes like a photograph would.
inline QImage thumbnail(int i, QRandomGenerator &rng)
{
    static const QSize sizes[] = {{100, 75}, {75, 100}, {100, 100}, {100, 67}};
    const QSize size = sizes[i % 4];
    QImage img(size, QImage::Format_RGB32);
    const int h = int(rng.bounded(360)), s = 80 + int(rng.bounded(150)), v = 90 + int(rng.bounded(150));
    const QColor base = QColor::fromHsv(h, s, v);
    const int r = base.red(), g = base.green(), b = base.blue();
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(rng.bounded(40)) - 20 + ((x / 7 + y / 5) % 2) * 25;
            line[x] = qRgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255), std::clamp(b + n, 0, 255));
        }
    }
    return img;
}

// A benchmark's command line: the garment counts (or the defaults), then --runs N.
struct Arguments {
    std::vector<int> counts;
    int runs = 7;
};
inline Arguments arguments(const QStringList &args, std::vector<int> defaults)
{
    Arguments a;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            a.runs = std::max(1, args.at(++i).toInt());
        else if (args.at(i).toInt() > 0)
            a.counts.push_back(args.at(i).toInt());
    }
    if (a.counts.empty())
        a.counts = std::move(defaults);
    return a;
}

// Replaces every garment of the open database with `count` garments of the
// placard, in a mix of seasons, each with its thumbnail in the data folder.
inline void fill(int count, QRandomGenerator &rng)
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

} // namespace bench
