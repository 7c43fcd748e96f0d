/*
 * Checks how replies wait on disk, grouped in batches, between being made and being committed. The
 * first reply opens a batch, further ones join it, and taking the batch closes it without deleting
 * its files, so the next reply opens another. A file's name carries the request it answers, which
 * is how the requests of a batch are found again from its directory. Batches still there at a
 * later start are reported as leftovers, and other remains are cleared away.
 */
#include "host/commit/staging.h"

#include <gtest/gtest.h>

#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::TempDir;

TEST(ReplyName, NamesTheRequestByNumberAndFingerprint) {
    // The fingerprint is padded to sixteen digits and the reply's part number follows the dot.
    // Reading the name back gives the request alone, without the part.
    EXPECT_EQ(replyName({12, 0xabcull}, 3), "12-0000000000000abc.3");
    EXPECT_EQ(replyRequest("12-0000000000000abc.3"), (HandledMessage{12, 0xabc}));
    // Parsing accepts only the spelling replyName produces. Leading zeros, capital hex digits, a
    // short fingerprint or message number 0 are refused, so two different names cannot stand for
    // the same reply.
    for (const char *other : {"12-0000000000000abc", "12-abc.3", "0-0000000000000abc.1",
                              "12_0000000000000abc.1", "012-0000000000000abc.1",
                              "12-0000000000000ABC.1", "12-0000000000000abc.01", "commit", ""})
        EXPECT_FALSE(replyRequest(other)) << other;
}

TEST(StagingArea, StagesRepliesInABatchUnderNamesTheTosserNeverTakes) {
    TempDir dir;
    StagingArea staging(dir.path());
    EXPECT_TRUE(staging.batch().empty()) << "made at the first reply";
    ASSERT_TRUE(staging.addReply({2, 5}, 1, "first").ok());
    ASSERT_TRUE(staging.addReply({2, 5}, 2, "second").ok());
    ASSERT_TRUE(staging.addReply({3, 6}, 1, "third").ok());
    const std::string batch = staging.batch();
    EXPECT_TRUE(batch.starts_with("batch.")) << batch;
    EXPECT_EQ(staging.batchPath(batch), dir.path() / ".wexpost/stage" / batch);
    EXPECT_EQ(testing::readFile(dir.path() / ".wexpost/stage" / batch / "2-0000000000000005.2"),
              "second");
    EXPECT_EQ(staging.addReply({2, 5}, 2, "again").cause(), std::errc::file_exists)
        << "never overwritten";
    // Request {2, 5} has two replies but is listed once.
    EXPECT_EQ(staging.stagedRequests(batch), (std::vector<HandledMessage>{{2, 5}, {3, 6}}));

    // With 2 as the last argument both parts go; if either file stayed, the request would still be
    // listed.
    staging.discardReplies(batch, {2, 5}, 2);
    EXPECT_EQ(staging.stagedRequests(batch), (std::vector<HandledMessage>{{3, 6}}));

    // The values 14, 13 and 1 differ, so fields swapped between writing and reading would show.
    const std::vector<CommitIntent> intents = {{{3, 6}, 14, 13, 1, {}, {}, 0}};
    ASSERT_TRUE(staging.writeIntents(batch, intents).ok());
    EXPECT_EQ(staging.readIntents(batch), intents);
    EXPECT_EQ(staging.takeBatch(), batch);
    EXPECT_TRUE(staging.batch().empty());
    ASSERT_TRUE(staging.addReply({4, 7}, 1, "next").ok());
    EXPECT_NE(staging.batch(), batch) << "a batch of its own";

    ASSERT_TRUE(staging.removeBatch(batch).ok());
    EXPECT_FALSE(std::filesystem::exists(staging.batchPath(batch)));
}

