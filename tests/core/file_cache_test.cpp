// What the plug-in keeps of a file between request mails is used again only
// while the file is exactly as it was read.
#include "core/file_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/file_changes.h"
#include "support/temp_dir.h"

namespace wexpost {
namespace {

using testing::FileChange;
using testing::TempDir;

constexpr std::int64_t kTestSettleNs = 30'000'000;  // 30 ms: the tests wait it out

struct Text final : CachedContent {
    std::string bytes;
};

class FileCacheTest : public ::testing::Test {
protected:
    // The file's content through the cache; counts the reads.
    std::string use(FileCache &cache) {
        std::optional<InputFile> file = InputFile::open(path_);
        if (!file) return "(none)";
        return cache
            .contentOf<Text>(*file,
                             [&](InputFile &opened) {
                                 ++reads_;
                                 auto text = std::make_unique<Text>();
                                 text->bytes.resize(opened.size());
                                 text->bytes.resize(opened.read(text->bytes));
                                 return text;
                             })
            ->bytes;
    }

    TempDir dir_;
    std::filesystem::path path_ = dir_.write("file", "first");
    int reads_ = 0;
};

TEST_F(FileCacheTest, SettledUnchangedFileIsReadOnce) {
    FileCache cache(kTestSettleNs);
    testing::waitToSettle(kTestSettleNs);
    EXPECT_EQ(use(cache), "first");
    EXPECT_EQ(use(cache), "first");
    EXPECT_EQ(use(cache), "first");
    EXPECT_EQ(reads_, 1);
}

TEST_F(FileCacheTest, EveryChangeIsReadAnew) {
    for (const FileChange change :
         {FileChange::InPlaceSameSize, FileChange::ReplacedByRename, FileChange::Removed}) {
        SCOPED_TRACE(testing::describe(change));
        path_ = dir_.write("file", "first");
        FileCache cache(kTestSettleNs);
        testing::waitToSettle(kTestSettleNs);
        ASSERT_EQ(use(cache), "first");
        ASSERT_EQ(use(cache), "first");  // kept: the change below is what is tested
        testing::changeFile(path_, "other", change);
        EXPECT_EQ(use(cache), change == FileChange::Removed ? "(none)" : "other");
    }
}

// A change in the clock tick of the read leaves the times the read saw: such
// a file is read at every use until it has settled.
TEST_F(FileCacheTest, FileChangedJustBeforeTheReadIsNotKept) {
    FileCache cache;  // the default settle time, far longer than this test
    EXPECT_EQ(use(cache), "first");
    testing::changeFile(path_, "other", FileChange::InPlaceSameSize);
    EXPECT_EQ(use(cache), "other");
    EXPECT_EQ(use(cache), "other");
    EXPECT_EQ(reads_, 3);
}

// The content kept for a system path is found again by one look at the path
// only while that finds the file as it was read, settled.
TEST_F(FileCacheTest, OneLookServesOnlyTheUnchangedFile) {
    const auto read = [&](FileCache &cache, const std::string &systemPath) {
        std::optional<platform::LiteralMapping> where = platform::mapLiterally(systemPath);
        std::optional<InputFile> file = InputFile::open(path_);
        ASSERT_TRUE(file);
        cache.contentOf<Text>(
            *file,
            [](InputFile &opened) {
                auto text = std::make_unique<Text>();
                text->bytes.resize(opened.size());
                text->bytes.resize(opened.read(text->bytes));
                return text;
            },
            systemPath, std::move(where));
    };
    const std::string systemPath = path_.string();
    for (const FileChange change :
         {FileChange::InPlaceSameSize, FileChange::ReplacedByRename, FileChange::Removed}) {
        SCOPED_TRACE(testing::describe(change));
        path_ = dir_.write("file", "first");
        FileCache cache(kTestSettleNs);
        testing::waitToSettle(kTestSettleNs);
        read(cache, systemPath);
        const Text *kept = cache.unchangedAt<Text>(systemPath);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->bytes, "first");
        EXPECT_EQ(cache.unchangedAt<Text>(systemPath + "x"), nullptr) << "another path";
        testing::changeFile(path_, "other", change);
        EXPECT_EQ(cache.unchangedAt<Text>(systemPath), nullptr);
    }
    // Changed just before the read: never served by a look.
    FileCache cache;
    path_ = dir_.write("file", "fresh");
    read(cache, systemPath);
    EXPECT_EQ(cache.unchangedAt<Text>(systemPath), nullptr);
}

TEST(SettledBefore, OnlyChangesWellBeforeTheReadCount) {
    const std::int64_t read = 100 * kNanosecondsPerSecond;
    const std::int64_t settle = 3 * kNanosecondsPerSecond;
    const auto identity = [](std::int64_t modified, std::int64_t changed) {
        FileIdentity id;
        id.modifiedNs = modified;
        id.changedNs = changed;
        return id;
    };
    EXPECT_TRUE(settledBefore(identity(read - settle - 1, read - settle - 1), read, settle));
    EXPECT_FALSE(settledBefore(identity(read - settle - 1, read - settle), read, settle));
    EXPECT_FALSE(settledBefore(identity(read - settle, read - settle - 1), read, settle));
    // A modification time in the future (set by hand, or another machine's clock).
    EXPECT_FALSE(settledBefore(identity(read + 1, read - settle - 1), read, settle));
}

}  // namespace
}  // namespace wexpost
