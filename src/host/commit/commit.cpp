#include "host/commit/commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

#include "base/daily_quota.h"
#include "base/fido_address.h"
#include "base/files.h"
#include "base/log_text.h"
#include "host/area/msg_format.h"
#include "host/common/ending_signals.h"
#include "host/common/fault_hook.h"

namespace wexpost::host {
namespace {

std::string messageName(std::uint32_t number) { return std::to_string(number) + ".msg"; }

// "Name, zone:net/node.point: subject" of a staged reply, from its header;
// name and subject come from a mail, and are quoted for the log.
std::string replyDescription(std::string_view header) {
    const auto message = decodeHeader(header);
    if (!message) return "?";
    const NetAddress to{message->destZone, message->destNet, message->destNode, message->destPoint};
    return quoteForLog(message->toName) + ", " + formatAddress(to) + ": " +
           quoteForLog(message->subject);
}

// Whether a staged file looks whole: at least a header and a NUL, and the NUL
// that ends every stored message as its last byte. A reply cut short by a
// power cut before it was flushed fails this.
bool looksWhole(int fd, const struct stat &info) {
    if (!S_ISREG(info.st_mode) || info.st_size <= static_cast<off_t>(msg::kHeaderSize))
        return false;
    char last = 1;
    return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last == '\0';
}

// Opens a staged reply: our own file, but never waited on whatever it is.
FileDescriptor openStaged(const std::filesystem::path &path) {
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
}

// Rounds of writing lost replies again, each checked again: another program
// that keeps writing over the robot's replies cannot hold the run forever.
constexpr int kRestoreRounds = 3;

// What identifies a file as it was when it moved: the same file, unchanged.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};

    explicit FileIdentity(const struct stat &info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim) {}

    bool same(const struct stat &info) const {
        return info.st_dev == device && info.st_ino == inode && info.st_size == size &&
               info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec;
    }
};

}  // namespace

struct Committer::MovedReply {
    HandledMessage request;
    std::uint32_t reply = 0;   // its place among the request's replies
    std::uint32_t number = 0;  // in the area
    FileIdentity identity;
    std::string bytes;  // empty: too large to keep
};

bool Committer::Kept::full() const { return bytes >= kKeptBytes || replies.size() >= kKeptReplies; }

