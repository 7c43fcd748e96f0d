/*
 * Runs NetmailArea on real files, with a temporary directory for each test or case that needs one.
 * File names yield the message numbers, and the highest of them together with the mark in 1.msg
 * decides the next number. store and place then bring a message in under a free number,
 * writeAttribute and remove change one that is there, and open with readMessage takes one out. The
 * expected results are read back from the directory itself, so leftovers and overwritten files
 * show as well as wrong return values.
 */
#include "host/area/netmail_area.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "host/area/msg_format.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::TempDir;

// A 1.msg as crashmail leaves it: a header whose reply-to field holds the
// high-water mark, and an empty text.
std::string highWaterMessage(std::uint16_t mark) {
    // The mark travels in the 16-bit reply-to word, so it can be 65535 at most, although message
    // numbers go far beyond that.
    StoredMessage message;
    message.fromName = "CrashMail II";
    message.toName = "All";
    message.subject = "HighWater mark";
    message.replyTo = mark;
    return encodeMessage(message);
}

std::vector<std::string> directoryNames(const std::filesystem::path &directory) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MessageNumberOf, TakesOnlyTheNamesATosserTakes) {
    struct Case {
        const char *name;
        std::uint32_t number;
    };
    // 0 means that the name is no message. 2147483648 is the highest number taken and one more
    // already gives 0. Leading zeros and capitals are refused, so 0002.msg can never count as a
    // second file for message 2.
    const Case cases[] = {{"1.msg", 1},          {"2.msg", 2},
                          {"12345.msg", 12345},  {"2147483648.msg", 2147483648u},
                          {"2147483649.msg", 0}, {"9.MSG", 0},
                          {"0002.msg", 0},       {"0.msg", 0},
                          {".msg", 0},           {"x.msg", 0},
                          {"2.msg.tmp", 0},      {"-2.msg", 0},
                          {"2a.msg", 0},         {"99999999999.msg", 0},
                          {"wexpost.handled", 0}};
    for (const Case &c : cases) EXPECT_EQ(messageNumberOf(c.name), c.number) << c.name;
}

TEST(NetmailArea, NextNumberHonoursTheHighWaterMark) {
    struct Case {
        const char *name;
        std::vector<std::uint32_t> present;  // besides 1.msg
        // nullopt leaves 1.msg out altogether, which is a different case from a 1.msg whose mark
        // is 0.
        std::optional<std::uint16_t> highWater;
        std::uint32_t next;
    };
    // The next number is one above the larger of the highest message and the mark: {2, 3} with
    // mark 9 gives 10, {2, 5} with mark 3 gives 6. With neither it is 2, since 1 belongs to the
    // mark's own file.
    const Case cases[] = {
        {"empty area", {}, std::nullopt, 2},
        {"messages only", {2, 3, 7}, std::nullopt, 8},
        {"mark above the highest (kill-sent top deleted)", {2, 3}, 9, 10},
        {"mark below the highest", {2, 5}, 3, 6},
        {"mark with no other message", {}, 40, 41},
        {"mark of 0", {}, 0, 2},
    };
    for (const Case &c : cases) {
        TempDir dir;
        for (const std::uint32_t number : c.present)
            dir.write(std::to_string(number) + ".msg", encodeMessage(testing::tossedMessage()));
        if (c.highWater) dir.write("1.msg", highWaterMessage(*c.highWater));
        NetmailArea area(dir.path());
        const auto next = area.nextNumber();
        ASSERT_TRUE(next) << c.name;
        EXPECT_EQ(*next, c.next) << c.name;
    }
}

