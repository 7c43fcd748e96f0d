/*
 * Holds a batch's replies as files in a staging directory until its commit moves them into the
 * area, and finds or clears the batches of earlier runs. The first addReply() prepares the work
 * directory and makes the batch; later ones write into the same batch until takeBatch() hands its
 * name to the commit and so ends it. Beside the files, staged_ keeps a bounded copy in memory of
 * what was written, and keptBytes_ must match the bytes held there. The calls that take a batch
 * name work on the files alone, so they serve this run's batches and leftover ones alike; only
 * discardReplies() also updates the copy in memory.
 */
#include "host/commit/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>

#include "base/file_descriptor.h"
#include "base/files.h"
#include "host/area/work_directory.h"
#include "host/common/fault_hook.h"

namespace wexpost::host {
namespace {

constexpr std::string_view kBatchPrefix = "batch.";
// A marker line is short and a batch holds a bounded number of requests.
constexpr std::size_t kMarkerLimit = 16 * 1024 * 1024;

struct DirectoryCloser {
    void operator()(DIR *directory) const { ::closedir(directory); }
};

// The names in a directory, without "." and "..".
Result<std::vector<std::string>> namesIn(const std::filesystem::path &path) {
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(path.c_str()));
    if (!directory) return Status::failed("cannot read " + path.string(), lastError());
    std::vector<std::string> names;
    // readdir() returns null both at the end and on an error; only errno tells them apart, so it
    // must be 0 before each call.
    errno = 0;
    while (const dirent *entry = ::readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        // Storing the name may have changed errno, which would make the end of the directory look
        // like a failure.
        errno = 0;
    }
    if (errno != 0) return Status::failed("cannot read " + path.string(), lastError());
    return names;
}

// Uses lstat(), so a symbolic link to a directory does not count as one; a path that cannot be
// examined gives false as well.
bool isDirectory(const std::filesystem::path &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool hitsEveryRequest(std::error_code error) {
    // The numbers below are errno values; the same number in another category would mean something
    // else.
    if (error.category() != std::generic_category()) return false;
    switch (error.value()) {
        case ENOSPC:
        case EDQUOT:
        case EROFS:
        case EIO:
        case EMFILE:
        case ENFILE:
            return true;
        default:
            return false;
    }
}

std::string replyName(const HandledMessage &request, std::uint32_t reply) {
    std::string name = handledLine(request);  // "<number> <hex>\n"
    name.pop_back();
    // The first blank is the one after the number, so a line "12 <hex>" becomes "12-<hex>", and
    // with reply 3 the name is "12-<hex>.3".
    name[name.find(' ')] = '-';
    return name + "." + std::to_string(reply);
}

std::optional<HandledMessage> replyRequest(std::string_view name) {
    HandledMessage request;
    const char *first = name.data();
    const char *last = name.data() + name.size();
    const auto number = std::from_chars(first, last, request.number);
    // At least 19 characters must follow the number: '-', 16 digits, '.' and one digit or more.
    // This check comes first, as it keeps the fixed offsets 0, 17 and 18 inside the name.
    if (number.ec != std::errc() || request.number == 0 || last - number.ptr < 19 ||
        number.ptr[0] != '-' || number.ptr[17] != '.')
        return std::nullopt;
    const auto hex = std::from_chars(number.ptr + 1, number.ptr + 17, request.fingerprint, 16);
    std::uint32_t reply = 0;
    const auto index = std::from_chars(number.ptr + 18, last, reply);
    // Building the name again from the parsed values refuses other spellings: ".01" parses as
    // reply 1, but replyName() writes ".1".
    if (hex.ec != std::errc() || hex.ptr != number.ptr + 17 || index.ec != std::errc() ||
        index.ptr != last || replyName(request, reply) != name)
        return std::nullopt;
    return request;
}

StagingArea::StagingArea(std::filesystem::path area)
    : area_(std::move(area)), work_(area_ / kWorkDirectoryName), stages_(work_ / "stage") {}

std::filesystem::path StagingArea::batchPath(std::string_view batch) const {
    return stages_ / batch;
}

std::filesystem::path StagingArea::replyPath(std::string_view batch, const HandledMessage &request,
                                             std::uint32_t reply) const {
    return stages_ / batch / replyName(request, reply);
}

Status StagingArea::prepare() {
    if (prepared_) return {};
    if (Status status = prepareWorkDirectory(work_); !status.ok()) return status;
    // Set only on success, so after a failure the next call tries again.
    prepared_ = true;
    return {};
}

// A missing work or stage directory means an empty list, not an error. Every batch directory found
// is listed, including one this run is filling, so call it before the first reply is staged.
Result<std::vector<std::string>> StagingArea::leftovers() const {
    std::vector<std::string> batches;
    if (!isDirectory(work_)) return batches;
    const auto workNames = namesIn(work_);
    if (!workNames) return workNames.status();
    for (const std::string &name : *workNames)
        if (name.starts_with("tmp.")) ::unlink((work_ / name).c_str());
    if (!isDirectory(stages_)) return batches;
    const auto names = namesIn(stages_);
    if (!names) return names.status();
    for (const std::string &name : *names) {
        if (name.starts_with(kBatchPrefix) && isDirectory(stages_ / name)) {
            batches.push_back(name);
        } else {
            std::error_code ignored;  // what stays is tried again by the next run
            std::filesystem::remove_all(stages_ / name, ignored);
        }
    }
    return batches;
}

Status StagingArea::addReply(const HandledMessage &request, std::uint32_t reply,
                             std::string_view bytes) {
    return addReply(request, reply, std::span<const std::string_view>(&bytes, 1));
}

Status StagingArea::addReply(const HandledMessage &request, std::uint32_t reply,
                             std::span<const std::string_view> pieces) {
    if (batch_.empty()) {
        // A run has prepared the work directory before it answers anything.
        if (Status prepared = prepare(); !prepared.ok()) return prepared;
        // mkdtemp() replaces the X's in the string itself, so it needs a writable copy; batch_
        // then keeps only the last part of the path, as batchPath() puts the directory in front
        // again.
        std::string path = (stages_ / "batch.XXXXXX").string();
        if (::mkdtemp(path.data()) == nullptr) return Status::failed(lastError());
        batch_ = std::filesystem::path(path).filename().string();
        faultPoint();
    }
    const std::filesystem::path path = replyPath(batch_, request, reply);
    // O_EXCL makes a second reply with the same request and number fail instead of overwriting the
    // first.
    const FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) return Status::failed(lastError());
    faultPoint();
    // The error is held in a variable before the unlink, which may change errno.
    if (const std::error_code error = writeToArea(fd.get(), pieces)) {
        ::unlink(path.c_str());
        return Status::failed(error);
    }
    faultPoint();
    StagedReply staged;
    // The reply is already staged at this point, so a full map or a failed fstat() is still a
    // success; the reply merely has no entry for the commit.
    if (staged_.size() >= kKeptReplies || ::fstat(fd.get(), &staged.info) != 0) return {};
    // Kept for the commit: the status and header of every reply, its bytes
    // as far as the batch's budget allows.
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    // A reply's bytes are kept whole or not at all. With 15 MiB kept, a reply of 2 MiB goes
    // without its bytes, yet a later one of 1 MiB still fits the 16 MiB.
    const bool keepBytes = keepBytes_ && keptBytes_ + size <= kKeptBytes;
    if (keepBytes) staged.bytes.reserve(size);
    for (const std::string_view piece : pieces) {
        // The header may be spread over several pieces: after a first piece of 10 bytes the next
        // one adds at most kHeaderSize - 10.
        if (staged.header.size() < msg::kHeaderSize)
            staged.header.append(piece.substr(0, msg::kHeaderSize - staged.header.size()));
        if (keepBytes) staged.bytes.append(piece);
    }
    if (keepBytes) keptBytes_ += size;
    staged_.insert_or_assign({request, reply}, std::move(staged));
    return {};
}

std::string StagingArea::takeBatch(StagedReplies *replies) {
    if (replies != nullptr) *replies = std::move(staged_);
    // A moved-from map has no specified content, and without `replies` nothing was moved, so it is
    // cleared in both cases; keptBytes_ goes back to 0 with it.
    staged_.clear();
    keptBytes_ = 0;
    return std::exchange(batch_, std::string());
}

Status StagingArea::restoreReply(std::string_view batch, const HandledMessage &request,
                                 std::uint32_t reply, std::string_view bytes, bool flush) const {
    const std::filesystem::path path = replyPath(batch, request, reply);
    // The name must be free: if the staged file is still there, the call fails and leaves it
    // untouched.
    const FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) return Status::failed(lastError());
    std::error_code error = writeToArea(fd.get(), bytes);
    // A failed flush counts like a failed write, so the file is removed in that case too.
    if (!error && flush && ::fsync(fd.get()) != 0) error = lastError();
    if (!error) return {};
    ::unlink(path.c_str());
    return Status::failed(error);
}

