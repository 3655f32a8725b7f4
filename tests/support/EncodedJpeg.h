#pragma once

// JPEG files as libjpeg's own encoder writes them (what cjpeg and jpegtran write):
// in one scan or progressive (libjpeg's script of scans, as -progressive gives
// it), with Huffman or arithmetic coding, in grey, YCbCr, RGB or CMYK.

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace vst::test {

enum class JpegColours { Grey, YCbCr, Rgb, Cmyk };

struct JpegEncoding {
    JpegColours colours = JpegColours::YCbCr;
    bool progressive = false;
    bool arithmetic = false;
    int quality = 90;
    bool optimize = false;   // optimised Huffman tables (cjpeg -optimize, PIL's optimize=True)
    int restartInterval = 0; // a restart marker after this many blocks of pixels
    // A script of scans of its own (cjpeg -scans), in place of libjpeg's.
    std::vector<jpeg_scan_info> script = {};
};

// libjpeg's compressor writing into memory: its fields set, its lines written,
// finish() gives the file.
class JpegWriter {
public:
    JpegWriter()
    {
        info.err = jpeg_std_error(&m_errors);
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &m_out, &m_size);
    }
    ~JpegWriter()
    {
        jpeg_destroy_compress(&info);
        std::free(m_out);
    }
    JpegWriter(const JpegWriter &) = delete;
    JpegWriter &operator=(const JpegWriter &) = delete;

    QByteArray finish()
    {
        jpeg_finish_compress(&info);
        return QByteArray(reinterpret_cast<const char *>(m_out), qsizetype(m_size));
    }

    jpeg_compress_struct info{};

private:
    jpeg_error_mgr m_errors{};
    unsigned char *m_out = nullptr;
    unsigned long m_size = 0;
};

inline QByteArray encodedJpeg(const QImage &picture, const JpegEncoding &how)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    JpegWriter writer;
    jpeg_compress_struct &info = writer.info;
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    const bool grey = how.colours == JpegColours::Grey, cmyk = how.colours == JpegColours::Cmyk;
    info.input_components = grey ? 1 : cmyk ? 4 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    if (how.colours == JpegColours::Rgb)
        jpeg_set_colorspace(&info, JCS_RGB);
    jpeg_set_quality(&info, how.quality, TRUE);
    info.arith_code = how.arithmetic ? TRUE : FALSE;
    info.optimize_coding = how.optimize ? TRUE : FALSE;
    info.restart_interval = unsigned(how.restartInterval);
    if (how.progressive)
        jpeg_simple_progression(&info);
    if (!how.script.empty()) {
        info.scan_info = how.script.data();
        info.num_scans = int(how.script.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(rgb.width()) * 4);
    while (info.next_scanline < info.image_height) {
        const uchar *from = rgb.constScanLine(int(info.next_scanline));
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar r = from[3 * x], g = from[3 * x + 1], b = from[3 * x + 2];
            if (grey) {
                row[size_t(x)] = JSAMPLE((r * 299 + g * 587 + b * 114) / 1000);
            } else if (cmyk) {
                // As Adobe writes CMYK: inverted.
                row[size_t(4 * x)] = r;
                row[size_t(4 * x + 1)] = g;
                row[size_t(4 * x + 2)] = b;
                row[size_t(4 * x + 3)] = 255;
            } else {
                row[size_t(3 * x)] = r;
                row[size_t(3 * x + 1)] = g;
                row[size_t(3 * x + 2)] = b;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    return writer.finish();
}

// The JPEG with `count` marker segments of `marker` (0xFE a comment, 0xE0 to 0xEF
// an application's) holding `data`, after its start of image, as tools add them.
inline QByteArray withSegments(const QByteArray &jpeg, uchar marker, int count, const QByteArray &data)
{
    QByteArray segment(2, '\xFF');
    segment[1] = char(marker);
    const int length = int(data.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += data;
    return jpeg.left(2) + segment.repeated(count) + jpeg.mid(2);
}

// How many scans a JPEG holds: its start-of-scan markers (a marker's bytes never
// occur in the entropy-coded data, where every 0xFF is followed by 0).
inline int scansOf(const QByteArray &jpeg)
{
    return int(jpeg.count(QByteArrayView("\xFF\xDA", 2)));
}

// A picture whose every pixel `colour(x, y, random)` gives, `random` the next
// number of a fixed sequence (the same on every run).
template <typename Colour>
inline QImage seededPicture(const QSize &size, Colour colour)
{
    QImage picture(size, QImage::Format_RGB32);
    quint32 random = 1;
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            random = random * 1664525u + 1013904223u;
            row[x] = colour(x, y, random);
        }
    }
    return picture;
}

// What a camera sees: smooth light with a sensor's fine grain. Encoded by
// libjpeg's defaults (YCbCr at 4:2:0, quality 90, as cameras and phones write),
// 4000 by 3000 takes about 4 MB.
inline QImage cameraPicture(const QSize &size)
{
    return seededPicture(size, [](int x, int y, quint32 random) {
        const int g = int(random >> 27);
        return qRgb((x / 20 + g) % 256, (y / 14 + g) % 256, ((x + y) / 30 + g) % 256);
    });
}

// Noise in every pixel and channel: what costs a JPEG decoder most for its pixels.
inline QImage noisePicture(const QSize &size)
{
    return seededPicture(size, [](int, int, quint32 random) { return QRgb(random >> 8); });
}

// A grey JPEG written from its coefficients, as jpegtran writes what it
// transcodes (quality 100, one scan), every block holding the same: a DC of 0
// and the single coefficient `k` (in natural order) of 1. Coded arithmetically,
// its decoder's every decision is a likely one: 32 megapixels so take a few
// hundred bytes.
inline QByteArray oneCoefficientJpeg(const QSize &size, int k, bool arithmetic)
{
    JpegWriter writer;
    jpeg_compress_struct &info = writer.info;
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.arith_code = arithmetic ? TRUE : FALSE;
    const JDIMENSION across = (info.image_width + 7) / 8, down = (info.image_height + 7) / 8;
    jvirt_barray_ptr blocks =
        info.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE, across, down, 1);
    jpeg_write_coefficients(&info, &blocks);
    for (JDIMENSION y = 0; y < down; ++y) {
        JBLOCKARRAY row = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), blocks, y, 1, TRUE);
        for (JDIMENSION x = 0; x < across; ++x) {
            std::fill(row[0][x], row[0][x] + DCTSIZE2, JCOEF(0));
            row[0][x][k] = 1;
        }
    }
    return writer.finish();
}

} // namespace vst::test
