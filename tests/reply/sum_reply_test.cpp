// The sum reply: the file's size, CRC-32 and SHA-256 in one message, and a
// line that sha256sum -c accepts beside the file.
#include "reply/sum_reply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "support/reply_request.h"

namespace wexpost::testing {
namespace {

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// The line of a body that holds `prefix`, without the prefix.
std::string lineAfter(const std::string &body, const std::string &prefix) {
    const std::size_t at = body.find(prefix);
    if (at == std::string::npos) return "(none)";
    const std::size_t start = at + prefix.size();
    return body.substr(start, body.find('\r', start) - start);
}

// The line the reply offers to sha256sum -c: the last before the tear line.
std::string checkingLine(const std::string &body) {
    const std::size_t end = body.rfind("\r\r--- ");
    const std::size_t start = body.rfind("\r\r", end - 1) + 2;
    return body.substr(start, end - start);
}

class SumReply : public ::testing::Test {
protected:
    RequestStep sum(const std::string &path, const std::string &asked,
                    std::int32_t limit = 0x7FFFFFFF) {
        std::optional<InputFile> file = InputFile::open(path);
        if (!file) {
            ADD_FAILURE() << "cannot open " << path;
            return RequestStep::Done;
        }
        return sendFileSums(request_.state(), *file, asked, total_, limit);
    }

    TestHost host_;
    ReplyRequest request_{host_, RequesterKind::Direct};
    TempDir dir_;
    std::int64_t total_ = 0;
};

TEST_F(SumReply, OneMessageWithSizeCrcAndSha256) {
    const std::string path = dir_.write("check.txt", "123456789");
    EXPECT_EQ(sum(path, "c:\\pub\\check.txt"), RequestStep::Done);
    ASSERT_EQ(host_.area().messages.size(), 1u);
    const StoredMessage &m = host_.area().messages[0];
    EXPECT_EQ(m.subject(), "sums of check.txt");
    EXPECT_EQ(m.text,
              "Sums of c:\\pub\\check.txt\r\r"
              "Size:    9 Bytes\r"
              "CRC-32:  cbf43926\r"
              "SHA-256: 15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225\r\r"
              "Save the next line as SHA256SUMS beside the file rebuilt from its\r"
              "parts and check the file there with: sha256sum -c SHA256SUMS\r\r"
              "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225  check.txt\r\r" +
                  kTearLine);
    EXPECT_EQ(m.header.attributes, 0x0101u);
    EXPECT_EQ(total_, 9);
    EXPECT_TRUE(host_.log().empty()) << "a sum is logged by its command, not as a delivery";
}

// The line, saved as the reply says, checks the file beside it: the same
// bytes pass, one changed byte fails.
TEST_F(SumReply, Sha256sumAcceptsTheLineBesideTheFile) {
    for (const std::size_t size : {0u, 1u, 64u, 100000u}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        host_.area().messages.clear();
        const std::string content = randomBytes(size, static_cast<unsigned>(size));
        const std::string path = dir_.write("files/data.bin", content);
        ASSERT_EQ(sum(path, "\\files\\data.bin"), RequestStep::Done);
        ASSERT_EQ(host_.area().messages.size(), 1u);
        const std::string &body = host_.area().messages[0].text;
        EXPECT_EQ(lineAfter(body, "Size:    "), std::to_string(size) + " Bytes");

        TempDir rebuilt;
        rebuilt.write("data.bin", content);
        EXPECT_EQ(checkingLine(body), lineAfter(body, "SHA-256: ") + "  data.bin");
        rebuilt.write("SHA256SUMS", checkingLine(body) + "\n");
        const std::string check =
            "cd '" + rebuilt.path().string() + "' && sha256sum --quiet -c SHA256SUMS";
        EXPECT_EQ(runShell(check), 0) << readFile(rebuilt.file("SHA256SUMS"));
        std::string changed = content + "x";
        rebuilt.write("data.bin", changed);
        EXPECT_NE(runShell(check + " 2>/dev/null >/dev/null"), 0);
    }
}

// The line names the file as its parts' begin line does (a control
// character as "?"), so it checks the file a decoder writes, in the form
// sha256sum writes: a name with a line feed or a backslash is escaped.
TEST_F(SumReply, TheLineIsTheOneSha256sumWrites) {
    const std::string hex(64, 'a');
    EXPECT_EQ(sha256sumLine(hex, "big.zip"), hex + "  big.zip");
    EXPECT_EQ(sha256sumLine(hex, "a b.zip"), hex + "  a b.zip");
    EXPECT_EQ(sha256sumLine(hex, "a\nb"), "\\" + hex + "  a\\nb");
    EXPECT_EQ(sha256sumLine(hex, "a\\b"), "\\" + hex + "  a\\\\b");

    const struct {
        const char *name;     // on the server
        const char *decoded;  // as a decoder writes it from the parts
    } cases[] = {{"odd name.bin", "odd name.bin"}, {"new\nline", "new?line"}};
    for (const auto &c : cases) {
        host_.area().messages.clear();
        const std::string path = dir_.write(c.name, "content");
        ASSERT_EQ(sum(path, path), RequestStep::Done);
        const std::string &body = host_.area().messages.at(0).text;
        dir_.write(c.decoded, "content");
        ASSERT_EQ(
            runShell("cd '" + dir_.path().string() + "' && sha256sum '" + c.decoded + "' > sums"),
            0);
        std::string written = readFile(dir_.file("sums"));
        written.pop_back();  // its line feed
        EXPECT_EQ(checkingLine(body), written);
    }
}

TEST_F(SumReply, TheLimitIsCountedBeforeTheFileIsRead) {
    const std::string path = dir_.write("ten.bin", std::string(10, 'x'));
    EXPECT_EQ(sum(path, path, 10), RequestStep::Done);
    EXPECT_EQ(sum(path, path, 19), RequestStep::LimitViolation);
    EXPECT_EQ(total_, 20) << "the refused size stays counted";
    EXPECT_EQ(host_.area().messages.size(), 1u);
}

// A file that gives other than its size when read has changed: its sums
// would describe no state of it.
TEST_F(SumReply, AFileThatShrinksWhileReadIsNotFound) {
    const std::string path = dir_.write("shrinks.bin", randomBytes(1000, 9));
    std::optional<InputFile> file = InputFile::open(path);
    ASSERT_TRUE(file);
    std::filesystem::resize_file(path, 500);
    EXPECT_EQ(sendFileSums(request_.state(), *file, path, total_, 0x7FFFFFFF),
              RequestStep::NotFound);
    EXPECT_TRUE(host_.area().messages.empty());
}

}  // namespace
}  // namespace wexpost::testing
