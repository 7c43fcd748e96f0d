// The robot's paths on this file system: drive map, separators, letter case.
#include "platform/system_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_host.h"

namespace wexpost::testing {
namespace {

namespace fs = std::filesystem;

// The map names its drives "c" and "D" while the tests ask for both cases of c and for a small d,
// so drive letters have to match in any case. The destructor clears the variable so that no later
// test in the process maps into a directory already removed.
class PathMap : public ::testing::Test {
protected:
    PathMap() {
        dir.write("files/Pub/ReadMe.TXT", "hello");
        dir.write("files/pub2/a.zip", "zip");
        dir.write("cdrom/x.zip", "x");
        const std::string drives = "c=" + dir.file("files") + ";D=" + dir.file("cdrom");
        setenv("WEXPOST_DRIVES", drives.c_str(), 1);
    }
    ~PathMap() override { unsetenv("WEXPOST_DRIVES"); }

    std::string mapped(std::string_view path) {
        auto result = platform::mapSystemPath(path);
        return result ? result->lexically_normal().string() : "<none>";
    }
    TempDir dir;
};

TEST_F(PathMap, DriveLettersMapThroughTheDriveMap) {
    EXPECT_EQ(mapped("c:\\pub2\\a.zip"), dir.file("files/pub2/a.zip"));
    EXPECT_EQ(mapped("C:/pub2/a.zip"), dir.file("files/pub2/a.zip"));
    EXPECT_EQ(mapped("d:\\x.zip"), dir.file("cdrom/x.zip"));
    EXPECT_EQ(mapped("e:\\x.zip"), "<none>");  // no mapping names nothing
}

TEST_F(PathMap, ComponentsMatchWithoutRegardToCase) {
    EXPECT_EQ(mapped("c:\\PUB\\readme.txt"), dir.file("files/Pub/ReadMe.TXT"));
    // A path without a drive letter gets the same matching, directory by directory: FILES becomes
    // files, pub becomes Pub.
    EXPECT_EQ(mapped(dir.file("FILES/pub/README.txt")), dir.file("files/Pub/ReadMe.TXT"));
    // A name that exists in no case is passed on as written.
    EXPECT_EQ(mapped("c:\\pub\\missing.txt"), dir.file("files/Pub/missing.txt"));
}

TEST_F(PathMap, ExactNameWinsOverCaseVariant) {
    // Now Pub and pub stand side by side, so each request has an exact match and a variant; this
    // needs a file system that tells case apart.
    dir.write("files/pub/readme.txt", "lower");
    EXPECT_EQ(mapped("c:\\pub\\readme.txt"), dir.file("files/pub/readme.txt"));
    EXPECT_EQ(mapped("c:\\Pub\\ReadMe.TXT"), dir.file("files/Pub/ReadMe.TXT"));
}

TEST_F(PathMap, DotDotNeverLeavesTheDrive) {
    // Both ".." are dropped at the drive's root, so cdrom is sought inside files. It does not
    // exist there and is passed on as written; the real cdrom directory beside files is not
    // reached.
    EXPECT_EQ(mapped("c:\\..\\..\\cdrom\\x.zip"), dir.file("files/cdrom/x.zip"));
    EXPECT_EQ(mapped("c:\\pub\\..\\pub2\\.\\a.zip"), dir.file("files/pub2/a.zip"));
}

TEST_F(PathMap, PathHoldingANulMapsToNothing) {
    // The length 10 takes in the NUL after the 7 characters of c:\pub2, an existing directory that
    // a cut at the NUL would have named.
    EXPECT_EQ(mapped(std::string_view("c:\\pub2\0\\x", 10)), "<none>");
}

}  // namespace
}  // namespace wexpost::testing
