#include "JpegScans.h"

#include "AreaScale.h"
#include "PictureReader.h"

#include <QIODevice>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
#include <climits>
#include <limits>
#include <vector>

namespace jpeg_scans {
namespace {

// libjpeg reads the header from the device through this source.
struct Source {
    jpeg_source_mgr pub;
    QIODevice *device;
    JOCTET *buffer;
    size_t capacity;
    bool ended; // the file ended before libjpeg was done with it
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info)
{
    auto *s = reinterpret_cast<Source *>(info->src);
    const qint64 n = s->device->read(reinterpret_cast<char *>(s->buffer), qint64(s->capacity));
    if (n <= 0) {
        // The file ends here: an end marker, as libjpeg's own sources give (they
        // warn of a premature end of the file then).
        s->ended = true;
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        s->pub.bytes_in_buffer = 2;
    } else {
        s->pub.bytes_in_buffer = size_t(n);
    }
    s->pub.next_input_byte = s->buffer;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    auto *s = reinterpret_cast<Source *>(info->src);
    if (count <= 0)
        return;
    if (size_t(count) <= s->pub.bytes_in_buffer) {
        s->pub.next_input_byte += count;
        s->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    const qint64 rest = count - qint64(s->pub.bytes_in_buffer);
    s->pub.bytes_in_buffer = 0;
    s->device->skip(rest); // short at the end of the file: the next fill ends it
}

// libjpeg's errors end the reading (through the jump below); nothing is printed.
struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool damaged; // libjpeg warned of corrupt data, and decoded past it
    int scanLimit = maxScans; // the most scans the decode may take
    qint64 segments = 0;      // the comments and application segments read
    qint64 segmentLimit = 0;  // and the most taken
    std::vector<JOCTET> *app1 = nullptr; // where the first APP1 segment's data is kept
};

[[noreturn]] void fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Errors *>(info->err)->jump, 1);
}

// libjpeg decodes past corrupt data and a file cut short (filling in grey, or
// the picture as it stood after the last scan it had), and only warns of it. Those
// warnings are kept; the others leave the picture as the file holds it: an
// unknown JFIF revision, bytes between the picture data and a marker (padding
// that many encoders and tools leave), scans in an order the standard does not
// ask for, all common in photos that decode whole.
void quiet(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace messages
    switch (info->err->msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
        reinterpret_cast<Errors *>(info->err)->damaged = true;
        break;
    default:
        break;
    }
}

qint64 roundedUp(JDIMENSION value, int multiple)
{
    return (qint64(value) + multiple - 1) / multiple * multiple;
}

// Between libjpeg's jump point and its end, with no object that a jump would skip:
// false when libjpeg gave up.
bool readHeader(jpeg_decompress_struct *info, Errors *errors, Coding *coding)
{
    if (setjmp(errors->jump))
        return false;
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    coding->arithmetic = info->arith_code;
    coding->size = QSize(int(std::min<JDIMENSION>(info->image_width, INT_MAX)),
                         int(std::min<JDIMENSION>(info->image_height, INT_MAX)));
    // As libjpeg sizes its whole-picture coefficient arrays.
    for (int i = 0; i < info->num_components; ++i) {
        const jpeg_component_info &c = info->comp_info[i];
        coding->coefficients +=
            roundedUp(c.width_in_blocks, c.h_samp_factor) * roundedUp(c.height_in_blocks, c.v_samp_factor) * DCTSIZE2;
    }
    if (jpeg_has_multiple_scans(info))
        coding->coefficientBytes = coding->coefficients * qint64(sizeof(JCOEF));
    return true;
}

// Asked by libjpeg between the rows it decodes, those of every scan included: a
// decode nobody wants any more, or one that has reached a scan past maxScans,
// leaves by the error jump.
void checkStop(j_common_ptr info)
{
    if (info->is_decompressor
        && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > reinterpret_cast<Errors *>(info->err)->scanLimit)
        std::longjmp(reinterpret_cast<Errors *>(info->err)->jump, 1);
    if (vst::picture_reader::stopped())
        std::longjmp(reinterpret_cast<Errors *>(info->err)->jump, 1);
}

