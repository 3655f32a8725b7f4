#pragma once

// Picture files whose header (or a chunk or strip) claims a large size while the
// file stays small, for the limits of the picture readers, and the real files
// they are made from.

#include <QBuffer>
#include <algorithm>
#include <cstring>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <tiffio.h>
#include <vector>
#include <zlib.h>

namespace crafted {

// A PNG chunk of `type` and `data`: its length before it and its CRC after. With a
// `claimed` length, that length is written in place of the data's own, as in a
// damaged or forged file (the data and its CRC follow as they are).
inline QByteArray pngChunk(const char *type, const QByteArray &data, qint64 claimed = -1)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(claimed >= 0 ? claimed : data.size()), chunk.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
                          crc.data());
    return chunk + body + crc;
}

// A PNG that claims `size` at a bit depth (colour type 6: R, G, B, A) and holds
// a first image data chunk that ends at once: its header reads, its picture does not.
inline QByteArray headerOnlyPng(const QSize &size, int bitDepth, bool interlaced)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), ihdr.data());
    qToBigEndian<quint32>(quint32(size.height()), ihdr.data() + 4);
    ihdr[8] = char(bitDepth);
    ihdr[9] = 6;
    ihdr[12] = interlaced ? 1 : 0;
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", QByteArray("\x78\x9c", 2))
         + pngChunk("IEND", {});
}

// `png`, a whole PNG file, with a chunk of `type` and `data` put in with its CRC:
// before the first image data chunk, or with `afterPicture` before IEND. With a
// `claimed` length, that length is written in place of the data's own, as in a
// damaged or forged file (the data and its CRC follow as they are).
inline QByteArray withChunk(const QByteArray &png, const char *type, const QByteArray &data, bool afterPicture,
                            qint64 claimed = -1)
{
    const QByteArray chunk = pngChunk(type, data, claimed);
    // Walk the chunks after the signature to the one it goes before.
    const QByteArray before = afterPicture ? "IEND" : "IDAT";
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        if (png.mid(at + 4, 4) == before)
            return png.left(at) + chunk + png.mid(at);
        at += 12 + qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    }
    return {};
}

