#include "PngRows.h"

#include "PictureChecks.h"
#include "PictureReader.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <png.h>
#include <vector>

namespace png_rows {
namespace {

constexpr uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

void readFromDevice(png_structp png, png_bytep data, size_t length)
{
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char *>(data), qint64(length)) != qint64(length))
        png_error(png, "the file ends early");
}

// libpng's errors end the decode (through the jump below); nothing is printed.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignore(png_structp, png_const_charp) {}

// Where the rows go: plain memory only, since libpng leaves this decode by a jump.
struct Rows {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    png_bytep row = nullptr;         // one decoded row, 4 bytes a pixel (R, G, B, A)
    quint64 *sums = nullptr;         // per target column: alpha-weighted R, G, B, and A
    const int *column = nullptr;     // the target column of each column of the file
    const quint32 *columnCount = nullptr; // how many columns of the file each target column takes
    uchar *bits = nullptr;           // the target picture
    qsizetype bytesPerLine = 0;
    bool transparent = false;
};

void writeTargetRow(Rows &r, int targetRow, quint32 rowsIn)
{
    auto *out = reinterpret_cast<QRgb *>(r.bits + targetRow * r.bytesPerLine);
    for (int x = 0; x < r.targetWidth; ++x) {
        quint64 *s = r.sums + 4 * x;
        const quint64 n = quint64(r.columnCount[x]) * rowsIn;
        const quint64 alpha = (s[3] + n / 2) / n;
        auto channel = [&](quint64 weighted) {
            return int(std::min<quint64>(alpha, (weighted + n * 255 / 2) / (n * 255)));
        };
        out[x] = qRgba(channel(s[0]), channel(s[1]), channel(s[2]), int(alpha)); // premultiplied
        std::fill(s, s + 4, 0);
    }
}

// The decode itself, between libpng's jump point and its end: false when libpng
// gave up.
bool decodeRows(png_structp png, png_infop info, Rows &r)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (width != r.width || height != r.height || interlace != PNG_INTERLACE_NONE)
        return false;
    r.transparent = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // Every kind of PNG comes as 8-bit R, G, B, A.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return false;

    int targetRow = 0;
    quint32 rowsIn = 0;
    for (png_uint_32 y = 0; y < height; ++y) {
        if (vst::picture_reader::stopped())
            return false; // nobody wants the picture any more
        png_read_row(png, r.row, nullptr);
        const png_bytep p = r.row;
        for (png_uint_32 x = 0; x < width; ++x) {
            quint64 *s = r.sums + 4 * r.column[x];
            const quint64 a = p[4 * x + 3];
            s[0] += p[4 * x] * a;
            s[1] += p[4 * x + 1] * a;
            s[2] += p[4 * x + 2] * a;
            s[3] += a;
        }
        ++rowsIn;
        const int nextRow = int(quint64(y + 1) * quint64(r.targetHeight) / height);
        if (nextRow != targetRow || y + 1 == height) {
            writeTargetRow(r, targetRow, rowsIn);
            targetRow = nextRow;
            rowsIn = 0;
        }
    }
    return true;
}

} // namespace

std::optional<Header> header(QIODevice *device)
{
    // The signature, then the IHDR chunk: its length, its type, width, height,
    // bit depth, colour type, compression, filter and interlace method.
    const QByteArray bytes = device->peek(33);
    if (bytes.size() < 33 || !std::equal(signature, signature + 8, reinterpret_cast<const uchar *>(bytes.constData()))
        || bytes.mid(12, 4) != "IHDR")
        return std::nullopt;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 width = qFromBigEndian<quint32>(b + 16);
    const quint32 height = qFromBigEndian<quint32>(b + 20);
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
        return std::nullopt;
    Header h;
    h.size = QSize(int(width), int(height));
    h.bitDepth = b[24];
    h.interlaced = b[28] != 0;
    return h;
}

QImage readScaled(QIODevice *device, const QSize &target, qint64 chunkBytes)
{
    if (chunkBytes <= 0)
        return {};
    const std::optional<Header> head = header(device);
    if (!head || head->interlaced || target.isEmpty() || target.width() > head->size.width()
        || target.height() > head->size.height())
        return {};
    QImage picture(target, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    const auto width = png_uint_32(head->size.width());
    std::vector<png_byte> row(size_t(width) * 4);
    std::vector<quint64> sums(size_t(target.width()) * 4, 0);
    std::vector<int> column(width);
    std::vector<quint32> columnCount(size_t(target.width()), 0);
    for (png_uint_32 x = 0; x < width; ++x) {
        column[x] = int(quint64(x) * quint64(target.width()) / width);
        ++columnCount[size_t(column[x])];
    }
    Rows rows;
    rows.width = width;
    rows.height = png_uint_32(head->size.height());
    rows.targetWidth = target.width();
    rows.targetHeight = target.height();
    rows.row = row.data();
    rows.sums = sums.data();
    rows.column = column.data();
    rows.columnCount = columnCount.data();
    rows.bits = picture.bits();
    rows.bytesPerLine = picture.bytesPerLine();

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    png_set_read_fn(png, device, readFromDevice);
    // libpng's own limits: the size the header gave, and the chunks it allocates
    // for. A chunk longer than the limit is only warned of as libpng reads (its
    // reads take that error as a warning), which is why the reader walks the
    // chunks first; a chunk libpng inflates stops at the limit.
    png_set_user_limits(png, width, rows.height);
    png_set_chunk_malloc_max(png, png_alloc_size_t(chunkBytes));
    // And the ancillary chunks it keeps: the figure the reader's walk holds every
    // PNG to before any library reads it.
    png_set_chunk_cache_max(png, png_uint_32(vst::picture_reader::checks::maxPngChunks));
    // The chunks no picture needs, which libpng would otherwise inflate and keep
    // until the read ends however many the file holds, are passed over unread:
    // text, suggested palettes and the colour profile (the chunks Qt's reader is
    // given the file without, picture_reader::checks::unusedPngChunk).
    static constexpr png_byte unused[] = "tEXt\0zTXt\0iTXt\0sPLT\0iCCP";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unused, int(sizeof unused / 5));
    const bool ok = decodeRows(png, info, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        return {};
    return rows.transparent ? picture : std::move(picture).convertToFormat(QImage::Format_RGB32);
}

} // namespace png_rows
