// Encoded delivery: the layout of the parts, their numbering, the byte limit,
// and parts that a real uudecode turns back into the file.
#include "reply/encoded_delivery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/system_path.h"
#include "core/settings.h"
#include "reply/attached_delivery.h"
#include "reply/byte_limit.h"
#include "reply/part_list.h"
#include "support/file_base_fixture.h"
#include "support/reply_request.h"

namespace wexpost::testing {
namespace {

// The encoded groups of `count` times "abc".
std::string abcGroups(int count) {
    std::string groups;
    // The three bytes 0x61, 0x62 and 0x63 split into the 6-bit values 24, 22, 9 and 35; adding 32
    // to each gives the characters 8, 6, ) and C.
    for (int i = 0; i < count; ++i) groups += "86)C";
    return groups;
}

// A full line holds 45 bytes: the leading M is 32 + 45 = 77, and 15 groups of four characters
// follow. With the M that makes 61 characters, the number a full line adds to the count of its
// part.
const std::string kFullAbcLine = "M" + abcGroups(15) + "\r";

// "abcabc..." of `size` bytes: every line of it encodes the same way.
std::string abc(std::size_t size) {
    std::string text;
    while (text.size() < size) text += "abc";
    // The loop adds whole groups and may overshoot: for 100 bytes the text grows to 102 and loses
    // two here.
    text.resize(size);
    return text;
}

std::string randomBytes(std::size_t size, unsigned seed) {
    // The standard fixes the sequence of mt19937 for a given seed, so each run works on the same
    // bytes and a failure can be repeated.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Splits at carriage returns and drops them. Whatever follows the last one becomes the final
// entry, which is empty if the text ends in a carriage return.
std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\r', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Drives one delivery after another through send and reads the result back from the host's message
// area. The requester is a gateway user, so each message opens with a "TO:" line that bodies has
// to remove before the layout can be compared.
class EncodedDelivery : public ::testing::Test {
protected:
    EncodedDelivery() : request_(host_, RequesterKind::Gateway) {}

    // The default limit is the largest signed 32-bit number, so a test meets the byte limit only
    // if it passes a limit of its own.
    RequestStep send(const std::string &path, std::int32_t limit = 0x7FFFFFFF) {
        return sendOpened(sendFileEncoded, request_.state(), path, total_, limit);
    }
    // The bodies of the parts, without the gateway's "TO:" line.
    std::vector<std::string> bodies() {
        std::vector<std::string> result;
        // Wrapping an empty body gives just the text that stands before every part, and its length
        // tells how much to cut.
        const std::string to = gatewayText("");
        for (const StoredMessage &m : host_.area().messages) {
            // This must stay an EXPECT: a failing ASSERT returns without a value, which a function
            // returning a vector does not allow.
            EXPECT_EQ(m.text.substr(0, to.size()), to);
            // substr throws when its start lies behind the end. With the smaller of the two
            // lengths a message that is too short fails the check above and yields an empty body.
            result.push_back(m.text.substr(std::min(to.size(), m.text.size())));
        }
        return result;
    }
    std::vector<std::string> subjects() const { return host_.area().subjects(); }

    // Must be declared before request_: members are built in the order of their declaration, and
    // request_ is constructed with this host.
    TestHost host_;
    ReplyRequest request_;
    TempDir dir_;
    // Keeps adding up over all the deliveries of a test, so a test that checks a single delivery
    // among several uses a total of its own.
    std::int64_t total_ = 0;
};

TEST_F(EncodedDelivery, SmallFileIsOnePartWithBeginLineDataAndEnd) {
    const std::string path = dir_.write("a.bin", abc(100));
    EXPECT_EQ(send(path), RequestStep::Done);
    EXPECT_EQ(subjects(), std::vector<std::string>{"file a.bin part 1/1"});
    // The 100 bytes make two lines of 45 and one of 10, whose count character is * (32 + 10).
    // Three groups take 9 bytes; the single a that is left is padded with zero bits to 24, 16, 0
    // and 0, written 80``. A zero is written as ` and not as a blank, and a line holding only `
    // ends the data.
    EXPECT_EQ(bodies(), std::vector<std::string>{"wexpost-begin\rbegin 600 a.bin\r" + kFullAbcLine +
                                                 kFullAbcLine + "*" + abcGroups(3) +
                                                 "80``\r`\rend\rwexpost-end\r" + kTearLine});
    EXPECT_EQ(host_.area().messages[0].header.attributes, 0x0101u);
    EXPECT_EQ(host_.log(), std::vector<std::string>{" WEXPost - request for " + path + " "});
    EXPECT_EQ(total_, 100);
}

TEST_F(EncodedDelivery, ShortFilesGiveTheirKnownLines) {
    // An empty file still gets a part with its begin line, the ` line and "end". A file of exactly
    // 45 bytes gives one full line and no shorter data line behind it.
    const struct {
        const char *name;
        std::string content, dataLines;
    } cases[] = {
        {"empty.bin", "", ""},
        {"abc.bin", "abc", "\x23\x38\x36\x29\x43\r"},
        {"ab.bin", "ab", "\x22\x38\x36\x28\x60\r"},
        {"a45.bin", abc(45), kFullAbcLine},
    };
    for (const auto &c : cases) {
        host_.area().messages.clear();
        EXPECT_EQ(send(dir_.write(c.name, c.content)), RequestStep::Done) << c.name;
        EXPECT_EQ(subjects(),
                  std::vector<std::string>{std::string("file ") + c.name + " part 1/1"});
        EXPECT_EQ(bodies(), std::vector<std::string>{std::string("wexpost-begin\rbegin 600 ") +
                                                     c.name + "\r" + c.dataLines +
                                                     "`\rend\rwexpost-end\r" + kTearLine})
            << c.name;
    }
}

TEST_F(EncodedDelivery, PartsAreCutByThePartSize) {
    const std::string end = "wexpost-end\r" + kTearLine;
    const struct {
        // A part is cut behind the line with which its count reaches this size; a line is never
        // split. A full line counts 61, so size 61 is reached by one line while 62 already needs
        // two, which is why the 90 bytes below make two parts at 61 and one at 100.
        std::uint32_t partSize;
        std::size_t size;
        // The last line of a file has its own count character. 20 bytes give 4 (32 + 20), six
        // whole groups and a padded one for the "ab" left over; 15 bytes give / (32 + 15) and five
        // whole groups.
        std::vector<std::string> bodies;
    } cases[] = {
        // Two full lines count 122 and reach 100; the 20 bytes left close the file.
        {100,
         200,
         {"wexpost-begin\rbegin 600 f.bin\r" + kFullAbcLine + kFullAbcLine + end,
          "wexpost-begin\r" + kFullAbcLine + kFullAbcLine + end,
          "wexpost-begin\r4" + abcGroups(6) + "86(`\r`\rend\r" + end}},
        // The count would announce 3 parts; 2 are sent and announced.
        {100,
         150,
         {"wexpost-begin\rbegin 600 f.bin\r" + kFullAbcLine + kFullAbcLine + end,
          "wexpost-begin\r" + kFullAbcLine + "/" + abcGroups(5) + "\r`\rend\r" + end}},
        // The data ends where the part reaches the part size: the empty line and
        // "end" close that same part.
        {62, 45, {"wexpost-begin\rbegin 600 f.bin\r" + kFullAbcLine + "`\rend\r" + end}},
        {100,
         90,
         {"wexpost-begin\rbegin 600 f.bin\r" + kFullAbcLine + kFullAbcLine + "`\rend\r" + end}},
        {61,
         90,
         {"wexpost-begin\rbegin 600 f.bin\r" + kFullAbcLine + end,
          "wexpost-begin\r" + kFullAbcLine + "`\rend\r" + end}},
    };
    for (const auto &c : cases) {
        TestHost host;
        ReplyRequest request(host, RequesterKind::Gateway);
        settings().partSize = c.partSize;
        std::int64_t total = 0;
        const std::string path = dir_.write("f.bin", abc(c.size));
        EXPECT_EQ(sendOpened(sendFileEncoded, request.state(), path, total, 0x7FFFFFFF),
                  RequestStep::Done);
        const auto &messages = host.area().messages;
        // This has to stop the test on a mismatch, since the loop below uses the message's index
        // to read c.bodies.
        ASSERT_EQ(messages.size(), c.bodies.size()) << c.partSize << " / " << c.size;
        for (std::size_t k = 0; k < messages.size(); ++k) {
            // Parts are numbered from 1, and the total in the subject must be the number of parts
            // really sent, not an estimate made beforehand.
            EXPECT_EQ(messages[k].subject(), "file f.bin part " + std::to_string(k + 1) + "/" +
                                                 std::to_string(c.bodies.size()));
            EXPECT_EQ(messages[k].text, gatewayText(c.bodies[k]))
                << c.partSize << " / " << c.size << " part " << k + 1;
        }
    }
}

TEST_F(EncodedDelivery, BeginLineShowsTheOwnersPermissionBits) {
    const struct {
        mode_t mode;
        const char *shown;
    } cases[] = {{0644, "600"}, {0600, "600"}, {0400, "400"}, {0755, "700"}, {0200, "200"}};
    for (const auto &c : cases) {
        host_.area().messages.clear();
        const std::string path = dir_.write("m.bin", "x");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        std::optional<InputFile> file = InputFile::open(path);
        if (!file) {
            // Mode 0200 forbids reading, so for an ordinary user the open fails and the row is
            // skipped. For root the permission bits do not prevent reading, so a failure there is
            // a real error.
            ASSERT_NE(::geteuid(), 0u) << "only an unprivileged user can be kept out";
            continue;
        }
        ASSERT_EQ(sendFileEncoded(request_.state(), *file, path, total_, 0x7FFFFFFF),
                  RequestStep::Done);
        ASSERT_EQ(bodies().size(), 1u);
        // Entry 0 is the wexpost-begin line, so the begin line is entry 1.
        EXPECT_EQ(splitLines(bodies()[0])[1], std::string("begin ") + c.shown + " m.bin");
    }
}

TEST_F(EncodedDelivery, NameIsThePartBehindTheLastSeparator) {
    const struct {
        // A slash, a backslash and the colon behind a drive letter each end the directory part,
        // also when mixed in one path. A path that ends in a separator has an empty name.
        const char *path, *name;
    } cases[] = {
        {"c:\\pub\\a.zip", "a.zip"}, {"a.zip", "a.zip"},      {"c:a.zip", "a.zip"},
        {"/srv/files/b", "b"},       {"\\pub/mixed\\c", "c"}, {"c:\\pub\\", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(baseName(c.path), c.name) << c.path;

    // Through a drive: the system's path names the file, its last component the parts.
    const DriveMap drives("x=" + dir_.path().string());
    // The case on disk differs from that of the request. The file must still be found, and the
    // subject shows data.zip as requested, not Data.Zip.
    dir_.write("pub/Files/Data.Zip", "abc");
    EXPECT_EQ(send("x:\\PUB\\files\\data.zip"), RequestStep::Done);
    EXPECT_EQ(subjects(), std::vector<std::string>{"file data.zip part 1/1"});
    EXPECT_EQ(host_.log(),
              std::vector<std::string>{" WEXPost - request for x:\\PUB\\files\\data.zip "});
}

TEST_F(EncodedDelivery, LongPathIsLoggedWhole) {
    // The line naming the file has a buffer of its own, longer than the
    // request's log line.
    const std::string path = dir_.write(std::string(180, 'd') + "/f.bin", "abc");
    // The directory name and /f.bin give only 186 characters; the rest comes from the temporary
    // directory, whose length depends on the system, so the test checks that the path is really
    // long enough.
    ASSERT_GT(path.size(), 200u);
    EXPECT_EQ(send(path), RequestStep::Done);
    EXPECT_EQ(host_.log(), std::vector<std::string>{" WEXPost - request for " + path + " "});
}

TEST_F(EncodedDelivery, LongNameStaysWholeInTheBeginLineAndIsCutInTheSubject) {
    const std::string name(250, 'n');
    settings().partSize = 1;  // a part for every line
    const std::string content = randomBytes(100, 7);
    EXPECT_EQ(send(dir_.write(name, content)), RequestStep::Done);
    // The 100 bytes make lines of 45, 45 and 10, and with part size 1 each line reaches the size
    // by itself.
    ASSERT_EQ(bodies().size(), 3u);
    EXPECT_EQ(splitLines(bodies()[0])[1], "begin 600 " + name);
    // The 71 characters are "file " and 66 letters of the name, so the part number is cut off as
    // well.
    EXPECT_EQ(subjects()[0], ("file " + name).substr(0, 71));
    EXPECT_EQ(decodeParts(host_.area().messages, dir_), content);
}

TEST_F(EncodedDelivery, GoesOnWhenNoMessageCanBeCreated) {
    settings().partSize = 100;
    host_.area().failOpen = true;
    ::testing::internal::CaptureStdout();
    const RequestStep step = send(dir_.write("f.bin", abc(200)));
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(step, RequestStep::Done);
    // At part size 100 the 200 bytes make three parts, and each is tried although the one before
    // it failed.
    EXPECT_EQ(host_.area().openCalls, 3);
    EXPECT_EQ(console,
              "WexPost : Couldn't create message.\n"
              "WexPost : Couldn't create message.\n"
              "WexPost : Couldn't create message.\n");
    // The whole file counts towards the total although no message was stored.
    EXPECT_EQ(total_, 200);
}

// A list of parts sends those parts of the file's cutting and no other: the
// same subjects and the same bytes as the delivery of every part.
TEST_F(EncodedDelivery, ListedPartsAreThoseOfTheWholeDelivery) {
    // A part takes 17 full lines, since 16 count 976 and 17 count 1037. That is 765 bytes a part:
    // 41 parts hold 31365 bytes and the 42nd the remaining 635.
    settings().partSize = 1024;
    const std::string content = randomBytes(32000, 42);
    const std::string path = dir_.write("big.zip", content);
    ASSERT_EQ(send(path), RequestStep::Done);
    // This must be a copy, because the area is cleared and filled again for each list below.
    const std::vector<StoredMessage> whole = host_.area().messages;
    ASSERT_EQ(whole.size(), 42u);
    EXPECT_EQ(total_, 32000);

    for (const char *list : {"17", "1", "42", "3,5-7", "1,42", "2-41", "1-42"}) {
        SCOPED_TRACE(list);
        host_.area().messages.clear();
        std::int64_t total = 0;
        // The result is used without a check, which holds only because each list here is well
        // formed and stays within 1 to 42.
        const PartList parts = *readPartList(list, 42);
        std::optional<InputFile> file = InputFile::open(path);
        ASSERT_TRUE(file);
        ASSERT_EQ(sendPartsEncoded(request_.state(), *file, path, total, 0x7FFFFFFF, parts),
                  RequestStep::Done);
        const auto &sent = host_.area().messages;
        // The loop below reads sent[at] for each listed part, so a wrong number of messages must
        // end the test here.
        ASSERT_EQ(sent.size(), partCount(parts));
        std::size_t at = 0;
        for (const PartRange &range : parts)
            for (std::uint64_t part = range.first; part <= range.last; ++part, ++at) {
                // The two indexes differ: at counts the messages sent this time, while part is the
                // number within the whole file, counted from 1. For the list 3,5-7 the second
                // message is compared with whole[4].
                EXPECT_EQ(sent[at].subject(), whole[part - 1].subject());
                EXPECT_EQ(sent[at].text, whole[part - 1].text) << "part " << part;
            }
        // The expected total comes from the plan of the parts, so this also checks that plan and
        // delivery cut the file in the same places.
        EXPECT_EQ(total,
                  static_cast<std::int64_t>(listedBytes(planParts(32000, 1024), 32000, parts)));
    }
}

TEST_F(EncodedDelivery, OnlyTheBytesOfTheListedPartsCountAgainstTheLimit) {
    settings().partSize = 1024;  // 765 bytes a part, 635 in the last of 42
    const std::string path = dir_.write("big.zip", randomBytes(32000, 1));
    const struct {
        const char *list;
        // The limit itself is still allowed: part 3 passes with 765 and is refused with 764.
        std::int32_t limit;
        RequestStep step;
    } cases[] = {
        {"3", 765, RequestStep::Done},
        {"3", 764, RequestStep::LimitViolation},
        {"42", 635, RequestStep::Done},
        {"3,42", 765 + 635, RequestStep::Done},
        {"3-4", 765 * 2 - 1, RequestStep::LimitViolation},
    };
    for (const auto &c : cases) {
        host_.area().messages.clear();
        std::int64_t total = 0;
        std::optional<InputFile> file = InputFile::open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(sendPartsEncoded(request_.state(), *file, path, total, c.limit,
                                   *readPartList(c.list, 42)),
                  c.step)
            << c.list << " within " << c.limit;
        // The limit is checked for the list as a whole before anything is sent. For 3-4 within
        // 1529 bytes part 3 alone would fit, yet no message may appear.
        EXPECT_EQ(host_.area().messages.empty(), c.step == RequestStep::LimitViolation) << c.list;
    }
}

// The file shrinks after it was opened: the parts whose data is gone are not
// sent, and the part in which the data ends closes it.
TEST_F(EncodedDelivery, ListedPartsBeyondAFileThatShrankAreNotSent) {
    settings().partSize = 1024;
    const std::string path = dir_.write("big.zip", randomBytes(32000, 2));
    // Parts 30 and 40 both lie behind the new end of the file, so nothing is sent. In the second
    // list part 3 is still whole and part 20 is gone, which leaves one message.
    for (const auto &[list, sent] : {std::pair{"30,40", 0u}, std::pair{"3,20", 1u}}) {
        host_.area().messages.clear();
        std::optional<InputFile> file = InputFile::open(path);
        ASSERT_TRUE(file);
        // This must follow the open: done earlier, the file would simply be opened as one of 7750
        // bytes.
        std::filesystem::resize_file(path, 10 * 765 + 100);  // data ends in part 11
        std::int64_t total = 0;
        // Missing data is no error here: the step is Done even when not one part could be sent.
        EXPECT_EQ(sendPartsEncoded(request_.state(), *file, path, total, 0x7FFFFFFF,
                                   *readPartList(list, 42)),
                  RequestStep::Done);
        EXPECT_EQ(host_.area().messages.size(), sent) << list;
        // Restores the full 32000 bytes for the next list; the same seed gives the same content.
        dir_.write("big.zip", randomBytes(32000, 2));
    }
}

// What a part's data lines add to its running count.
std::uint32_t runningCount(const std::string &body) {
    std::uint32_t count = 0;
    for (const std::string &line : splitLines(body)) {
        // No data line can be mistaken for one of these. A first character above M would claim
        // more than 45 bytes, which rules out the words, and data holds no blanks, which rules out
        // "--- ".
        if (line.empty() || line.starts_with("TO: ") || line.starts_with("wexpost-") ||
            line.starts_with("begin ") || line == "end" || line.starts_with("--- ") || line == "`")
            continue;
        // The first character of a data line is its number of bytes plus 0x20.
        const std::size_t n = static_cast<std::size_t>(line[0] - 0x20);
        // Only whole groups count, by integer division: a full line gives 45 / 3 * 4 + 1 = 61, a
        // line of 10 bytes 3 * 4 + 1 = 13.
        count += static_cast<std::uint32_t>(n / 3 * 4 + 1);
    }
    return count;
}

TEST(EncodedDecoding, JoinedPartsDecodeToTheFileByteForByte) {
    // Sizes around a line and around whole parts: 2 lines fill a part of 62 or
    // 100, 1008 lines one of the default size, 4029 lines one of the largest.
    const std::size_t sizes[] = {0,   1,     44,    45,    46,    89,     90,    91,
                                 180, 45359, 45360, 45361, 90720, 181305, 300000};
    const std::uint32_t partSizes[] = {62, 100, kDefaultPartSize, kMaxPartSize};
    TempDir dir;
    for (const std::uint32_t partSize : partSizes) {
        for (const std::size_t size : sizes) {
            SCOPED_TRACE("part size " + std::to_string(partSize) + ", " + std::to_string(size) +
                         " bytes");
            TestHost host;
            ReplyRequest request(host, RequesterKind::Gateway);
            settings().partSize = partSize;
            // The size serves as seed, so each size has its own content, and this stays the same
            // for all four part sizes.
            const std::string content = randomBytes(size, static_cast<unsigned>(size));
            std::int64_t total = 0;
            ASSERT_EQ(sendOpened(sendFileEncoded, request.state(),
                                 dir.write("data.bin", content).string(), total, 0x7FFFFFFF),
                      RequestStep::Done);
            const auto &parts = host.area().messages;
            ASSERT_FALSE(parts.empty());
            const std::string n = std::to_string(parts.size());
            for (std::size_t k = 0; k < parts.size(); ++k) {
                ASSERT_EQ(parts[k].subject(),
                          "file data.bin part " + std::to_string(k + 1) + "/" + n);
                const bool last = k + 1 == parts.size();
                const std::string &text = parts[k].text;
                // The closing lines must stand in the last part and in no earlier one, so the
                // comparison is with last and not with true.
                EXPECT_EQ(text.ends_with("\r`\rend\rwexpost-end\r" + kTearLine), last) << k;
                if (!last) {
                    // Whole lines of 61 until the part size is reached, and no more.
                    EXPECT_GE(runningCount(text), partSize) << k;
                    // The subtraction is unsigned. A count that passed the check above is at least
                    // 62 and cannot wrap; one below 61 wraps to a huge number and fails here too.
                    EXPECT_LT(runningCount(text) - 61, partSize) << k;
                }
                // An empty file is exempt, since its one part has only the closing lines. For
                // other sizes this catches data that ends exactly at a cut, as 90 bytes do at part
                // size 62, with the closing lines sent in a part of their own.
                if (last && size > 0) {
                    EXPECT_GT(runningCount(text), 0u) << "data in the last part";
                }
            }
            // Joined in the order they were stored, the parts must give back each byte, zero bytes
            // included, which std::string compares like any other.
            EXPECT_EQ(decodeParts(parts, dir), content);
        }
    }
}

}  // namespace
}  // namespace wexpost::testing