// `inflated` bytes of text (the same letter over and over) deflated by zlib, as
// a compressed text chunk or a colour profile holds them: about a thousandth of
// that.
// With a `head`, the text starts with it.
inline QByteArray deflatedText(qint64 inflated, const QByteArray &head = {})
{
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK || head.size() > inflated)
        return {};
    const QByteArray piece(1 << 16, 'x');
    QByteArray out;
    std::vector<char> buffer(1 << 16);
    qint64 left = inflated;
    int status = Z_OK;
    do {
        const QByteArray &from = left == inflated && !head.isEmpty() ? head : piece;
        const qint64 now = std::min<qint64>(left, from.size());
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(from.constData()));
        z.avail_in = uInt(now);
        left -= now;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer.data());
            z.avail_out = uInt(buffer.size());
            status = deflate(&z, left > 0 ? Z_NO_FLUSH : Z_FINISH);
            out.append(buffer.data(), qsizetype(buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    } while (left > 0);
    deflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

// `png` with an iCCP chunk before its image data holding an RGB display profile
// of `inflated` bytes: a header as the profile format has it (no tags), then
// padding.
inline QByteArray withColourProfile(const QByteArray &png, qint64 inflated)
{
    QByteArray head(132, '\0');
    auto *h = reinterpret_cast<uchar *>(head.data());
    qToBigEndian<quint32>(quint32(inflated), h);
    qToBigEndian<quint32>(0x02100000, h + 8); // version 2.1
    std::memcpy(h + 12, "mntrRGB XYZ ", 12);  // display, RGB, connected through XYZ
    std::memcpy(h + 36, "acsp", 4);
    qToBigEndian<quint32>(0x0000F6D6, h + 68); // the D50 illuminant
    qToBigEndian<quint32>(0x00010000, h + 72);
    qToBigEndian<quint32>(0x0000D32D, h + 76);
    return withChunk(png, "iCCP", QByteArray("profile\0\0", 9) + deflatedText(inflated, head), false);
}

// `png` with `count` chunks of compressed text before its image data (after it
// with `afterPicture`): zTXt, or iTXt with its compression flag set, each
// inflating to `inflated` bytes.
inline QByteArray withCompressedTexts(QByteArray png, const char *type, int count, qint64 inflated,
                                      bool afterPicture = false)
{
    // Deflated once for each size a test asks for.
    static std::vector<std::pair<qint64, QByteArray>> deflated;
    auto known = std::find_if(deflated.cbegin(), deflated.cend(), [&](const auto &d) { return d.first == inflated; });
    if (known == deflated.cend())
        known = deflated.insert(deflated.cend(), {inflated, deflatedText(inflated)});
    const QByteArray text = known->second;
    const QByteArray data = QByteArrayView(type) == "iTXt"
                                ? QByteArray("Comment\0\1\0\0\0", 12) + text // flag, method, language, keyword
                                : QByteArray("Comment\0\0", 9) + text;        // method
    for (int i = 0; i < count && !png.isEmpty(); ++i)
        png = withChunk(png, type, data, afterPicture);
    return png;
}

// `png` with `times` pairs of chunks before its image data: an empty text and a
// chunk of the file's own that no reader knows (each of 12 bytes).
inline QByteArray withChunkPairs(const QByteArray &png, int times)
{
    const QByteArray pair = withChunk(withChunk(png, "tEXt", {}, false), "prVt", {}, false);
    const qsizetype at = pair.indexOf("tEXt") - 4;
    if (at < 0 || pair.size() != png.size() + 24)
        return {};
    return png.left(at) + pair.mid(at, 24).repeated(times) + png.mid(at);
}

// A JPEG that claims `size` and ends right after its scan header: the decoder fills
// what is missing with grey, so a reader that accepts the size decodes a picture.
inline QByteArray headerOnlyJpeg(const QSize &size)
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(QColor(90, 90, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG");
    // Walk the segments after the start marker: patch the frame, cut after the scan header.
    qsizetype at = 2;
    while (at + 4 <= bytes.size() && uchar(bytes[at]) == 0xFF) {
        const uchar marker = uchar(bytes[at + 1]);
        const quint16 length = qFromBigEndian<quint16>(bytes.constData() + at + 2);
        auto *segment = reinterpret_cast<uchar *>(bytes.data() + at);
        if (marker == 0xC0) {
            qToBigEndian<quint16>(quint16(size.height()), segment + 5);
            qToBigEndian<quint16>(quint16(size.width()), segment + 7);
        }
        if (marker == 0xDA) {
            bytes.truncate(at + 2 + length);
            bytes.append("\xFF\xD9", 2);
            return bytes;
        }
        at += 2 + length;
    }
    return {};
}

// A whole baseline JPEG of `size` in which every block is the same (mid grey: each
// coefficient 0), written as an encoder writes such a picture: one Huffman code of
// one bit for a DC difference of 0 and one for the end of a block, so that a block
// takes 2 bits. `components`: 1 (grey) or 3 (YCbCr, no subsampling). 14000 by
// 14000 in grey takes 766 KB. With `progressive`, the frame is a progressive one
// and the file holds its first scan, the DC coefficients (1 bit a block), as a
// progressive file cut short after it: 9000 by 9000 in colour takes 475 KB.
inline QByteArray flatJpeg(const QSize &size, int components, bool progressive = false)
{
    auto segment = [](uchar marker, const QByteArray &body) {
        QByteArray length(2, '\0');
        qToBigEndian<quint16>(quint16(body.size() + 2), length.data());
        return QByteArray("\xFF", 1) + char(marker) + length + body;
    };
    QByteArray sizes(4, '\0');
    qToBigEndian<quint16>(quint16(size.height()), sizes.data());
    qToBigEndian<quint16>(quint16(size.width()), sizes.data() + 2);
    QByteArray frame = QByteArray(1, char(8)) + sizes + char(components);
    QByteArray scan(1, char(components));
    for (int c = 1; c <= components; ++c) {
        frame += QByteArray(1, char(c)) + char(0x11) + char(0); // 1 by 1 sampling, table 0
        scan += QByteArray(1, char(c)) + char(0x00);             // Huffman tables 0 and 0
    }
    // The whole block, or its DC coefficient alone; no successive approximation.
    scan += progressive ? QByteArray("\x00\x00\x00", 3) : QByteArray("\x00\x3F\x00", 3);
    QByteArray oneCode(16, '\0');
    oneCode[0] = 1; // one code of 1 bit …
    const QByteArray symbol(1, '\0'); // … for 0: DC difference 0, or the end of the block
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8) * components;
    const qint64 bitsABlock = progressive ? 1 : 2;
    return QByteArray("\xFF\xD8", 2) + segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'))
         + segment(progressive ? 0xC2 : 0xC0, frame) + segment(0xC4, QByteArray(1, '\x00') + oneCode + symbol)
         + segment(0xC4, QByteArray(1, '\x10') + oneCode + symbol) + segment(0xDA, scan)
         + QByteArray(qsizetype((blocks * bitsABlock + 7) / 8), '\0') + QByteArray("\xFF\xD9", 2);
}

// A progressive grey JPEG of `size` (flatJpeg's) with `scans` more scans of its DC
// coefficients before its end, each empty: its scan header alone (10 bytes). Each
// costs the decoder a pass over the whole picture.
inline QByteArray scanFlood(const QSize &size, int scans)
{
    const QByteArray jpeg = flatJpeg(size, 1, true);
    const QByteArray emptyScan("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
    return jpeg.left(jpeg.size() - 2) + emptyScan.repeated(scans) + jpeg.right(2);
}

// An 8-bit run-length BMP of `size` that ends at once: every pixel takes the
// first colour of its palette, `colour`. With `everyRow`, each row is written out
// in runs of the longest length, as an encoder does, before the end.
inline QByteArray runLengthBmp(const QSize &size, const QColor &colour, bool everyRow = false)
{
    QByteArray endOfBitmap;
    if (everyRow) {
        QByteArray row;
        for (int left = size.width(); left > 0; left -= 255)
            row.append(char(std::min(left, 255))).append('\0');
        row.append("\x00\x00", 2); // end of the row
        endOfBitmap = row.repeated(size.height());
    }
    endOfBitmap.append("\x00\x01", 2);
    const int palette = 2 * 4;
    const int offset = 14 + 40 + palette;
    QByteArray bytes(offset, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(quint32(offset + endOfBitmap.size()), p + 2);
    qToLittleEndian<quint32>(quint32(offset), p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(size.width(), p + 18);
    qToLittleEndian<qint32>(size.height(), p + 22);
    qToLittleEndian<quint16>(1, p + 26);                               // planes
    qToLittleEndian<quint16>(8, p + 28);                               // bits a pixel
    qToLittleEndian<quint32>(1, p + 30);                               // run-length, 8 bits
    qToLittleEndian<quint32>(quint32(endOfBitmap.size()), p + 34);
    qToLittleEndian<quint32>(2, p + 46);                               // colours used
    p[54] = uchar(colour.blue());
    p[55] = uchar(colour.green());
    p[56] = uchar(colour.red());
    bytes.append(endOfBitmap);
    return bytes;
}

// A 24-bit BMP whose header claims `size` and whose pixels stop after their first
// kilobyte (grey): Qt's reader leaves the rest as it found the memory.
inline QByteArray truncatedBmp(const QSize &size)
{
    QByteArray bytes(14 + 40, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    p[0] = 'B';
    p[1] = 'M';
    const quint32 rows = quint32((size.width() * 24 + 31) / 32 * 4) * quint32(size.height());
    qToLittleEndian<quint32>(quint32(bytes.size()) + rows, p + 2); // what it would be, whole
    qToLittleEndian<quint32>(quint32(bytes.size()), p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(size.width(), p + 18);
    qToLittleEndian<qint32>(size.height(), p + 22);
    qToLittleEndian<quint16>(1, p + 26);  // planes
    qToLittleEndian<quint16>(24, p + 28); // bits a pixel
    return bytes + QByteArray(1024, '\x80');
}

// An icon whose directory says 256 by 256 and whose one entry holds `png`, a
// picture of any size.
inline QByteArray iconHolding(const QByteArray &png)
{
    QByteArray bytes(6 + 16, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint16>(1, p + 2); // an icon
    qToLittleEndian<quint16>(1, p + 4); // one picture
    // Width and height 0: 256.
    qToLittleEndian<quint16>(1, p + 10);  // planes
    qToLittleEndian<quint16>(32, p + 12); // bits a pixel
    qToLittleEndian<quint32>(quint32(png.size()), p + 14);
    qToLittleEndian<quint32>(quint32(bytes.size()), p + 18);
    return bytes + png;
}

// A PSD of one colour without layers, as a program that keeps no layers writes
// it: the header, three empty sections and the picture's channels uncompressed.
inline QByteArray flatPsd(const QSize &size, const QColor &colour)
{
    QByteArray bytes(26, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    memcpy(p, "8BPS", 4);
    qToBigEndian<quint16>(1, p + 4);  // version
    qToBigEndian<quint16>(3, p + 12); // channels
    qToBigEndian<quint32>(quint32(size.height()), p + 14);
    qToBigEndian<quint32>(quint32(size.width()), p + 18);
    qToBigEndian<quint16>(8, p + 22); // bits a channel
    qToBigEndian<quint16>(3, p + 24); // RGB
    bytes.append(QByteArray(12, '\0')); // colour mode data, resources, layers: none
    bytes.append(QByteArray(2, '\0'));  // raw
    const qsizetype plane = qsizetype(size.width()) * size.height();
    for (const int channel : {colour.red(), colour.green(), colour.blue()})
        bytes.append(QByteArray(plane, char(channel)));
    return bytes;
}

// A grey 8-bit PNG of `size` whose pixels are all zero, deflated by zlib as a
// writer would: its file holds about a thousandth of its pixels (14000 by 14000,
// 196 megapixels, takes 190 KB), and a decoder inflates and unfilters every row.
inline QByteArray zeroPng(const QSize &size)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), ihdr.data());
    qToBigEndian<quint32>(quint32(size.height()), ihdr.data() + 4);
    ihdr[8] = 8; // grey, 8 bits, filter byte 0 on every row
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK)
        return {};
    const QByteArray rows(qsizetype(size.width() + 1) * 1024, '\0');
    QByteArray out;
    QByteArray buffer(1 << 16, '\0');
    for (qint64 left = qint64(size.width() + 1) * size.height(); ;) {
        const qint64 piece = std::min<qint64>(left, rows.size());
        left -= piece;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(rows.constData()));
        z.avail_in = uInt(piece);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer.data());
            z.avail_out = uInt(buffer.size());
            status = deflate(&z, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (left == 0)
            break;
    }
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", out) + pngChunk("IEND", {});
}

// A PNG of one colour written by Qt's writer (libpng).
inline QByteArray flatPng(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(200, 60, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return picture.save(&buffer, "PNG") ? bytes : QByteArray();
}

// An 8-bit CMYK TIFF of one colour written by libtiff, Deflate, in strips of
// `rowsPerStrip` rows, or in square tiles of `tile` pixels.
inline QByteArray cmykTiff(const QSize &size, int rowsPerStrip, int tile = 0)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("written.tif")));
    TIFF *tiff = TIFFOpen(path.constData(), "w");
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    bool written = true;
    if (tile > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(tile));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(tile));
        std::vector<uchar> pixels(size_t(TIFFTileSize(tiff)), 0);
        for (size_t i = 0; i < pixels.size(); i += 4)
            pixels[i] = 200; // cyan
        for (int y = 0; y < size.height(); y += tile)
            for (int x = 0; x < size.width(); x += tile)
                written = written && TIFFWriteTile(tiff, pixels.data(), uint32_t(x), uint32_t(y), 0, 0) >= 0;
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
        std::vector<uchar> row(size_t(size.width()) * 4, 0);
        for (size_t i = 0; i < row.size(); i += 4)
            row[i] = 200;
        for (int y = 0; y < size.height(); ++y)
            written = written && TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    QFile file(dir.filePath(QStringLiteral("written.tif")));
    return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A TIFF (little-endian, as libtiff writes it here) with the value of one of its
// directory's entries made `value`, as a LONG; with `single`, only an entry of
// one value is changed. Empty when there is no such entry.
inline QByteArray withLongEntry(QByteArray tiff, quint16 tag, quint32 value, bool single = false)
{
    if (!tiff.startsWith("II*"))
        return {};
    auto *p = reinterpret_cast<uchar *>(tiff.data());
    const quint32 directory = qFromLittleEndian<quint32>(p + 4);
    const quint16 entries = qFromLittleEndian<quint16>(p + directory);
    for (quint16 i = 0; i < entries; ++i) {
        uchar *entry = p + directory + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(entry) == tag && (!single || qFromLittleEndian<quint32>(entry + 4) == 1)) {
            qToLittleEndian<quint16>(TIFF_LONG, entry + 2);
            qToLittleEndian<quint32>(value, entry + 8);
            return tiff;
        }
    }
    return {};
}

