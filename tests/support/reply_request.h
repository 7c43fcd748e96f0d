// A request as intake leaves it, for calling the replies and deliveries
// directly: its header and record point into a TestHost's recording area.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/request_state.h"
#include "core/steps.h"
#include "platform/system_files.h"
#include "support/test_host.h"

namespace wexpost::testing {

inline constexpr NetAddress kRequesterAddress{2, 240, 500, 1};
inline constexpr NetAddress kRobotAddress{2, 240, 1, 0};
inline constexpr NetAddress kGatewayAddress{2, 240, 77, 0};
inline constexpr const char *kReplyAddress = "joe@example.org";
inline constexpr const char *kGatewayName = "UUCP";

class ReplyRequest {
public:
    ReplyRequest(TestHost &host, RequesterKind kind) {
        std::strcpy(header_.fromName, "Joe User");
        std::strcpy(header_.toName, "wexpost");
        header_.origin = kind == RequesterKind::Gateway ? kGatewayAddress : kRequesterAddress;
        header_.destination = kRobotAddress;
        record_.area = host.area().area();
        record_.header = &header_;
        state_.message = &record_;
        state_.requesterKind = kind;
        if (kind == RequesterKind::Gateway) {
            state_.replyAddress = kReplyAddress;
            state_.replyToAddress = kGatewayAddress;
            state_.replyToName = kGatewayName;
        }
    }
    ReplyRequest(const ReplyRequest &) = delete;
    ReplyRequest &operator=(const ReplyRequest &) = delete;

    RequestState &state() { return state_; }
    MessageHeader &header() { return header_; }

private:
    MessageHeader header_{};
    NetMessageRecord record_{};
    RequestState state_;
};

// Opens a file as the existence step hands it to a delivery (a system path,
// through the drive table) and sends it with `send`, one of the deliveries.
template <typename Send>
RequestStep sendOpened(Send send, const RequestState &request, const std::string &path,
                       std::int64_t &total, std::int32_t limit) {
    std::optional<InputFile> file = platform::openFile(path);
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return RequestStep::Done;
    }
    return send(request, *file, path, total, limit);
}

// The text of a reply as a gateway requester's message carries it.
inline std::string gatewayText(const std::string &body) {
    return std::string("TO: ") + kReplyAddress + "\r\r" + body;
}

inline const std::string kTearLine = "--- WexPost 1.10b";

// Joins the texts of the parts of an encoded delivery and runs them through
// the real uudecode; the bytes it gives back.
inline std::string decodeParts(const std::vector<StoredMessage> &parts, const TempDir &dir) {
    std::string joined;
    for (const StoredMessage &part : parts) joined += part.text + "\r";
    const std::string in = dir.write("joined.txt", joined);
    const std::string out = dir.file("decoded.bin");
    std::filesystem::remove(out);
    const char *tool = std::getenv("WEXPOST_UUDECODE");
    const std::string command =
        "tr '\\r' '\\n' < '" + in +
        "' | sed -n '/^wexpost-begin$/,/^wexpost-end$/{/^wexpost-/d;p}' | " +
        (tool != nullptr ? tool : "uudecode") + " -o '" + out + "'";
    EXPECT_EQ(runShell(command), 0) << command;
    return readFile(out);
}

}  // namespace wexpost::testing
