// The functions the plug-in calls through the C ABI, when memory runs out: no
// exception reaches the plug-in, each reports the failure in its own way, and
// nothing half-done is stored.
#include <gtest/gtest.h>

#include <string>

#include "failing_allocation.h"
#include "host/bridge/message_base.h"
#include "host/bridge/plugin_log.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::replyHeader;
using testing::TempDir;
using testing::whileAllocationsFail;

// Long enough that keeping it needs memory of its own.
const std::string kLongText(200, 'x');

class MessageBaseOutOfMemory : public ::testing::Test {
protected:
    MessageBaseOutOfMemory() : log_(std::move(*HostLog::open(dir_.path() / "log"))) {}

    AreaOperations &operations() { return *base_.area()->operations; }
    MessageHandle *open() { return operations().OpenMessage(base_.area(), 0, 0); }
    std::int32_t write(MessageHandle *handle, std::uint32_t append) {
        return operations().WriteMessage(handle, append, &header_, kLongText.c_str(),
                                         static_cast<std::uint32_t>(kLongText.size()), 0, 0,
                                         nullptr);
    }
    // A new reply, opened and given its first write; null, with a test
    // failure, when either fails.
    MessageHandle *openWithFirstWrite() {
        MessageHandle *handle = open();
        if (handle == nullptr) {
            ADD_FAILURE() << "OpenMessage failed";
            return nullptr;
        }
        const std::int32_t result = write(handle, 0);
        EXPECT_EQ(result, 0) << "the first write";
        if (result == 0) return handle;
        operations().CloseMessage(handle);
        return nullptr;
    }

    // Ends the request: the replies it staged (0 when it failed or staged
    // none) and whether it failed.
    std::pair<std::uint32_t, bool> endRequest() {
        const MessageBase::Outcome outcome = base_.endRequest();
        return {outcome.replies, outcome.failed};
    }

    TempDir dir_;
    StagingArea staging_{dir_.path()};
    HostLog log_;
    MessageBase base_{staging_, log_};
    MessageHeader header_ = replyHeader(0x0101, "your status request");
};

TEST_F(MessageBaseOutOfMemory, OpenMessageReturnsNull) {
    base_.beginRequest({2, 1});
    MessageHandle *handle = whileAllocationsFail([&] { return open(); });
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(base_.openReplies(), 0u);

    handle = open();
    ASSERT_NE(handle, nullptr) << "opens again when memory is back";
    EXPECT_EQ(operations().CloseMessage(handle), 0);
    EXPECT_TRUE(endRequest().second) << "the request lacks a reply";
}

TEST_F(MessageBaseOutOfMemory, AFailedWriteKeepsTheIncompleteReplyFromBeingStored) {
    base_.beginRequest({2, 1});
    MessageHandle *handle = openWithFirstWrite();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(whileAllocationsFail([&] { return write(handle, 1); }), -1);
    EXPECT_EQ(write(handle, 1), -1) << "the reply stays lost";

    EXPECT_EQ(operations().CloseMessage(handle), -1);
    EXPECT_EQ(base_.openReplies(), 0u);
    EXPECT_EQ(endRequest(), std::make_pair(0u, true));
    EXPECT_EQ(base_.failures(), 1);
    EXPECT_TRUE(staging_.batch().empty()) << "nothing staged";
    const std::string log = readFile(dir_.path() / "log");
    EXPECT_NE(log.find("reply to Joe User, 1:100/200.3 not written: a write to it failed"),
              std::string::npos)
        << log;
}

TEST_F(MessageBaseOutOfMemory, CloseMessageReleasesTheHandleWhenStoringFails) {
    base_.beginRequest({2, 1});
    MessageHandle *handle = openWithFirstWrite();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(whileAllocationsFail([&] { return operations().CloseMessage(handle); }), -1);
    EXPECT_EQ(base_.openReplies(), 0u);
    EXPECT_EQ(endRequest(), std::make_pair(0u, true));
    EXPECT_EQ(base_.failures(), 1);

    // The next request's reply is stored as usual.
    base_.beginRequest({3, 1});
    handle = openWithFirstWrite();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(operations().CloseMessage(handle), 0);
    EXPECT_EQ(endRequest(), std::make_pair(1u, false));
}

TEST(PluginLogOutOfMemory, ALineThatCannotBeWrittenIsDroppedAndCounted) {
    TempDir dir;
    auto log = HostLog::open(dir.path() / "log");
    ASSERT_TRUE(log) << log.error();
    const PluginLogBinding binding(*log);
    const LogFunction logLine = PluginLogBinding::function();
    whileAllocationsFail([&] { logLine(" a line that is lost\n"); });
    logLine(" a line that is kept\n");
    EXPECT_EQ(binding.lost(), 1);
    const std::string content = readFile(dir.path() / "log");
    EXPECT_EQ(content.find("lost"), std::string::npos) << content;
    EXPECT_NE(content.find(" WEXP  a line that is kept\n"), std::string::npos) << content;
}

}  // namespace
}  // namespace wexpost::host
