/*
 * Builds file index and area data records as byte strings, filling each record with a known
 * background and then laying its fields over it at fixed offsets. A separate guard swaps
 * WEXPOST_DRIVES in the process environment and puts it back.
 */
#include "support/file_base_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace wexpost::testing {
namespace {

// Stores the low byte first whatever the machine's own order: 1200 (0x04B0) becomes B0 04.
void putUint16(std::string &bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

}  // namespace

std::string fileIndexBytes(const std::vector<IndexEntry> &entries) {
    std::string bytes;
    for (const IndexEntry &entry : entries) {
        std::string record(16, '\0');
        // A shorter name keeps the record's zeros as padding; one of 12 or more fills the field
        // and has no NUL.
        std::memcpy(record.data(), entry.name.data(), std::min<std::size_t>(entry.name.size(), 12));
        putUint16(record, 12, entry.area);
        putUint16(record, 14, 0xFFFF);  // not read
        bytes += record;
    }
    return bytes;
}

std::string areaDataBytes(const std::vector<AreaEntry> &areas, std::uint16_t recordLength,
                          std::uint16_t laterLength) {
    std::string bytes;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        // Room for the fields even when the stated length is too short for them.
        std::string record(std::max<std::size_t>(recordLength, 800), '\x55');
        putUint16(record, 4, i == 0 ? recordLength : laterLength);
        const std::string &path = areas[i].downloadPath;
        // The path must be at most 399 characters: its NUL then lands at 797, just below the
        // level.
        std::memcpy(record.data() + 398, path.data(), path.size());
        record[398 + path.size()] = '\0';
        putUint16(record, 798, static_cast<std::uint16_t>(areas[i].level));
        bytes += record;
    }
    return bytes;
}

DriveMap::DriveMap(const std::string &map) {
    if (const char *old = std::getenv("WEXPOST_DRIVES")) {
        had_ = true;
        // Copied now, because setenv may invalidate the pointer getenv returned.
        previous_ = old;
    }
    setenv("WEXPOST_DRIVES", map.c_str(), 1);
}

DriveMap::~DriveMap() {
    if (had_) {
        setenv("WEXPOST_DRIVES", previous_.c_str(), 1);
    } else {
        unsetenv("WEXPOST_DRIVES");
    }
}

}  // namespace wexpost::testing
