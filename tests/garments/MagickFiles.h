#pragma once

// Pictures of ImageMagick's formats (PSD, PICT), written by ImageMagick itself.

#include "Fixtures.h"

#include <Magick++.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSysInfo>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <algorithm>

namespace magick_files {

// A file of one colour in the format of `coder`, named `name` in a new folder.
inline QString write(const QString &name, const QSize &size, const char *coder, const QColor &colour)
{
    Magick::InitializeMagick(nullptr);
    const QString path = vst::test::newFolder(QStringLiteral("magick")) + QLatin1Char('/') + name;
    Magick::Image image(Magick::Geometry(size_t(size.width()), size_t(size.height())),
                        Magick::ColorRGB(colour.redF(), colour.greenF(), colour.blueF()));
    image.type(Magick::TrueColorType);
    image.write(std::string(coder) + ':' + QFile::encodeName(path).toStdString());
    return path;
}

// The same in the colour space `space` (the colour given in RGB, turned into it
// by ImageMagick as it writes), `transparent` of it transparent (0 for none).
inline QString writeIn(const QString &name, const QSize &size, const char *coder, const QColor &colour,
                       Magick::ColorspaceType space, double transparent)
{
    Magick::InitializeMagick(nullptr);
    const QString path = vst::test::newFolder(QStringLiteral("magick")) + QLatin1Char('/') + name;
    Magick::Image image(Magick::Geometry(size_t(size.width()), size_t(size.height())),
                        Magick::ColorRGB(colour.redF(), colour.greenF(), colour.blueF()));
    image.type(Magick::TrueColorType);
    if (transparent > 0) {
        image.matte(true);
        image.opacity(Magick::Quantum(65535 * transparent));
    }
    if (space != Magick::sRGBColorspace)
        image.colorSpace(space);
    image.write(std::string(coder) + ':' + QFile::encodeName(path).toStdString());
    return path;
}

// A gradient of `size`, so that a reader's runs of bytes are those of a picture.
inline Magick::Image gradient(const QSize &size)
{
    Magick::InitializeMagick(nullptr);
    Magick::Image image;
    image.size(Magick::Geometry(size_t(size.width()), size_t(size.height())));
    image.read("gradient:#2080c0-#c04020");
    return image;
}

// `picture` as ImageMagick holds it (no alpha channel unless it has one).
inline Magick::Image fromQImage(const QImage &picture)
{
    Magick::InitializeMagick(nullptr);
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    const std::string order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "BGRA" : "ARGB";
    Magick::Image image(size_t(argb.width()), size_t(argb.height()), order, Magick::CharPixel, argb.constBits());
    image.type(picture.hasAlphaChannel() ? Magick::TrueColorMatteType : Magick::TrueColorType);
    image.depth(8);
    return image;
}

// `image` written by ImageMagick in the format of `coder`, named `name` in a new
// folder.
inline QString written(const QString &name, Magick::Image &image, const char *coder)
{
    const QString path = vst::test::newFolder(QStringLiteral("magick")) + QLatin1Char('/') + name;
    image.write(std::string(coder) + ':' + QFile::encodeName(path).toStdString());
    return path;
}

// `picture` in the format of `coder`, written by ImageMagick as it is.
inline QString writeImage(const QString &name, const QImage &picture, const char *coder)
{
    Magick::Image image = fromQImage(picture);
    return written(name, image, coder);
}

// A photograph of `size`: soft gradients under a sensor's noise, which a PSD's or
// PICT's run-length coding cannot shorten.
inline QImage photograph(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            noise = noise * 1664525u + 1013904223u; // a linear congruential generator's steps
            const int n = int(noise >> 27) - 16;
            row[x] = qRgb(std::clamp(40 + x * 160 / size.width() + n, 0, 255),
                          std::clamp(120 + y * 60 / size.height() + n, 0, 255), std::clamp(190 - n, 0, 255));
        }
    }
    return picture;
}

// A photograph of `size` in the colour space `space`, written by ImageMagick in
// the format of `coder`.
inline QString writePhotograph(const QString &name, const QSize &size, const char *coder,
                               Magick::ColorspaceType space = Magick::sRGBColorspace)
{
    Magick::Image image = fromQImage(photograph(size));
    if (space != Magick::sRGBColorspace)
        image.colorSpace(space);
    return written(name, image, coder);
}

} // namespace magick_files
