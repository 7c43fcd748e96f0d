// wexpost index: the description of the file areas, the records it writes,
// and the robot finding files by their bare names through them.
#include "host/commands/file_base_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/byte_coding.h"
#include "host/area/msg_format.h"
#include "host/area/netmail_area.h"
#include "host/commands/outcome.h"
#include "host/commands/run.h"
#include "host/common/exit_status.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::TempDir;

// The text is handed over directly and areas.txt is never written here: its path only gives
// relative directories their base.
TEST(AreaDescription, ReadsNumberLevelDownloadPathAndDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "fido/pub/docs");
    // Both directories exist beforehand, since an area whose directory is missing is refused, as
    // the next test shows with c:\gone.
    std::filesystem::create_directories(dir.path() / "sysop");
    DriveTable drives;
    // A line without a directory column finds its files through the drive: c:\pub\docs becomes
    // fido/pub/docs.
    drives.add('c', dir.path() / "fido");
    const auto areas = parseAreaDescription(
        "# number level download path [directory]\n"
        "1 1 c:\\pub\\docs\n"
        "\n"
        "; the sysop's own\n"
        "9   -2  c:\\sysop\\   sysop\n",
        dir.path() / "areas.txt", drives);
    ASSERT_TRUE(areas) << areas.error();
    ASSERT_EQ(areas->size(), 2u);
    EXPECT_EQ((*areas)[0].number, 1);
    EXPECT_EQ((*areas)[0].level, 1);
    EXPECT_EQ((*areas)[0].downloadPath, "c:\\pub\\docs\\") << "a separator is added";
    EXPECT_EQ((*areas)[0].directory, dir.path() / "fido/pub/docs");
    EXPECT_EQ((*areas)[0].line, 2);
    EXPECT_EQ((*areas)[1].number, 9);
    EXPECT_EQ((*areas)[1].level, -2);
    EXPECT_EQ((*areas)[1].directory, dir.path() / "sysop") << "relative to the description";
}

// Drive c and the directory pub are valid, so that each case fails for its own fault and not for a
// missing directory or Drive line.
TEST(AreaDescription, ABadLineIsAnErrorNamingFileAndLine) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "pub");
    DriveTable drives;
    drives.add('c', dir.path());
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"1 1\n", ":1: an area needs its number, level and download path"},
        {"x 1 c:\\pub\\\n", ":1: \"x\" is not an area number"},
        {"65536 1 c:\\pub\\\n", ":1: \"65536\" is not an area number"},
        {"1 high c:\\pub\\\n", ":1: \"high\" is not a level"},
        {"1 40000 c:\\pub\\\n", ":1: \"40000\" is not a level"},
        {"1 1 pub\\\n", ":1: the download path pub\\ must begin with a drive"},
        {"1 1 c:\\pub\\\n\n1 2 c:\\pub\\\n", ":3: area 1 is described on line 1 already"},
        {"1 1 d:\\pub\\\n", ":1: drive d: of the download path has no Drive line"},
        {"1 1 c:\\gone\\\n", " does not exist"},
        {"# nothing\n", ": describes no area"},
    };
    for (const auto &c : cases) {
        const auto areas = parseAreaDescription(c.text, dir.path() / "areas.txt", drives);
        ASSERT_FALSE(areas) << c.text;
        // rfind() from position 0 can match only at the start, so the message has to begin with
        // the path of the description.
        EXPECT_EQ(areas.error().rfind((dir.path() / "areas.txt").string(), 0), 0u) << areas.error();
        EXPECT_NE(areas.error().find(c.error), std::string::npos) << areas.error();
    }
}

TEST(FileBase, RecordsHaveTheLayoutTheRobotReads) {
    TempDir dir;
    dir.write("one/B.ZIP", "b");
    dir.write("one/a.txt", "a");
    dir.write("one/TWELVE_CHARS", "12");
    dir.write("two/c.bin", "c");
    // Area 3 stands before area 1, and 0 and 2 are missing. This shows that the index is sorted by
    // file name, whatever the order of the areas, while the area data is placed by area number.
    const std::vector<AreaDescription> areas = {
        {3, 2, "c:\\one\\", dir.path() / "one", 1},
        {1, -1, "\\two\\", dir.path() / "two", 2},
    };
    const auto base = buildFileBase(areas);
    ASSERT_TRUE(base) << base.error();
    EXPECT_EQ(base->files, 4u);
    const std::string index = base->index;
    // Each file takes 16 bytes: 12 for the name, padded with NULs, and the area number from offset
    // 12, low byte first.
    ASSERT_EQ(index.size(), 4u * 16);
    const auto record = [&](std::size_t n) { return index.substr(n * 16, 16); };
    // Capitals sort before small letters: B is 0x42, T 0x54, a 0x61, c 0x63. The length 16 is
    // given to std::string because the text would otherwise end at its first NUL.
    EXPECT_EQ(record(0), std::string("B.ZIP\0\0\0\0\0\0\0\x03\0\0\0", 16));  // byte order
    EXPECT_EQ(record(1), std::string("TWELVE_CHARS\x03\0\0\0", 16));         // no NUL at 12
    EXPECT_EQ(record(2), std::string("a.txt\0\0\0\0\0\0\0\x03\0\0\0", 16));
    EXPECT_EQ(record(3), std::string("c.bin\0\0\0\0\0\0\0\x01\0\0\0", 16));

    const std::string &data = base->areaData;
    // A record is found by multiplying the area number by 800, so the file reaches from area 0 to
    // the highest number, 3, with the gaps filled: 4 * 800 = 3200 bytes.
    ASSERT_EQ(data.size(), 4u * 800) << "areas 0 to 3";
    // The records that only fill a gap carry the value 800 at offset 4 as well.
    for (std::size_t area = 0; area < 4; ++area)
        EXPECT_EQ(loadLe16(data, area * 800 + 4), 800) << area;
    // The path field takes bytes 398 to 797 of a record and the level the last two, 798 and 799.
    // For area 3, which starts at 2400, that is 2798 for the path and 3198 for the level.
    EXPECT_EQ(*loadField(data, 3 * 800 + 398, 400), "c:\\one\\");
    EXPECT_EQ(loadLeInt16(data, 3 * 800 + 798), 2);
    EXPECT_EQ(*loadField(data, 1 * 800 + 398, 400), "\\two\\");
    EXPECT_EQ(loadLeInt16(data, 1 * 800 + 798), -1);
    EXPECT_EQ(*loadField(data, 2 * 800 + 398, 400), "") << "an area not described is empty";
}

