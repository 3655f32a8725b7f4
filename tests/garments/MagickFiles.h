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

// A gradient of `size`, so that a reader's runs of bytes are those of a picture,
// under a sensor's noise when `noisy` (which run-length coding cannot shorten).
inline Magick::Image gradient(const QSize &size, bool noisy = false)
{
    Magick::InitializeMagick(nullptr);
    Magick::Image image;
    image.size(Magick::Geometry(size_t(size.width()), size_t(size.height())));
    image.read("gradient:#2080c0-#c04020");
    if (noisy)
        image.addNoise(Magick::GaussianNoise);
    return image;
}

// `picture` in the format of `coder`, written by ImageMagick as it is (no alpha
// channel unless it has one), named `name` in a new folder.
inline QString writeImage(const QString &name, const QImage &picture, const char *coder)
{
    Magick::InitializeMagick(nullptr);
    const QString path = vst::test::newFolder(QStringLiteral("magick")) + QLatin1Char('/') + name;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    const std::string order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "BGRA" : "ARGB";
    Magick::Image image(size_t(argb.width()), size_t(argb.height()), order, Magick::CharPixel, argb.constBits());
    image.type(picture.hasAlphaChannel() ? Magick::TrueColorMatteType : Magick::TrueColorType);
    image.depth(8);
    image.write(std::string(coder) + ':' + QFile::encodeName(path).toStdString());
    return path;
}

// A photograph of `size` (soft gradients under a sensor's noise, which a PSD's or
// PICT's run-length coding cannot shorten) in the colour space `space`, written
// by ImageMagick in the format of `coder`.
inline QString writePhotograph(const QString &name, const QSize &size, const char *coder,
                               Magick::ColorspaceType space = Magick::sRGBColorspace)
{
    const QString path = vst::test::newFolder(QStringLiteral("magick")) + QLatin1Char('/') + name;
    Magick::Image image = gradient(size, true);
    if (space != Magick::sRGBColorspace)
        image.colorSpace(space);
    else
        image.type(Magick::TrueColorType);
    image.depth(8);
    image.write(std::string(coder) + ':' + QFile::encodeName(path).toStdString());
    return path;
}

} // namespace magick_files
