/*
 * Holds a picture as an RGB32 colour image plus an optional Grayscale8 mask, in which grey 0 is
 * opaque and 255 transparent. The constructors build a blank white picture, take a source image's
 * alpha inverted as the mask, or fit a given grey image to the colour's size. mask() creates an
 * all-opaque mask on first use, which makeWhiteTransparent then edits, and composed() folds both
 * back into one ARGB32 image for drawing.
 */
#include "Picture.h"
#include "PictureReader.h"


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
        // Converted so that each scan line reads as QRgb; alpha 255 gives grey 0 and alpha 0 gives
        // grey 255.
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
    // Left null for a null colour picture, which has no size to copy.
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
    // Stretched, not cropped: a 50×50 grey over a 100×100 picture covers it whole.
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
        // Only the RGB bits are compared, and non-white pixels keep their grey.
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
        // Grey 64, for instance, gives alpha 191.
        for (int x = 0; x < out.width(); ++x)
            px[x] = qRgba(qRed(px[x]), qGreen(px[x]), qBlue(px[x]), 255 - g[x]);
    }
    return out;
}

Picture Picture::fromFile(const QString &path, int side)
{
    const std::optional<picture_reader::Result> own = picture_reader::readOwnForm(path, side);
    return own && !own->picture.isNull() ? Picture(own->picture) : Picture();
}

} // namespace vst