Committer::Committer(NetmailArea &area, StagingArea &staging, HandledRecord &record, HostLog &log,
                     CommitOptions options)
    : area_(area),
      staging_(staging),
      record_(record),
      log_(log),
      options_(options),
      areaFd_(::open(area.directory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      flows_(staging.workDirectory(), options.outbound, log, options.flush) {}

Status Committer::flush() {
    if (!options_.flush) return {};
    if (!areaFd_.valid() || ::syncfs(areaFd_.get()) != 0)
        return Status::failed("cannot flush the file system of " + area_.directory().string(),
                              lastError());
    faultPoint();
    return {};
}

void Committer::add(const CommitIntent &intent, std::uint64_t bytes) {
    batch_.push_back(intent);
    batchBytes_ += bytes;
}

void Committer::record(const HandledMessage &message) { recordOnly_.push_back(message); }

bool Committer::full() const {
    return batch_.size() + recordOnly_.size() >= options_.batchRequests ||
           batchBytes_ >= options_.batchBytes;
}

Status Committer::moveReplies(const std::string &batch, const CommitIntent &intent, Moves moves,
                              std::size_t &moved, Kept &kept) {
    for (std::uint32_t reply = 1; reply <= intent.replies; ++reply) {
        const std::filesystem::path path = staging_.replyPath(batch, intent.request, reply);
        if (moves == Moves::OfThisRun) {
            if (auto done = moveKept(batch, intent.request, reply, moved, kept)) {
                if (!done->ok()) return *done;
                continue;
            }
        }
        FileDescriptor fd = openStaged(path);
        if (!fd.valid()) {
            if (errno == ENOENT) continue;  // moved before
            return Status::failed("cannot read " + path.string(), lastError());
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0)
            return Status::failed("cannot read " + path.string(), lastError());
        if (moves == Moves::Recovered) {
            if (info.st_nlink > 1) {
                // Linked into the area already by a run that died before it
                // could remove this name (the fallback without
                // RENAME_NOREPLACE): it is there, once.
                ::unlink(path.c_str());
                continue;
            }
            if (!looksWhole(fd.get(), info)) {
                log_.error(path.string() + " is damaged: not moved into the area");
                continue;
            }
        }
        // Kept until the reply is checked, where a tosser may write
        // meanwhile (no BusyFile): one that writes over the moved file
        // destroys its bytes.
        MovedReply entry{intent.request, reply, 0, FileIdentity(info), {}};
        if (options_.settle.count() > 0 && S_ISREG(info.st_mode) &&
            static_cast<std::uint64_t>(info.st_size) <= kKeptBytes &&
            readRest(fd.get(), entry.bytes, kKeptBytes))
            entry.bytes.clear();
        char header[msg::kHeaderSize];
        const ssize_t got = ::pread(fd.get(), header, sizeof header, 0);
        fd = FileDescriptor();
        const std::string_view described(header, got > 0 ? static_cast<std::size_t>(got) : 0);
        if (Status status = moveIntoArea(path, std::move(entry), described, moved, kept);
            !status.ok())
            return status;
        if (kept.full()) {
            if (Status status = keepMoved(batch, kept); !status.ok()) return status;
        }
    }
    return {};
}

Status Committer::moveIntoArea(const std::filesystem::path &path, MovedReply entry,
                               std::string_view header, std::size_t &moved, Kept &kept) {
    const auto number = area_.place(path);
    if (!number) return number.status();
    faultPoint();
    ++moved;
    log_.info("wrote " + messageName(*number) + " to " +
              (header.size() == msg::kHeaderSize ? replyDescription(header) : "?"));
    entry.number = *number;
    kept.bytes += entry.bytes.size();
    kept.replies.push_back(std::move(entry));
    replyMoved(area_.messagePath(*number));
    return {};
}

std::optional<Status> Committer::moveKept(const std::string &batch, const HandledMessage &request,
                                          std::uint32_t reply, std::size_t &moved, Kept &kept) {
    const auto found = staged_.find({request, reply});
    if (found == staged_.end()) return std::nullopt;
    StagedReply &staged = found->second;
    // A reply whose bytes were not kept is read back where a tosser may
    // write over it meanwhile (no BusyFile): it could not be written again.
    if (staged.bytes.empty() && options_.settle.count() > 0) return std::nullopt;
    MovedReply entry{request, reply, 0, FileIdentity(staged.info), std::move(staged.bytes)};
    const std::string header = std::move(staged.header);
    staged_.erase(found);
    Status status = moveIntoArea(staging_.replyPath(batch, request, reply), std::move(entry),
                                 header, moved, kept);
    // Not there to move: as when it was moved before.
    if (status.cause() == std::errc::no_such_file_or_directory) return Status();
    if (!status.ok() || !kept.full()) return status;
    return keepMoved(batch, kept);
}

Status Committer::complete(const std::string &batch, const std::vector<CommitIntent> &intents,
                           Moves moves,
                           const std::function<void(const CommitIntent &, std::size_t)> &done) {
    Kept kept;
    std::vector<std::size_t> moved(intents.size(), 0);
    std::size_t carried = 0;  // requests whose dispositions are carried out
    for (std::size_t i = 0; i < intents.size(); ++i) {
        if (Status status = moveReplies(batch, intents[i], moves, moved[i], kept); !status.ok())
            return status;
        if (!kept.full() && i + 1 < intents.size()) continue;
        // The replies moved so far are checked once, after the moves of as
        // many requests as they allow; then these requests are done.
        if (Status status = keepMoved(batch, kept); !status.ok()) return status;
        for (; carried <= i; ++carried) {
            carryOut(intents[carried]);
            done(intents[carried], moved[carried]);
        }
    }
    return {};
}

Status Committer::keepMoved(const std::string &batch, Kept &kept) {
    std::vector<MovedReply> moved = std::move(kept.replies);
    kept = Kept{};
    for (int round = 0; !moved.empty(); ++round) {
        // A tosser that found a number free just before a reply took it
        // writes it a moment later.
        if (options_.settle.count() > 0) std::this_thread::sleep_for(options_.settle);
        std::vector<MovedReply> lost;
        for (MovedReply &reply : moved)
            if (!stillThere(reply)) lost.push_back(std::move(reply));
        moved.clear();
        for (MovedReply &reply : lost) {
            const std::string was = messageName(reply.number) + ", a reply to " +
                                    messageName(reply.request.number) +
                                    ", was overwritten or removed by another program before its "
                                    "request was done (a tosser writing without BusyFile?)";
            if (round == kRestoreRounds) {
                log_.error(was + ": given up after writing it again " +
                           std::to_string(kRestoreRounds) + " times");
                continue;
            }
            if (reply.bytes.empty()) {
                log_.error(was + (static_cast<std::size_t>(reply.identity.size) > kKeptBytes
                                      ? ": it is too large to be written again"
                                      : ": it was not kept to be written again (with BusyFile "
                                        "no tosser writes during a run)"));
                continue;
            }
            const std::filesystem::path path =
                staging_.replyPath(batch, reply.request, reply.reply);
            if (Status restored = staging_.restoreReply(batch, reply.request, reply.reply,
                                                        reply.bytes, options_.flush);
                !restored.ok())
                return Status::failed(was + ": cannot write it again in " + path.string() + ": " +
                                      restored.message());
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0)
                return Status::failed("cannot read " + path.string(), lastError());
            const auto number = area_.place(path);
            if (!number) return number.status();
            faultPoint();
            log_.error(was + ": written again as " + messageName(*number));
            reply.number = *number;
            reply.identity = FileIdentity(info);
            moved.push_back(std::move(reply));
            replyMoved(area_.messagePath(*number));
        }
    }
    return {};
}

bool Committer::stillThere(const MovedReply &reply) const {
    const std::filesystem::path path = area_.messagePath(reply.number);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (reply.identity.same(info)) return true;
    // Another file, or this one changed: still the reply if it holds the
    // same message (a scanner may have marked it sent, or written it anew).
    if (!S_ISREG(info.st_mode) || reply.bytes.empty() ||
        static_cast<std::uint64_t>(info.st_size) != reply.bytes.size())
        return false;
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    std::string bytes;
    return fd.valid() && !readRest(fd.get(), bytes, reply.bytes.size()) &&
           messageFingerprint(bytes) == messageFingerprint(reply.bytes);
}

bool Committer::cutShort(const std::string &batch, const CommitIntent &intent) const {
    bool whole = true;
    for (std::uint32_t reply = 1; reply <= intent.replies; ++reply) {
        const FileDescriptor fd = openStaged(staging_.replyPath(batch, intent.request, reply));
        struct stat info {};
        if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || info.st_nlink > 1)
            return false;  // moved, or on its way: the flush before the moves was done
        if (!looksWhole(fd.get(), info)) whole = false;
    }
    return !whole;
}

