// How much processor time the ImageMagick reader process (vestoria-magick) takes
// for PSD and PICT pictures of every colour mode the program reads and of 1 to 24
// megapixels, started as the program starts it, beside the processor time the
// program gives it (magick_reads::readerSeconds, as the system holds it: read from
// the reader's /proc/PID/limits while it runs).
//
//   bench_magick_reads [--folder DIR] [--runs N] [--together N] [--factor F] [--only TEXT]...
//
// --folder  where the pictures are written, once (kept for the next run; by
//           default a folder of the system's temporary folder, kept too)
// --runs    reads of each picture at each size it is shown at (default 2)
// --together how many reads run at once, each on a thread of its own, as the
//           grid's threads read (default 1)
// --factor  the readers' processor time at F times their bound (default 1: as
//           the program gives it); a large F measures what a read needs where
//           the bound would cut it
// --only    reads only the pictures whose names hold the text (given again, any
//           of the texts)
//
// The pictures are written by ImageMagick (a photograph's gradients and its
// sensor's noise, which its run-length coding cannot shorten); the PSD modes it
// cannot write (Lab, multichannel, duotone) are its RGB, CMYK and grey files with
// the mode of their header changed, their channels as such a file holds them. An
// indexed PSD is not among them: Debian's ImageMagick reads none (its reader asks
// three channels of one).
// Each picture is read at the thumbnail's 100 pixels and the large picture's 640,
// through the program's own reading (picture_files::readResult). For each one it
// prints the most and the median processor time its readers took (wait4), the
// least bound they were given, the bound over the most (at least 4 is the aim),
// and how many reads gave no picture, or were cut at their bound. The bounds are
// set from these figures: run it quiet, beside busy processes (16 on 8 cores) and
// on two cores each busy twice over (taskset -c 0,1 beside four busy loops).

#include "garments/MagickReads.h"
#include "garments/PictureFiles.h"
#include "platform/PictureReader.h"

#include <Magick++.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Mode {
    const char *name;
    const char *coder;
    Magick::ColorspaceType space;
    int depth;
    bool alpha;
    bool palette;
    bool bitmap;
    int patchedMode; // the PSD mode written into the header instead, or -1
};

const Mode modes[] = {
    {"psd-rgb8", "PSD", Magick::sRGBColorspace, 8, false, false, false, -1},
    {"psd-rgb16", "PSD", Magick::sRGBColorspace, 16, false, false, false, -1},
    {"psd-rgba8", "PSD", Magick::sRGBColorspace, 8, true, false, false, -1},
    {"psd-rgba16", "PSD", Magick::sRGBColorspace, 16, true, false, false, -1},
    {"psd-grey8", "PSD", Magick::GRAYColorspace, 8, false, false, false, -1},
    {"psd-grey16", "PSD", Magick::GRAYColorspace, 16, false, false, false, -1},
    {"psd-cmyk8", "PSD", Magick::CMYKColorspace, 8, false, false, false, -1},
    {"psd-cmyk16", "PSD", Magick::CMYKColorspace, 16, false, false, false, -1},
    {"psd-bitmap", "PSD", Magick::GRAYColorspace, 1, false, false, true, -1},
    {"psd-lab8", "PSD", Magick::sRGBColorspace, 8, false, false, false, 9},
    {"psd-multichannel", "PSD", Magick::CMYKColorspace, 8, false, false, false, 7},
    {"psd-duotone", "PSD", Magick::GRAYColorspace, 8, false, false, false, 8},
    {"pict-rgb", "PICT", Magick::sRGBColorspace, 8, false, false, false, -1},
    {"pict-rgba", "PICT", Magick::sRGBColorspace, 8, true, false, false, -1},
    {"pict-indexed", "PICT", Magick::sRGBColorspace, 8, false, true, false, -1},
};

const QSize psdSizes[] = {{1155, 866},  {2000, 1500}, {2480, 3508}, {3000, 3000},
                          {4000, 3000}, {5000, 4000}, {6000, 4000}};
const QSize pictSizes[] = {{1155, 866}, {1300, 1300}, {1920, 1200}, {2000, 2000}, {2560, 1600},
                           {2400, 2400}, {4000, 1000}, {100, 2000},  {60, 2500}};

// A photograph: soft gradients under a sensor's noise.
Magick::Image photograph(const QSize &size)
{
    Magick::Image image;
    image.size(Magick::Geometry(size_t(size.width()), size_t(size.height())));
    image.read("gradient:#2080c0-#c04020");
    image.addNoise(Magick::GaussianNoise);
    return image;
}

QString write(const QString &folder, const Mode &mode, const QSize &size)
{
    const QString path = QStringLiteral("%1/%2-%3x%4.%5")
                             .arg(folder, QLatin1String(mode.name))
                             .arg(size.width())
                             .arg(size.height())
                             .arg(QString::fromLatin1(mode.coder).toLower());
    if (QFileInfo(path).size() > 0)
        return path;
    Magick::Image image = photograph(size);
    if (mode.alpha) {
        image.matte(true);
        image.opacity(Magick::Quantum(65535 / 3));
    }
    if (mode.bitmap) {
        image.type(Magick::BilevelType);
    } else if (mode.palette) {
        image.quantizeColors(200);
        image.quantize();
        image.type(Magick::PaletteType);
    } else if (mode.space != Magick::sRGBColorspace) {
        image.colorSpace(mode.space);
    } else {
        image.type(mode.alpha ? Magick::TrueColorMatteType : Magick::TrueColorType);
    }
    image.depth(size_t(mode.depth));
    const QString part = path + QStringLiteral(".part");
    image.write(std::string(mode.coder) + ':' + QFile::encodeName(part).toStdString());
    if (mode.patchedMode >= 0) {
        QFile file(part);
        const char bytes[2] = {0, char(mode.patchedMode)};
        if (!file.open(QIODevice::ReadWrite) || !file.seek(24) || file.write(bytes, 2) != 2) {
            file.remove();
            return {};
        }
    }
    QFile::rename(part, path);
    return path;
}