void setUp(jpeg_decompress_struct *info, Errors *errors, Source *source, QIODevice *device, std::vector<JOCTET> &buffer)
{
    info->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = fail;
    errors->pub.emit_message = quiet;
    jpeg_create_decompress(info);
    source->pub.init_source = initSource;
    source->pub.fill_input_buffer = fillInput;
    source->pub.skip_input_data = skipInput;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = termSource;
    source->device = device;
    source->buffer = buffer.data();
    source->capacity = buffer.size();
    info->src = &source->pub;
}

bool isJpeg(QIODevice *device)
{
    return vst::picture_reader::startsAsJpeg(device->peek(3));
}

// The smallest of libjpeg's reductions, in eighths, that still covers `target`.
int eighths(quint64 width, quint64 height, const QSize &target)
{
    for (int m = 1; m < 8; ++m)
        if ((width * m + 7) / 8 >= quint64(target.width()) && (height * m + 7) / 8 >= quint64(target.height()))
            return m;
    return 8;
}

// The header, and the smallest reduction that still covers `target`.
bool prepare(jpeg_decompress_struct *info, Errors *errors, const QSize &target)
{
    if (setjmp(errors->jump))
        return false;
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    const quint64 width = info->image_width, height = info->image_height;
    if (quint64(target.width()) > width || quint64(target.height()) > height)
        return false;
    info->scale_denom = 8;
    info->scale_num = unsigned(eighths(width, height, target));
    switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
        info->out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info->out_color_space = JCS_CMYK;
        break;
    default:
        // Straight into QRgb's order in memory.
        info->out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        break;
    }
    jpeg_calc_output_dimensions(info);
    return info->output_width >= JDIMENSION(target.width()) && info->output_height >= JDIMENSION(target.height());
}

// The rows, one at a time, into the averager; false when libjpeg gave up or the
// decode was stopped.
bool decodeRows(jpeg_decompress_struct *info, Errors *errors, JSAMPLE *sample, QRgb *row,
                area_scale::Averager *averager)
{
    if (setjmp(errors->jump))
        return false;
    // A picture in several scans is read whole here, the monitor asked between rows.
    jpeg_start_decompress(info);
    const JDIMENSION width = info->output_width;
    while (info->output_scanline < info->output_height) {
        if (vst::picture_reader::stopped())
            return false;
        JSAMPROW rows[1] = {sample};
        if (jpeg_read_scanlines(info, rows, 1) != 1)
            return false;
        if (info->out_color_space == JCS_GRAYSCALE) {
            for (JDIMENSION x = 0; x < width; ++x)
                row[x] = qRgb(sample[x], sample[x], sample[x]);
        } else if (info->out_color_space == JCS_CMYK) {
            // As Qt's reader takes it: inverted, as Adobe writes it.
            for (JDIMENSION x = 0; x < width; ++x) {
                const JSAMPLE *p = sample + 4 * x;
                const int k = p[3];
                row[x] = qRgb(k * p[0] / 255, k * p[1] / 255, k * p[2] / 255);
            }
        } else {
            std::memcpy(row, sample, size_t(width) * sizeof(QRgb));
        }
        averager->addRow(row);
    }
    return true;
}

} // namespace

QImage readScaled(QIODevice *device, const QSize &target, bool *damaged, int scanLimit)
{
    if (target.isEmpty() || !isJpeg(device))
        return {};
    std::vector<JOCTET> buffer(16 * 1024);
    jpeg_decompress_struct info{};
    Errors errors{};
    Source source{};
    setUp(&info, &errors, &source, device, buffer);
    errors.scanLimit = scanLimit;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = checkStop;
    info.progress = &progress;
    QImage picture;
    if (prepare(&info, &errors, target)) {
        const QSize decoded(int(info.output_width), int(info.output_height));
        std::vector<JSAMPLE> sample(size_t(decoded.width()) * 4);
        std::vector<QRgb> row(size_t(decoded.width()));
        area_scale::Averager averager(decoded, target, false);
        if (decodeRows(&info, &errors, sample.data(), row.data(), &averager))
            picture = averager.take();
    }
    jpeg_destroy_decompress(&info);
    if (damaged)
        *damaged = !picture.isNull() && (errors.damaged || source.ended);
    return picture;
}