TEST(NetmailArea, StoreLinksANewNumberAndLeavesNoTemporaryFile) {
    TempDir dir;
    // Mark 4 stands above the highest message 3, so the first store must yield 5. Number 4 stays
    // unused although no file has it.
    dir.write("1.msg", highWaterMessage(4));
    dir.write("3.msg", "existing");
    NetmailArea area(dir.path());

    const auto first = area.store("first");
    // The mark file is not touched in between, so 6 shows that the second call takes the first
    // one's file or number into account.
    const auto second = area.store("second");
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, 5u);
    EXPECT_EQ(*second, 6u);
    EXPECT_EQ(testing::readFile(dir.path() / "5.msg"), "first");
    EXPECT_EQ(testing::readFile(dir.path() / "6.msg"), "second");
    EXPECT_EQ(testing::readFile(dir.path() / "3.msg"), "existing");
    // The complete listing would also show a temporary file that store had left behind.
    EXPECT_EQ(directoryNames(dir.path()),
              (std::vector<std::string>{"1.msg", "3.msg", "5.msg", "6.msg"}));
}

TEST(NetmailArea, PlaceMovesAFileInWithoutEverOverwriting) {
    TempDir dir;
    dir.write("3.msg", "existing");
    const auto staged = dir.write(".wexpost/reply", "reply");
    NetmailArea area(dir.path());
    // Numbering is set to begin at a number already in use. place has to step over 3 and take 4
    // rather than replace the file there.
    area.startNumberingAt(3);
    const auto number = area.place(staged);
    ASSERT_TRUE(number) << number.error();
    EXPECT_EQ(*number, 4u) << "3 is taken";
    EXPECT_EQ(testing::readFile(dir.path() / "4.msg"), "reply");
    EXPECT_EQ(testing::readFile(dir.path() / "3.msg"), "existing");
    EXPECT_FALSE(std::filesystem::exists(staged)) << "moved, not copied";

    // The first call moved the staged file away, so the same path now has nothing to move and must
    // end in an error, not in an empty message.
    const auto gone = area.place(staged);
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().find("cannot move a reply to"), std::string::npos) << gone.error();
}

TEST(NetmailArea, ListingNamesStrayTemporaryFiles) {
    TempDir dir;
    // Two names count as strays: the one that starts with .wexpost- and ends in .tmp, and the one
    // with .tmp99 behind wexpost.handled. The near misses .wexpost-x and notes.tmp, and
    // wexpost.handled itself, are not reported.
    for (const char *name : {"2.msg", ".wexpost-12-0.tmp", "wexpost.handled.tmp99", ".wexpost-x",
                             "wexpost.handled", "notes.tmp"})
        dir.write(name, "x");
    std::vector<std::string> strays;
    const auto numbers = NetmailArea(dir.path()).messageNumbers(&strays);
    ASSERT_TRUE(numbers);
    EXPECT_EQ(*numbers, std::vector<std::uint32_t>{2});
    std::sort(strays.begin(), strays.end());
    EXPECT_EQ(strays, (std::vector<std::string>{".wexpost-12-0.tmp", "wexpost.handled.tmp99"}));
}

TEST(NetmailArea, StoreFailsInADirectoryThatIsNotThere) {
    TempDir dir;
    // Constructing the area on a missing directory raises nothing; the fault comes out at the
    // first store, whose error names the path.
    NetmailArea area(dir.path() / "missing");
    const auto number = area.store("x");
    EXPECT_FALSE(number);
    EXPECT_NE(number.error().find("missing"), std::string::npos) << number.error();
}

TEST(NetmailArea, ListsMessagesInNumberOrder) {
    TempDir dir;
    // 10 would sort before 2 as text, so the expected {1, 2, 10} proves the order is by number.
    // 9.MSG and 0003.msg drop out by the same name rule as in messageNumberOf.
    for (const char *name : {"10.msg", "2.msg", "1.msg", "9.MSG", "0003.msg", "notes.txt"})
        dir.write(name, "x");
    const auto numbers = NetmailArea(dir.path()).messageNumbers();
    ASSERT_TRUE(numbers);
    EXPECT_EQ(*numbers, (std::vector<std::uint32_t>{1, 2, 10}));
}

