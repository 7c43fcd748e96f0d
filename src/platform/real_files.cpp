#include "platform/real_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/system_files.h"

namespace wexpost::platform {
namespace fs = std::filesystem;
namespace {

bool sameFile(const std::string &path, const struct stat &opened) {
    struct stat found {};
    return ::stat(path.c_str(), &found) == 0 && found.st_dev == opened.st_dev &&
           found.st_ino == opened.st_ino;
}

// Where the opened descriptor lies: the kernel's name for it, or, without
// /proc, the resolved mapped path; either only when it still leads to the
// very file that was opened.
std::optional<std::string> locateOpened(int fd, const struct stat &opened, const fs::path &mapped) {
    std::error_code error;
    const fs::path shown = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    if (!error && shown.is_absolute() && sameFile(shown.string(), opened)) return shown.string();
    const fs::path resolved = fs::canonical(mapped, error);
    if (!error && sameFile(resolved.string(), opened)) return resolved.string();
    return std::nullopt;
}

}  // namespace

std::optional<RealFile> openRealFile(std::string_view systemPath) {
    const std::optional<fs::path> mapped = mapSystemPath(systemPath);
    if (!mapped) return std::nullopt;

    // O_PATH looks at what the path names without opening it for reading.
    const FileDescriptor probe(::open(mapped->c_str(), O_PATH | O_CLOEXEC));
    struct stat probed {};
    if (!probe.valid() || ::fstat(probe.get(), &probed) != 0 || !S_ISREG(probed.st_mode))
        return std::nullopt;

    FileDescriptor fd(::open(mapped->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != probed.st_dev ||
        opened.st_ino != probed.st_ino)
        return std::nullopt;  // replaced between the look and the open

    std::optional<std::string> real = locateOpened(fd.get(), opened, *mapped);
    std::optional<std::string> spelled = spelledLocation(systemPath);
    std::optional<InputFile> file = InputFile::adopt(std::move(fd));
    if (!real || !spelled || !file) return std::nullopt;
    return RealFile{std::move(*file), std::move(*real), std::move(*spelled)};
}

std::optional<std::string> spelledLocation(std::string_view systemPath) {
    const std::optional<fs::path> mapped = mapSystemPath(systemPath);
    if (!mapped) return std::nullopt;
    std::error_code error;
    const fs::path absolute = fs::absolute(*mapped, error);
    if (error) return std::nullopt;
    return absolute.lexically_normal().string();
}

std::optional<std::string> realLocation(std::string_view systemPath) {
    const std::optional<fs::path> mapped = mapSystemPath(systemPath);
    if (!mapped) return std::nullopt;
    std::error_code error;
    const fs::path real = fs::canonical(*mapped, error);
    if (error) return std::nullopt;
    return real.string();
}

std::optional<RealSpelling> realSpelling(std::string_view systemPath) {
    const std::optional<fs::path> mapped = mapSystemPath(systemPath);
    if (!mapped) return std::nullopt;
    std::error_code error;
    fs::path existing = fs::absolute(*mapped, error);
    if (error) return std::nullopt;
    std::vector<fs::path> rest;
    while (!fs::exists(existing, error)) {
        if (!existing.has_relative_path()) return std::nullopt;
        rest.push_back(existing.filename());
        existing = existing.parent_path();
    }
    RealSpelling spelling{fs::canonical(existing, error).string(), {}};
    if (error) return std::nullopt;
    fs::path written;
    for (auto part = rest.rbegin(); part != rest.rend(); ++part) written /= *part;
    spelling.rest = written.string();
    return spelling;
}

}  // namespace wexpost::platform