struct Job {
    QString path;
    QString name;
    const Mode *mode;
    QSize size;
    int side;
};

struct Tally {
    std::vector<qint64> ms;
    int leastBound = 0;
    int none = 0;
    int cut = 0;
    int tooLarge = 0;
    double peakShare = 0; // the most a reader held, over what it was counted at
};

// The bound of the reader last started on this thread, read as its picture
// comes (its limits are set once ImageMagick is loaded).
thread_local int boundHere = 0;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString folder = QDir::tempPath() + QStringLiteral("/vestoria-magick-bench");
    int runs = 2, together = 1;
    double factor = 1;
    QStringList only;
    const QStringList args = app.arguments();
    if (args.size() % 2 == 0) {
        std::fprintf(stderr, "%s takes a value\n", qPrintable(args.last()));
        return 2;
    }
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--folder")
            folder = args[i + 1];
        else if (args[i] == u"--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--together")
            together = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--factor")
            factor = std::max(0.01, args[i + 1].toDouble());
        else if (args[i] == u"--only")
            only << args[i + 1];
        else {
            std::fprintf(stderr, "unknown argument %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (!magick_reads::available()) {
        std::fprintf(stderr, "no reader at %s\n", qPrintable(magick_reads::programFile()));
        return 2;
    }
    QDir().mkpath(folder);
    Magick::InitializeMagick(nullptr);
    magick_reads::keepEnvironment();
    magick_reads::testing::setProcessorFactor(factor);

    std::vector<Job> jobs;
    for (const Mode &mode : modes) {
        const bool psd = QLatin1String(mode.coder) == u"PSD";
        const auto sizes = psd ? std::vector<QSize>(std::begin(psdSizes), std::end(psdSizes))
                               : std::vector<QSize>(std::begin(pictSizes), std::end(pictSizes));
        for (const QSize &size : sizes) {
            const QString name =
                QStringLiteral("%1 %2x%3").arg(QLatin1String(mode.name)).arg(size.width()).arg(size.height());
            const auto named = [&name](const QString &text) { return name.contains(text); };
            if (!only.isEmpty() && std::none_of(only.begin(), only.end(), named))
                continue;
            std::fprintf(stderr, "\rwriting %-40s", qPrintable(name));
            const QString path = write(folder, mode, size);
            if (path.isEmpty())
                continue;
            for (const int side : {100, 640})
                for (int run = 0; run < runs; ++run)
                    jobs.push_back({path, name, &mode, size, side});
        }
    }
    std::fprintf(stderr, "\r%-60s\r", "");

    // The reads, spread over the threads in turn.
    QMutex guard;
    std::map<std::pair<QString, int>, Tally> tallies;
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    magick_reads::testing::setWhenDecoded([](pid_t pid) { boundHere = magick_reads::testing::processorLimit(pid); });
    for (int t = 0; t < together; ++t)
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < jobs.size();) {
                const Job &job = jobs[i];
                boundHere = 0;
                const vst::picture_reader::Result read =
                    picture_files::readResult(job.path, vst::picture_reader::fitIntoSquare(job.side));
                const magick_reads::testing::Run run = magick_reads::testing::lastRun();
                const QMutexLocker lock(&guard);
                Tally &tally = tallies[{job.name, job.side}];
                if (read.outcome == vst::picture_reader::Outcome::TooLarge) {
                    ++tally.tooLarge;
                    continue;
                }
                if (read.picture.isNull())
                    ++tally.none;
                if (run.signal == SIGKILL || run.signal == SIGXCPU)
                    ++tally.cut;
                tally.ms.push_back(run.processorMs);
                if (run.limit > 0)
                    tally.peakShare = std::max(tally.peakShare, double(run.peak) / double(run.limit));
                if (boundHere > 0)
                    tally.leastBound = tally.leastBound ? std::min(tally.leastBound, boundHere) : boundHere;
            }
        });
    for (std::thread &thread : threads)
        thread.join();

    std::printf("%-30s %5s %9s %9s %9s %7s %7s %5s %4s %6s\n", "picture", "fit", "most ms", "median", "ns/px", "bound",
                "ratio", "none", "cut", "peak");
    double worstRatio = 0;
    for (const Job &job : jobs) {
        auto found = tallies.find({job.name, job.side});
        if (found == tallies.end())
            continue;
        Tally tally = std::move(found->second);
        tallies.erase(found);
        if (tally.ms.empty()) {
            std::printf("%-30s %5d  too large: not read\n", qPrintable(job.name), job.side);
            continue;
        }
        std::sort(tally.ms.begin(), tally.ms.end());
        const qint64 most = tally.ms.back(), median = tally.ms[tally.ms.size() / 2];
        const double pixels = double(job.size.width()) * job.size.height();
        const double ratio = most > 0 ? tally.leastBound * 1000.0 / double(most) : 0;
        if (tally.cut == 0 && (worstRatio == 0 || ratio < worstRatio))
            worstRatio = ratio;
        std::printf("%-30s %5d %9lld %9lld %9.1f %7d %7.1f %5d %4d %5.0f%%\n", qPrintable(job.name), job.side, most,
                    median, double(most) * 1e6 / pixels, tally.leastBound, ratio, tally.none, tally.cut,
                    tally.peakShare * 100);
        std::fflush(stdout);
    }
    std::printf("the least bound over the most taken, of the reads not cut: %.1f\n", worstRatio);
    return 0;
}
