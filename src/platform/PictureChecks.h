#pragma once

#include "PictureReader.h"

#include <QImage>
#include <QIODevice>
#include <QImageIOHandler>
#include <QSize>
#include <optional>
#include <vector>

// What the picture reader checks before it decodes, and counts while it does: the
// reader of each format, whether a BMP holds its pixels, and the bytes a decode
// allocates. The formats themselves are told by formatOf (PictureReader.h).
namespace vst::picture_reader::checks {

// Qt's reader of each format that Qt reads here; null for the others.
const char *qtReader(Format format);

// Sets the reader to Qt's reader of the format its device's content tells and to
// no other; the format, or None (the reader left as it was) when the content is
// none of the formats Qt reads here.
Format setOwnFormat(QImageReader &reader);

// The most chunks other than image data that a PNG may hold, and the most chunks
// of image data beyond what its rows and bytes account for (walkPng says how):
// libpng's own figure for the ancillary chunks it keeps
// (png_set_chunk_cache_max, 1,000 unless told otherwise). A file with more is no
// picture, and is refused before any library reads it.
inline constexpr qint64 maxPngChunks = 1000;

// The most comments and application segments a JPEG may hold before its first
// scan, counted as libjpeg reads its header (jpeg_scans::headerWithinSegments).
// libjpeg sets no limit, and Qt's reader has it keep every comment and every APP1
// and APP2 segment in a list it walks to its end for each new one: 20,000
// segments of a few bytes (105 KB) took 0.4 s to read the header, and a file of
// 8 MiB of them would take most of an hour. A real picture holds a few (Exif, XMP,
// an ICC profile in at most 255 pieces): libpng's figure for its own chunks,
// 1,000, leaves room for any.
inline constexpr qint64 maxJpegSegments = 1000;

// The bytes that the library decoding a PNG or a TIFF allocates at once beside the
// picture, told by walking the file's structure before the library reads any of it:
// - PNG: the largest chunk other than image data (libpng reads such a chunk whole,
//   and allocates and clears the length it claims before it finds the file ends;
//   image data it reads a piece at a time), and the list of pieces of
//   PngWithoutUnused (which finds both in one walk: a PNG about to be read through
//   it asks it, not this);
// - TIFF: the largest strip (or tile) as stored plus one as decoded, rows a strip
//   times the bytes of a row (libtiff holds one of each while it decodes).
// Nothing when a chunk, strip or tile claims more than the file holds from `start`
// on, when the structure cannot be walked, or when the device cannot be read again
// from `start` (which it is left at); 0 for the other formats. A chunk of image
// data larger than the bound gives its own length, to be refused. Nothing either
// for a PNG of more chunks than maxPngChunks allows, nor for a JPEG of more
// comments and application segments before its first scan than maxJpegSegments,
// or that ends before it (0 for any other JPEG).
std::optional<qint64> besideThePicture(QIODevice *device, qint64 start, Format format);

// The chunks of a PNG that the program never uses and that libpng would keep in
// memory until its read ends, each inflated where it is compressed, and as many of
// them as the file holds: text (tEXt, zTXt, iTXt; Qt's reader copies every one
// again), suggested palettes (sPLT) and the colour profile (iCCP).
bool unusedPngChunk(QByteArrayView type);

// The PNG file at `start` of a device, as Qt's reader is given it: the file as it
// is but for its unused chunks (above), left out whole, so that Qt's libpng never
// reads them. Its one walk of the chunks (in large pieces) also tells what libpng
// allocates beside the picture (besideThePicture), which the caller checks against
// the bound before it reads. Not open when the chunks cannot be walked whole, nor
// when a chunk of image data is past the bound; it reads `png` from where it needs
// to, leaves it at `start`, and `png` must outlive it.
class PngWithoutUnused : public QIODevice {
public:
    PngWithoutUnused(QIODevice *png, qint64 start, QObject *parent = nullptr);
    // besideThePicture of the file, its list of pieces included; nothing when the
    // chunks could not be walked.
    std::optional<qint64> beside() const { return m_beside; }
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    struct Piece {
        qint64 at;     // where it is in this device
        qint64 from;   // where it is in the file
        qint64 length;
    };
    QIODevice *m_png;
    std::vector<Piece> m_pieces;
    std::optional<qint64> m_beside;
    qint64 m_size = 0;
    qint64 m_at = 0;
};

// Whether a BMP file of `total` bytes, whose first bytes are `head`, holds the
// pixels its header claims, read as Qt's reader reads it. False for a header of
// a size Qt's reader does not know, and for a claim too large to count.
bool bmpHoldsItsPixels(const QByteArray &head, qint64 total);

// The bytes of a picture of this size at this many bytes a pixel.
qint64 pictureBytes(const QSize &size, qint64 bytesPerPixel);

// The bytes a decode of the whole picture allocates, at the depth the reader
// decodes it to (4 bytes a pixel when the reader does not say).
qint64 wholeBytes(const QSize &stored, QImage::Format format);

// Turns a picture decoded as stored the way its metadata says (the reader's own
// order: mirror and flip, then a quarter turn clockwise). A turn makes a copy of
// the picture: `copies(how)` says whether one is made, for the bytes it costs.
QImage transformed(QImage picture, QImageIOHandler::Transformations how);
bool copies(QImageIOHandler::Transformations how);

} // namespace vst::picture_reader::checks
