#include "PictureChecks.h"
#include "JpegScans.h"
#include "PlainFile.h"

#include <QFile>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>
#include <QtNumeric>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <tiffio.h>

namespace vst::picture_reader {

bool tooLarge(qint64 width, qint64 height)
{
    return width <= 0 || height <= 0 || width * height > maxPixels;
}

bool startsAsJpeg(QByteArrayView head)
{
    return head.startsWith(QByteArrayView("\xFF\xD8\xFF"));
}

Format formatOf(const QByteArray &head)
{
    if (startsAsJpeg(head))
        return Format::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return Format::Png;
    if (head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4))
        || head.startsWith(QByteArrayView("II+\0", 4)) || head.startsWith(QByteArrayView("MM\0+", 4)))
        return Format::Tiff; // BigTIFF too
    if (head.startsWith("BM"))
        return Format::Bmp;
    if (head.startsWith("8BPS"))
        return Format::Psd;
    // A PICT file: 512 bytes of the application's own, the size and frame, then
    // the version (2, or 1).
    if (head.mid(522, 4) == QByteArrayView("\0\x11\x02\xFF", 4) || head.mid(522, 2) == QByteArrayView("\x11\x01", 2))
        return Format::Pict;
    return Format::None;
}

bool readOwnFormatOnly(QImageReader &reader)
{
    const Format format = checks::setOwnFormat(reader);
    if (format == Format::None)
        return false;
    QIODevice *device = reader.device();
    if (device->isSequential())
        return false;
    if (format != Format::Png) {
        const std::optional<qint64> beside = checks::besideThePicture(device, device->pos(), format);
        return beside && *beside <= decodedBytesBound();
    }
    // Read without the chunks libpng would inflate and keep to no use, told by the
    // same walk as what libpng allocates beside the picture; the device is the
    // original's, and goes with it.
    auto *without = new checks::PngWithoutUnused(device, device->pos(), device);
    const std::optional<qint64> beside = without->beside();
    if (!without->isOpen() || !beside || *beside > decodedBytesBound()) {
        delete without;
        return false;
    }
    reader.setDevice(without);
    return true;
}

Format formatOf(const QString &path)
{
    QFile file;
    if (!plain_file::open(file, path))
        return Format::None;
    return formatOf(file.read(600));
}