void StagingArea::discardReplies(std::string_view batch, const HandledMessage &request,
                                 std::uint32_t replies) {
    for (std::uint32_t reply = 1; reply <= replies; ++reply) {
        ::unlink(replyPath(batch, request, reply).c_str());
        // staged_ describes the current batch only. Once takeBatch() has handed a batch over, its
        // entries belong to the caller and only the files are removed here.
        if (batch == batch_) {
            if (const auto kept = staged_.find({request, reply}); kept != staged_.end()) {
                // An entry whose bytes were not kept subtracts 0, so the budget stays exact.
                keptBytes_ -= kept->second.bytes.size();
                staged_.erase(kept);
            }
        }
    }
}

std::vector<HandledMessage> StagingArea::stagedRequests(std::string_view batch) const {
    std::vector<HandledMessage> requests;
    const auto names = namesIn(batchPath(batch));
    // A batch that cannot be read gives the same empty list as one without replies.
    if (!names) return requests;
    for (const std::string &name : *names)
        if (const auto request = replyRequest(name)) requests.push_back(*request);
    // A request appears once for each of its replies, and std::unique() drops only neighbouring
    // duplicates, so the sort must come first.
    std::sort(requests.begin(), requests.end());
    requests.erase(std::unique(requests.begin(), requests.end()), requests.end());
    return requests;
}