// A TIFF of one strip whose directory says the strip takes `claimed` bytes.
inline QByteArray withStripClaim(QByteArray tiff, quint32 claimed)
{
    return withLongEntry(std::move(tiff), TIFFTAG_STRIPBYTECOUNTS, claimed, true);
}

// A TIFF whose directory says the picture has `rows` rows, its strips as they
// were: libtiff counts the strips from the rows, and takes those its arrays lack
// as empty.
inline QByteArray withRows(QByteArray tiff, quint32 rows)
{
    return withLongEntry(std::move(tiff), TIFFTAG_IMAGELENGTH, rows);
}

// The header of a version 2 PICT whose frame is `size`, and its opcodes up to
// its picture (the version, the header opcode, a clip region of the frame): the
// 512 bytes an application keeps first, the picture's own size, then the frame.
inline QByteArray pictHead(const QSize &size)
{
    QByteArray bytes(512, '\0');
    const auto word = [&bytes](int value) {
        bytes.append(char((value >> 8) & 0xFF));
        bytes.append(char(value & 0xFF));
    };
    const auto frame = [&word](const QSize &s) {
        word(0);
        word(0);
        word(s.height());
        word(s.width());
    };
    word(0); // the picture's size, unused since version 2
    frame(size);
    word(0x0011); // the version opcode: version 2
    word(0x02FF);
    word(0x0C00); // the header opcode and its 24 bytes
    for (int i = 0; i < 12; ++i)
        word(i < 2 ? 0xFFFF : 0);
    word(0x0001); // the clip region: the frame
    word(10);
    frame(size);
    return bytes;
}

