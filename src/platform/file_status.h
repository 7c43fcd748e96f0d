// What the file system says about a path: the stand-in for a path-information
// query at the standard level.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wexpost::platform {

struct FileStatus {
    bool regular = false;
    bool directory = false;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;  // st_mode permission bits
};

// nullopt when the path does not map or does not exist.
std::optional<FileStatus> queryPathInfo(std::string_view systemPath);

}  // namespace wexpost::platform
