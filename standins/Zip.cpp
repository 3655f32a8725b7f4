/*
 * Writes a zip archive of stored entries into one string. Each entry's local header and data go to
 * out, while its central directory header is built in central at the same time. After the last
 * entry, the central directory and the end record are appended. crc32 is computed for each entry
 * with a lookup table filled once, and every number is written little-endian through put16 and
 * put32.
 */
#include "Zip.h"

namespace vst::standins {
namespace {

void put16(std::string &out, unsigned v)
{
    // Little-endian: put16(out, 0x1234) appends 0x34, then 0x12.
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string &out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// 1 January 2026, 12:00, in DOS form: a fixed date keeps the archive reproducible.
constexpr unsigned kDosTime = 12 << 11;
constexpr unsigned kDosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;

} // namespace

uint32_t crc32(const std::string &data)
{
    // The table is filled by the lambda on the first call only; a static's initialisation runs
    // once, even when threads call at the same time.
    static uint32_t table[256] = {};
    static bool ready = [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    (void)ready;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data)
        crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string makeZip(const std::vector<ZipEntry> &entries)
{
    std::string out, central;
    for (const ZipEntry &e : entries) {
        // Offsets and sizes are cast to 32 bits and the counts below to 16 bits, the widths of
        // their fields.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crc32(e.data);
        const auto size = static_cast<uint32_t>(e.data.size());
        put32(out, 0x04034b50);
        put16(out, 10); // version needed
        put16(out, 0);  // flags
        put16(out, 0);  // stored
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<unsigned>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;

        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20); // made by Unix, 2.0
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, kDosTime);
        put16(central, kDosDate);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<unsigned>(e.name.size()));
        put16(central, 0); // extra
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        // The upper half of the external attributes holds the Unix mode: 0100000 marks a regular
        // file, so 0644 is written as 0100644 << 16.
        put32(central, (0100000u | e.unixMode) << 16);
        put32(central, offset);
        central += e.name;
    }
    const auto centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

} // namespace vst::standins
