// Where replies wait until their requests commit: one staging directory per
// batch of requests under the area's work directory,
//
//   AREA/.wexpost/stage/batch.XXXXXX/<request number>-<fingerprint>.<n>
//
// made under the area lock (its name by mkdtemp), each reply a file written
// whole as the plug-in closes it. The names never end in ".msg", so the
// tosser never takes them; the work directory lies on the area's file
// system, so a staged reply moves into the area by a rename. The commit
// marker (commit_marker.h) joins them once the batch's requests are decided.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/area/msg_format.h"
#include "host/commit/commit_marker.h"
#include "host/commit/handled_record.h"
#include "host/common/status.h"

namespace wexpost::host {

inline constexpr const char *kWorkDirectoryName = ".wexpost";

// Whether a failure to write into the area would hit every request alike (the
// disk or the quota is full, the file system read-only or failing, no
// descriptors left), so that the run had better stop than go on.
bool hitsEveryRequest(std::error_code error);

// The name of a request's n-th staged reply: "<number>-<16 hex digits>.<n>".
std::string replyName(const HandledMessage &request, std::uint32_t reply);
// The request a staged reply's name stands for; nullopt for another name.
std::optional<HandledMessage> replyRequest(std::string_view name);

// The bytes of replies kept in memory at most, by a batch for its commit
// (StagedReply) and by the commit until the replies it moved are checked:
// a batch of many large replies is not held whole.
inline constexpr std::size_t kKeptBytes = 16 * 1024 * 1024;
// The same for the replies whose status and header are kept: a get of a
// large file in many parts does not hold an entry for each of them.
inline constexpr std::size_t kKeptReplies = 1024;

// A reply as this run staged it: what the batch's commit would otherwise
// read back from its file before moving it. Kept for the first kKeptReplies
// replies of a batch; the commit looks at the others' files.
struct StagedReply {
    struct stat info {};  // of the file as written
    std::string header;   // its first kHeaderSize bytes (fewer only in a shorter file)
    // All of them, while the batch's replies kept come to at most
    // kKeptBytes and bytes are kept at all (keepReplyBytes()); else empty.
    std::string bytes;
};

// The staged replies of a batch: by request, then by place among its replies.
using StagedReplies = std::map<std::pair<HandledMessage, std::uint32_t>, StagedReply>;

class StagingArea {
public:
    explicit StagingArea(std::filesystem::path area);

    const std::filesystem::path &area() const { return area_; }
    // AREA/.wexpost: the staging directories and the program's temporary files.
    const std::filesystem::path &workDirectory() const { return work_; }
    std::filesystem::path batchPath(std::string_view batch) const;
    std::filesystem::path replyPath(std::string_view batch, const HandledMessage &request,
                                    std::uint32_t reply) const;

    // Creates the work directory and its stage directory where missing (mode
    // 0700); fails when they, or the flow directory, are not this user's
    // alone (work_directory.h). addReply() prepares when no one did.
    Status prepare();

    // What earlier runs left: the names of their batches. Temporary files in
    // the work directory are removed, and so is anything in the stage
    // directory that is not a batch.
    Result<std::vector<std::string>> leftovers() const;

    // Whether the bytes of staged replies are kept for the commit (up to
    // kKeptBytes a batch), so that it need not read them back to write a
    // reply again that a tosser overwrote. Without a tosser writing into the
    // area during a run (BusyFile) they are not needed. Kept unless told.
    void keepReplyBytes(bool keep) { keepBytes_ = keep; }

    // The batch replies are staged in now; empty until the first reply.
    const std::string &batch() const { return batch_; }
    // Writes a request's n-th reply into the current batch (made at the first
    // reply), created exclusively and written whole; a reply not written
    // whole is removed again.
    // A failure's cause() is the system's error. The bytes may come in
    // pieces, written one after the other.
    Status addReply(const HandledMessage &request, std::uint32_t reply, std::string_view bytes);
    Status addReply(const HandledMessage &request, std::uint32_t reply,
                    std::span<const std::string_view> pieces);
    // Writes a request's n-th reply into a batch again, where it was moved
    // from into the area and then lost there (overwritten or removed by
    // another program): created exclusively, written whole and, when
    // `flush`, flushed, since the batch's flush before the moves is behind
    // it. A reply not written whole is removed again.
    Status restoreReply(std::string_view batch, const HandledMessage &request, std::uint32_t reply,
                        std::string_view bytes, bool flush) const;
    // Removes a request's first `replies` staged replies from a batch.
    void discardReplies(std::string_view batch, const HandledMessage &request,
                        std::uint32_t replies);
    // Hands the current batch over to its commit: the next reply makes a new
    // one. Its name; empty when nothing was staged. What was kept of its
    // replies goes to `replies` when given.
    std::string takeBatch(StagedReplies *replies = nullptr);

    // Writes a batch's commit marker.
    Status writeIntents(std::string_view batch, const std::vector<CommitIntent> &intents) const;

    // The requests with replies staged in a batch, ascending.
    std::vector<HandledMessage> stagedRequests(std::string_view batch) const;

    // A batch's marker; nullopt when it has none, none whole, or one that is
    // not this user's own file. The numbers of flow lines left out go to
    // `dropped` (parseIntents()).
    std::optional<std::vector<CommitIntent>> readIntents(
        std::string_view batch, std::vector<std::size_t> *dropped = nullptr) const;
    // Removes a batch: the marker first, then whatever is in it, then the
    // directory.
    Status removeBatch(std::string_view batch) const;

private:
    std::filesystem::path area_;
    std::filesystem::path work_;
    std::filesystem::path stages_;
    bool prepared_ = false;
    std::string batch_;
    bool keepBytes_ = true;
    StagedReplies staged_;       // of the current batch
    std::size_t keptBytes_ = 0;  // of staged_, at most kKeptBytes
};

}  // namespace wexpost::host
