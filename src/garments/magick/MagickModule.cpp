// The ImageMagick module: PSD and PICT pictures. The program loads it on the first
// such file it reads.

#include "garments/MagickModule.h"

#include <Magick++.h>

#include <QFile>
#include <QObject>
#include <QSysInfo>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace {

// ImageMagick's progress monitor: its readers report as they go (a PSD after each
// channel, a PICT as its rows come), and leave the read when told false.
MagickCore::MagickBooleanType carryOn(const char *, const MagickCore::MagickOffsetType, const MagickCore::MagickSizeType,
                                      void *stop)
{
    const auto *stopped = static_cast<const magick::StopCheck *>(stop);
    return *stopped && (*stopped)() ? MagickCore::MagickFalse : MagickCore::MagickTrue;
}

void initialise()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        Magick::InitializeMagick(nullptr);
        // One thread a read: the program reads several files at once already (the
        // grid on every core but one). ImageMagick's own threads (OpenMP) would
        // make each of those reads a team of one thread per core, which spin for
        // their turns: at a load of 30, a read of a few megapixels then took
        // seconds, and went on that long after it was stopped, since it reports
        // no progress within one pass over the picture.
        Magick::ResourceLimits::thread(1);
    });
}

QImage readWithMagick(const QString &path, const char *coder, const magick::SizeCheck &allowed,
                      const magick::StopCheck &stopped)
{
    initialise();
    // The coder is named in front of the path, so that ImageMagick never picks
    // another reader from what the file holds. Of a PSD only the first picture is
    // read, the composite that the file keeps of all its layers: the layers, each
    // as large as the picture, are never decoded.
    const bool psd = std::string_view(coder) == "PSD";
    const std::string source =
        std::string(coder) + ':' + QFile::encodeName(path).toStdString() + (psd ? "[0]" : "");
    Magick::Image header;
    try {
        header.ping(source); // the size alone, nothing decoded
    } catch (const Magick::Warning &) {
        // The size has been read all the same.
    } catch (const Magick::Exception &) {
        return {};
    }
    // ImageMagick holds every pixel at its own depth (four channels and an index
    // of its quantum), and the picture handed back takes 4 bytes a pixel more.
    constexpr qint64 bytesPerPixel = qint64(sizeof(MagickCore::PixelPacket) + sizeof(MagickCore::IndexPacket)) + 4;
    const qint64 width = qint64(header.columns()), height = qint64(header.rows());
    if (!allowed || !allowed(width, height, width * height * bytesPerPixel))
        return {};
    if (stopped && stopped())
        return {};
    Magick::Image image;
    // The monitor goes with the picture read (ImageMagick copies it from the
    // read's settings), so its colour conversion reports to it too.
    MagickCore::SetImageInfoProgressMonitor(image.imageInfo(), carryOn,
                                            const_cast<magick::StopCheck *>(&stopped));
    try {
        image.read(source);
    } catch (const Magick::Warning &) {
        // A warning still leaves a picture to read.
    } catch (const Magick::Exception &) {
        return {};
    }
    if (stopped && stopped())
        return {};
    try {
        const size_t w = image.columns();
        const size_t h = image.rows();
        // A picture larger than its header said is not the one that was allowed.
        if (w == 0 || h == 0 || w > header.columns() || h > header.rows())
            return {};
        image.colorSpace(Magick::sRGBColorspace);
        QImage out(int(w), int(h), QImage::Format_ARGB32);
        if (out.isNull() || (stopped && stopped()))
            return {};
        // Format_ARGB32 is laid out as B, G, R, A bytes on little-endian machines.
        const char *map = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "BGRA" : "ARGB";
        for (int y = 0; y < out.height(); ++y) {
            if (stopped && y % 64 == 0 && stopped())
                return {};
            image.write(0, ssize_t(y), w, 1, map, Magick::CharPixel, out.scanLine(y));
        }
        return std::move(out).convertToFormat(image.matte() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    } catch (const Magick::Exception &) {
        return {};
    }
}

} // namespace

class MagickModule : public QObject, public magick::Module {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VestoriaMagickModule_iid)
    Q_INTERFACES(magick::Module)
public:
    QImage read(const QString &path, const char *coder, const magick::SizeCheck &allowed,
                const magick::StopCheck &stopped) override
    {
        return readWithMagick(path, coder, allowed, stopped);
    }
    void setTemporaryFolder(const QString &folder) override
    {
        initialise();
        MagickCore::ExceptionInfo *exception = MagickCore::AcquireExceptionInfo();
        MagickCore::SetImageRegistry(MagickCore::StringRegistryType, "temporary-path",
                                     QFile::encodeName(folder).constData(), exception);
        MagickCore::DestroyExceptionInfo(exception);
    }
    qint64 pixelMemory() override
    {
        initialise();
        return qint64(std::min<MagickCore::MagickSizeType>(Magick::ResourceLimits::memory(),
                                                           MagickCore::MagickSizeType(INT64_MAX)));
    }
};

#include "MagickModule.moc"
