/*
 * Checks the record of handled messages against real files in a temporary directory, both through
 * the object that wrote them and through a second load that sees nothing but the file. A record is
 * loaded first; appends then extend memory and file together, and compaction replaces the file by
 * one with the entries still wanted. An entry is a message number with a fingerprint of the
 * message's bytes. The last tests therefore pin what the file rests on: the exact text of a line,
 * and which bytes the fingerprint leaves out.
 */
#include "host/commit/handled_record.h"

#include <gtest/gtest.h>

#include "host/area/msg_format.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::TempDir;

TEST(HandledRecord, AMissingFileIsAnEmptyRecord) {
    TempDir dir;
    const auto record = HandledRecord::load(dir.path() / kHandledRecordName);
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->size(), 0u);
    EXPECT_FALSE(record->contains({2, 0}));
}

TEST(HandledRecord, AppendedRecordReadsBack) {
    TempDir dir;
    const auto file = dir.path() / kHandledRecordName;
    auto record = HandledRecord::load(file);
    ASSERT_TRUE(record);
    const HandledMessage first[] = {{2, 0x0123456789abcdefull}};
    // Repeats the message of the first call beside a new one. The record drops what it already
    // knows, so three entries handed over give two lines.
    const HandledMessage second[] = {{17, 42}, {2, 0x0123456789abcdefull}};
    ASSERT_TRUE(record->append(first).ok());
    ASSERT_TRUE(record->append(second).ok());
    EXPECT_EQ(record->size(), 2u);

    // Loaded once more so that the lookups below test what reached the disk, not what the first
    // object holds in memory.
    const auto again = HandledRecord::load(file);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->contains({2, 0x0123456789abcdefull}));
    EXPECT_TRUE(again->contains({17, 42}));
    EXPECT_FALSE(again->contains({17, 43}));
    EXPECT_TRUE(again->problems().empty());
    // Fingerprints are padded to sixteen digits: 42 is 2a in hex, written behind fourteen zeros.
    EXPECT_EQ(testing::readFile(file),
              "# messages handed to the plug-in: number, fingerprint\n"
              "2 0123456789abcdef\n"
              "17 000000000000002a\n")
        << "appended, a message once";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file left
}

// A copy of a message under another number is another message: only the
// number and the fingerprint together are known.
TEST(HandledRecord, KnowsAMessageByItsNumberAndFingerprintTogether) {
    TempDir dir;
    auto record = HandledRecord::load(dir.path() / kHandledRecordName);
    ASSERT_TRUE(record);
    const HandledMessage first[] = {{2, 100}};
    ASSERT_TRUE(record->append(first).ok());
    EXPECT_TRUE(record->contains({2, 100}));
    EXPECT_FALSE(record->contains({3, 100})) << "a copy under another number";
    EXPECT_FALSE(record->contains({2, 101})) << "another message under the same number";
    const HandledMessage copy[] = {{3, 100}};
    ASSERT_TRUE(record->append(copy).ok());
    EXPECT_TRUE(record->contains({2, 100}));
    EXPECT_TRUE(record->contains({3, 100}));
    EXPECT_EQ(record->size(), 2u);
}

// What a crash or a bad disk leaves: a line cut short, a line of garbage.
// Each is skipped with a report naming file and line; the messages of the
// good lines stay known, and what is appended later reads back whole.
TEST(HandledRecord, DamagedAndTornLinesAreSkippedNeverFatal) {
    using namespace std::string_view_literals;
    struct Case {
        const char *name;
        std::string_view content;
        std::vector<std::size_t> damaged;
    };
    // Each content also holds the good entries 2 and 5, which must survive wherever the damage
    // lies. The two contents with zero bytes need the sv suffix: a string_view made from a plain
    // literal ends at the first zero, and the bytes from there on would not reach the file.
    const Case cases[] = {
        {"garbage", "# header\n2 0123456789abcdef\n2 xyz\n5 00000000000000ff\n", {3}},
        {"number 0", "# header\n2 0123456789abcdef\n0 0123456789abcdef\n5 00000000000000ff\n", {3}},
        {"short fingerprint", "# header\n2 0123456789abcdef\n3 0123\n5 00000000000000ff\n", {3}},
        {"torn last line", "# header\n2 0123456789abcdef\n5 00000000000000ff\n7 0000", {4}},
        {"binary", "2 0123456789abcdef\n\x01\xff\x00zz\n5 00000000000000ff\n"sv, {2}},
        {"zeros after a crash", "2 0123456789abcdef\n5 00000000000000ff\n\0\0\0\0"sv, {3}},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const auto file = dir.write(kHandledRecordName, c.content);
        auto record = HandledRecord::load(file);
        ASSERT_TRUE(record) << c.name << ": " << record.error();
        EXPECT_TRUE(record->contains({2, 0x0123456789abcdefull})) << c.name;
        EXPECT_TRUE(record->contains({5, 0xff})) << c.name;
        EXPECT_EQ(record->size(), 2u) << c.name;
        // Must hold before the next check indexes the first report.
        ASSERT_EQ(record->problems().size(), c.damaged.size()) << c.name;
        EXPECT_EQ(record->problems()[0], file.string() + ":" + std::to_string(c.damaged[0]) +
                                             ": not a record of a handled message; skipped")
            << c.name;

        // The torn case is the hard one: its file ends in "7 0000" without a newline. Written
        // straight behind that, the new entry would become part of the damaged line and be lost to
        // the next load.
        const HandledMessage later[] = {{9, 9}};
        ASSERT_TRUE(record->append(later).ok()) << c.name;
        const auto again = HandledRecord::load(file);
        ASSERT_TRUE(again) << c.name;
        EXPECT_TRUE(again->contains({9, 9})) << c.name << ": the append begins a line of its own";
        EXPECT_EQ(again->size(), 3u) << c.name;
    }
}

