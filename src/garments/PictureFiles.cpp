#include "PictureFiles.h"

#include "GarmentPicture.h"
#include "MagickModule.h"

#include "platform/AreaScale.h"
#include "platform/DecodeBudget.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QScopeGuard>
#include <QStandardPaths>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace picture_files {
namespace {

// The ImageMagick coder for a file, told by its content, or nothing for the files
// that Qt reads (and those that are no picture).
const char *magickCoder(const QString &path)
{
    switch (vst::picture_reader::formatOf(path)) {
    case vst::picture_reader::Format::Psd:
        return "PSD";
    case vst::picture_reader::Format::Pict:
        return "PICT";
    default:
        return nullptr;
    }
}

const QString magickModuleName = QStringLiteral("vestoria-magick.so");

// The ImageMagick module, loaded on the first PSD or PICT file and kept; null when
// it cannot be loaded (said once), and then no such file can be read.
magick::Module *magickModule()
{
    static magick::Module *const module = [] {
        magick::Module *loaded = vst::modules::loadAs<magick::Module>(magickModuleName, "ImageMagick",
                                                                      "no PSD or PICT file can be read");
        // ImageMagick's own files go into this run's folder, which goes with the
        // program however it ends, never into the system's temporary folder.
        const QString folder = vst::paths::runTemp();
        if (loaded && !folder.isEmpty())
            loaded->setTemporaryFolder(folder);
        return loaded;
    }();
    return module;
}

// ImageMagick keeps its reads' pixels in memory only within a limit of its own
// (its policy's; 256 MiB on Debian) for all of them together, and past it in
// files of the system's temporary folder, which a read stopped at the program's
// end would leave behind. Each read takes its pixels' room within that limit,
// as it takes its share of the decoding budget, and waits for it the same way
// (stoppable, off the window's thread): several reads at once never go to disk.
class MagickRoom {
public:
    static MagickRoom &instance()
    {
        static MagickRoom *const room = new MagickRoom; // never destroyed: reads may outlive main()
        return *room;
    }
    // False, nothing taken, when the read was stopped meanwhile.
    bool take(qint64 bytes, qint64 limit)
    {
        std::unique_lock lock(m_mutex);
        while (m_held > 0 && m_held + bytes > limit) {
            if (vst::picture_reader::stopRequested())
                return false;
            m_freed.wait_for(lock, std::chrono::milliseconds(20));
        }
        m_held += bytes;
        return true;
    }
    void give(qint64 bytes)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_held -= bytes;
        }
        m_freed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_held = 0;
};

// `file` is open on the regular file to decode. ImageMagick opens what it reads by
// name: it is given the open file's own name in /proc, so that it reads the file
// that was checked, whatever has taken the path's place since.
QImage readWithMagick(const QFile &file, const char *coder, const vst::picture_reader::Fit &fit)
{
    magick::Module *module = magickModule();
    if (!module)
        return {};
    const QString opened = QStringLiteral("/proc/self/fd/%1").arg(file.handle());
    // ImageMagick's pixels are counted from the header as every decode's are, and
    // take their share of the decoding budget, held until the picture is scaled.
    vst::picture_reader::DecodeShare share;
    qint64 room = 0;
    const auto giveRoom = qScopeGuard([&room] {
        if (room > 0)
            MagickRoom::instance().give(room);
    });
    QImage picture = module->read(
        opened, coder,
        [&share, &room, module](qint64 width, qint64 height, qint64 bytes) {
            if (vst::picture_reader::tooLarge(width, height) || bytes > vst::picture_reader::decodedBytesBound())
                return false;
            share = vst::picture_reader::DecodeShare::take(bytes);
            if (!share || !MagickRoom::instance().take(bytes, module->pixelMemory()))
                return false;
            room = bytes;
            return true;
        },
        vst::picture_reader::stopCheck());
    // ImageMagick decodes the whole picture; it is made the size asked for here,
    // on the thread that reads it (by our own scaler: Qt's borrows Qt's global pool,
    // which the windows' painting waits on).
    if (fit && !picture.isNull()) {
        const QSize asked = fit(picture.size());
        if (asked.isValid() && !asked.isEmpty()
            && (asked.width() < picture.width() || asked.height() < picture.height()))
            picture = area_scale::scaledDown(picture, asked.boundedTo(picture.size()));
    }
    if (vst::picture_reader::stopRequested())
        return {};
    return picture;
}

} // namespace

vst::picture_reader::Result readResult(const QString &path, const vst::picture_reader::Fit &fit)
{
    if (const char *coder = magickCoder(path)) {
        vst::picture_reader::Result result;
        QFile file;
        if (vst::picture_reader::openFile(file, path))
            result.picture = readWithMagick(file, coder, fit);
        if (!result.picture.isNull())
            result.outcome = vst::picture_reader::Outcome::Read;
        return result;
    }
    return vst::picture_reader::read(path, fit);
}

QImage read(const QString &path, const vst::picture_reader::Fit &fit)
{
    return readResult(path, fit).picture;
}

QString unreadableText(const QString &path)
{
    if (magickCoder(path) && !magickModule())
        return QStringLiteral("This picture could not be read: PSD and PICT pictures need the ImageMagick module "
                              "(%1), which could not be loaded.")
            .arg(magickModuleName);
    return QStringLiteral("This picture could not be read.");
}

QImage read(const QString &path)
{
    return read(path, vst::picture_reader::Fit());
}

QImage readForIntake(const QString &path)
{
    // A picture larger than the large picture's bound is decoded straight to the
    // size that the large picture takes.
    return read(path, garment_picture::largeSize);
}

QImage readForIntake(const QByteArray &bytes)
{
    return vst::picture_reader::read(bytes, garment_picture::largeSize).picture;
}

bool writeJpeg(const QImage &picture, vst::files::NewFile &file)
{
    if (picture.isNull() || !file.open())
        return false;
    QImageWriter writer(&file.device(), "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32))) {
        file.cancel();
        return false;
    }
    return file.finish();
}

bool writeJpeg(const QImage &picture, const QString &path)
{
    vst::files::NewFile file(path);
    vst::files::Replacement replacement;
    if (!writeJpeg(picture, file) || !replacement.commit({&file}))
        return false;
    replacement.keep();
    return true;
}

QString startingFolder()
{
    // A folder that does not exist would reach the dialog's file-name field as a name.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace picture_files
