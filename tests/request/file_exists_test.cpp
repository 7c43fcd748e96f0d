// The existence step: the requested file is opened once, and admitted only
// when what was opened really lies where the rules allow.
#include "request/file_exists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/settings.h"
#include "support/file_base_fixture.h"
#include "support/test_host.h"

namespace wexpost {
namespace {

using enum RequestStep;

// ---- Existence: the file is opened once, and only a regular file exists ---------

TEST(OpenRequestedFile, OnlyRegularFilesExist) {
    testing::TempDir drive;
    drive.write("pub/a.zip", "data");
    drive.write("pub/Mixed.Zip", "data");
    drive.write("pub/empty.zip", "");
    std::filesystem::create_symlink("/dev/null", drive.file("pub/device"));
    ASSERT_EQ(::mkfifo(drive.file("pub/fifo").c_str(), 0600), 0);
    const testing::DriveMap map("c=" + drive.path().string());
    // The whole drive and the test directory may be read.
    const AccessRules rules = rulesForLists("c:|" + drive.path().string(), "|");

    struct {
        std::string path;
        RequestStep step;
    } const cases[] = {
        {"c:\\pub\\a.zip", ChooseDelivery},
        {"C:\\PUB\\A.ZIP", ChooseDelivery},
        {"c:/pub/mixed.zip", ChooseDelivery},
        {"c:\\pub\\empty.zip", ChooseDelivery},
        {drive.file("pub/a.zip"), ChooseDelivery},
        {"c:\\pub", NotFound},
        {"c:\\", NotFound},
        {"c:\\pub\\fifo", NotFound},    // never opened: it would not end
        {"c:\\pub\\device", NotFound},  // a device is no file
        {"c:\\pub\\none.zip", NotFound},
        {"x:\\pub\\a.zip", NotFound},
        {"", NotFound},
    };
    for (const auto &c : cases) {
        std::optional<platform::RealFile> opened;
        std::string_view why;
        EXPECT_EQ(openRequestedFile(c.path, rules, opened, why), c.step) << c.path;
        EXPECT_EQ(opened.has_value(), c.step == ChooseDelivery) << c.path;
    }
}

// ---- A file of an area, opened in its kept directory --------------------------

// After every change of an area's directory (or of the link that leads to
// it) a get through the kept resolution finds what a fresh resolution
// finds: a directory renamed, replaced or re-pointed is not trusted, and a
// file that a link places outside the area's real directory stays refused.
TEST(OpenAreaFile, KeptDirectoryGivesWhatAFreshOneGives) {
    struct Case {
        const char *what;
        const char *downloadPath;
        const char *change;  // a shell command in the drive
        RequestStep step;    // of a get of f.zip after the change
    } const cases[] = {
        {"unchanged", "c:\\pub\\", "true", ChooseDelivery},
        {"renamed, a new one with a link back", "c:\\pub\\",
         "mv pub old && mkdir pub && ln -s ../old/f.zip pub/f.zip", AccessViolation},
        {"renamed, a link to it in its place", "c:\\pub\\", "mv pub old && ln -s old pub",
         ChooseDelivery},
        {"renamed, nothing in its place", "c:\\pub\\", "mv pub old", NotFound},
        {"link re-pointed to an area linking back", "c:\\area\\", "rm area && ln -s areaB area",
         AccessViolation},
        {"parent renamed, a link to it in its place", "c:\\top\\pub\\",
         "mv top oldtop && ln -s oldtop top", ChooseDelivery},
        {"parent replaced, a link back inside", "c:\\top\\pub\\",
         "mv top oldtop && mkdir -p top/pub && ln -s ../../oldtop/pub/f.zip top/pub/f.zip",
         AccessViolation},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testing::TestHost host;  // fresh settings: nothing kept
        testing::TempDir drive;
        drive.write("pub/f.zip", "pub");
        drive.write("top/pub/f.zip", "top");
        drive.write("areaA/f.zip", "A");
        std::filesystem::create_directory(drive.file("areaB"));
        std::filesystem::create_symlink("../areaA/f.zip", drive.file("areaB/f.zip"));
        std::filesystem::create_directory_symlink("areaA", drive.file("area"));
        const testing::DriveMap map("c=" + drive.path().string());

        std::optional<platform::RealFile> opened;
        std::string_view why;
        ASSERT_EQ(openAreaFile(c.downloadPath, "F.ZIP", opened, why), ChooseDelivery);
        ASSERT_EQ(testing::runShell("cd '" + drive.path().string() + "' && " + c.change), 0);
        const RequestStep kept = openAreaFile(c.downloadPath, "F.ZIP", opened, why);
        settings().areaDirectories = KnownDirectories();
        const RequestStep fresh = openAreaFile(c.downloadPath, "F.ZIP", opened, why);
        EXPECT_EQ(fresh, c.step);
        EXPECT_EQ(kept, fresh);
        // What the plain path gives, without any kept directory.
        EXPECT_EQ(openRequestedFile(std::string(c.downloadPath) + "F.ZIP",
                                    rulesForArea(c.downloadPath), opened, why),
                  fresh);
    }
}

}  // namespace
}  // namespace wexpost
