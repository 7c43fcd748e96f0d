// The file base of a BBS, which the robot reads to find a file named without a
// path and the host writes (`wexpost index`) and checks (`wexpost check`).
//
// File index ("maxfiles"): 16-byte records one after the other, no header.
//   offset  0, 12 bytes: file name, NUL-padded (no NUL when 12 characters)
//   offset 12,  2 bytes: area number, unsigned little-endian
//   offset 14,  2 bytes: not read (written as zeros)
// Area data file ("areadat"): records of one length, area n at n x length.
//   offset   4, 2 bytes: record length, unsigned little-endian (the robot
//               reads it from the first record; every record carries it)
//   offset 398: download path, NUL-ended, put directly in front of a name
//   offset 798, 2 bytes: the area's level, signed little-endian
#pragma once

#include <cstddef>

namespace wexpost::file_base {

inline constexpr std::size_t kIndexRecordSize = 16;
inline constexpr std::size_t kIndexNameWidth = 12;
inline constexpr std::size_t kIndexAreaOffset = 12;

inline constexpr std::size_t kAreaLengthOffset = 4;
inline constexpr std::size_t kAreaPathOffset = 398;
inline constexpr std::size_t kAreaPathWidth = 400;  // up to the level, the NUL included
inline constexpr std::size_t kAreaLevelOffset = 798;
inline constexpr std::size_t kAreaRecordSize = 800;  // the shortest record the robot reads

}  // namespace wexpost::file_base
