// Small writers for the file base that the robot reads (the file index and
// the area data file) and a drive map for the duration of a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wexpost::testing {

struct IndexEntry {
    std::string name;  // up to 12 characters; exactly 12 are stored without a NUL
    std::uint16_t area = 0;
};

// The bytes of a file index: one 16-byte record per entry.
std::string fileIndexBytes(const std::vector<IndexEntry> &entries);

struct AreaEntry {
    std::string downloadPath;  // stored at offset 398, NUL-ended
    std::int16_t level = 0;    // stored at offset 798
};

// The bytes of an area data file: one record of `recordLength` bytes per
// entry, area n at n x recordLength. Only the first record carries the
// length; later ones carry `laterLength` there, which must not be read.
// Bytes that no field covers hold 0x55. A record is never shorter than the
// 800 bytes its fields need, whatever length it states.
std::string areaDataBytes(const std::vector<AreaEntry> &areas, std::uint16_t recordLength = 1200,
                          std::uint16_t laterLength = 0xBEEF);

// Sets WEXPOST_DRIVES for the life of the object and restores what was there.
class DriveMap {
public:
    explicit DriveMap(const std::string &map);
    ~DriveMap();
    DriveMap(const DriveMap &) = delete;
    DriveMap &operator=(const DriveMap &) = delete;

private:
    bool had_ = false;
    std::string previous_;
};

}  // namespace wexpost::testing
