// Renders the built-in SVG artwork into PNG files at build time, so that the
// program reads finished pictures instead of drawing them on every start.
//
//   render_artwork <output folder> <file.svg> ...   (writes <output folder>/<file>.png)

#include "shared/ArtworkRender.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    // No display is needed, nor wanted, at build time.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: render_artwork <output folder> <file.svg> ...\n");
        return 2;
    }
    const QString out = args.at(1);
    QDir().mkpath(out);
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QImage picture = artwork::render(args.at(i));
        const QString png = out + QLatin1Char('/') + QFileInfo(args.at(i)).completeBaseName() + QStringLiteral(".png");
        if (picture.isNull() || !picture.save(png, "PNG")) {
            std::fprintf(stderr, "render_artwork: cannot render %s into %s\n", qPrintable(args.at(i)), qPrintable(png));
            return 1;
        }
    }
    return 0;
}