TEST(NetmailArea, WriteAttributeChangesOnlyTheAttributeWord) {
    TempDir dir;
    const std::string before = encodeMessage(testing::tossedMessage());
    dir.write("2.msg", before);
    NetmailArea area(dir.path());
    ASSERT_TRUE(area.writeAttribute(2, 0x000D).ok());
    // The whole file is compared, not just the word, so a rewrite that disturbed any other byte
    // would fail. The word is little-endian: 0x000D is stored as 0x0D, 0x00.
    std::string expected = before;
    expected[msg::kAttribute] = 0x0D;
    expected[msg::kAttribute + 1] = 0x00;
    EXPECT_EQ(testing::readFile(dir.path() / "2.msg"), expected);
}

TEST(NetmailArea, WriteAttributeRefusesAShortFile) {
    TempDir dir;
    // Five bytes end long before the attribute word at offset 186. Writing there would stretch the
    // file with zeros, so the call must refuse and leave the content as it was.
    dir.write("2.msg", "short");
    const Status status = NetmailArea(dir.path()).writeAttribute(2, 4);
    EXPECT_NE(status.message().find("shorter than its header"), std::string::npos)
        << status.message();
    EXPECT_EQ(testing::readFile(dir.path() / "2.msg"), "short");
}

TEST(NetmailArea, RemoveDeletesOneMessage) {
    TempDir dir;
    dir.write("2.msg", "a");
    dir.write("3.msg", "b");
    NetmailArea area(dir.path());
    EXPECT_TRUE(area.remove(2).ok());
    // A message that is already gone is an error, so a caller can tell a real deletion from one
    // that found nothing.
    EXPECT_FALSE(area.remove(2).ok());
    EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"3.msg"}));
}

// A message is read whole as its status says, also when it grew or shrank
// after it was opened; beyond the limit it fails as too large.
TEST(NetmailArea, ReadMessageTakesTheFileAsItIsWhenRead) {
    TempDir dir;
    NetmailArea area(dir.path());
    struct Case {
        const char *name;
        std::string opened;  // the file when opened
        std::string later;   // what it holds when read ("" : unchanged)
        std::size_t limit;
        std::string read;
        bool tooLarge;
    };
    // The grown file starts with the same 300 bytes, so a reader that trusted the size at opening
    // would return a plausible but cut message.
    const std::string grown = std::string(300, 'a') + std::string(200, 'b');
    // The limits are set to catch one wrong size each: 299 is a single byte under the 300 of the
    // file, and 400 lies between the 300 when opened and the 500 when read.
    const Case cases[] = {
        {"as its status says", std::string(300, 'a'), "", 1000, std::string(300, 'a'), false},
        {"grown since", std::string(300, 'a'), grown, 1000, grown, false},
        {"shrunk since", std::string(300, 'a'), std::string(100, 'c'), 1000, std::string(100, 'c'),
         false},
        {"beyond the limit", std::string(300, 'a'), "", 299, "", true},
        {"grown beyond the limit", std::string(300, 'a'), grown, 400, "", true},
        {"empty", "", "", 1000, "", false},
    };
    for (const Case &c : cases) {
        dir.write("2.msg", c.opened);
        MessageFile file;
        // open answers with an error code, so false means success.
        ASSERT_FALSE(area.open(2, O_RDONLY, file)) << c.name;
        if (!c.later.empty()) {
            // The file is emptied in place and not deleted: a new file under the old name would
            // leave the opened one with its old bytes, and the case would test nothing.
            std::filesystem::resize_file(dir.path() / "2.msg", 0);
            dir.write("2.msg", c.later);  // the same file, written anew
        }
        std::string bytes;
        const std::error_code error = readMessage(file, bytes, c.limit);
        if (c.tooLarge) {
            EXPECT_EQ(error, std::errc::file_too_large) << c.name;
            // After a refusal the content of bytes is not looked at, so nothing here promises what
            // it holds then.
            continue;
        }
        EXPECT_FALSE(error) << c.name << ": " << error.message();
        EXPECT_EQ(bytes, c.read) << c.name;
    }
}

}  // namespace
}  // namespace wexpost::host
