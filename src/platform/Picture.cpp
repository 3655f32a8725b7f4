#include "Picture.h"
#include "PictureReader.h"


#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QPluginLoader>
#include <memory>

namespace vst {

Picture::Picture(int width, int height, bool withMask)
    : m_colour(width, height, QImage::Format_RGB32)
{
    m_colour.fill(Qt::white);
    if (withMask)
        mask();
}

Picture::Picture(const QImage &colour)
    : m_colour(colour.convertToFormat(QImage::Format_RGB32))
{
    if (colour.hasAlphaChannel()) {
        // An image with its own alpha keeps it as the mask.
        m_mask = QImage(colour.size(), QImage::Format_Grayscale8);
        const QImage argb = colour.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const auto *src = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            uchar *dst = m_mask.scanLine(y);
            for (int x = 0; x < argb.width(); ++x)
                dst[x] = uchar(255 - qAlpha(src[x]));
        }
    }
}

Picture::Picture(const QImage &colour, const QImage &grey)
    : m_colour(colour.convertToFormat(QImage::Format_RGB32))
{
    setMask(grey);
}

QImage &Picture::mask()
{
    if (m_mask.isNull() && !m_colour.isNull()) {
        m_mask = QImage(m_colour.size(), QImage::Format_Grayscale8);
        m_mask.fill(0);
    }
    return m_mask;
}

void Picture::setMask(const QImage &grey)
{
    if (grey.isNull()) {
        m_mask = QImage();
        return;
    }
    m_mask = grey.convertToFormat(QImage::Format_Grayscale8);
    if (m_mask.size() != m_colour.size())
        m_mask = m_mask.scaled(m_colour.size());
}

int Picture::maskGrey(int x, int y) const
{
    if (m_mask.isNull() || !m_mask.valid(x, y))
        return 0;
    return m_mask.constScanLine(y)[x];
}

void Picture::makeWhiteTransparent()
{
    QImage &m = mask();
    for (int y = 0; y < m_colour.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(m_colour.constScanLine(y));
        uchar *dst = m.scanLine(y);
        for (int x = 0; x < m_colour.width(); ++x)
            if ((src[x] & 0xFFFFFF) == 0xFFFFFF)
                dst[x] = 255;
    }
}

QImage Picture::composed() const
{
    if (m_colour.isNull())
        return {};
    QImage out = m_colour.convertToFormat(QImage::Format_ARGB32);
    if (m_mask.isNull())
        return out;
    // A mask left behind by a change of the colour picture's size is fitted to it.
    const QImage mask = m_mask.size() == m_colour.size() ? m_mask : m_mask.scaled(m_colour.size());
    for (int y = 0; y < out.height(); ++y) {
        auto *px = reinterpret_cast<QRgb *>(out.scanLine(y));
        const uchar *g = mask.constScanLine(y);
        for (int x = 0; x < out.width(); ++x)
            px[x] = qRgba(qRed(px[x]), qGreen(px[x]), qBlue(px[x]), 255 - g[x]);
    }
    return out;
}

namespace {

// Qt's JPEG reader, loaded once by itself; null when it cannot be found.
QImageIOPlugin *jpegReader()
{
    static QImageIOPlugin *const plugin = []() -> QImageIOPlugin * {
        const QStringList folders = QCoreApplication::libraryPaths();
        for (const QString &folder : folders) {
            const QString file = folder + QStringLiteral("/imageformats/libqjpeg.so");
            if (!QFileInfo::exists(file))
                continue;
            // Kept loaded for the rest of the run, as Qt keeps its own readers.
            auto *loader = new QPluginLoader(file);
            if (auto *p = qobject_cast<QImageIOPlugin *>(loader->instance()))
                return p;
            delete loader;
        }
        return nullptr;
    }();
    return plugin;
}

// The picture in an open file, by the reader of its format, turned upright.
Picture readUpright(QFile &file)
{
    QImageReader reader(&file);
    if (!picture_reader::readOwnFormatOnly(reader))
        return {};
    reader.setAutoTransform(true);
    const QImage img = reader.read();
    if (img.isNull())
        return {};
    return Picture(img);
}

} // namespace

Picture Picture::fromJpegFile(const QString &path)
{
    // Only a regular file is opened: a pipe or a device in its place would wait.
    QFile file;
    if (!picture_reader::openStoredFile(file, path))
        return {};
    QImageIOPlugin *plugin = jpegReader();
    if (plugin && file.peek(3) == QByteArray("\xFF\xD8\xFF", 3)) {
        const std::unique_ptr<QImageIOHandler> handler(plugin->create(&file, "jpeg"));
        QImage image;
        if (handler && handler->canRead()
            && handler->option(QImageIOHandler::ImageTransformation).toInt() == QImageIOHandler::TransformationNone) {
            // A JPEG this reader cannot read is no picture: the reader below would
            // be the same one, reading the whole file again.
            if (handler->read(&image) && !image.isNull())
                return Picture(image);
            return {};
        }
    }
    return file.seek(0) ? readUpright(file) : Picture();
}

Picture Picture::fromFile(const QString &path)
{
    QFile file;
    return picture_reader::openStoredFile(file, path) ? readUpright(file) : Picture();
}

} // namespace vst
