// File-attach delivery: one message naming the file in its subject.
#include "reply/attached_delivery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "reply/encoded_delivery.h"
#include "support/reply_request.h"
#include "support/scoped_environment.h"

namespace wexpost::testing {
namespace {

// The delivery of a file the test names by its absolute path, which is also
// the path the file was opened through.
RequestStep sendAttachedAt(const RequestState &request, InputFile &file, std::string_view path,
                           std::int64_t &total, std::int32_t limit) {
    return sendFileAttached(request, file, path, path, total, limit);
}

class AttachedDelivery : public ::testing::Test {
protected:
    AttachedDelivery() : request_(host_, RequesterKind::Direct) {}

    RequestStep send(const std::string &path, std::int32_t limit = 0x7FFFFFFF) {
        return sendOpened(sendAttachedAt, request_.state(), path, total_, limit);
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
        sendOpened(sendAttachedAt, request.state(), dir_.write("b.zip", "b").string(), total, 100);
        ASSERT_EQ(host.area().messages.size(), 1u) << c.flag;
        EXPECT_EQ(host.area().messages[0].header.attributes, c.expected) << c.flag;
    }
}

TEST_F(AttachedDelivery, WithoutAnOutboundThePathMustFitTheSubjectWhole) {
    const ScopedEnvironment noOutbound("WEXPOST_OUTBOUND", "");
    const std::string fits = fileWithPathLength(71);
    EXPECT_EQ(send(fits), RequestStep::Done);
    ASSERT_EQ(host_.area().messages.size(), 1u);
    EXPECT_EQ(host_.area().messages[0].subject(), fits);

    const struct {
        std::string path;
        const char *reason;
    } refused[] = {
        {fileWithPathLength(72),
         "its path is longer than 71 characters and no outbound is configured"},
        {dir_.write("with blank/a.zip", "a").string(),
         "its path holds a blank or a comma and no outbound is configured"},
        {dir_.write("with,comma/a.zip", "a").string(),
         "its path holds a blank or a comma and no outbound is configured"},
    };
    for (const auto &c : refused) {
        host_.area().messages.clear();
        const std::size_t lines = host_.log().size();
        const std::int64_t before = total_;
        EXPECT_EQ(send(c.path), RequestStep::NotFound) << c.path;
        EXPECT_TRUE(host_.area().messages.empty()) << c.path;
        EXPECT_EQ(total_, before) << c.path;
        ASSERT_EQ(host_.log().size(), lines + 1) << c.path;
        EXPECT_EQ(host_.log().back(), " WEXPost - cannot attach " + c.path + ": " + c.reason);
    }
}

// With an outbound the host lists the file for the mailer by its full path:
// a path too long for the subject travels in the attach control line, and
// the subject holds the file's name, as the tosser would leave it.
TEST_F(AttachedDelivery, WithAnOutboundAPathOfAnyLengthIsAttached) {
    const ScopedEnvironment outbound("WEXPOST_OUTBOUND", "/var/spool/ftn/outb");
    const std::string deep =
        dir_.write("with blank/" + std::string(120, 'd') + "/deep.bin", "deep").string();
    EXPECT_EQ(send(deep), RequestStep::Done);
    ASSERT_EQ(host_.area().messages.size(), 1u);
    const StoredMessage &m = host_.area().messages[0];
    EXPECT_EQ(m.subject(), "deep.bin");
    EXPECT_EQ(m.header.attributes, 0x0311u);
    EXPECT_TRUE(m.control.ends_with("\x01WEXPOST-ATTACH: " + deep)) << m.control;
    EXPECT_EQ(m.controlLength, m.control.size() + 1);
    EXPECT_EQ(total_, 4);

    // A path that fits stands in the subject, as ever.
    host_.area().messages.clear();
    const std::string shortPath = fileWithPathLength(71);
    EXPECT_EQ(send(shortPath), RequestStep::Done);
    ASSERT_EQ(host_.area().messages.size(), 1u);
    EXPECT_EQ(host_.area().messages[0].subject(), shortPath);
    EXPECT_EQ(host_.area().messages[0].control.find("WEXPOST-ATTACH"), std::string::npos);
}

// The requester receives the file under its name: one that FidoNet cannot
// carry gets the not-found reply, and the log says why.
TEST_F(AttachedDelivery, ANameFidoNetCannotCarryIsNotAttached) {
    const ScopedEnvironment outbound("WEXPOST_OUTBOUND", "/var/spool/ftn/outb");
    const struct {
        std::string name;
        const char *reason;
        const char *logged;  // the path as the log holds it, DIR for the directory
    } cases[] = {
        {"a b.zip", "its name holds a blank or a comma", "DIR/a b.zip"},
        {"a,b.zip", "its name holds a blank or a comma", "DIR/a,b.zip"},
        {std::string(72, 'n'), "its name is longer than 71 characters",
         "DIR/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"tab\tname", "its path holds a control character", "\"DIR/tab\\x09name\""},
    };
    for (const auto &c : cases) {
        const std::string path = dir_.write(c.name, "x").string();
        std::string logged = c.logged;
        logged.replace(logged.find("DIR"), 3, dir_.path().string());
        host_.area().messages.clear();
        const std::int64_t before = total_;
        EXPECT_EQ(send(path), RequestStep::NotFound) << c.name;
        EXPECT_TRUE(host_.area().messages.empty()) << c.name;
        EXPECT_EQ(total_, before) << c.name;
        EXPECT_EQ(host_.log().back(), " WEXPost - cannot attach " + logged + ": " + c.reason)
            << c.name;
    }
    EXPECT_EQ(attachRefusal("/srv/pub/", true), "it has no file name");
    EXPECT_EQ(attachRefusal("/srv/pub/" + std::string(71, 'n'), true), "");
}

}  // namespace
}  // namespace wexpost::testing
