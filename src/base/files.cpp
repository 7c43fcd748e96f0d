#include "base/files.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/file_descriptor.h"

namespace wexpost {

std::error_code readWholeFile(const std::filesystem::path &file, std::string &content) {
    content.clear();
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return lastError();
    char buffer[65536];
    std::error_code error;
    while (const std::size_t got = readFully(fd.get(), buffer, error)) {
        content.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    return error;
}

std::error_code writeFlushedFile(const std::filesystem::path &file, std::string_view bytes,
                                 int flags) {
    const FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
    if (!fd.valid()) return lastError();
    std::error_code error = writeAll(fd.get(), bytes);
    if (!error && ::fsync(fd.get()) != 0) error = lastError();
    if (error) ::unlink(file.c_str());
    return error;
}

std::error_code replaceFile(const std::filesystem::path &file, std::string_view content) {
    std::filesystem::path temporary = file;
    temporary += ".tmp" + std::to_string(::getpid());
    if (std::error_code error = writeFlushedFile(temporary, content, O_TRUNC)) return error;
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::error_code error = lastError();
        ::unlink(temporary.c_str());
        return error;
    }
    syncDirectory(file.parent_path());  // the file is replaced either way
    return {};
}

std::error_code syncDirectory(const std::filesystem::path &directory) {
    const FileDescriptor fd(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || ::fsync(fd.get()) != 0) return lastError();
    return {};
}

}  // namespace wexpost