namespace {

// The next byte of a marker segment, through libjpeg's source. Ours never
// suspends (at the end of the file it gives an end marker).
JOCTET nextByte(j_decompress_ptr info)
{
    jpeg_source_mgr *src = info->src;
    if (src->bytes_in_buffer == 0)
        src->fill_input_buffer(info);
    --src->bytes_in_buffer;
    return GETJOCTET(*src->next_input_byte++);
}

// The bytes of the segment past its length, which is read here.
long segmentData(j_decompress_ptr info)
{
    const long high = nextByte(info);
    const long length = high << 8 | long(nextByte(info));
    return length > 2 ? length - 2 : 0;
}

// Counts a comment or application segment and passes over it, as libjpeg's own
// reader does with those it does not keep; one past the limit leaves by the error
// jump.
boolean countSegment(j_decompress_ptr info)
{
    auto *errors = reinterpret_cast<Errors *>(info->err);
    if (++errors->segments > errors->segmentLimit)
        std::longjmp(errors->jump, 1);
    if (const long data = segmentData(info); data > 0)
        info->src->skip_input_data(info, data);
    return TRUE;
}

// Counts an APP1 segment; the first one's data (at most 65,533 bytes) is kept in
// `app1`, every other one passed over.
boolean keepFirstApp1(j_decompress_ptr info)
{
    auto *errors = reinterpret_cast<Errors *>(info->err);
    long data = segmentData(info);
    if (errors->segments++ == 0 && errors->app1) {
        errors->app1->resize(size_t(data));
        for (JOCTET &byte : *errors->app1)
            byte = nextByte(info);
        data = 0;
    }
    if (data > 0)
        info->src->skip_input_data(info, data);
    return TRUE;
}

// The numbers of an Exif block, read as Qt's reader reads them (through a
// QDataStream): a read past the end gives 0, and so does every read after it.
class ExifNumbers {
public:
    explicit ExifNumbers(QByteArrayView data) : m_data(data) {}
    bool ok() const { return m_ok; }
    qint64 pos() const { return m_pos; }
    void seek(qint64 at) { m_pos = at; }
    void setLittleEndian(bool little) { m_little = little; }
    quint16 u16() { return quint16(next(2)); }
    quint32 u32() { return quint32(next(4)); }

private:
    quint32 next(int bytes)
    {
        if (!m_ok || m_pos + bytes > m_data.size()) {
            m_ok = false;
            m_pos = m_data.size();
            return 0;
        }
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i) {
            const quint32 byte = uchar(m_data[m_pos + i]);
            value = m_little ? value | byte << (8 * i) : value << 8 | byte;
        }
        m_pos += bytes;
        return value;
    }

    QByteArrayView m_data;
    qint64 m_pos = 0;
    bool m_little = false;
    bool m_ok = true;
};

// Between libjpeg's jump point and its end, with no object that a jump would skip.
bool readsHeader(jpeg_decompress_struct *info, Errors *errors)
{
    if (setjmp(errors->jump))
        return false;
    return jpeg_read_header(info, TRUE) == JPEG_HEADER_OK;
}

} // namespace

