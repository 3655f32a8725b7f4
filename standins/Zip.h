#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A small zip archive written whole in memory: stored entries (no compression),
// with Unix permissions, readable by any unzip.
namespace vst::standins {

struct ZipEntry {
    std::string name;
    std::string data;
    unsigned unixMode = 0644;
};

uint32_t crc32(const std::string &data);
std::string makeZip(const std::vector<ZipEntry> &entries);

} // namespace vst::standins
