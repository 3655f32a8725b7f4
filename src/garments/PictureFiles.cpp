#include "PictureFiles.h"

#include "GarmentPicture.h"

#include <Magick++.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <mutex>

namespace picture_files {
namespace {

// The ImageMagick coder for a file, or nothing for the files that Qt reads.
const char *magickCoder(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("psd"))
        return "PSD";
    if (suffix == QLatin1String("pict"))
        return "PICT";
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("8BPS"))
        return "PSD";
    return nullptr;
}

QImage readWithMagick(const QString &path, const char *coder)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { Magick::InitializeMagick(nullptr); });
    // The coder is named in front of the path, so that ImageMagick never picks
    // another reader from what the file holds.
    const std::string source = std::string(coder) + ':' + QFile::encodeName(path).toStdString();
    Magick::Image header;
    try {
        header.ping(source); // the size alone, nothing decoded
    } catch (const Magick::Warning &) {
        // The size has been read all the same.
    } catch (const Magick::Exception &) {
        return {};
    }
    if (vst::picture_reader::tooLarge(qint64(header.columns()), qint64(header.rows())))
        return {};
    Magick::Image image;
    try {
        image.read(source);
    } catch (const Magick::Warning &) {
        // A warning still leaves a picture to read.
    } catch (const Magick::Exception &) {
        return {};
    }
    try {
        const size_t w = image.columns();
        const size_t h = image.rows();
        if (w == 0 || h == 0)
            return {};
        image.colorSpace(Magick::sRGBColorspace);
        QImage out(int(w), int(h), QImage::Format_ARGB32);
        if (out.isNull())
            return {};
        // Format_ARGB32 is laid out as B, G, R, A bytes on little-endian machines.
        const char *map = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "BGRA" : "ARGB";
        for (int y = 0; y < out.height(); ++y)
            image.write(0, ssize_t(y), w, 1, map, Magick::CharPixel, out.scanLine(y));
        return out.convertToFormat(image.matte() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    } catch (const Magick::Exception &) {
        return {};
    }
}

QImage readWithQt(const QString &path, bool fitForIntake)
{
    namespace reader = vst::picture_reader;
    // A picture larger than the large picture's bound is decoded straight to the
    // size that the large picture takes.
    return reader::read(path, fitForIntake ? reader::Fit(garment_picture::largeSize) : reader::Fit()).picture;
}

QImage readAny(const QString &path, bool fitForIntake)
{
    if (const char *coder = magickCoder(path))
        return readWithMagick(path, coder);
    return readWithQt(path, fitForIntake);
}

} // namespace

QImage read(const QString &path)
{
    return readAny(path, false);
}

QImage readForIntake(const QString &path)
{
    return readAny(path, true);
}

bool writeJpeg(const QImage &picture, const QString &path)
{
    if (picture.isNull())
        return false;
    // Written beside the old file and put in its place only when complete, so a
    // failed write (a full disk) never leaves a garment without its picture.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32))) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString startingFolder()
{
    // A folder that does not exist would reach the dialog's file-name field as a name.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace picture_files