// A reply handed over in pieces (header, control lines, body, ending) is one
// file, the pieces one after the other; what the batch keeps of it for the
// commit is exactly the file, and a discarded reply is not kept.
TEST(StagingArea, AReplyInPiecesIsStagedWholeAndKeptForTheCommit) {
    TempDir dir;
    StagingArea staging(dir.path());
    std::vector<std::string> texts;
    // Every third piece is empty, 50 of the 150; they must neither add bytes nor cut the writing
    // short.
    for (int i = 0; i < 150; ++i) texts.push_back(i % 3 == 0 ? "" : std::to_string(i) + ";");
    texts.push_back(std::string(300 * 1024, 'b'));  // larger than one write may take
    // The views point into texts, so they are made after its last push_back: growing the vector
    // may move the strings and leave earlier views dangling.
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    std::string whole;
    for (const std::string &text : texts) whole += text;
    ASSERT_TRUE(staging.addReply({2, 5}, 1, pieces).ok());
    ASSERT_TRUE(staging.addReply({3, 6}, 1, "gone").ok());
    const std::string batch = staging.batch();
    // Has to remove the reply in both places, the file on disk and the copy held for the commit.
    staging.discardReplies(batch, {3, 6}, 1);
    EXPECT_EQ(testing::readFile(staging.replyPath(batch, {2, 5}, 1)), whole);

    StagedReplies kept;
    EXPECT_EQ(staging.takeBatch(&kept), batch);
    ASSERT_EQ(kept.size(), 1u) << "the discarded reply is not kept";
    const StagedReply &reply = kept.begin()->second;
    EXPECT_EQ(kept.begin()->first, std::make_pair(HandledMessage{2, 5}, std::uint32_t{1}));
    EXPECT_EQ(reply.bytes, whole);
    // The header is cut from the joined bytes, not taken from the first piece, which is empty
    // here.
    EXPECT_EQ(reply.header, whole.substr(0, msg::kHeaderSize));
    EXPECT_EQ(static_cast<std::size_t>(reply.info.st_size), whole.size());
}

// What earlier runs left: their batches are reported, their temporary files
// and anything else in the stage directory removed.
TEST(StagingArea, LeftoversAreTheBatchesOfEarlierRunsAndNothingElse) {
    TempDir dir;
    StagingArea staging(dir.path());
    const auto none = staging.leftovers();
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->empty()) << "an area no run has worked on";

    ASSERT_TRUE(staging.addReply({30, 1}, 1, "x").ok());
    // Taking the batch closes it but leaves its directory, just as a run that ended before its
    // commit would.
    const std::string batch = staging.takeBatch();
    dir.write(".wexpost/tmp.a1b2c3", "an earlier run's temporary file");
    dir.write(".wexpost/stage/not-a-batch/x", "x");
    // Has the prefix of a batch name but is a plain file, so the name alone must not make it a
    // leftover batch.
    dir.write(".wexpost/stage/batch.file", "a file, not a batch");
    const auto left = staging.leftovers();
    ASSERT_TRUE(left) << left.error();
    EXPECT_EQ(*left, std::vector<std::string>{batch});
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".wexpost/tmp.a1b2c3"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".wexpost/stage/not-a-batch"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".wexpost/stage/batch.file"));
}

TEST(HitsEveryRequest, NamesTheFailuresThatStopARun) {
    // A full or read-only disk, an I/O error or a lack of file handles would meet the next request
    // as well, so going on is pointless.
    for (const std::errc error : {std::errc::no_space_on_device, std::errc::read_only_file_system,
                                  std::errc::io_error, std::errc::too_many_files_open})
        EXPECT_TRUE(hitsEveryRequest(std::make_error_code(error)));
    for (const std::errc error :
         {std::errc::file_too_large, std::errc::not_enough_memory, std::errc::permission_denied})
        EXPECT_FALSE(hitsEveryRequest(std::make_error_code(error)));
    // An exceeded disk quota has no std::errc value, so the code is built from the errno number.
    EXPECT_TRUE(hitsEveryRequest(std::error_code(EDQUOT, std::generic_category())));
}

}  // namespace
}  // namespace wexpost::host
