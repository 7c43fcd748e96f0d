// Files as they really lie: a requested file opened once and located after
// its links, and the real locations of list entries.
#include "platform/real_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace wexpost::testing {
namespace {

namespace fs = std::filesystem;

class RealFiles : public ::testing::Test {
protected:
    RealFiles() {
        dir.write("c/pub/a.zip", "hello");
        dir.write("c/pub/sub/b.zip", "bb");
        dir.write("outside/secret.txt", "secret");
        fs::create_directory_symlink(dir.file("outside"), dir.file("c/pub/out"));
        // A relative link target is taken from the directory holding the link, so this one means
        // c/pub/sub/b.zip.
        fs::create_symlink("sub/b.zip", dir.file("c/pub/inside.zip"));
        fs::create_symlink(dir.file("outside/secret.txt"), dir.file("c/pub/leak.txt"));
        // The device and the FIFO exist but are not regular files. Opening a FIFO for reading
        // normally waits for a writer, so a plain blocking open of it would hang the test.
        fs::create_symlink("/dev/null", dir.file("c/pub/null"));
        ::mkfifo(dir.file("c/pub/fifo").c_str(), 0600);
    }
    // canonical throws for a path that does not exist, so this serves only for names the fixture
    // has made.
    std::string real(const std::string &relative) {
        return fs::canonical(dir.file(relative)).string();
    }

    TempDir dir;
    // Declared after dir, whose path its initializer needs.
    ScopedEnvironment drives{"WEXPOST_DRIVES", "c=" + dir.file("c")};
};

// Each opened file reports two paths. For c:\pub\out\secret.txt the real one is
// outside/secret.txt, with the link followed, and the spelled one keeps pub/out/secret.txt.
// Spelled paths take their letter case from the disk: C:\PUB\A.ZIP gives pub/a.zip.
TEST_F(RealFiles, OpensRegularFilesAndTellsWhereTheyReallyLie) {
    const struct {
        const char *path;
        const char *realFile;  // below the test directory
        const char *spelled;   // below the drive
        std::uint64_t size;
    } cases[] = {
        {"c:\\pub\\a.zip", "c/pub/a.zip", "pub/a.zip", 5},
        {"C:\\PUB\\A.ZIP", "c/pub/a.zip", "pub/a.zip", 5},
        {"c:\\pub\\inside.zip", "c/pub/sub/b.zip", "pub/inside.zip", 2},
        {"c:\\pub\\leak.txt", "outside/secret.txt", "pub/leak.txt", 6},
        {"c:\\pub\\out\\secret.txt", "outside/secret.txt", "pub/out/secret.txt", 6},
    };
    for (const auto &c : cases) {
        auto opened = platform::openRealFile(c.path);
        ASSERT_TRUE(opened) << c.path;
        EXPECT_EQ(opened->realPath, real(c.realFile)) << c.path;
        // absolute leaves links as they are, where canonical would follow them and lose the
        // difference under test.
        EXPECT_EQ(opened->spelledPath, fs::absolute(dir.file("c") + "/" + c.spelled).string())
            << c.path;
        // The size is the target's: inside.zip gives the 2 bytes of b.zip, not the 9 characters of
        // the link's own text.
        EXPECT_EQ(opened->file.size(), c.size) << c.path;
    }
}

TEST_F(RealFiles, OpenedFileKeepsItsModeAndIsTheOneRead) {
    ASSERT_EQ(::chmod(dir.file("c/pub/a.zip").c_str(), 0640), 0);
    auto opened = platform::openRealFile("c:\\pub\\a.zip");
    ASSERT_TRUE(opened);
    // Permission bits alone are expected, without the file type bits that stat puts in the same
    // field.
    EXPECT_EQ(opened->file.mode(), 0640u);
    // Replaced after the open: the descriptor still reads the file that was checked.
    fs::remove(dir.file("c/pub/a.zip"));
    // The removal before this write makes it a new file; writing over the old one would change
    // what the open descriptor reads. Both texts have five letters, so only the contents tell them
    // apart.
    dir.write("c/pub/a.zip", "other");
    EXPECT_EQ(opened->file.readLine(100), "hello");
}

// Besides directories, special files and missing names, the list has a drive without a mapping, an
// empty path and a path that goes on through a regular file as if it were a directory.
TEST_F(RealFiles, NamesNoRegularFileOpenNothing) {
    for (const char *path : {"c:\\pub", "c:\\pub\\out", "c:\\pub\\fifo", "c:\\pub\\null",
                             "c:\\pub\\missing", "q:\\pub\\a.zip", "", "c:\\pub\\a.zip\\x"}) {
        EXPECT_FALSE(platform::openRealFile(path)) << path;
    }
    // The length 14 covers the 12 characters of the path, the NUL and the x. Passed on as a C
    // string, the name would end at the NUL and open the existing a.zip.
    EXPECT_FALSE(platform::openRealFile(std::string_view("c:\\pub\\a.zip\0x", 14)));
}

// Unlike openRealFile, this accepts directories, down to a bare drive, but the entry has to exist.
TEST_F(RealFiles, RealLocationsOfEntries) {
    EXPECT_EQ(platform::realLocation("c:\\pub"), real("c/pub"));
    EXPECT_EQ(platform::realLocation("c:\\PUB\\Out"), real("outside"));
    EXPECT_EQ(platform::realLocation("c:"), real("c"));
    EXPECT_EQ(platform::realLocation("c:\\pub\\missing"), std::nullopt);
    EXPECT_EQ(platform::realLocation("q:\\pub"), std::nullopt);
}

// The path splits where existence ends. For c:\PUB\out\no\such the existing part follows the link
// to outside, and the rest is "no/such", with forward slashes. When everything exists the rest is
// empty.
TEST_F(RealFiles, RealSpellingKeepsTheMissingRestAsWritten) {
    const struct {
        const char *path;
        const char *existing;  // below the test directory
        const char *rest;
    } cases[] = {
        {"c:\\pub\\priv", "c/pub", "priv"},
        {"c:\\PUB\\out\\no\\such", "outside", "no/such"},
        {"c:\\pub\\sub", "c/pub/sub", ""},
        {"c:\\pub\\leak.txt", "outside/secret.txt", ""},
    };
    for (const auto &c : cases) {
        const auto spelling = platform::realSpelling(c.path);
        ASSERT_TRUE(spelling) << c.path;
        EXPECT_EQ(spelling->existing, real(c.existing)) << c.path;
        EXPECT_EQ(spelling->rest, c.rest) << c.path;
    }
    EXPECT_FALSE(platform::realSpelling("q:\\pub"));
}

// Nothing named x exists there, and a location is still given; realLocation has none for a missing
// entry.
TEST_F(RealFiles, SpelledLocationKeepsLinks) {
    EXPECT_EQ(platform::spelledLocation("c:\\pub\\out\\x"),
              fs::absolute(dir.file("c/pub/out/x")).string());
    EXPECT_EQ(platform::spelledLocation("q:\\x"), std::nullopt);
}

}  // namespace
}  // namespace wexpost::testing
