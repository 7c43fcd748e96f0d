// Configuration lines into Settings.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/plugin_keywords.h"
#include "core/settings.h"
#include "support/test_host.h"

namespace wexpost::testing {
namespace {

// A pointer to member lets the table name the field of Settings that a keyword should fill; the
// test reads it through settings().*c.field.
struct PathCase {
    const char *keyword;
    std::string Settings::*field;
};

// The keyword matches in any case, but the value is stored exactly as written, with its drive
// letter and backslashes not yet mapped.
TEST(Configuration, PathKeywordsInAnyCaseFillTheirFields) {
    const PathCase cases[] = {
        {"Permission", &Settings::permissionPath},
        {"PERMISSION", &Settings::permissionPath},
        {"help", &Settings::helpPath},
        {"Help", &Settings::helpPath},
        {"maxfiles", &Settings::fileIndexPath},
        {"MaxFiles", &Settings::fileIndexPath},
        {"areadat", &Settings::areaDataPath},
        {"AREADAT", &Settings::areaDataPath},
    };
    for (const PathCase &c : cases) {
        TestHost host;
        EXPECT_EQ(host.configure(c.keyword, "C:\\Fido\\File.Dat"), 0) << c.keyword;
        EXPECT_EQ(settings().*c.field, "C:\\Fido\\File.Dat") << c.keyword;
        EXPECT_TRUE(host.log().empty());
    }
}

// The host checks and resolves the configuration by the same table: every
// keyword in it is one the plug-in takes.
TEST(Configuration, EveryKeywordOfTheTableIsTaken) {
    for (const PluginKeyword &keyword : pluginKeywords()) {
        TestHost host;
        // A single "2" is acceptable to every kind of keyword except Serials, which needs a
        // hexadecimal base and a count. A new kind of value that refuses "2" needs its own words
        // here.
        std::vector<std::optional<std::string>> words{std::string(keyword.name), "2"};
        if (keyword.value == PluginValue::Serials) words = {std::string(keyword.name), "1000", "5"};
        EXPECT_EQ(host.configure(words), 0) << keyword.name;
        EXPECT_TRUE(host.log().empty()) << keyword.name;
    }
}

// The keyword alone turns a flag on: "debug off" sets debug just as a line with no value would. No
// line tried here turns a flag off.
TEST(Configuration, FlagsAreSetWhateverTheValue) {
    TestHost host;
    EXPECT_EQ(host.configure({"debug", "off"}), 0);
    EXPECT_EQ(host.configure({"killorig"}), 0);
    EXPECT_EQ(host.configure({"KILLANSWER", std::nullopt}), 0);
    EXPECT_TRUE(settings().debug);
    EXPECT_TRUE(settings().killOrig);
    EXPECT_TRUE(settings().killAnswer);
}

TEST(Configuration, FlagLineIsReadNoFurtherThanItsKeyword) {
    // A host may pass just the name and the keyword: the value is not read
    // (the sanitizer build catches a read past the array).
    TestHost host;
    // The record is built by hand so that the array ends right after the keyword, without even a
    // null pointer to mark the end.
    std::string name = "WexPost", keyword = "KillOrig";
    std::vector<char *> words{name.data(), keyword.data()};
    ConfigRecord record{};
    record.words = words.data();
    EXPECT_EQ(FEATURECONFIG(&record), 0);
    EXPECT_TRUE(settings().killOrig);
}

// Numbers wrap instead of being refused: 65536 is 0x10000, whose low 16 bits are 0, and -1 becomes
// 65535. Text that holds no address gives all zeros, and the line still counts as accepted.
TEST(Configuration, GatewayAddressKeepsLow16BitsOfEachNumber) {
    struct Case {
        const char *value;
        NetAddress expected;
    };
    const Case cases[] = {
        {"2:240/500.0", {2, 240, 500, 0}}, {"2:245/12.3", {2, 245, 12, 3}},
        {"65536:1/2.3", {0, 1, 2, 3}},     {" 1:-1/7.8", {1, 65535, 7, 8}},
        {"2:240/500", {2, 240, 500, 0}},  // no point: 0
        {"garbage", {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        TestHost host;
        EXPECT_EQ(host.configure("gateway", c.value), 0);
        const NetAddress &a = settings().gateway;
        EXPECT_EQ(a.zone, c.expected.zone) << c.value;
        EXPECT_EQ(a.net, c.expected.net) << c.value;
        EXPECT_EQ(a.node, c.expected.node) << c.value;
        EXPECT_EQ(a.point, c.expected.point) << c.value;
    }
}

// Text without a leading number reads as 0 and is raised to 2, as are 1 and -7. A number too large
// for 32 bits stops at 4294967295, and " 300x" gives 300 because reading skips the blank and ends
// at the x. With no value at all the initial 200 stays.
TEST(Configuration, MaxRepliesIsANumberOfAtLeastTwo) {
    const struct {
        std::optional<std::string> value;
        std::uint32_t maxReplies;
    } cases[] = {
        {"50", 50},     {"MaxReplies", 2},   {"1", 2},
        {"0", 2},       {"-7", 2},           {"99999999999", 4294967295u},
        {" 300x", 300}, {std::nullopt, 200},
    };
    for (const auto &c : cases) {
        TestHost host;
        EXPECT_EQ(host.configure({"MAXREPLIES", c.value}), 0);
        EXPECT_EQ(settings().maxReplies, c.maxReplies) << c.value.value_or("(none)");
        EXPECT_TRUE(host.log().empty());
    }
}

TEST(Configuration, UnknownKeywordIsLoggedAndChangesNothing) {
    TestHost host;
    // "helpfile" begins with the valid keyword "help", so this also shows that the whole word has
    // to match.
    EXPECT_EQ(host.configure("helpfile", "/x"), 1);
    ASSERT_EQ(host.log().size(), 1u);
    EXPECT_EQ(host.log()[0], "!Unknown keyword: \"WexPost helpfile\"\n");
    EXPECT_TRUE(settings().helpPath.empty());
}

TEST(Configuration, LaterLineReplacesEarlierAndAbsentValueLeavesField) {
    TestHost host;
    host.configure("Permission", "/first");
    host.configure("Permission", "/second");
    EXPECT_EQ(settings().permissionPath, "/second");
    // A keyword without its value is accepted with 0 and leaves the field alone, so it cannot be
    // used to clear an earlier setting.
    EXPECT_EQ(host.configure({"Permission", std::nullopt}), 0);
    EXPECT_EQ(host.configure({"gateway", std::nullopt}), 0);
    EXPECT_EQ(settings().permissionPath, "/second");
    EXPECT_EQ(settings().gateway.zone, 0);
}

// The keyword can be missing in two ways: a null pointer where it should stand, or no word array
// at all, as in the zeroed record. Both return 1 and both are logged.
TEST(Configuration, MissingKeywordIsUnknown) {
    TestHost host;
    EXPECT_EQ(host.configure({std::nullopt}), 1);
    ConfigRecord noWords{};
    EXPECT_EQ(FEATURECONFIG(&noWords), 1);
    ASSERT_EQ(host.log().size(), 2u);
    EXPECT_EQ(host.log()[0], "!Unknown keyword: \"WexPost \"\n");
}

TEST(Configuration, OverlongTextsAreCutToTheirFields) {
    TestHost host;
    EXPECT_EQ(host.configure("help", std::string(400, 'h')), 0);
    // An overlong value is no error: the first 255 characters are kept and the line returns 0.
    EXPECT_EQ(settings().helpPath, std::string(255, 'h'));

    EXPECT_EQ(host.configure(std::string(300, 'k'), "x"), 1);
    ASSERT_EQ(host.log().size(), 1u);
    EXPECT_EQ(host.log()[0].size(), 119u);  // the 120-byte log buffer, NUL included
    // rfind with position 0 can match only at the start, which makes this a prefix test. The text
    // before the keyword takes 27 characters, so at most 92 of the 300 letters fit into the 119.
    EXPECT_EQ(host.log()[0].rfind("!Unknown keyword: \"WexPost kkk", 0), 0u);

    // Only the first 99 characters of a gateway value are read.
    EXPECT_EQ(host.configure("gateway", "2:240/500" + std::string(90, ' ') + ".7"), 0);
    // The address takes 9 characters and the blanks 90, together 99, which puts ".7" at characters
    // 100 and 101.
    EXPECT_EQ(settings().gateway.point, 0);
}

// These are the defaults a host gets without configuring anything, so changing an initial value in
// Settings means changing it here too.
TEST(Configuration, WithNoLinesEverythingKeepsItsInitialValue) {
    TestHost host;
    const Settings &s = settings();
    EXPECT_EQ(s.partSize, 61440u);
    EXPECT_EQ(s.maxReplies, 200u);
    // None of the four numbers can be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(s.gateway.zone + s.gateway.net + s.gateway.node + s.gateway.point, 0);
    EXPECT_TRUE(s.permissionPath.empty() && s.helpPath.empty() && s.drivePrefix.empty());
    EXPECT_FALSE(s.debug || s.killOrig || s.killAnswer);
}

// "msgidbase HEX COUNT" gives the process its block of serials; a value that
// is not one leaves the clock's serials and says so.
TEST(Configuration, MsgidBaseGivesABlockOfSerials) {
    {
        // The inner scope ends this host before the loop below makes its own.
        TestHost host;
        EXPECT_EQ(host.configure({"MsgidBase", "6a1b2c3d", "2"}), 0);
        // The argument plays the clock's serial, 5 here. A block of 2 from 6a1b2c3d yields ...3d
        // and ...3e; the third call goes on to ...3f, where a return to the clock would have shown
        // 5.
        EXPECT_EQ(settings().serials.next(5), 0x6a1b2c3du);
        EXPECT_EQ(settings().serials.next(5), 0x6a1b2c3eu);
        EXPECT_EQ(settings().serials.next(5), 0x6a1b2c3fu);  // spent: after the last, not the clock
        EXPECT_TRUE(host.log().empty());
    }
    // In order: no base, no count, a letter that is not a hexadecimal digit, a base of nine digits
    // that exceeds 32 bits, a "0x" prefix, a negative count, a count above 4294967295, and a count
    // that is no number. The last word is present in each row, which the messages below rely on
    // when they dereference it.
    const std::vector<std::optional<std::string>> bad[] = {
        {"msgidbase"},
        {"msgidbase", "6a1b2c3d"},
        {"msgidbase", "6a1b2c3g", "10"},
        {"msgidbase", "1ffffffff", "10"},
        {"msgidbase", "0x10", "10"},
        {"msgidbase", "10", "-1"},
        {"msgidbase", "10", "5000000000"},
        {"msgidbase", "10", "ten"},
    };
    for (const auto &words : bad) {
        // The fresh host also has to bring fresh settings: if the block from above were still in
        // force, the next serial would not be the clock's.
        TestHost host;
        EXPECT_EQ(host.configure(words), 1) << *words.back();
        // Getting 1000 back unchanged shows that no part of the refused line was kept, not even a
        // valid base followed by a bad count.
        EXPECT_EQ(settings().serials.next(1000), 1000u) << *words.back();
        ASSERT_EQ(host.log().size(), 1u) << *words.back();
        EXPECT_NE(host.log()[0].find("Bad value"), std::string::npos) << host.log()[0];
    }
}

}  // namespace
}  // namespace wexpost::testing
