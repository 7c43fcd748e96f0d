// The list and find replies: their texts, and a long listing cut into
// messages of at most the part size and bounded by the messages it may take.
#include "reply/listing_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/reply_request.h"

namespace wexpost::testing {
namespace {

// Noon on 17 December 2024 in UTC: the 17th in every time zone but those
// 12 hours or more ahead.
constexpr std::int64_t kDecember17 = 1734436800LL * 1'000'000'000;

std::vector<ListedFile> manyFiles(std::size_t count) {
    std::vector<ListedFile> files;
    for (std::size_t i = 0; i < count; ++i) {
        // Appended: GCC 12 at -O3 warns wrongly of an overlap in "F" + ... chains.
        std::string name = "F";
        name += std::to_string(1000 + i);
        name += ".ZIP";
        std::string description = "file number ";
        description += std::to_string(i);
        files.push_back(
            {static_cast<std::uint16_t>(i % 3), name, i * 100, kDecember17, description});
    }
    return files;
}

// The entry lines of the messages of a listing, in order: the lines between
// the column heading (first message) or the text's start (later ones) and
// the first empty line.
std::vector<std::string> entriesOf(const std::vector<StoredMessage> &messages) {
    std::vector<std::string> entries;
    for (std::size_t k = 0; k < messages.size(); ++k) {
        std::string text = messages[k].text;
        if (k == 0) text = text.substr(text.find("Description\r") + 12);
        while (!text.empty() && text.front() != '\r' && !text.starts_with("---")) {
            const std::size_t end = text.find('\r');
            entries.push_back(text.substr(0, end));
            text.erase(0, end + 1);
        }
    }
    return entries;
}

class ListingReplyTest : public ::testing::Test {
protected:
    TestHost host_;
    ReplyRequest direct_{host_, RequesterKind::Direct};
    const std::vector<StoredMessage> &messages() { return host_.area().messages; }
};

TEST_F(ListingReplyTest, FilesOfAnAreaInOneMessage) {
    const std::vector<ListedFile> files = {
        {2, "DEMO.BIN", 9000, kDecember17, "The demo file"},
        {2, "X", 0, kDecember17, ""},
    };
    const ListingSent sent = replyAreaFiles(direct_.state(), 2, "c:\\pub\\", files, {61440, 10});
    EXPECT_EQ(sent.messages, 1u);
    EXPECT_EQ(sent.shown, 2u);
    ASSERT_EQ(host_.area().subjects(), std::vector<std::string>{"your list request"});
    EXPECT_EQ(messages()[0].text,
              "The files of area 2 (c:\\pub\\) that you may take:\r\r"
              "Name                Size  Date        Description\r"
              "DEMO.BIN            9000  2024-12-17  The demo file\r"
              "X                      0  2024-12-17\r"
              "\r2 files; send \"get NAME\" for one of them.\r\r" +
                  kTearLine);
}

TEST_F(ListingReplyTest, FoundFilesAndAreasCarryTheirNumbers) {
    replyFound(direct_.state(), "demo *.bin", {{2, "DEMO.BIN", 9000, kDecember17, "The demo file"}},
               {61440, 10});
    replyAreas(direct_.state(), {{1, "c:\\pub\\docs\\", 1}, {65535, "c:\\pub\\", 12}}, {61440, 10});
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].subject(), "your find request");
    EXPECT_EQ(messages()[0].text,
              "The files that hold every word of \"demo *.bin\" in their name\ror description:\r\r"
              " Area  Name                Size  Date        Description\r"
              "    2  DEMO.BIN            9000  2024-12-17  The demo file\r"
              "\r1 file found; send \"get NAME\" for one of them.\r\r" +
                  kTearLine);
    EXPECT_EQ(messages()[1].text,
              "The file areas you may take files from:\r\r"
              " Area    Files  Download path\r"
              "    1        1  c:\\pub\\docs\\\r"
              "65535       12  c:\\pub\\\r"
              "\rSend \"list N\" for the files of area N, or \"find WORDS\" to search\r"
              "the names and descriptions of all of them.\r\r" +
                  kTearLine);
}

