/*
 * Opens, reads and replaces files, reporting failures as error codes from errno or from a small
 * category of its own. readWholeFile() opens through openRegularFile(), which lets nothing but a
 * regular file through, and gathers the bytes with readRest(). replaceFile() writes a temporary
 * file and renames it over the target, so a failure up to the rename leaves the old content in
 * place.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace wexpost {
namespace {

// Codes begin at 1 because an error_code of value 0 means success.
enum class FileError { NotRegular = 1, SymbolicLink, ForeignFileSystem };

class FileErrors : public std::error_category {
public:
    const char *name() const noexcept override { return "wexpost-file"; }
    std::string message(int code) const override {
        switch (static_cast<FileError>(code)) {
            case FileError::SymbolicLink:
                return "not a regular file but a symbolic link";
            case FileError::ForeignFileSystem:
                return "not a regular file of its directory's file system";
            default:
                return "not a regular file";
        }
    }
};

std::error_code fileError(FileError error) {
    // Categories compare by address, so all codes must share this one object.
    static const FileErrors category;
    return std::error_code(static_cast<int>(error), category);
}

}  // namespace

std::error_code notRegularFile() { return fileError(FileError::NotRegular); }
std::error_code symbolicLinkFile() { return fileError(FileError::SymbolicLink); }
std::error_code foreignFileSystem() { return fileError(FileError::ForeignFileSystem); }

std::error_code openRegularFile(const std::filesystem::path &file, int access, FileDescriptor &fd,
                                struct stat &info, int directory) {
    // Non-blocking: opening a FIFO without a writer, or a device, must not
    // wait. Only a regular file is taken, which never blocks anyway.
    fd = FileDescriptor(
        ::openat(directory, file.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        // With O_NOFOLLOW, ELOOP is what a link as the last component gives.
        if (errno == ELOOP && (access & O_NOFOLLOW) != 0) return symbolicLinkFile();
        return lastError();
    }
    if (::fstat(fd.get(), &info) != 0) return lastError();
    if (!S_ISREG(info.st_mode)) {
        // Closed here so that the caller is not left holding a descriptor to a FIFO or a device.
        fd = FileDescriptor();
        return notRegularFile();
    }
    // O_NONBLOCK stays set: reads and writes of a regular file ignore it (they
    // never fail with EAGAIN), so clearing it would cost a call and change
    // nothing.
    return {};
}

std::error_code readRest(int fd, std::string &content, std::size_t limit) {
    char buffer[65536];
    std::error_code error;
    while (const std::size_t got = readFully(fd, buffer, error)) {
        // The room left is computed without wrapping below zero: with a limit of 100 and 80 bytes
        // held, a block of 30 exceeds the 20 left and nothing of it is added.
        if (got > limit - std::min(limit, content.size()))
            return std::make_error_code(std::errc::file_too_large);
        content.append(buffer, got);
        // A short block means the end or an error, so no further read is needed.
        if (got < sizeof buffer) break;
    }
    return error;
}

std::error_code readWholeFile(const std::filesystem::path &file, std::string &content,
                              std::size_t limit) {
    content.clear();
    FileDescriptor fd;
    struct stat info {};
    if (const std::error_code error = openRegularFile(file, O_RDONLY, fd, info)) return error;
    // Refuses early, before reserving memory; readRest() checks again because the file may grow
    // after its status was taken.
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return std::make_error_code(std::errc::file_too_large);
    content.reserve(static_cast<std::size_t>(info.st_size));
    const std::error_code error = readRest(fd.get(), content, limit);
    if (error) content.clear();
    return error;
}

std::error_code replaceFile(const std::filesystem::path &file, std::string_view content, bool flush,
                            const std::filesystem::path &temporaryDirectory) {
    const std::filesystem::path directory =
        !temporaryDirectory.empty() ? temporaryDirectory : file.parent_path();
    std::string temporary = ((directory.empty() ? "." : directory) / "tmp.XXXXXX").string();
    // mkostemp() writes the chosen name into the string, which the rename and the unlink then use.
    const FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) return lastError();
    struct stat old {};
    const mode_t mode = ::stat(file.c_str(), &old) == 0 ? old.st_mode & 07777 : 0644;
    std::error_code error;
    // Set explicitly, since mkostemp() creates the file with mode 0600.
    if (::fchmod(fd.get(), mode) != 0) error = lastError();
    if (!error) error = writeAll(fd.get(), content);
    // Flushed before the rename, or a crash could leave the new name on incomplete data.
    if (!error && flush && ::fsync(fd.get()) != 0) error = lastError();
    if (!error && ::rename(temporary.c_str(), file.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The new content is already in place, so a failure here is not reported.
    if (flush) (void)syncDirectory(file.parent_path().empty() ? "." : file.parent_path());
    return {};
}

std::error_code syncDirectory(const std::filesystem::path &directory) {
    const FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || ::fsync(fd.get()) != 0) return lastError();
    return {};
}

std::vector<std::string> entryNames(const std::filesystem::path &directory) {
    std::vector<std::string> names;
    std::error_code error;
    // A failed step sets the error, which ends the loop with the names gathered so far.
    for (std::filesystem::directory_iterator entries(directory, error), end;
         !error && entries != end; entries.increment(error))
        names.push_back(entries->path().filename().string());
    return names;
}

}  // namespace wexpost