// A PICT whose frame says `size` and which holds nothing more.
inline QByteArray headerOnlyPict(const QSize &size)
{
    QByteArray bytes = pictHead(size);
    bytes.append("\x00\xFF", 2); // the end
    return bytes;
}

// A PICT of `tiles` bitmaps of one column each, `rows` rows high, in a frame of
// `size`: each a few bytes a row, for each of which ImageMagick's reader
// allocates and clears 32 KiB a row again (about 80 ms of processor time for
// 6000 rows), the file staying small.
inline QByteArray tiledPict(const QSize &size, int tiles, int rows)
{
    QByteArray bytes = pictHead(size);
    const auto word = [&bytes](int value) {
        bytes.append(char((value >> 8) & 0xFF));
        bytes.append(char(value & 0xFF));
    };
    for (int tile = 0; tile < tiles; ++tile) {
        word(0x0090); // BitsRect
        word(1);      // a bitmap of one byte a row
        for (int rect = 0; rect < 3; ++rect) { // its bounds, the source, the destination
            word(0);
            word(0);
            word(rows);
            word(1);
        }
        word(0); // the transfer mode
        bytes.append(QByteArray(rows, '\x55'));
        if (bytes.size() % 2 != 0)
            bytes.append('\0');
    }
    bytes.append("\x00\xFF", 2);
    return bytes;
}

