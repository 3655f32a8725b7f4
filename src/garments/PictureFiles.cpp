#include "PictureFiles.h"

#include "GarmentPicture.h"
#include "MagickModule.h"

#include "platform/AreaScale.h"
#include "platform/DecodeBudget.h"
#include "platform/Files.h"
#include "platform/Modules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStandardPaths>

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
    static magick::Module *const module = vst::modules::loadAs<magick::Module>(
        magickModuleName, "ImageMagick", "no PSD or PICT file can be read");
    return module;
}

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
    QImage picture = module->read(
        opened, coder,
        [&share](qint64 width, qint64 height, qint64 bytes) {
            if (vst::picture_reader::tooLarge(width, height) || bytes > vst::picture_reader::decodedBytesBound())
                return false;
            share = vst::picture_reader::DecodeShare::take(bytes);
            return bool(share);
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
