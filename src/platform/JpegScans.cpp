#include "JpegScans.h"

#include <QIODevice>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace jpeg_scans {
namespace {

// libjpeg reads the header from the device through this source.
struct Source {
    jpeg_source_mgr pub;
    QIODevice *device;
    JOCTET *buffer;
    size_t capacity;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info)
{
    auto *s = reinterpret_cast<Source *>(info->src);
    const qint64 n = s->device->read(reinterpret_cast<char *>(s->buffer), qint64(s->capacity));
    if (n <= 0) {
        // The file ends here: an end marker, as libjpeg's own sources give.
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
};

[[noreturn]] void fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Errors *>(info->err)->jump, 1);
}

void quiet(j_common_ptr, int) {}

qint64 roundedUp(JDIMENSION value, int multiple)
{
    return (qint64(value) + multiple - 1) / multiple * multiple;
}

// Between libjpeg's jump point and its end, with no object that a jump would skip:
// false when libjpeg gave up.
bool readHeader(jpeg_decompress_struct *info, Errors *errors, qint64 *bytes)
{
    if (setjmp(errors->jump))
        return false;
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    *bytes = 0;
    if (!jpeg_has_multiple_scans(info))
        return true;
    // As libjpeg sizes its whole-picture coefficient arrays.
    for (int i = 0; i < info->num_components; ++i) {
        const jpeg_component_info &c = info->comp_info[i];
        *bytes += roundedUp(c.width_in_blocks, c.h_samp_factor) * roundedUp(c.height_in_blocks, c.v_samp_factor)
                  * DCTSIZE2 * qint64(sizeof(JCOEF));
    }
    return true;
}

} // namespace

qint64 coefficientBytes(QIODevice *device)
{
    const QByteArray start = device->peek(2);
    if (start.size() < 2 || uchar(start[0]) != 0xFF || uchar(start[1]) != 0xD8)
        return 0;
    std::vector<JOCTET> buffer(16 * 1024);
    jpeg_decompress_struct info{};
    Errors errors{};
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = fail;
    errors.pub.emit_message = quiet;
    jpeg_create_decompress(&info);
    Source source{};
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInput;
    source.pub.skip_input_data = skipInput;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    source.device = device;
    source.buffer = buffer.data();
    source.capacity = buffer.size();
    info.src = &source.pub;
    qint64 bytes = 0;
    const bool ok = readHeader(&info, &errors, &bytes);
    jpeg_destroy_decompress(&info);
    return ok ? bytes : 0;
}

} // namespace jpeg_scans
