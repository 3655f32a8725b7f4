#pragma once

// Photographs as cameras, phones and editors write them, which a wardrobe copied
// from elsewhere holds in its garments' places: each made by the library of the
// tool that writes it, from a camera's picture (cameraPicture). libjpeg's
// compressor as cjpeg uses it (-progressive, its script of scans), as jpegtran
// uses it (a baseline photograph's coefficients written again progressively, and
// with a script of its own, -scans), and as PIL uses it (progressive=True,
// optimize=True: optimised Huffman tables); ImageMagick's library (Magick++) with
// -interlace Plane, as photographs saved by its tools come. Each is made once a
// run (the table is built on first use), whatever the rows that use it.
//
// A test program that includes this links Magick++ (PkgConfig::MAGICKPP).

#include "EncodedJpeg.h"

#include <Magick++.h>
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <map>
#include <string>
#include <vector>

namespace vst::test::foreign {

struct Photo {
    const char *name;
    QByteArray bytes;
    QSize size; // as stored (none of them turned)
};

namespace detail {

// A baseline JPEG's coefficients written again in several scans, losslessly, as
// jpegtran does: libjpeg's progressive script, or `script` when given.
inline QByteArray transcoded(const QByteArray &baseline, const std::vector<jpeg_scan_info> &script = {})
{
    jpeg_decompress_struct in{};
    jpeg_error_mgr inErrors{};
    in.err = jpeg_std_error(&inErrors);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char *>(baseline.constData()), (unsigned long)baseline.size());
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr *coefficients = jpeg_read_coefficients(&in);
    QByteArray out;
    {
        JpegWriter writer;
        jpeg_copy_critical_parameters(&in, &writer.info);
        if (script.empty()) {
            jpeg_simple_progression(&writer.info);
        } else {
            writer.info.scan_info = script.data();
            writer.info.num_scans = int(script.size());
        }
        jpeg_write_coefficients(&writer.info, coefficients);
        out = writer.finish();
    }
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    return out;
}

// A script of 34 scans for YCbCr: the DC of every component, then each
// component's AC coefficients in 11 bands.
inline std::vector<jpeg_scan_info> thirtyFourScans()
{
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = 3;
    for (int c = 0; c < 3; ++c)
        dc.component_index[c] = c;
    script.push_back(dc);
    const int bands[][2] = {{1, 5},   {6, 10},  {11, 15}, {16, 20}, {21, 25}, {26, 30},
                            {31, 35}, {36, 40}, {41, 45}, {46, 50}, {51, 63}};
    for (int c = 0; c < 3; ++c)
        for (const auto &band : bands) {
            jpeg_scan_info ac{};
            ac.comps_in_scan = 1;
            ac.component_index[0] = c;
            ac.Ss = band[0];
            ac.Se = band[1];
            script.push_back(ac);
        }
    return script;
}

// ImageMagick's JPEG writer with -interlace Plane, at its default quality (92).
inline QByteArray planeInterlaced(const QImage &picture)
{
    Magick::InitializeMagick(nullptr);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    std::vector<unsigned char> pixels(size_t(rgb.width()) * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(pixels.data() + size_t(y) * rgb.width() * 3, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    Magick::Image image(size_t(rgb.width()), size_t(rgb.height()), "RGB", MagickCore::CharPixel, pixels.data());
    image.magick("JPEG");
    image.interlaceType(Magick::PlaneInterlace);
    Magick::Blob blob;
    image.write(&blob);
    return QByteArray(static_cast<const char *>(blob.data()), qsizetype(blob.length()));
}

} // namespace detail

// The table: twelve-megapixel photographs (4000 by 3000) and one of 1280 by 960.
inline const std::vector<Photo> &photos()
{
    static const std::vector<Photo> table = [] {
        const QSize twelve(4000, 3000);
        const QImage camera = cameraPicture(twelve);
        const QByteArray baseline = encodedJpeg(camera, {});
        std::vector<Photo> t;
        t.push_back({"ImageMagick -interlace Plane", detail::planeInterlaced(camera), twelve});
        t.push_back({"cjpeg -progressive", encodedJpeg(camera, {JpegColours::YCbCr, true, false, 75}), twelve});
        t.push_back({"jpegtran -progressive", detail::transcoded(baseline), twelve});
        t.push_back({"PIL progressive optimize", encodedJpeg(camera, {JpegColours::YCbCr, true, false, 75, true}), twelve});
        const std::vector<jpeg_scan_info> script = detail::thirtyFourScans();
        t.push_back({"jpegtran -scans, 34 scans", detail::transcoded(baseline, script), twelve});
        const QSize small(1280, 960);
        t.push_back({"ImageMagick -interlace Plane, 1280 by 960", detail::planeInterlaced(cameraPicture(small)), small});
        return t;
    }();
    return table;
}

inline const Photo &photo(const char *name)
{
    for (const Photo &p : photos())
        if (std::string(p.name) == name)
            return p;
    std::abort();
}

} // namespace vst::test::foreign