// Of five files one is served. The hidden file and the one in a subdirectory are passed over
// without a word; only the other two are reported in leftOut.
TEST(FileBase, NamesTheIndexCannotServeAreLeftOutWithTheReason) {
    TempDir dir;
    dir.write("one/a-name-too-long.zip", "x");
    dir.write("one/.hidden", "x");
    dir.write("one/sub/inner.zip", "x");
    dir.write("one/same.zip", "x");
    // Names are compared without regard to case, so this is the same name as one/same.zip, and the
    // area given first keeps it.
    dir.write("two/SAME.ZIP", "x");
    const auto base = buildFileBase(
        {{1, 0, "c:\\one\\", dir.path() / "one", 1}, {2, 0, "c:\\two\\", dir.path() / "two", 2}});
    ASSERT_TRUE(base) << base.error();
    EXPECT_EQ(base->files, 1u) << "only one/same.zip";
    ASSERT_EQ(base->leftOut.size(), 2u);
    EXPECT_NE(base->leftOut[0].find("a-name-too-long.zip: longer than 12 characters"),
              std::string::npos);
    EXPECT_NE(base->leftOut[1].find("SAME.ZIP: area 1 has a file of that name already"),
              std::string::npos);
}

// The robot, given the index and area data file that wexpost index wrote,
// finds files by their bare names and applies the areas' levels.
TEST(FileBase, TheRobotFindsFilesByTheirBareNames) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "netmail");
    // The name on disk is in mixed case and the request below asks for MANUAL.TXT, so the lookup
    // must ignore case and still give the real spelling of the path.
    const auto manual = dir.write("fido/pub/docs/Manual.Txt", "the manual");
    dir.write("fido/sysop/secret.txt", "secret");
    // With maxlevel=2 the requester reaches area 1, of level 1, but not area 2, of level 9.
    dir.write("wexpost.prm", "fido=2:240/500* drive=c: limit=1m maxlevel=2\n");
    dir.write("areas.txt", "1 1 c:\\pub\\docs\\\n2 9 c:\\sysop\\\n");
    // The index command and the robot take the places of both files from the same maxfiles and
    // areadat lines; drive c turns them into fido/filebase.
    dir.write("wexpost.conf", std::string("NetmailArea netmail\nAddress 2:240/1\n"
                                          "LogFile wexpost.log\nDrive c fido\nPlugin ") +
                                  REAL_PLUGIN +
                                  "\nWexPost Permission wexpost.prm\n"
                                  "WexPost maxfiles c:\\filebase\\files.idx\n"
                                  "WexPost areadat c:\\filebase\\area.dat\n");
    std::filesystem::create_directory(dir.path() / "fido/filebase");
    const auto config = loadConfig(dir.path() / "wexpost.conf");
    ASSERT_TRUE(config) << config.error();

    IndexOptions options;
    options.description = dir.path() / "areas.txt";
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(reportOutcome(indexCommand(*config, options)), kExitOk);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "quiet without -v";
    // Two records of 16 bytes: secret.txt is indexed too, since levels are applied when a file is
    // asked for and not when the index is built.
    EXPECT_EQ(readFile(dir.path() / "fido/filebase/files.idx").size(), 2u * 16);

    // Three commands for the three outcomes: a file within the level, one above it, and one that
    // is in no area.
    StoredMessage request = testing::tossedMessage();
    request.toName = "wexpost";
    request.text =
        "\x01INTL 2:240/1 2:240/500\r\x01"
        "FMPT 1\rget MANUAL.TXT\rget secret.txt\r"
        "get none.txt\r";
    // The request is message 2, so the answers are numbered from 3.
    dir.write("netmail/2.msg", encodeMessage(request));
    ASSERT_EQ(reportOutcome(runCommand(*config, {})), kExitOk)
        << readFile(dir.path() / "wexpost.log");

    const NetmailArea area(dir.path() / "netmail");
    std::vector<std::string> subjects;
    // One answer for each get, in the order of the commands. A file that is sent has its path on
    // the host as the subject, a refused one the reason.
    for (std::uint32_t number = 3; number <= 5; ++number)
        subjects.push_back(testing::readStored(area.messagePath(number)).subject);
    EXPECT_EQ(subjects,
              (std::vector<std::string>{manual.string(), "Access violation!", "File not found!"}));
}

}  // namespace
}  // namespace wexpost::host
