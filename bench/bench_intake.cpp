// How long the garment editor takes to turn a camera photograph into a stored
// garment, beside the time that merely decoding the photograph at full size takes.
//
//   bench_intake [megapixels ...] [--runs N]      (default: 12 24, 5 runs)
//
// For each size it writes a JPEG photograph with some detail in it (4:3 for 12
// megapixels, 3:2 for 24), then times, each as the median of the runs:
//   decode   reading the file at full size with Qt's reader, nothing else;
//   add      the editor's whole path: the file read for the intake (decoded
//            straight to its fitted size), the large picture, the preview, the
//            thumbnail and the colour estimate (Visor::loadPictureFile, whose
//            decode runs on the loaders' pool and is waited for), the reset
//            of the adjustments, then Add: the insert and commit into a temporary
//            wardrobe and the two JPEG writes;
//   full     the same path with the photograph decoded at full size first, as a
//            reader without scaled decoding would, for comparison.
// It checks that both paths give pictures of the sizes the fitting rule gives.

#include "core/Vestoria.h"
#include "garments/GarmentPicture.h"
#include "garments/PictureFiles.h"
#include "garments/Visor.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeIt(int runs, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(ms);
}

// A photograph-like picture: soft gradients, a pattern and sensor noise, so that
// it compresses and decodes like a real one.
QImage photograph(const QSize &size)
{
    QRandomGenerator rng(7);
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(rng.bounded(24)) - 12;
            const int stripe = ((x / 40 + y / 30) % 2) * 30;
            line[x] = qRgb(std::clamp(60 + x * 140 / size.width() + n + stripe, 0, 255),
                           std::clamp(90 + y * 100 / size.height() + n, 0, 255), std::clamp(150 - stripe + n, 0, 255));
        }
    }
    return img;
}

QSize sizeFor(int megapixels)
{
    if (megapixels == 24)
        return {6000, 4000};
    if (megapixels == 12)
        return {4000, 3000};
    const int w = int(std::sqrt(megapixels * 1e6 * 4 / 3));
    return {w, w * 3 / 4};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::vector<int> sizes;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i].toInt() > 0)
            sizes.push_back(args[i].toInt());
    }
    if (sizes.empty())
        sizes = {12, 24};

    QTemporaryDir folder;
    const QString data = folder.path() + QStringLiteral("/data");
    QDir().mkpath(data + QStringLiteral("/Cloth_database/mini"));
    QDir().mkpath(data + QStringLiteral("/Cloth_database/grandes"));
    const QString dbPath = data + QStringLiteral("/Cloth_database/Vestoria.rsd");
    if (!QFile::copy(QStringLiteral(VESTORIA_TEMPLATE_DB), dbPath)) {
        std::fprintf(stderr, "no template database at %s\n", VESTORIA_TEMPLATE_DB);
        return 2;
    }
    QFile::setPermissions(dbPath, QFile::ReadOwner | QFile::WriteOwner);

    Vestoria vestoria;
    App().Db = std::make_unique<vst::Db>();
    if (!App().Db->connect(dbPath))
        return 2;
    App().Directorio = data;
    App().Guardarropa_id = 4;

    Visor *editor = vst::win<Visor>();
    std::printf("garment intake and Add, median of %d runs (ms)\n", runs);
    std::printf("%-12s %10s %10s %10s %12s %12s\n", "photograph", "decode", "add", "full+add", "add/decode",
                "full/decode");
    int failures = 0;
    for (const int mp : sizes) {
        const QSize size = sizeFor(mp);
        const QString path = folder.path() + QStringLiteral("/photo_%1.jpg").arg(mp);
        photograph(size).save(path, "JPEG", 92);

        const double decode = timeIt(runs, [&] {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            if (reader.read().isNull())
                ++failures;
        });

        auto add = [&](bool scaled) {
            editor->Limpia_visor();
            if (scaled) {
                // Decoded on the loaders' pool; its landing resets the adjustments.
                editor->loadPictureFile(path);
                while (editor->isLoadingPicture())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            } else {
                editor->Imagen_carga = picture_files::read(path);
                editor->Foto_nueva();
                editor->Resetea_editor();
            }
            editor->Agregar_Action();
        };
        const double scaled = timeIt(runs, [&] { add(true); });
        const QSize large = editor->Imagen_completa.size();
        const QSize thumb = editor->Imagen_mini.size();
        const double full = timeIt(runs, [&] { add(false); });

        const QSize ruleLarge = garment_picture::largeSize(size);
        const QSize ruleThumb = garment_picture::thumbnailSize(ruleLarge);
        const bool sizesOk = large == ruleLarge && thumb == ruleThumb && editor->Imagen_completa.size() == ruleLarge
            && editor->Imagen_mini.size() == ruleThumb;
        if (!sizesOk)
            ++failures;
        std::printf("%-12s %10.1f %10.1f %10.1f %12.2f %12.2f\n",
                    qPrintable(QStringLiteral("%1 MP %2x%3").arg(mp).arg(size.width()).arg(size.height())), decode,
                    scaled, full, scaled / decode, full / decode);
        std::printf("%-12s large %dx%d, thumbnail %dx%d%s\n", "", large.width(), large.height(), thumb.width(),
                    thumb.height(), sizesOk ? " (as the fitting rule gives)" : "  SIZES DIFFER FROM THE RULE");
    }
    vst::registry::closeAll();
    return failures ? 1 : 0;
}