namespace checks {

// Qt's reader of each format that Qt reads here; null for the others.
const char *qtReader(Format format)
{
    switch (format) {
    case Format::Jpeg:
        return "jpeg";
    case Format::Png:
        return "png";
    case Format::Tiff:
        return "tiff";
    case Format::Bmp:
        return "bmp";
    case Format::None:
    case Format::Psd:
    case Format::Pict:
        break;
    }
    return nullptr;
}

Format setOwnFormat(QImageReader &reader)
{
    QIODevice *device = reader.device();
    if (device && !device->isOpen())
        device->open(QIODevice::ReadOnly);
    const Format format = device && device->isReadable() ? formatOf(device->peek(600)) : Format::None;
    const char *name = qtReader(format);
    if (!name)
        return Format::None;
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    reader.setFormat(name);
    return format;
}

namespace {

// Calls `chunk(type, at, length)` for each chunk of the PNG file at `start`, from
// the first after the signature to IEND, or to where the file ends between two
// chunks (`at`: where the chunk's length is, `length`: its data's). The file is
// read once, front to back, in pieces of 64 KiB: a chunk's data longer than that
// (image data) is passed over, never read. False when a chunk claims more than
// the file holds, when the file holds more chunks than a picture has (below), or
// when the device cannot be read; a false from `chunk` ends the walk there.
template <typename Chunk>
bool walkPng(QIODevice *device, qint64 start, Chunk &&chunk)
{
    constexpr qint64 pieceBytes = 64 << 10;
    std::vector<char> piece(static_cast<size_t>(pieceBytes));
    qint64 pieceAt = 0, pieceLength = 0; // where the piece read last is in the file
    const qint64 end = device->size();
    qint64 rows = 0;
    qint64 images = 0, imageBytes = 0, ancillary = 0, critical = 0;
    qint64 at = start + 8;
    while (end - at >= 8) {
        if (at < pieceAt || at + 8 > pieceAt + pieceLength) {
            pieceAt = at;
            pieceLength = std::min(pieceBytes, end - at);
            if (!device->seek(at) || device->read(piece.data(), pieceLength) != pieceLength)
                return false;
        }
        const auto *header = reinterpret_cast<const uchar *>(piece.data() + (at - pieceAt));
        const quint32 length = qFromBigEndian<quint32>(header);
        // A length, the type, the data and its CRC, all within the file.
        if (length > 0x7fffffffu || qint64(length) + 12 > end - at)
            return false;
        const QByteArrayView type(reinterpret_cast<const char *>(header + 4), 4);
        // Every chunk costs the readers about the same, whatever it holds: a file
        // of millions of empty chunks would hold one for seconds. What a picture
        // has many of is its image data, in as many chunks as its encoder likes:
        // libpng ends one whenever its buffer of 8 KiB is full, an encoder that
        // writes as it goes one at every row, and the seven passes of an
        // interlaced picture take fewer than twice its rows. So image data may
        // come in one chunk a row (twice over) and one a kilobyte, and
        // maxPngChunks more: a chunk beyond that costs more than the row or the
        // data it brings. Of the
        // other chunks libpng keeps maxPngChunks at most (ancillary ones: text,
        // an animation's frames...), and takes one header, palette and end each
        // (the critical ones; it refuses any other).
        if (type == "IHDR" && length >= 8 && at + 16 <= pieceAt + pieceLength)
            rows = qFromBigEndian<quint32>(header + 12);
        if (type == "IDAT") {
            imageBytes += length;
            if (++images > maxPngChunks + 2 * rows + imageBytes / 1024)
                return false;
        } else if (header[4] & 0x20 ? ++ancillary > maxPngChunks : ++critical > 3) {
            return false;
        }
        if (!chunk(type, at, qint64(length)) || type == "IEND")
            break;
        at += qint64(length) + 12;
    }
    return true;
}

// libtiff reads the TIFF file at `start` of a device through these.
struct TiffSource {
    QIODevice *device;
    qint64 start;
    qint64 size; // from `start` to the end
};

tmsize_t tiffRead(thandle_t handle, void *data, tmsize_t size)
{
    auto *source = static_cast<TiffSource *>(handle);
    return tmsize_t(source->device->read(static_cast<char *>(data), qint64(size)));
}

tmsize_t tiffWrite(thandle_t, void *, tmsize_t)
{
    return 0;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto *source = static_cast<TiffSource *>(handle);
    const qint64 from = whence == SEEK_CUR ? source->device->pos() - source->start
                        : whence == SEEK_END ? source->size
                                             : 0;
    const qint64 to = from + qint64(offset);
    if (to < 0 || to > source->size || !source->device->seek(source->start + to))
        return toff_t(-1);
    return toff_t(to);
}

int tiffClose(thandle_t)
{
    return 0;
}

toff_t tiffSize(thandle_t handle)
{
    return toff_t(static_cast<TiffSource *>(handle)->size);
}

int tiffMap(thandle_t, void **, toff_t *)
{
    return 0;
}

void tiffUnmap(thandle_t, void *, toff_t) {}

// libtiff's errors and warnings about the file are not printed: a file it cannot
// walk is refused.
int tiffQuiet(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

// The strips or tiles of the first picture of the TIFF file at `start` (the one
// Qt's reader reads), as its directory lists them.
std::optional<qint64> tiffBeside(QIODevice *device, qint64 start)
{
    TiffSource source{device, start, device->size() - start};
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        return std::nullopt;
    // The directory's own arrays are allocated while it is read: within the bound.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(decodedBytesBound()));
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    TIFF *tiff = TIFFClientOpenExt("picture", "rm", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                   tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return std::nullopt;
    const bool tiled = TIFFIsTiled(tiff);
    const quint64 count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // Rows a strip times the bytes of a row (a tile's rows times its row's bytes);
    // 0 when libtiff finds the sizes overflow.
    const quint64 decoded = quint64(tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
    std::optional<qint64> beside;
    // Every strip's offset takes 4 bytes of the file at least: a directory that
    // counts more strips than the file has bytes is not walked.
    if (decoded > 0 && count > 0 && count <= quint64(source.size)) {
        const auto holds = quint64(source.size);
        quint64 largest = 0;
        bool fits = true;
        for (quint64 i = 0; i < count && fits; ++i) {
            int offsetError = 0, bytesError = 0;
            const quint64 offset = TIFFGetStrileOffsetWithErr(tiff, uint32_t(i), &offsetError);
            const quint64 bytes = TIFFGetStrileByteCountWithErr(tiff, uint32_t(i), &bytesError);
            fits = !offsetError && !bytesError && bytes <= holds && offset <= holds - bytes;
            largest = std::max(largest, bytes);
        }
        // Both within the file, which a picture reader never holds more than 2^62 of.
        if (fits)
            beside = qint64(std::min<quint64>(decoded, quint64(1) << 62) + largest);
    }
    TIFFClose(tiff);
    return beside;
}

} // namespace

bool unusedPngChunk(QByteArrayView type)
{
    return type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "sPLT" || type == "iCCP";
}

PngWithoutUnused::PngWithoutUnused(QIODevice *png, qint64 start, QObject *parent) : QIODevice(parent), m_png(png)
{
    if (!png || png->isSequential() || !png->isReadable())
        return;
    // One walk finds what libpng allocates beside the picture and the pieces of
    // the file between the chunks left out.
    qint64 largest = 0;
    std::optional<qint64> image; // a chunk of image data past the bound
    qint64 from = start;
    const bool walked = walkPng(png, start, [&](QByteArrayView type, qint64 at, qint64 length) {
        if (type == "IDAT") {
            if (length > decodedBytesBound())
                image = length;
        } else {
            largest = std::max(largest, length);
        }
        if (unusedPngChunk(type)) {
            if (at > from) {
                m_pieces.push_back({m_size, from, at - from});
                m_size += at - from;
            }
            from = at + length + 12;
        }
        return !image;
    });
    if (!walked || !png->seek(start))
        return;
    if (image) {
        m_beside = image;
        return;
    }
    const qint64 end = png->size();
    if (end > from) {
        m_pieces.push_back({m_size, from, end - from});
        m_size += end - from;
    }
    m_pieces.shrink_to_fit();
    // The list of pieces is held while the picture is decoded.
    m_beside = largest + qint64(m_pieces.capacity() * sizeof(Piece));
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 PngWithoutUnused::size() const
{
    return m_size;
}

bool PngWithoutUnused::seek(qint64 pos)
{
    if (pos < 0 || pos > m_size || !QIODevice::seek(pos))
        return false;
    m_at = pos;
    return true;
}

qint64 PngWithoutUnused::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize && m_at < m_size) {
        // The piece that holds m_at: the last that starts at or before it.
        const auto piece = std::prev(std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), m_at,
                                                      [](qint64 at, const Piece &p) { return at < p.at; }));
        const qint64 offset = m_at - piece->at;
        const qint64 wanted = std::min(maxSize - done, piece->length - offset);
        if (m_png->pos() != piece->from + offset && !m_png->seek(piece->from + offset))
            return done > 0 ? done : -1;
        const qint64 got = m_png->read(data + done, wanted);
        if (got <= 0)
            return done > 0 ? done : got;
        done += got;
        m_at += got;
        if (got < wanted)
            break;
    }
    return done;
}

qint64 PngWithoutUnused::writeData(const char *, qint64)
{
    return -1;
}

std::optional<qint64> besideThePicture(QIODevice *device, qint64 start, Format format)
{
    if (format != Format::Png && format != Format::Tiff && format != Format::Jpeg)
        return 0;
    if (!device || device->isSequential())
        return std::nullopt;
    if (format == Format::Jpeg) {
        // libjpeg reads the header a first time, counting what Qt's reader keeps.
        const bool within = device->seek(start) && jpeg_scans::headerWithinSegments(device, maxJpegSegments);
        if (!device->seek(start) || !within)
            return std::nullopt;
        return 0;
    }
    const std::optional<qint64> beside =
        format == Format::Png ? PngWithoutUnused(device, start).beside() : tiffBeside(device, start);
    if (!device->seek(start))
        return std::nullopt;
    return beside;
}

// Whether a BMP file of `total` bytes, whose first bytes are `head`, holds the
// pixels its header claims. Qt's reader leaves what the file lacks as black, so a
// file of a few bytes claiming 8000 by 8000 would cost the whole picture. Rows
// stored as they are take their bytes in full; a run-length row takes at least 2
// bytes for every 255 pixels (510 at 4 bits), the longest run there is (a file
// that ends its picture early, leaving the rest to the first colour, is refused).
//
// The header is read as Qt's reader reads it. Qt reads sizes of 32 bits from the
// headers of 40, 64, 108 and 124 bytes, and from a header of any other size
// sizes of 16 bits, as from the old one of 12 bytes, then looks for the palette
// and the pixels past the end that size claims: a header of any other size is
// refused here, as Qt would read a picture other than the one it claims. The
// pixels start where the file header says, or after the header, its channel
// masks and its palette when it says less (Qt reads on from there). Every
// product is checked: a claim too large to count is refused.
bool bmpHoldsItsPixels(const QByteArray &head, qint64 total)
{
    constexpr qint64 fileHeader = 14;
    if (head.size() < fileHeader + 12)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    const qint32 offset = qFromLittleEndian<qint32>(p + 10);
    const quint32 header = qFromLittleEndian<quint32>(p + 14);
    qint64 width = 0, height = 0, planes = 0, bits = 0, compression = 0, colours = 0;
    qint64 paletteEntry = 4;
    if (header == 12) { // the old header: sizes of 16 bits, no compression, a palette of 3 bytes a colour
        width = qFromLittleEndian<qint16>(p + 18);
        height = std::abs(qFromLittleEndian<qint16>(p + 20)); // negative: stored top down
        planes = qFromLittleEndian<quint16>(p + 22);
        bits = qFromLittleEndian<quint16>(p + 24);
        paletteEntry = 3;
    } else if (header == 40 || header == 64 || header == 108 || header == 124) {
        if (head.size() < fileHeader + 40)
            return false;
        width = qFromLittleEndian<qint32>(p + 18);
        height = std::abs(qint64(qFromLittleEndian<qint32>(p + 22))); // negative: stored top down
        planes = qFromLittleEndian<quint16>(p + 26);
        bits = qFromLittleEndian<quint16>(p + 28);
        compression = qFromLittleEndian<quint32>(p + 30);
        colours = qFromLittleEndian<qint32>(p + 46);
    } else {
        return false;
    }
    // The depths and compressions Qt's reader reads, as it refuses the others.
    const bool rows = compression == 0 && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool masked = compression == 3 && (bits == 16 || bits == 32);
    const bool runs = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    if (width <= 0 || height <= 0 || planes != 1 || !(rows || masked || runs))
        return false;
    // Three channel masks follow a header too short to hold them; a picture of 8
    // bits or fewer has a palette of the colours it says it uses (all its depth
    // allows when it says none).
    qint64 pixelsAt = fileHeader + header + (masked && header < 108 ? 12 : 0);
    if (bits <= 8) {
        const qint64 palette = colours ? colours : qint64(1) << bits;
        if (palette < 1 || palette > 256)
            return false;
        pixelsAt += palette * paletteEntry;
    }
    pixelsAt = std::max(pixelsAt, qint64(offset));
    if (pixelsAt > total)
        return false;
    qint64 pixels = 0, need = 0;
    if (rows || masked) {
        qint64 rowBits = 0;
        if (qMulOverflow(width, bits, &rowBits) || qMulOverflow((rowBits + 31) / 32 * 4, height, &need))
            return false;
    } else {
        if (qMulOverflow(width, height, &pixels))
            return false;
        const qint64 longestRun = bits == 8 ? 255 : 510;
        need = (pixels / longestRun + (pixels % longestRun ? 1 : 0)) * 2;
    }
    return need <= total - pixelsAt;
}

qint64 pictureBytes(const QSize &size, qint64 bytesPerPixel)
{
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0) * bytesPerPixel;
}

qint64 wholeBytes(const QSize &stored, QImage::Format format)
{
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return qint64(stored.width()) * stored.height() * std::max(bits, 8) / 8;
}

bool copies(QImageIOHandler::Transformations how)
{
    return how != QImageIOHandler::TransformationNone;
}

// Turns a picture decoded as stored the way its metadata says (the reader's own
// order: mirror and flip, then a quarter turn clockwise).
QImage transformed(QImage picture, QImageIOHandler::Transformations how)
{
    if (how == QImageIOHandler::TransformationNone)
        return picture;
    if (how == QImageIOHandler::TransformationRotate270)
        return picture.transformed(QTransform().rotate(270));
    picture = std::move(picture).mirrored(how & QImageIOHandler::TransformationMirror,
                                          how & QImageIOHandler::TransformationFlip);
    if (how & QImageIOHandler::TransformationRotate90)
        picture = picture.transformed(QTransform().rotate(90));
    return picture;
}

} // namespace checks
} // namespace vst::picture_reader