void Committer::carryOut(const CommitIntent &intent) {
    const bool remove = (intent.disposition & 0x1) != 0;
    const bool mark = !remove && (intent.disposition & 0x8) != 0;
    if (!remove && !mark) return;
    const std::uint32_t number = intent.request.number;
    const std::filesystem::path path = area_.messagePath(number);
    MessageFile file;
    if (const std::error_code error = area_.open(number, remove ? O_RDONLY : O_RDWR, file)) {
        if (error != std::errc::no_such_file_or_directory)  // gone: nothing left to do
            log_.error("cannot open " + path.string() + ": " + error.message());
        return;
    }
    // The message answered must be the one still there: a message that took
    // its place meanwhile is new and left for the next run.
    std::string bytes;
    const std::error_code readError = readMessage(file, bytes, options_.maxMessageSize);
    if (readError || messageFingerprint(bytes) != intent.request.fingerprint) {
        log_.error(messageName(number) + " changed while it was handled: left for the next run");
        return;
    }
    if (remove) {
        // The name must still be the file checked; a link put there since is
        // another file (lstat: never the file it names).
        struct stat now {};
        if (::lstat(path.c_str(), &now) != 0 || now.st_ino != file.info.st_ino ||
            now.st_dev != file.info.st_dev) {
            log_.error(messageName(number) +
                       " changed while it was handled: left for the next run");
            return;
        }
        if (Status status = area_.remove(number); !status.ok()) {
            log_.error(status.message());
            return;
        }
        log_.info("deleted " + messageName(number));
    } else if (Status status = writeAttributeWord(file, path, intent.attribute); !status.ok()) {
        log_.error(status.message());
        return;
    }
    faultPoint();
}

void Committer::count(const CommitIntent &intent, std::size_t moved) {
    counts_.replies += moved;
    if (intent.disposition == 0) return;
    ++counts_.requests;
    if (moved > 0) ++counts_.answered;
}

