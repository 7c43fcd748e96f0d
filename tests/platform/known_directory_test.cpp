// A directory resolved once: its files opened as the full path would open
// them, and trusted only while a look finds it where and as it was.
#include "platform/known_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/real_files.h"
#include "support/file_changes.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace wexpost::testing {
namespace {

namespace fs = std::filesystem;
using platform::KnownDirectory;

constexpr std::int64_t kSettleNs = 30'000'000;

class KnownDirectoryTest : public ::testing::Test {
protected:
    KnownDirectoryTest() {
        dir.write("c/pub/a.zip", "hello");
        dir.write("c/pub/Mixed.Txt", "upper");
        dir.write("c/pub/mixed.TXT", "lower");
        dir.write("c/pub/sub/b.zip", "bb");
        dir.write("outside/secret.txt", "secret");
        fs::create_symlink("sub/b.zip", dir.file("c/pub/inside.zip"));
        fs::create_symlink(dir.file("outside/secret.txt"), dir.file("c/pub/leak.txt"));
        fs::create_symlink("nowhere", dir.file("c/pub/dangling.zip"));
        dir.write("c/pub/DANGLING.ZIP", "not this one");
        fs::create_symlink("/dev/null", dir.file("c/pub/null"));
        ::mkfifo(dir.file("c/pub/fifo").c_str(), 0600);
    }

    TempDir dir;
    ScopedEnvironment drives{"WEXPOST_DRIVES", "c=" + dir.file("c")};
};

// Every name opens what openRealFile opens for the whole path: the same
// file, the same real and spelled paths; nothing where it opens nothing.
// A look at the name tells the same of a file that is no link.
TEST_F(KnownDirectoryTest, OpensWhatTheWholePathOpens) {
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "names kept" : "names read for each call");
        std::optional<KnownDirectory> known = KnownDirectory::resolve("c:\\pub\\");
        ASSERT_TRUE(known);
        const std::int64_t settle = settled ? kSettleNs : std::int64_t{3} * 1'000'000'000;
        if (settled) waitToSettle(kSettleNs);
        for (const char *name :
             {"a.zip", "A.ZIP", "mixed.txt", "MIXED.TXT", "Mixed.Txt", "inside.zip", "leak.txt",
              "dangling.zip", "Dangling.zip", "null", "fifo", "sub", "missing", "SUB"}) {
            const std::optional<platform::RealFile> whole =
                platform::openRealFile(std::string("c:\\pub\\") + name);
            const std::optional<platform::RealFile> inside = known->open(name, settle);
            ASSERT_EQ(inside.has_value(), whole.has_value()) << name;
            // A look that finds a readable regular file tells what the open
            // gives; it finds one only where the open gives one.
            const auto looked = known->look(name, settle);
            const bool lookedFile = looked && looked->regular && looked->readable;
            EXPECT_TRUE(!lookedFile || whole) << name;
            if (!whole) continue;
            EXPECT_EQ(inside->realPath, whole->realPath) << name;
            EXPECT_EQ(inside->spelledPath, whole->spelledPath) << name;
            EXPECT_EQ(inside->file.identity(), whole->file.identity()) << name;
            ASSERT_TRUE(looked) << name;
            EXPECT_EQ(looked->spelledPath, whole->spelledPath) << name;
            if (!lookedFile) continue;  // a link: the open follows it
            EXPECT_EQ(
                known->realEntry(looked->spelledPath.substr(looked->spelledPath.rfind('/') + 1)),
                whole->realPath)
                << name;
            EXPECT_EQ(looked->size, whole->file.size()) << name;
            EXPECT_EQ(looked->modifiedNs, whole->file.identity().modifiedNs) << name;
        }
    }
}

TEST_F(KnownDirectoryTest, TakesOnlyOneEntryOfTheDirectory) {
    std::optional<KnownDirectory> known = KnownDirectory::resolve("c:\\pub");
    ASSERT_TRUE(known);
    for (const std::string_view name :
         {std::string_view("."), std::string_view(".."), std::string_view(""),
          std::string_view("sub\\b.zip"), std::string_view("sub/b.zip"),
          std::string_view("a.zip\0x", 7)}) {
        EXPECT_FALSE(KnownDirectory::isEntryName(name)) << name;
        EXPECT_FALSE(known->open(name, kSettleNs)) << name;
    }
}

// Only a path that maps letter for letter to a directory is kept.
TEST_F(KnownDirectoryTest, ResolvesOnlyALiteralPathOfADirectory) {
    EXPECT_TRUE(KnownDirectory::resolve("c:\\pub\\sub\\"));
    EXPECT_TRUE(KnownDirectory::resolve(dir.file("c/pub")));
    for (const std::string path : {"c:\\PUB\\", "c:\\pub\\..\\pub\\", "c:\\pub\\a.zip",
                                   "c:\\missing\\", "q:\\pub\\", "c:\\pub\\./sub"})
        EXPECT_FALSE(KnownDirectory::resolve(path)) << path;
}

// The ways a directory can change under a kept resolution; after each the
// look finds it changed.
TEST_F(KnownDirectoryTest, EveryChangeOfTheDirectoryIsSeen) {
    struct Case {
        const char *what;
        const char *shell;  // run in the test directory
    } const cases[] = {
        {"a file added", "echo x > c/pub/new.zip"},
        {"a file removed", "rm c/pub/a.zip"},
        {"a file renamed", "mv c/pub/a.zip c/pub/b.zip"},
        {"renamed, another made in its place", "mv c/pub c/old && mkdir c/pub"},
        {"renamed, a link in its place", "mv c/pub c/old && ln -s old c/pub"},
        {"replaced by a link elsewhere", "mv c/pub c/old && ln -s ../outside c/pub"},
        {"removed", "rm -rf c/pub"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("c"));
        dir.write("c/pub/a.zip", "hello");
        // A change in the clock tick of the last one may leave the same times.
        waitToSettle(kSettleNs);
        std::optional<KnownDirectory> known = KnownDirectory::resolve("c:\\pub\\");
        ASSERT_TRUE(known);
        EXPECT_TRUE(known->unchanged());
        ASSERT_EQ(runShell("cd '" + dir.path().string() + "' && " + c.shell), 0);
        EXPECT_FALSE(known->unchanged());
    }
    // Another drive table: the path may map elsewhere.
    fs::remove_all(dir.file("c"));
    dir.write("c/pub/a.zip", "hello");
    std::optional<KnownDirectory> known = KnownDirectory::resolve("c:\\pub\\");
    ASSERT_TRUE(known);
    ScopedEnvironment other{"WEXPOST_DRIVES", "c=" + dir.file("c") + ";d=/tmp"};
    EXPECT_FALSE(known->unchanged());
}

// A download path through a link: the look checks both the path and the
// real location, so re-pointing the link is seen.
TEST_F(KnownDirectoryTest, LinkOnThePathIsLookedAtToo) {
    dir.write("areaA/f.zip", "a");
    dir.write("areaB/f.zip", "b");
    fs::create_directory_symlink(dir.file("areaA"), dir.file("c/area"));
    std::optional<KnownDirectory> known = KnownDirectory::resolve("c:\\area\\");
    ASSERT_TRUE(known);
    EXPECT_EQ(known->real(), fs::canonical(dir.file("areaA")).string());
    EXPECT_EQ(known->spelled(), dir.file("c/area"));
    EXPECT_TRUE(known->unchanged());
    fs::remove(dir.file("c/area"));
    fs::create_directory_symlink(dir.file("areaB"), dir.file("c/area"));
    EXPECT_FALSE(known->unchanged());
}

}  // namespace
}  // namespace wexpost::testing
