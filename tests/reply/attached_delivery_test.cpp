// File-attach delivery: one message naming the file in its subject.
#include "reply/attached_delivery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "reply/encoded_delivery.h"
#include "reply_request.h"

namespace wexpost::testing {
namespace {

class AttachedDelivery : public ::testing::Test {
protected:
    AttachedDelivery() : request_(host_, RequesterKind::Direct) {}

    RequestStep send(const std::string &path, std::int32_t limit = 0x7FFFFFFF) {
        return sendOpened(sendFileAttached, request_.state(), path, total_, limit);
    }
    // A file whose full path has exactly `length` characters.
    std::string fileWithPathLength(std::size_t length) {
        const std::size_t prefix = dir_.path().string().size() + 1;
        EXPECT_GT(length, prefix);
        return dir_.write(std::string(length - prefix, 'p'), "attached");
    }

    TestHost host_;
    ReplyRequest request_;
    TempDir dir_;
    std::int64_t total_ = 0;
};

TEST_F(AttachedDelivery, OneMessageNamesTheFileInItsSubject) {
    const std::string path = dir_.write("a.zip", std::string(1234, 'z'));
    EXPECT_EQ(send(path), RequestStep::Done);
    ASSERT_EQ(host_.area().messages.size(), 1u);
    const StoredMessage &m = host_.area().messages[0];
    EXPECT_EQ(m.subject(), path);
    EXPECT_EQ(m.text, "\r" + kTearLine);
    EXPECT_EQ(m.header.attributes, 0x0311u);
    EXPECT_EQ(m.toName(), "Joe User");
    EXPECT_EQ(host_.log(), std::vector<std::string>{" WEXPost - request for " + path + " "});
    EXPECT_EQ(total_, 1234);
}

TEST_F(AttachedDelivery, AttributeBitsFollowTheFlags) {
    const struct {
        const char *flag;
        std::uint32_t expected;
    } cases[] = {{"KillAnswer", 0x0391}, {"debug", 0x0319}};
    for (const auto &c : cases) {
        TestHost host;
        host.configure({c.flag});
        ReplyRequest request(host, RequesterKind::Direct);
        std::int64_t total = 0;
        sendOpened(sendFileAttached, request.state(), dir_.write("b.zip", "b").string(), total,
                   100);
        ASSERT_EQ(host.area().messages.size(), 1u) << c.flag;
        EXPECT_EQ(host.area().messages[0].header.attributes, c.expected) << c.flag;
    }
}

TEST_F(AttachedDelivery, PathMustFitTheSubjectWhole) {
    const std::string fits = fileWithPathLength(71);
    EXPECT_EQ(send(fits), RequestStep::Done);
    ASSERT_EQ(host_.area().messages.size(), 1u);
    EXPECT_EQ(host_.area().messages[0].subject(), fits);

    host_.area().messages.clear();
    const std::int64_t before = total_;
    EXPECT_EQ(send(fileWithPathLength(72)), RequestStep::NotFound);
    EXPECT_TRUE(host_.area().messages.empty());
    EXPECT_EQ(total_, before);
    EXPECT_EQ(host_.log().size(), 1u);  // only the first file's line
}

}  // namespace
}  // namespace wexpost::testing
