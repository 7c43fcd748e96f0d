// The existence step: the requested file is opened once, and admitted only
// when what was opened really lies where the rules allow.
#include "request/file_exists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace wexpost
