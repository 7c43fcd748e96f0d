/*
 * Makes and checks the directories a run keeps its own files in, and reads files back from them.
 * notPrivate() is the one test of kind, owner and mode; makePrivateDirectory() and
 * prepareWorkDirectory() turn its answer into a failed Status, while workDirectoryProblems()
 * collects the answers and changes nothing on disk. readOwnFile() tests the file itself, not the
 * directory around it.
 */
#include "host/area/work_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/file_descriptor.h"
#include "base/files.h"

namespace wexpost::host {
namespace {

std::string octal(mode_t mode) {
    // The mask drops the file type bits, so 040775 prints as 0775; four digits and the NUL fit the
    // buffer.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

Status refused(const std::filesystem::path &directory, const std::string &why) {
    return Status::failed("the work directory " + directory.string() + " " + why +
                          ": it must be this user's alone (chmod 700, and owned by the user "
                          "wexpost runs as)");
}

}  // namespace

std::optional<std::string> notPrivate(const std::filesystem::path &directory) {
    struct stat info {};
    // lstat() looks at a link itself; stat() would report its target, and the next test could
    // never hold.
    if (::lstat(directory.c_str(), &info) != 0) return std::nullopt;
    if (S_ISLNK(info.st_mode)) return "is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return "is not a directory";
    if (info.st_uid != ::geteuid())
        return "is owned by uid " + std::to_string(info.st_uid) + ", not by this user (uid " +
               std::to_string(::geteuid()) + ")";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "is writable by group or others (mode " + octal(info.st_mode) + ")";
    return std::nullopt;
}

Status makePrivateDirectory(const std::filesystem::path &directory) {
    // An existing entry goes on to the same test as a new one, since EEXIST says nothing of its
    // kind, owner or mode.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return Status::failed("cannot make " + directory.string(), lastError());
    if (const auto why = notPrivate(directory)) return refused(directory, *why);
    return {};
}

Status prepareWorkDirectory(const std::filesystem::path &work) {
    if (Status status = makePrivateDirectory(work); !status.ok()) return status;
    if (Status status = makePrivateDirectory(work / "stage"); !status.ok()) return status;
    // A missing flow/ is not made here and passes, as notPrivate() gives nullopt for it.
    if (const auto why = notPrivate(work / "flow")) return refused(work / "flow", *why);
    return {};
}

std::vector<std::string> workDirectoryProblems(const std::filesystem::path &work) {
    std::vector<std::string> problems;
    for (const std::filesystem::path &directory : {work, work / "stage", work / "flow"})
        if (const auto why = notPrivate(directory))
            problems.push_back("the work directory " + directory.string() + " " + *why +
                               ": run refuses to start until it is this user's alone");
    return problems;
}

std::error_code readOwnFile(const std::filesystem::path &file, std::string &content,
                            std::size_t limit) {
    FileDescriptor fd;
    struct stat info {};
    if (const std::error_code error = openRegularFile(file, O_RDONLY | O_NOFOLLOW, fd, info))
        return error;
    if (info.st_uid != ::geteuid()) return std::make_error_code(std::errc::operation_not_permitted);
    // A file of exactly `limit` bytes passes. Refusals up to here leave `content` as the caller
    // had it; a failed read below empties it, so no partial text remains.
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return std::make_error_code(std::errc::file_too_large);
    content.clear();
    const std::error_code error = readRest(fd.get(), content, limit);
    if (error) content.clear();
    return error;
}

}  // namespace wexpost::host
