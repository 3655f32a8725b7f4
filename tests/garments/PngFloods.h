#pragma once

// PNG files of many small chunks, within the size of a stored picture: as many
// empty text chunks or empty image data chunks as the file holds, or an animation
// of thousands of frames; and a palette picture with transparency.

#include "CraftedPictures.h"

namespace crafted {

// `png` with `chunks` (whole chunks, one after the other) put in before its first
// image data chunk; empty when it has none.
inline QByteArray withBeforePicture(const QByteArray &png, const QByteArray &chunks)
{
    const qsizetype at = png.indexOf("IDAT") - 4;
    return at < 8 ? QByteArray() : png.left(at) + chunks + png.mid(at);
}

// A PNG of one colour of `size` with as many copies of `chunk` before its image
// data as make it `bytes` long at most.
inline QByteArray flooded(const QSize &size, const QByteArray &chunk, qint64 bytes)
{
    const QByteArray png = flatPng(size);
    return withBeforePicture(png, chunk.repeated((bytes - png.size()) / chunk.size()));
}

// An animated PNG of `size` with `frames` frames after its picture, each a frame
// control chunk and the frame's data (one pixel changed: a frame of 1 by 1), as
// an encoder of animations writes them.
inline QByteArray animated(const QSize &size, int frames)
{
    const QByteArray png = flatPng(size);
    const qsizetype idat = png.indexOf("IDAT") - 4;
    const auto length = qsizetype(qFromBigEndian<quint32>(png.constData() + idat));
    if (idat < 8 || png.mid(idat + 12 + length + 4, 4) != "IEND")
        return {};
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian<quint32>(v, b.data());
        return b;
    };
    quint32 sequence = 0;
    auto control = [&](const QSize &frame) {
        // Sequence, width, height, x, y, delay 1/25 s, no disposal, no blending.
        return pngChunk("fcTL", be32(sequence++) + be32(quint32(frame.width())) + be32(quint32(frame.height()))
                                    + be32(0) + be32(0) + QByteArray("\0\1\0\x19\0\0", 6));
    };
    // One row of one pixel: no filter, then R, G, B.
    const QByteArray pixel("\0\xff\xff\xff", 4);
    QByteArray frame(64, '\0');
    uLongf deflated = uLongf(frame.size());
    if (compress(reinterpret_cast<Bytef *>(frame.data()), &deflated, reinterpret_cast<const Bytef *>(pixel.constData()),
                 uLong(pixel.size())) != Z_OK)
        return {};
    frame.truncate(qsizetype(deflated));
    QByteArray out = png.left(idat) + pngChunk("acTL", be32(quint32(frames + 1)) + be32(0)) + control(size)
                     + png.mid(idat, 12 + length);
    for (int i = 0; i < frames; ++i) {
        out += control({1, 1});
        out += pngChunk("fdAT", be32(sequence++) + frame);
    }
    return out + png.mid(idat + 12 + length);
}

// A palette PNG of `size` written by Qt's writer (libpng: PLTE and tRNS): its left
// half opaque red, its right half wholly transparent.
inline QByteArray transparentPalettePng(const QSize &size)
{
    QImage picture(size, QImage::Format_Indexed8);
    picture.setColorTable({qRgba(200, 60, 40, 255), qRgba(0, 0, 0, 0)});
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, x < size.width() / 2 ? 0 : 1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return picture.save(&buffer, "PNG") ? bytes : QByteArray();
}

// A valid grey PNG of `size` whose one image data chunk is led by empty deflate
// blocks (fixed Huffman code, 10 bits each: 6.7 million in 8 MiB), as many as
// make the file about `bytes` long, before the block that holds its rows: a
// decoder inflates every one, though the picture is small.
inline QByteArray deflateFlood(const QSize &size, qint64 bytes)
{
    QByteArray rows;
    for (int y = 0; y < size.height(); ++y) {
        rows += '\0';
        for (int x = 0; x < size.width(); ++x)
            rows += char((x * 5 + y * 3) & 0xFF);
    }
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray last(qsizetype(deflateBound(&z, uLong(rows.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(rows.data());
    z.avail_in = uInt(rows.size());
    z.next_out = reinterpret_cast<Bytef *>(last.data());
    z.avail_out = uInt(last.size());
    const int status = deflate(&z, Z_FINISH);
    last.truncate(last.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        return {};
    // Four empty blocks take 40 bits: the last block starts on a byte.
    const QByteArray fourEmpty("\x02\x08\x20\x80\x00", 5);
    QByteArray data("\x78\x01", 2);
    data += fourEmpty.repeated(std::max<qint64>(0, (bytes - 200 - last.size()) / 5));
    data += last;
    QByteArray adler(4, '\0');
    qToBigEndian<quint32>(quint32(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(rows.constData()),
                                          uInt(rows.size()))),
                          adler.data());
    data += adler;
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), ihdr.data());
    qToBigEndian<quint32>(quint32(size.height()), ihdr.data() + 4);
    ihdr[8] = 8; // grey, 8 bits
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", data) + pngChunk("IEND", {});
}

} // namespace crafted
