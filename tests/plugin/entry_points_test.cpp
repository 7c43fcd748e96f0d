// Registration and the entry points that do nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "core/settings.h"
#include "support/test_host.h"

namespace wexpost::testing {
namespace {

// Calls the plugin's entry points directly and checks the registration record, the banner, the
// global settings and the host's log. FEATUREINIT fills a record that the caller owns and resets
// one setting, while the other hooks must leave their argument and the log as they were.
TEST(EntryPoints, InitRegistersPrintsBannerAndKeepsHostBytes) {
    InitRecord record;
    // The pattern shows which bytes the call wrote: the host0 bytes must still read 0x5A
    // afterwards.
    std::memset(&record, 0x5A, sizeof record);
    record.logFunction = nullptr;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(FEATUREINIT(&record), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "WexPost 1.10b\n\n");
    EXPECT_STREQ(record.registrationName, "wexp32");
    const std::uint32_t flags = record.pluginFlags;  // packed: copy before comparing
    EXPECT_EQ(flags, 6u);
    EXPECT_EQ(record.host0[0], 0x5A);
    EXPECT_EQ(record.host0[1], 0x5A);
}

TEST(EntryPoints, InitClearsTheDebugFlagButKeepsOtherSettings) {
    TestHost host;
    ASSERT_EQ(host.configure({"debug"}), 0);
    ASSERT_EQ(host.configure("help", "/srv/help.txt"), 0);
    InitRecord record{};
    ::testing::internal::CaptureStdout();
    // Registration runs after the settings were configured, so it must drop debug without
    // resetting the rest.
    FEATUREINIT(&record);
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(settings().debug);
    EXPECT_EQ(settings().helpPath, "/srv/help.txt");
}

TEST(EntryPoints, HooksDoNothingAndReturnZero) {
    TestHost host;
    int untouched = 42;
    EXPECT_EQ(FEATURETOSSMSG(&untouched), 0);
    EXPECT_EQ(FEATURESCANMSG(nullptr), 0);
    EXPECT_EQ(FEATURETERM(&untouched), 0);
    FEATURE32BIT();
    EXPECT_EQ(untouched, 42);
    EXPECT_TRUE(host.log().empty());
}

}  // namespace
}  // namespace wexpost::testing