TEST_F(ListingReplyTest, NothingToShowSaysSoWithoutTheArea) {
    replyAreas(direct_.state(), {}, {61440, 10});
    replyAreaFiles(direct_.state(), 7, "c:\\sysop\\", {}, {61440, 10});
    replyFound(direct_.state(), "x\ry", {}, {61440, 10});
    replyNotAnArea(direct_.state(), "two");
    replyNoWords(direct_.state());
    ASSERT_EQ(messages().size(), 5u);
    EXPECT_EQ(messages()[0].text,
              "You may take no files from the file areas of this system.\r\r" + kTearLine);
    EXPECT_EQ(messages()[1].text,
              "Area 7 holds no files that you may take.\rSend \"list\" for the areas you may "
              "take files from.\r\r" +
                  kTearLine);
    // A control character of the words never breaks the reply's lines.
    EXPECT_EQ(messages()[2].text,
              "No file that you may take holds every word of \"x y\".\rSend \"list\" for the "
              "areas you may take files from.\r\r" +
                  kTearLine);
    EXPECT_EQ(messages()[3].subject(), "your list request");
    EXPECT_EQ(messages()[3].text.rfind("\"two\" is not the number of a file area.\r", 0), 0u);
    EXPECT_EQ(messages()[4].subject(), "your find request");
}

TEST_F(ListingReplyTest, ALongListingIsCutIntoMessagesOfThePartSize) {
    const std::vector<ListedFile> files = manyFiles(100);
    const ListingSent sent = replyFound(direct_.state(), "f", files, {1000, 50});
    ASSERT_GT(sent.messages, 5u);
    EXPECT_EQ(sent.messages, messages().size());
    EXPECT_EQ(sent.shown, 100u);
    for (std::size_t k = 0; k < messages().size(); ++k) {
        EXPECT_LE(messages()[k].text.size(), 1000u) << "message " << k + 1;
        EXPECT_EQ(messages()[k].subject(), "your find request part " + std::to_string(k + 1) + "/" +
                                               std::to_string(sent.messages));
        EXPECT_TRUE(messages()[k].text.ends_with("\r" + kTearLine));
    }
    const std::vector<std::string> entries = entriesOf(messages());
    ASSERT_EQ(entries.size(), 100u);
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_NE(entries[i].find(files[i].name), std::string::npos) << entries[i];
    EXPECT_NE(messages().back().text.find("\r100 files found; send"), std::string::npos);
}

TEST_F(ListingReplyTest, WhatDoesNotFitTheMessagesIsCountedInTheLastLine) {
    const std::vector<ListedFile> files = manyFiles(100);
    for (const std::uint64_t bound : {1u, 2u, 3u}) {
        host_.area().messages.clear();
        const ListingSent sent =
            replyAreaFiles(direct_.state(), 1, "c:\\pub\\", files, {1000, bound});
        EXPECT_EQ(sent.messages, bound);
        ASSERT_EQ(messages().size(), bound);
        const std::vector<std::string> entries = entriesOf(messages());
        EXPECT_EQ(entries.size(), sent.shown);
        ASSERT_GT(sent.shown, 0u);
        ASSERT_LT(sent.shown, 100u);
        for (const StoredMessage &message : messages()) EXPECT_LE(message.text.size(), 1000u);
        EXPECT_NE(messages().back().text.find("\r100 files, " + std::to_string(100 - sent.shown) +
                                              " of them left out here:\rsend \"find WORDS\" to "
                                              "look for the ones you want.\r\r" +
                                              kTearLine),
                  std::string::npos)
            << messages().back().text;
    }
}

TEST_F(ListingReplyTest, AMessageHoldsOneEntryAtLeast) {
    const ListingSent sent = replyFound(direct_.state(), "f", manyFiles(3), {1, 10});
    EXPECT_EQ(sent.shown, 3u);
    EXPECT_EQ(entriesOf(messages()).size(), 3u);
    EXPECT_LE(sent.messages, 4u);  // each entry, and the closing perhaps on its own
}

TEST_F(ListingReplyTest, NoMessageLeftSendsNothing) {
    const ListingSent sent = replyFound(direct_.state(), "f", manyFiles(3), {61440, 0});
    EXPECT_EQ(sent.messages, 0u);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ListingReplyTest, AGatewayRequesterGetsTheToLine) {
    ReplyRequest gateway(host_, RequesterKind::Gateway);
    replyAreas(gateway.state(), {{1, "c:\\pub\\", 1}}, {61440, 10});
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text.rfind(gatewayText("The file areas you may take files from:\r"), 0),
              0u);
    EXPECT_EQ(messages()[0].toName(), kGatewayName);
}

}  // namespace
}  // namespace wexpost::testing