Status StagingArea::writeIntents(std::string_view batch,
                                 const std::vector<CommitIntent> &intents) const {
    const std::filesystem::path path = batchPath(batch) / kCommitMarkerName;
    const FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) return Status::failed(lastError());
    faultPoint();
    if (const std::error_code error = writeToArea(fd.get(), formatIntents(intents))) {
        ::unlink(path.c_str());
        return Status::failed(error);
    }
    faultPoint();
    return {};
}

std::optional<std::vector<CommitIntent>> StagingArea::readIntents(
    std::string_view batch, std::vector<std::size_t> *dropped) const {
    std::string text;
    if (readOwnFile(batchPath(batch) / kCommitMarkerName, text, kMarkerLimit)) return std::nullopt;
    return parseIntents(text, dropped);
}

Status StagingArea::removeBatch(std::string_view batch) const {
    const std::filesystem::path path = batchPath(batch);
    // With the marker gone first, an interruption leaves a directory for which readIntents() gives
    // nullopt, not a decided batch with some of its files missing.
    if (::unlink((path / kCommitMarkerName).c_str()) == 0) faultPoint();
    // rmdir() removes only an empty directory, and one that is already gone counts as removed.
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
        // Replies left in it: of requests that failed, or never committed.
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (error) return Status::failed("cannot remove " + path.string(), error);
    }
    faultPoint();
    return {};
}

}  // namespace wexpost::host