// A PSD's header alone: "8BPS", version 1, `channels` channels of `depth` bits
// in the colour mode `mode` (0 bitmap, 3 RGB, 4 CMYK, 9 Lab), the picture `size`,
// `colourData` as its colour mode's data, then empty resources and layers and
// the picture's compression: raw. Its pixels, channel after channel, would follow.
inline QByteArray headerOnlyPsd(const QSize &size, int mode, int channels, const QByteArray &colourData = {},
                                int depth = 8)
{
    QByteArray bytes("8BPS\x00\x01", 6);
    bytes.append(6, '\0');
    const auto put = [&bytes](quint32 value, int width) {
        for (int i = width - 1; i >= 0; --i)
            bytes.append(char((value >> (8 * i)) & 0xFF));
    };
    put(quint32(channels), 2);
    put(quint32(size.height()), 4);
    put(quint32(size.width()), 4);
    put(quint32(depth), 2);
    put(quint32(mode), 2);
    put(quint32(colourData.size()), 4); // the colour mode's data
    bytes.append(colourData);
    put(0, 4); // the resources, the layers
    put(0, 4);
    put(0, 2); // the picture, raw
    return bytes;
}

// An RGB PSD of `size` whose picture is run-length coded, each row a run of one
// colour, but whose first row claims 65535 bytes: a damaged file, whose claim
// ImageMagick refuses with an error of its resource limits.
inline QByteArray psdWithALongRow(const QSize &size)
{
    QByteArray bytes = headerOnlyPsd(size, 3, 3);
    bytes[bytes.size() - 1] = 1; // run-length coded
    const int rows = size.height() * 3;
    for (int row = 0; row < rows; ++row)
        bytes.append(row == 0 ? QByteArray("\xFF\xFF", 2) : QByteArray("\x00\x02", 2));
    for (int row = 0; row < rows; ++row) {
        bytes.append(char(1 - std::min(size.width(), 128))); // the next byte, repeated
        bytes.append('\x80');
    }
    return bytes;
}

} // namespace crafted
