// The message base behind the area operations that the plug-in calls
// (OpenMessage, WriteMessage, CloseMessage): each reply to a request becomes a
// stored message staged in the current batch (staging.h), which the run moves
// into the netmail area when the batch commits (commit.h); all of a request's
// replies are removed again when any of them could not be written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/daily_quota.h"
#include "base/drive_map.h"
#include "host/area/msg_format.h"
#include "host/commit/commit_marker.h"
#include "host/commit/staging.h"
#include "host/common/host_log.h"
#include "host/common/status.h"
#include "host/outbound/outbound.h"
#include "wexpost/host_abi.h"

namespace wexpost::host {

// The file's absolute path on this system, mapped through the drive table
// as the plug-in maps its paths. Fails for a drive without mapping, a path
// that names no regular file or holds a control character, and, `inSubject`,
// one that cannot stand in a subject (over 71 characters, or with a blank or
// a comma, which separate attached files).
Result<std::string> attachPath(std::string_view systemPath, const DriveTable &drives,
                               bool inSubject = true);

// A reply as it is stored, the flow line that sends its file, and the daily
// quota charges it carries.
struct BuiltReply {
    StoredMessage message;  // its text left empty: it is the two below
    std::string control;    // the control lines, as composeControl() writes them
    std::string_view body;  // then the plug-in's text, up to a NUL in it
    std::optional<FlowLine> flow;
    std::vector<QuotaCharge> charges;
    int badCharges = 0;  // charge lines that could not be read
};

// Adds `charge` to a request's charges: per day and key, the largest use
// any of its replies carries (each carries what the mail used so far).
void keepLargestCharge(std::vector<QuotaCharge> &charges, const QuotaCharge &charge);

// The stored message of a reply: header fields cut to their widths, the
// origin and destination of the plug-in's header (INTL always, FMPT and TOPT
// for points other than 0, the header's zone and point fields as well), the
// plug-in's control lines, the text, the low 16 bits of the attribute word,
// and the date text of the plug-in's date stamp (the current time when the
// stamp holds no date).
//
// The plug-in's daily quota charges (WEXPOST_CHARGE_CONTROL) are taken
// out of the control lines into `charges`.
//
// A file-attach reply names its file by the path in the plug-in's attach
// control line (which is not stored) or else in its subject, mapped by
// attachPath() through `drives`. Without an outbound its subject becomes
// that path, for the tosser to send. With one, the reply comes with the flow
// line that sends the file to the addressee (flavour after the attributes),
// and is stored without the file-attach bit (the tosser would send the file
// a second time) and with the file's name as its subject, as the tosser
// would have left it.
Result<BuiltReply> buildReply(const MessageHeader &header, std::string_view control,
                              std::string_view text, const DriveTable &drives,
                              const Outbound &outbound = {});

// The bytes of the stored message, in pieces that leave the body where it
// is: header, control lines, body, bodyEnding(), the closing NUL. Valid
// while `reply` and `header` are.
std::array<std::string_view, 5> storedPieces(const BuiltReply &reply,
                                             const std::array<char, msg::kHeaderSize> &header);

class MessageBase {
public:
    // Replies are staged in `staging`; `drives` maps the paths of file
    // attaches, as the plug-in's are mapped; `outbound` is where their flow
    // lines go, if anywhere.
    MessageBase(StagingArea &staging, HostLog &log, DriveTable drives = {}, Outbound outbound = {});
    MessageBase(const MessageBase &) = delete;
    MessageBase &operator=(const MessageBase &) = delete;

    // The record to hand to the plug-in; valid while this object lives.
    MessageArea *area() { return &record_.area; }

    // The replies that the plug-in opens from now on answer this request.
    void beginRequest(const HandledMessage &request);

    // What became of the replies to the request since beginRequest().
    struct Outcome {
        std::uint32_t replies = 0;  // staged, as <request>.1 to .<replies> of the current batch
        std::uint64_t bytes = 0;
        bool failed = false;            // a reply was not written: the request must not commit
        bool hitsEveryRequest = false;  // ... for a reason that would stop every request
        std::string reason;             // the first failure's reason
        // The MSGID serial of the last reply staged that has one.
        std::optional<std::uint32_t> lastSerial;
        std::vector<FlowLine> flows;       // of the replies staged
        std::vector<QuotaCharge> charges;  // of the replies staged, the largest per key
    };
    // Ends the request; replies opened but not closed count as failed. The
    // replies of a failed request are removed again (replies is then 0).
    Outcome endRequest();

    // Replies that could not be written (logged with the error mark where the
    // log could still be written).
    int failures() const { return failures_; }
    // Replies opened and not yet closed.
    std::size_t openReplies() const { return open_.size(); }

private:
    struct Record {
        MessageArea area;  // first member: the plug-in's pointer is this record's
        MessageBase *owner;
    };
    struct OpenReply {
        MessageHandle handle{};
        bool started = false;
        bool failed = false;  // a write failed: the text is incomplete, never stored
        MessageHeader header{};
        std::string control;
        std::string text;
    };

    // The area operations. None lets an exception out to the plug-in: a
    // failure is a null handle or -1, and a reply that failed is not stored.
    static MessageHandle *openMessage(MessageArea *area, std::uint32_t mode,
                                      std::uint32_t number) noexcept;
    static std::int32_t writeMessage(MessageHandle *handle, std::uint32_t append,
                                     MessageHeader *header, const char *text,
                                     std::uint32_t textLength, std::uint32_t totalLength,
                                     std::uint32_t controlLength, const char *control) noexcept;
    static std::int32_t closeMessage(MessageHandle *handle) noexcept;

    static MessageBase *ownerOf(MessageArea *area);
    OpenReply *find(MessageHandle *handle);
    // Stages a finished reply; false when it is not written.
    bool stage(const OpenReply &reply);
    // Counts a reply that is not written, fails the request, and logs why
    // (with the failure's text, if one is given), as far as it can.
    void notWritten(const OpenReply &reply, std::string_view why,
                    const Status &failure = {}) noexcept;
    // Fails the current request (the first reason stays).
    void failRequest(std::string_view why, std::error_code error) noexcept;

    StagingArea &staging_;
    HostLog &log_;
    DriveTable drives_;
    Outbound outbound_;
    AreaOperations operations_{};
    Record record_{};
    std::vector<std::unique_ptr<OpenReply>> open_;
    // The text buffer of the last reply closed, for the next one: a large
    // reply's memory is not returned to the system only to be asked for again.
    std::string spareText_;
    // The batch in which the area was last found writable; empty: none yet.
    std::string writableIn_;
    std::optional<HandledMessage> request_;  // the request being answered

    Outcome outcome_;
    int failures_ = 0;
};

}  // namespace wexpost::host
