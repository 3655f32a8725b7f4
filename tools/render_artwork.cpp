// Renders the built-in SVG artwork at build time into picture files of its pixels
// (shared/ArtworkFile.h), so that the program takes finished pictures instead of
// drawing, or even decoding, them on every start.
//
//   render_artwork <output folder> <file.svg> ...   (writes <output folder>/<file>.art)

#include "shared/ArtworkFile.h"
#include "shared/ArtworkRender.h"

#include <QDir>
#include <QSaveFile>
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
        const QByteArray picture = artwork::pack(artwork::render(args.at(i)));
        const QString name = out + QLatin1Char('/') + QFileInfo(args.at(i)).completeBaseName() + QStringLiteral(".art");
        QSaveFile file(name);
        if (picture.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size()
            || !file.commit()) {
            std::fprintf(stderr, "render_artwork: cannot render %s into %s\n", qPrintable(args.at(i)), qPrintable(name));
            return 1;
        }
    }
    return 0;
}
