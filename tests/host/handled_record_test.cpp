/*
 * Checks a record of handled messages kept in one file, and the fingerprint that identifies a
 * message's content. Each record test loads the record from its own temporary directory, and most
 * then change it in memory with add or keepOnly and query it with contains. Only the round trip
 * calls save and loads again, so that test also fixes the file's format. The fingerprint test
 * needs no file: it changes bytes of one encoded message and compares the results.
 */
#include "host/handled_record.h"

#include <gtest/gtest.h>

#include "host/host_test_support.h"
#include "host/msg_format.h"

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

TEST(HandledRecord, SavedRecordReadsBack) {
    TempDir dir;
    const auto file = dir.path() / kHandledRecordName;
    auto record = HandledRecord::load(file);
    ASSERT_TRUE(record);
    // This fingerprint has a leading zero and needs more than 32 bits, so a format that lost
    // either would not read back.
    record->add({2, 0x0123456789abcdefull});
    record->add({17, 42});
    ASSERT_TRUE(record->save().ok());

    const auto again = HandledRecord::load(file);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->contains({2, 0x0123456789abcdefull}));
    EXPECT_TRUE(again->contains({17, 42}));
    EXPECT_FALSE(again->contains({17, 43}));
    // Numbers are plain decimal, fingerprints 16 lowercase hex digits padded with zeros: 42 is 2a,
    // written as 000000000000002a.
    EXPECT_EQ(testing::readFile(file),
              "# messages handed to the plug-in: number, fingerprint\n"
              "2 0123456789abcdef\n"
              "17 000000000000002a\n");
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
    record->add({2, 100});
    EXPECT_TRUE(record->contains({2, 100}));
    EXPECT_FALSE(record->contains({3, 100})) << "a copy under another number";
    EXPECT_FALSE(record->contains({2, 101})) << "another message under the same number";
    record->add({3, 100});
    EXPECT_TRUE(record->contains({2, 100}));
    EXPECT_TRUE(record->contains({3, 100}));
    EXPECT_EQ(record->size(), 2u);
}

TEST(HandledRecord, KeepOnlyForgetsMessagesThatAreGone) {
    TempDir dir;
    auto record = HandledRecord::load(dir.path() / kHandledRecordName);
    ASSERT_TRUE(record);
    record->add({2, 100});
    record->add({3, 101});
    record->add({4, 102});
    record->add({5, 102});
    // The list is matched by whole pairs: {2, 100} goes although 100 is listed under 6, and {4,
    // 102} goes although {5, 102} stays. {6, 100} was never recorded and is not added by being
    // listed, so two entries remain.
    record->keepOnly({{3, 101}, {5, 102}, {6, 100}});
    EXPECT_FALSE(record->contains({2, 100}));
    EXPECT_TRUE(record->contains({3, 101}));
    EXPECT_FALSE(record->contains({4, 102}));
    EXPECT_TRUE(record->contains({5, 102}));
    EXPECT_EQ(record->size(), 2u);
}

TEST(HandledRecord, ADamagedLineIsAnErrorNamingFileAndLine) {
    for (const char *content : {"# header\n2 0123456789abcdef\n2 xyz\n",
                                "# header\n2 0123456789abcdef\n0 0123456789abcdef\n",
                                "# header\n2 0123456789abcdef\n3 0123\n"}) {
        TempDir dir;
        const auto file = dir.write(kHandledRecordName, content);
        const auto record = HandledRecord::load(file);
        ASSERT_FALSE(record) << content;
        EXPECT_NE(record.error().find(file.string() + ":3:"), std::string::npos) << record.error();
    }
}

TEST(MessageFingerprint, IgnoresTimesReadAndAttributesOnly) {
    const std::string bytes = encodeMessage(testing::tossedMessage());
    const std::uint64_t original = messageFingerprint(bytes);

    // Both bytes of the read counter change, not just the low one.
    std::string changed = bytes;
    changed[msg::kAttribute] = '\x0D';
    changed[msg::kTimesRead] = '\x05';
    changed[msg::kTimesRead + 1] = '\x01';
    EXPECT_EQ(messageFingerprint(changed), original);

    // The samples are the first byte, two header fields and the last byte but one. Flipping the
    // lowest bit guarantees a different byte whatever the message holds there.
    for (const std::size_t offset : {std::size_t{0}, msg::kDate, msg::kReplyTo, bytes.size() - 2}) {
        std::string other = bytes;
        other[offset] = static_cast<char>(other[offset] ^ 1);
        EXPECT_NE(messageFingerprint(other), original) << offset;
    }
}

}  // namespace
}  // namespace wexpost::host