bool headerWithinSegments(QIODevice *device, qint64 limit)
{
    if (!isJpeg(device))
        return false;
    std::vector<JOCTET> buffer(64 * 1024);
    jpeg_decompress_struct info{};
    Errors errors{};
    Source source{};
    setUp(&info, &errors, &source, device, buffer);
    errors.segmentLimit = limit;
    jpeg_set_marker_processor(&info, JPEG_COM, countSegment);
    for (int n = 0; n < 16; ++n)
        jpeg_set_marker_processor(&info, JPEG_APP0 + n, countSegment);
    const bool within = readsHeader(&info, &errors);
    jpeg_destroy_decompress(&info);
    return within;
}

QSize reducedSize(const QSize &stored, const QSize &target)
{
    const quint64 width = quint64(std::max(stored.width(), 0)), height = quint64(std::max(stored.height(), 0));
    const quint64 m = quint64(eighths(width, height, target));
    return QSize(int((width * m + 7) / 8), int((height * m + 7) / 8));
}

Coding codingOf(QIODevice *device)
{
    if (!isJpeg(device))
        return {};
    std::vector<JOCTET> buffer(16 * 1024);
    std::vector<JOCTET> app1;
    jpeg_decompress_struct info{};
    Errors errors{};
    Source source{};
    setUp(&info, &errors, &source, device, buffer);
    // The APP1 segments are counted, and the first one's data kept; the comments
    // and other application segments are passed over, as libjpeg passes over those
    // it does not keep: a file of many large comments costs the walk alone.
    errors.app1 = &app1;
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, keepFirstApp1);
    Coding coding;
    const bool ok = readHeader(&info, &errors, &coding);
    coding.app1 = errors.segments > 0;
    jpeg_destroy_decompress(&info);
    if (!ok)
        return Coding();
    coding.turn = exifTurn(QByteArrayView(reinterpret_cast<const char *>(app1.data()), qsizetype(app1.size())));
    return coding;
}

QImageIOHandler::Transformations exifTurn(QByteArrayView app1)
{
    constexpr auto none = QImageIOHandler::TransformationNone;
    if (!app1.startsWith(QByteArrayView("Exif\0\0", 6)))
        return none;
    // The TIFF header after the Exif one: the byte order, 42, and where the first
    // directory starts, counted (as every offset) from the TIFF header.
    constexpr qint64 tiff = 6;
    ExifNumbers numbers(app1);
    numbers.seek(tiff);
    const quint16 order = numbers.u16();
    if (order != 0x4949 && order != 0x4d4d) // "II", "MM"
        return none;
    numbers.setLittleEndian(order == 0x4949);
    if (numbers.u16() != 0x2a)
        return none;
    quint32 offset = numbers.u32();
    // At most 10 directories, each after the one before (none goes back).
    for (int directory = 0; directory < 10; ++directory) {
        if (qint64(offset) < numbers.pos() - tiff || qint64(offset) + tiff >= app1.size())
            return none;
        numbers.seek(qint64(offset) + tiff);
        for (quint16 entries = numbers.u16(); entries > 0 && numbers.ok(); --entries) {
            const quint16 tag = numbers.u16();
            const quint16 type = numbers.u16();
            const quint32 count = numbers.u32();
            const quint16 value = numbers.u16(); // a short is held in the first 2 of 4 bytes
            numbers.u16();
            if (tag != 0x0112)
                continue;
            // The first orientation tag decides: one short, 1 to 8.
            if (count != 1 || type != 3)
                return none;
            switch (value) {
            case 2:
                return QImageIOHandler::TransformationMirror;
            case 3:
                return QImageIOHandler::TransformationRotate180;
            case 4:
                return QImageIOHandler::TransformationFlip;
            case 5:
                return QImageIOHandler::TransformationFlipAndRotate90;
            case 6:
                return QImageIOHandler::TransformationRotate90;
            case 7:
                return QImageIOHandler::TransformationMirrorAndRotate90;
            case 8:
                return QImageIOHandler::TransformationRotate270;
            default: // 1 is upright; any other, none Qt's reader takes
                return none;
            }
        }
        offset = numbers.u32();
        if (!numbers.ok() || offset == 0)
            return none;
    }
    return none;
}

} // namespace jpeg_scans