// Only a missing file counts as empty. If an unreadable one did too, contains would deny messages
// that were already handled, so load has to return an error.
TEST(HandledRecord, ARecordThatCannotBeReadStopsTheRun) {
    TempDir dir;
    const auto file = dir.path() / kHandledRecordName;
    // A directory under the record's name makes reading fail whatever rights the test runs with,
    // even as root.
    std::filesystem::create_directory(file);
    const auto record = HandledRecord::load(file);
    ASSERT_FALSE(record);
    EXPECT_NE(record.error().find("cannot read " + file.string()), std::string::npos)
        << record.error();
}

// Entries for messages no longer in the area are dropped by rewriting the
// file, once they are many: a record does not grow without bound, and a
// small one is not rewritten at every run.
TEST(HandledRecord, CompactionDropsWhatIsNoLongerInTheArea) {
    TempDir dir;
    const auto file = dir.path() / kHandledRecordName;
    std::filesystem::create_directory(dir.path() / "work");
    auto record = HandledRecord::load(file);
    ASSERT_TRUE(record);
    std::vector<HandledMessage> gone;
    // Numbers 2 to 301 are 300 entries; with the two in kept the file has 302.
    for (std::uint32_t number = 2; number < 302; ++number) gone.push_back({number, number});
    const HandledMessage kept[] = {{500, 1}, {600, 2}};
    ASSERT_TRUE(record->append(gone).ok());
    ASSERT_TRUE(record->append(kept).ok());

    std::vector<std::uint32_t> present;
    // Numbers 2 to 49 keep 48 of the 300 entries wanted, which leaves 300 - 48 = 252 for gone
    // messages.
    for (std::uint32_t number = 2; number < 50; ++number) present.push_back(number);
    present.insert(present.end(), {500, 600, 700});
    // The result has two levels: the outer one tells whether compact worked, the inner one whether
    // it rewrote the file.
    const auto notYet = record->compact(present, dir.path() / "work", false);
    ASSERT_TRUE(notYet) << notYet.error();
    EXPECT_FALSE(*notYet) << "252 lines of 302 for gone messages: not yet";

    // Now all 300 are gone and only 2 of the 302 entries are wanted, which is enough for a
    // rewrite. Message 700 is in the area but was never recorded, and its presence must not create
    // an entry: the size is 2, not 3.
    const std::vector<std::uint32_t> onlyKept = {500, 600, 700};
    const auto compacted = record->compact(onlyKept, dir.path() / "work", false);
    ASSERT_TRUE(compacted) << compacted.error();
    EXPECT_TRUE(*compacted);
    EXPECT_EQ(record->size(), 2u);
    EXPECT_EQ(testing::readFile(file),
              "# messages handed to the plug-in: number, fingerprint\n"
              "500 0000000000000001\n"
              "600 0000000000000002\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "work")) << "no temporary file left";

    const HandledMessage later[] = {{700, 3}};
    ASSERT_TRUE(record->append(later).ok()) << "appends go to the new file";
    EXPECT_TRUE(HandledRecord::load(file)->contains({700, 3}));
}

TEST(HandledLine, WritesNumberAndSixteenHexDigits) {
    EXPECT_EQ(handledLine({2, 0x0123456789abcdefull}), "2 0123456789abcdef\n");
    // The largest 32-bit number is written in full, and a fingerprint of 0 still takes all sixteen
    // digits; load refuses a shorter one as damaged.
    EXPECT_EQ(handledLine({4294967295u, 0}), "4294967295 0000000000000000\n");
    EXPECT_EQ(handledLine({17, 0xffffffffffffffffull}), "17 ffffffffffffffff\n");
}

// A message whose attribute or read count changes after it was handled must still match its entry,
// while a change elsewhere makes it another message.
TEST(MessageFingerprint, IgnoresTimesReadAndAttributesOnly) {
    const std::string bytes = encodeMessage(testing::tossedMessage());
    const std::uint64_t original = messageFingerprint(bytes);

    std::string changed = bytes;
    changed[msg::kAttribute] = '\x0D';
    changed[msg::kTimesRead] = '\x05';
    changed[msg::kTimesRead + 1] = '\x01';
    EXPECT_EQ(messageFingerprint(changed), original);

    // Samples the first byte, the date, the reply link and the text near the end. Flipping the
    // lowest bit changes a byte whatever its value, so each copy surely differs from the original.
    for (const std::size_t offset : {std::size_t{0}, msg::kDate, msg::kReplyTo, bytes.size() - 2}) {
        std::string other = bytes;
        other[offset] = static_cast<char>(other[offset] ^ 1);
        EXPECT_NE(messageFingerprint(other), original) << offset;
    }
}

}  // namespace
}  // namespace wexpost::host
