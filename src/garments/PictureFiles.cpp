#include "PictureFiles.h"

#include "GarmentPicture.h"
#include "MagickReads.h"

#include "platform/Files.h"
#include "platform/PlainFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStandardPaths>

#include <optional>

namespace picture_files {
namespace {

// The ImageMagick reader for a file, told by its content; nothing for the files
// that Qt reads (and those that are no picture).
std::optional<magick_reads::Coder> magickCoder(const QString &path)
{
    switch (vst::picture_reader::formatOf(path)) {
    case vst::picture_reader::Format::Psd:
        return magick_reads::Coder::Psd;
    case vst::picture_reader::Format::Pict:
        return magick_reads::Coder::Pict;
    default:
        return std::nullopt;
    }
}

// Whether PSD and PICT files can be read here; said once on standard error when not.
bool magickAvailable()
{
    static const bool available = [] {
        const bool there = magick_reads::available();
        if (!there)
            qWarning("Vestoria: the ImageMagick reader cannot be started, so no PSD or PICT file can be read: %s "
                     "is missing or not executable",
                     qPrintable(magick_reads::programFile()));
        return there;
    }();
    return available;
}

vst::picture_reader::Result readWithMagick(const QFile &file, magick_reads::Coder coder,
                                           const vst::picture_reader::Fit &fit)
{
    if (!magickAvailable())
        return {};
    return magick_reads::read(file, coder, fit);
}

} // namespace

vst::picture_reader::Result readResult(const QString &path, const vst::picture_reader::Fit &fit)
{
    if (const std::optional<magick_reads::Coder> coder = magickCoder(path)) {
        QFile file;
        if (!vst::plain_file::open(file, path, magick_reads::maxFileBytes))
            return {};
        return readWithMagick(file, *coder, fit);
    }
    return vst::picture_reader::read(path, fit);
}

QImage read(const QString &path, const vst::picture_reader::Fit &fit)
{
    return readResult(path, fit).picture;
}

QString unreadableText(const QString &path)
{
    if (magickCoder(path) && !magickAvailable())
        return QStringLiteral("This picture could not be read: PSD and PICT pictures need the ImageMagick reader "
                              "(%1), which could not be started.")
            .arg(QFileInfo(magick_reads::programFile()).fileName());
    return QStringLiteral("This picture could not be read.");
}

QString noPictureText(const vst::picture_reader::Result &read)
{
    if (read.outcome != vst::picture_reader::Outcome::TooLarge)
        return QStringLiteral("This picture could not be read.");
    if (!read.stored.isValid())
        return QStringLiteral("This picture is too large to be read.");
    const QString size = QStringLiteral("This picture is too large to be read: %1 by %2 pixels.")
                             .arg(read.stored.width())
                             .arg(read.stored.height());
    // A JPEG in one pass (baseline, not progressive) is read at the size it is
    // shown, whatever its own, up to the largest picture taken; a progressive one
    // keeps the whole picture's coefficients, every other format is read whole.
    if (!vst::picture_reader::tooLarge(read.stored.width(), read.stored.height()))
        return size + QStringLiteral(" A baseline (not progressive) JPEG of the same size is taken: save it as one "
                                     "in your picture program and use that file.");
    return size + QStringLiteral(" The largest picture taken has %1 megapixels.").arg(maxPixels / 1'000'000);
}

QString noPictureText(const QString &path, const vst::picture_reader::Result &read)
{
    if (read.outcome != vst::picture_reader::Outcome::TooLarge)
        return unreadableText(path);
    return noPictureText(read);
}

QImage read(const QString &path)
{
    return read(path, vst::picture_reader::Fit());
}

vst::picture_reader::Result readResultForIntake(const QString &path)
{
    // A picture larger than the large picture's bound is decoded straight to the
    // size that the large picture takes.
    return readResult(path, garment_picture::largeSize);
}

vst::picture_reader::Result readResultForIntake(const QByteArray &bytes)
{
    return vst::picture_reader::read(bytes, garment_picture::largeSize);
}

QImage readForIntake(const QString &path)
{
    return readResultForIntake(path).picture;
}

QImage readForIntake(const QByteArray &bytes)
{
    return readResultForIntake(bytes).picture;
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
