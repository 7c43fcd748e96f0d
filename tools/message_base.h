// The message base behind the area operations that the plug-in calls
// (OpenMessage, WriteMessage, CloseMessage): each reply becomes a new stored
// message in the netmail area.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host_log.h"
#include "msg_format.h"
#include "netmail_area.h"
#include "outcome.h"
#include "wexpost/host_abi.h"

namespace wexpost::tool {

// The subject to store for a file-attach reply whose subject names a file in
// the plug-in's terms; fails, saying why, when it cannot be attached.
using AttachResolver = std::function<Outcome<std::string>(std::string_view subject)>;

// The file's real absolute path on this system, mapped as the plug-in maps
// its paths. Fails for a drive without mapping, a path that names no regular
// file, or one that cannot stand in a subject (over 71 characters, or with a
// blank or a comma, which separate attached files).
Outcome<std::string> attachPath(std::string_view subject);

// The stored message of a reply: header fields cut to their widths, the
// origin and destination of the plug-in's header (INTL always, FMPT and TOPT
// for points other than 0, the header's zone and point fields as well), the
// plug-in's control lines, the text, the low 16 bits of the attribute word,
// and the date text of the plug-in's date stamp (the current time when the
// stamp holds no date). A file-attach reply gets its subject from `attach`.
Outcome<StoredMessage> buildReply(const MessageHeader &header, std::string_view control,
                                  std::string_view text, const AttachResolver &attach);

class MessageBase {
public:
    MessageBase(const NetmailArea &area, HostLog &log, AttachResolver attach = attachPath);
    MessageBase(const MessageBase &) = delete;
    MessageBase &operator=(const MessageBase &) = delete;

    // The record to hand to the plug-in; valid while this object lives.
    MessageArea *area() { return &record_.area; }

    // Replies stored since the last call of takeStored().
    std::vector<std::uint32_t> takeStored();
    // Replies that could not be stored (logged with the error mark where the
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
    void store(const OpenReply &reply);
    // Counts a reply that is not written and logs why, as far as it can.
    void notWritten(const OpenReply &reply, std::string_view why) noexcept;

    const NetmailArea &netmail_;
    HostLog &log_;
    AttachResolver attach_;
    AreaOperations operations_{};
    Record record_{};
    std::vector<std::unique_ptr<OpenReply>> open_;
    std::vector<std::uint32_t> stored_;
    int failures_ = 0;
};

}  // namespace wexpost::tool
