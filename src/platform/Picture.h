#pragma once

#include <QImage>
#include <QSize>

namespace vst {

// A colour picture with an optional grey mask. In the mask 0 is opaque and 255
// fully transparent; grey g shows its pixel with opacity (255 − g) / 255.
class Picture {
public:
    Picture() = default;
    // A new 32-bit picture; with a mask it starts fully opaque.
    Picture(int width, int height, bool withMask = true);
    explicit Picture(const QImage &colour);
    Picture(const QImage &colour, const QImage &mask);

    bool isNull() const { return m_colour.isNull(); }
    int width() const { return m_colour.width(); }
    int height() const { return m_colour.height(); }
    QSize size() const { return m_colour.size(); }

    QImage &colour() { return m_colour; }
    const QImage &colour() const { return m_colour; }
    bool hasMask() const { return !m_mask.isNull(); }
    // The mask, made (fully opaque) on first use.
    QImage &mask();
    const QImage &maskOrNull() const { return m_mask; }
    void setMask(const QImage &grey);

    // Grey level of the mask at a pixel (0 when there is no mask).
    int maskGrey(int x, int y) const;
    // Marks every pure white pixel transparent.
    void makeWhiteTransparent();

    // The picture as drawn: ARGB with alpha = 255 − grey.
    QImage composed() const;
    // A garment's stored picture read on the window's thread when it is in the
    // program's own form for a place of `side` pixels (picture_reader::readOwnForm);
    // a null picture for any other file, which is read off that thread
    // (picture_reader::read, PictureLoader), and for a file that does not decode.
    static Picture fromFile(const QString &path, int side);

private:
    QImage m_colour;
    QImage m_mask;
};

} // namespace vst
