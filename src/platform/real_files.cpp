#include "platform/real_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string descriptorLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Where the opened descriptor lies: the kernel's name for it, or, without
// /proc, the resolved mapped path; either only when it still leads to the
// very file that was opened.
std::optional<std::string> locateOpened(int fd, const struct stat &opened, const fs::path &mapped) {
    char shown[PATH_MAX];
    const ssize_t length = ::readlink(descriptorLink(fd).c_str(), shown, sizeof shown);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof shown && shown[0] == '/') {
        std::string path(shown, static_cast<std::size_t>(length));
        if (sameFile(path, opened)) return path;
    }
    std::error_code error;
    const fs::path resolved = fs::canonical(mapped, error);
    if (!error && sameFile(resolved.string(), opened)) return resolved.string();
    return std::nullopt;
}

}  // namespace

std::optional<RealFile> openProbed(const FileDescriptor &probe, const struct stat &probed,
                                   const fs::path &path, std::string spelledPath) {
    if (!probe.valid() || !S_ISREG(probed.st_mode)) return std::nullopt;
    // Opened through the look itself: the very file looked at, never another
    // that took its name meanwhile.
    FileDescriptor fd(
        ::open(descriptorLink(probe.get()).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        // Without /proc: opened by its path, and it must be the same file.
        fd = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat opened {};
        if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != probed.st_dev ||
            opened.st_ino != probed.st_ino)
            return std::nullopt;  // replaced between the look and the open
    }
    std::optional<std::string> real = locateOpened(fd.get(), probed, path);
    // The status of the look serves: it was taken of this very file before
    // any read.
    std::optional<InputFile> file = InputFile::adopt(std::move(fd), probed);
    if (!real || !file) return std::nullopt;
    return RealFile{std::move(*file), std::move(*real), std::move(spelledPath)};
}

std::optional<RealFile> openRealFile(std::string_view systemPath) {
    const std::optional<fs::path> mapped = mapSystemPath(systemPath);
    if (!mapped) return std::nullopt;
    std::error_code error;
    const fs::path absolute = fs::absolute(*mapped, error);
    if (error) return std::nullopt;

    // O_PATH looks at what the path names without opening it for reading.
    const FileDescriptor probe(::open(mapped->c_str(), O_PATH | O_CLOEXEC));
    struct stat probed {};
    if (!probe.valid() || ::fstat(probe.get(), &probed) != 0) return std::nullopt;
    return openProbed(probe, probed, *mapped, absolute.lexically_normal().string());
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
