#pragma once

// Pictures of ImageMagick's formats (PSD, PICT), written by ImageMagick itself.

#include "Fixtures.h"

#include <Magick++.h>

#include <QColor>
#include <QFile>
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

} // namespace magick_files