Status Committer::commit() {
    const std::string batch = staging_.takeBatch(&staged_);  // empty: nothing staged
    const bool staged = std::any_of(batch_.begin(), batch_.end(),
                                    [](const CommitIntent &intent) { return intent.replies > 0; });
    if (!batch.empty() && !staged) {
        // Only replies of requests that failed were staged, and are gone.
        if (Status status = staging_.removeBatch(batch); !status.ok()) return status;
    }
    if (batch_.empty() && recordOnly_.empty()) return {};
    if (staged) {
        // The charges are for the ledger as it is now; without one they count nowhere.
        for (CommitIntent &intent : batch_) {
            if (options_.ledger != nullptr)
                intent.quotaBase = options_.ledger->generation();
            else
                intent.charges.clear();
        }
        if (Status written = staging_.writeIntents(batch, batch_); !written.ok()) {
            // Not committed: none of the batch's replies becomes visible.
            removeBatch(batch);
            batch_.clear();
            batchBytes_ = 0;
            return Status::failed(
                "cannot write the commit marker in " + staging_.batchPath(batch).string() +
                ": the batch's requests are left for a later run: " + written.message());
        }
        if (Status status = flush(); !status.ok()) return status;
    }
    std::vector<HandledMessage> recorded = std::move(recordOnly_);
    recordOnly_.clear();
    {
        // A signal to end the run waits until the batch is in the area and
        // recorded: the tosser, free to scan once the busy file is gone,
        // must not find half a request's replies.
        const DeferEndingSignals deferred;
        if (Status status = complete(batch, batch_, Moves::OfThisRun,
                                     [&](const CommitIntent &intent, std::size_t moved) {
                                         count(intent, moved);
                                         recorded.push_back(intent.request);
                                     });
            !status.ok())
            return status;
        if (staged) {
            if (Status status = flows_.deliver(staging_.batchPath(batch), batch, batch_);
                !status.ok())
                return status;
        }
        if (Status status = record_.append(recorded); !status.ok()) return status;
        if (Status status = addCharges(batch_); !status.ok()) return status;
    }
    faultPoint();
    if (Status status = flush(); !status.ok()) return status;
    if (staged) removeBatch(batch);
    batch_.clear();
    batchBytes_ = 0;
    staged_.clear();
    return {};
}

Status Committer::recoverBatch(const std::string &batch) {
    std::vector<std::size_t> dropped;
    const auto intents = staging_.readIntents(batch, &dropped);
    for (const std::size_t line : dropped)
        log_.error((staging_.batchPath(batch) / kCommitMarkerName).string() + ":" +
                   std::to_string(line) + ": not a flow line as this program writes it: dropped");
    if (!intents) {
        for (const HandledMessage &request : staging_.stagedRequests(batch))
            log_.info("discarded the replies to " + messageName(request.number) +
                      " that a run had not finished; the message is handed over again");
        ++counts_.discarded;
        return staging_.removeBatch(batch);
    }
    std::vector<CommitIntent> whole;
    for (const CommitIntent &intent : *intents) {
        if (cutShort(batch, intent)) {
            // Nothing of it moved yet: the request is answered again.
            staging_.discardReplies(batch, intent.request, intent.replies);
            log_.info("discarded the replies to " + messageName(intent.request.number) +
                      ", one cut short; the message is handed over again");
            continue;
        }
        whole.push_back(intent);
    }
    std::vector<HandledMessage> recorded;
    if (Status status = complete(
            batch, whole, Moves::Recovered,
            [&](const CommitIntent &intent, std::size_t moved) {
                counts_.replies += moved;
                ++counts_.recovered;
                recorded.push_back(intent.request);
                log_.info("completed the answer to " + messageName(intent.request.number) +
                          " that a run had begun: " + std::to_string(moved) + " replies moved");
            });
        !status.ok())
        return status;
    if (Status status = flows_.deliver(staging_.batchPath(batch), batch, whole); !status.ok())
        return status;
    if (Status status = record_.append(recorded); !status.ok()) return status;
    // Those cut short are answered again: their charges are not counted.
    return addCharges(whole);
}

Status Committer::addCharges(const std::vector<CommitIntent> &intents) {
    if (options_.ledger == nullptr) return {};
    return options_.ledger->add(intents, quotaDay(std::time(nullptr)));
}

Status Committer::recover() {
    const auto batches = staging_.leftovers();
    if (!batches) return batches.status();
    if (batches->empty()) return {};
    // What the earlier run staged becomes durable before any of it moves.
    if (Status status = flush(); !status.ok()) return status;
    {
        const DeferEndingSignals deferred;  // as in commit()
        for (const std::string &batch : *batches)
            if (Status status = recoverBatch(batch); !status.ok()) return status;
    }
    faultPoint();
    if (Status status = flush(); !status.ok()) return status;
    for (const std::string &batch : *batches) removeBatch(batch);
    return {};
}

void Committer::removeBatch(const std::string &batch) {
    if (Status status = staging_.removeBatch(batch); !status.ok())
        log_.error(status.message() + " (the next run removes it)");
}

}  // namespace wexpost::host
