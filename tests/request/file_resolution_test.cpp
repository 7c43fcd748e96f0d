// From the argument of a get command to a path: the drive prefix, the file
// index and the area data file.
#include "request/file_resolution.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "request/area_record.h"
#include "request/file_index.h"
#include "support/file_base_fixture.h"
#include "support/file_changes.h"
#include "support/test_host.h"

namespace wexpost {
namespace {

using enum RequestStep;
using testing::AreaEntry;
using testing::IndexEntry;
using testing::TempDir;
using testing::TestHost;

// ---- Names with a path ----------------------------------------------------------

struct PathCase {
    // Put before an argument that holds no colon. It may be empty, and the completed path then
    // still starts with a backslash.
    std::string drivePrefix;
    std::string argument;
    RequestStep step;
    // What the path must hold after the call, also when the step is NotFound: then it is the
    // argument without the prefix, its slashes turned into backslashes.
    std::string filePath;
};

// GoogleTest picks this up by argument-dependent lookup when it names a parameter. The cut to 20
// characters keeps the cases of more than 250 characters readable; shorter arguments print whole.
void PrintTo(const PathCase &c, std::ostream *out) {
    *out << '"' << c.drivePrefix << "\" and \"" << c.argument.substr(0, 20) << '"';
}

class PathNameTest : public ::testing::TestWithParam<PathCase> {
protected:
    TestHost host_;
};

TEST_P(PathNameTest, CompletesWithTheDrivePrefix) {
    settings().drivePrefix = GetParam().drivePrefix;
    // Both outputs start out filled, so the checks below fail if any outcome, NotFound included,
    // leaves one of them unwritten.
    std::string filePath = "stale";
    std::string areaDirectory = "stale";
    EXPECT_EQ(resolveRequestPath(GetParam().argument, Permissions{}, filePath, areaDirectory),
              GetParam().step);
    EXPECT_EQ(filePath, GetParam().filePath);
    EXPECT_EQ(areaDirectory, "");  // a name with a path is checked against the lists
}

// These two lengths sit on either side of the limit. Drive prefix "c:", one backslash and 252
// characters make 255, which passes; with 253 characters the path would be 256 long and is
// refused.
const std::string k252(252, 'a');
const std::string k253(253, 'a');

// A colon anywhere in the argument, not just after a drive letter, keeps the prefix away:
// "pub\x:y" comes back unchanged, without even a leading backslash. Without a colon, a separator
// is added between prefix and argument only where the argument does not start with one.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PathNameTest,
    ::testing::Values(PathCase{"c:", "pub/a.zip", CheckPrefixes, "c:\\pub\\a.zip"},
                      PathCase{"c:", "\\pub\\a.zip", CheckPrefixes, "c:\\pub\\a.zip"},
                      PathCase{"c:", "d:/files/b.zip", CheckPrefixes, "d:\\files\\b.zip"},
                      PathCase{"c:", "pub\\x:y", CheckPrefixes, "pub\\x:y"},
                      PathCase{"", "pub\\a.zip", CheckPrefixes, "\\pub\\a.zip"},
                      PathCase{"", "/pub/a.zip", CheckPrefixes, "\\pub\\a.zip"},
                      PathCase{"c:", "\\" + k252, CheckPrefixes, "c:\\" + k252},
                      // One character too long: answered as not found, never cut.
                      PathCase{"c:", "\\" + k253, NotFound, "\\" + k253},
                      PathCase{"c:", k253 + "/", NotFound, k253 + "\\"}));

// ---- Bare names: the file index and the area data file ---------------------------

class FileBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The number beside each name is an area, counted from 0 in the list written below.
        // EMPTY.ZIP points at area 2, which has no download path, and FAR.ZIP at area 9, though
        // only areas 0 to 3 exist.
        writeIndex(
            {{"A.ZIP", 3}, {"a.zip", 1}, {"TWELVECHARS1", 1}, {"EMPTY.ZIP", 2}, {"FAR.ZIP", 9}});
        // The second value is the level an area asks for. Area 3 asks for 5, which is the boundary
        // the access tests on a.zip work around.
        writeAreas({{"c:\\area0\\", 0}, {"d:\\area1\\", 1}, {"", 0}, {"e:\\area3\\", 5}});
    }
    // The tail goes raw behind the last whole record, so a test can end the index in bytes that do
    // not fill a record. Each call writes the same file name again and points the setting at it.
    void writeIndex(const std::vector<IndexEntry> &entries, const std::string &tail = "") {
        host_.configure("maxfiles",
                        dir_.write("files.idx", testing::fileIndexBytes(entries) + tail));
    }
    void writeAreas(const std::vector<AreaEntry> &areas, std::uint16_t recordLength = 1200) {
        host_.configure("areadat",
                        dir_.write("area.dat", testing::areaDataBytes(areas, recordLength)));
    }
    // Both results land in the fixture's members and stay there until the next call, so a test has
    // to check them before it resolves another name. Permissions other than the level keep their
    // defaults.
    RequestStep resolve(std::string_view argument, std::int32_t maxLevel) {
        Permissions rights;
        rights.maxLevel = maxLevel;
        return resolveRequestPath(argument, rights, filePath_, areaDirectory_);
    }

    TestHost host_;
    TempDir dir_;
    std::string filePath_ = "stale";
    std::string areaDirectory_ = "stale";
};

TEST_F(FileBaseTest, FoundNameTakesItsAreasDownloadPath) {
    // A.ZIP in area 3 is found although a later record matches the spelling exactly. The path ends
    // in the name as the caller typed it, not as the index spells it, and a level equal to the
    // area's is enough.
    EXPECT_EQ(resolve("a.zip", 5), CheckExists);
    EXPECT_EQ(filePath_, "e:\\area3\\a.zip");  // the first record wins, in any case
    EXPECT_EQ(areaDirectory_, "e:\\area3\\");
    // Twelve characters are the longest name the index can match, so this one leaves no room for a
    // terminator in its field.
    EXPECT_EQ(resolve("twelvechars1", 1), CheckExists);
    EXPECT_EQ(filePath_, "d:\\area1\\twelvechars1");
    EXPECT_EQ(areaDirectory_, "d:\\area1\\");
    EXPECT_EQ(resolve("missing.zip", 9), NotFound);
    // The previous call left area 1's directory here, so this shows that a failed lookup clears
    // it.
    EXPECT_EQ(areaDirectory_, "");
}

TEST_F(FileBaseTest, LevelDecidesAccess) {
    struct {
        std::int32_t maxLevel;
        RequestStep step;
    } const cases[] = {{5, CheckExists},
                       {500, CheckExists},
                       {4, AccessViolation},
                       {0, AccessViolation},
                       {-1, AccessViolation}};
    for (const auto &c : cases) {
        EXPECT_EQ(resolve("a.zip", c.maxLevel), c.step) << "maxLevel " << c.maxLevel;
        EXPECT_EQ(filePath_, "e:\\area3\\a.zip");  // the reply names the full path
    }
}

TEST_F(FileBaseTest, NoMaxLevelRefusesEvenAreasBelowIt) {
    // Both areas ask for levels below -1, so a plain comparison would let -1 in. That exact value
    // refuses regardless, while -3 is compared as usual: -5 is within it and -2 is not.
    writeAreas({{"c:\\low\\", -2}, {"c:\\lower\\", -5}});
    writeIndex({{"LOW.ZIP", 0}, {"LOWER.ZIP", 1}});
    EXPECT_EQ(resolve("low.zip", -1), AccessViolation);
    EXPECT_EQ(resolve("lower.zip", -1), AccessViolation);
    EXPECT_EQ(resolve("lower.zip", -3), CheckExists);
    EXPECT_EQ(resolve("low.zip", -3), AccessViolation);
}

TEST_F(FileBaseTest, NamesThatAreNotFound) {
    struct {
        const char *argument;
        const char *filePath;
    } const cases[] = {
        {"missing.zip", "missing.zip"},
        {"c:a.zip", "c:a.zip"},              // no separator: a bare name
        {"twelvechars1x", "twelvechars1x"},  // 13 characters never match
        {"twelvechars", "twelvechars"},
        {"", ""},
        {"empty.zip", "empty.zip"},  // its area has no download path
        {"far.zip", "far.zip"},      // its area lies past the end of the area data
    };
    // On failure the path falls back to the bare argument, even where the index had a record and
    // only the area lookup failed.
    for (const auto &c : cases) {
        EXPECT_EQ(resolve(c.argument, 9), NotFound) << c.argument;
        EXPECT_EQ(filePath_, c.filePath);
    }
}

TEST_F(FileBaseTest, EmptyNameFieldMatchesTheEmptyArgument) {
    writeIndex({{"", 0}});
    EXPECT_EQ(resolve("", 0), CheckExists);
    // With no name to append, the path is the area's download path alone.
    EXPECT_EQ(filePath_, "c:\\area0\\");
}

TEST_F(FileBaseTest, IndexFoundFileIsNotTestedAgainstTheLists) {
    Permissions rights;
    rights.maxLevel = 9;
    rights.readList = "|";
    // This entry covers the very area a.zip lies in. The step is still CheckExists, where a name
    // given with a path would get CheckPrefixes.
    rights.noReadList = "e:\\area3";
    EXPECT_EQ(resolveRequestPath("a.zip", rights, filePath_, areaDirectory_), CheckExists);
}

TEST_F(FileBaseTest, PartialLastIndexRecordIsIgnored) {
    // The tail holds the 12 bytes of a name field but just one of the two bytes of its area. If it
    // counted as a record for area 1, level 0 would give AccessViolation instead of NotFound.
    writeIndex({{"ONE.ZIP", 0}}, std::string("TWO.ZIP\0\0\0\0\0\1", 13));
    EXPECT_EQ(resolve("one.zip", 0), CheckExists);
    EXPECT_EQ(resolve("two.zip", 0), NotFound);
}

TEST_F(FileBaseTest, IndexBeyondOneReadBlock) {
    // At 14 bytes a record the 10,000 fillers take 140,000 bytes, so LAST.ZIP is found only if
    // reading goes on to the end of the file and no record is lost between blocks.
    std::vector<IndexEntry> entries(10000, IndexEntry{"FILLER", 0});
    entries.push_back({"LAST.ZIP", 1});
    writeIndex(entries);
    EXPECT_EQ(lookupFileIndex("last.zip"), std::optional<std::uint16_t>(1));
    EXPECT_EQ(lookupFileIndex("filler"), std::optional<std::uint16_t>(0));
}

TEST_F(FileBaseTest, DownloadPathThatMakesThePathTooLongIsNotFound) {
    // The download path and the name are joined without a separator. 250 characters plus the 5 of
    // "a.zip" make 255, which still fits; one more "d" makes 256, and the reply falls back to the
    // bare name.
    const std::string fits(250, 'd');
    writeAreas({{fits, 0}, {fits + "d", 0}});
    writeIndex({{"A.ZIP", 0}, {"B.ZIP", 1}});
    EXPECT_EQ(resolve("a.zip", 0), CheckExists);
    EXPECT_EQ(filePath_, fits + "a.zip");
    EXPECT_EQ(resolve("b.zip", 0), NotFound);
    EXPECT_EQ(filePath_, "b.zip");
}

TEST_F(FileBaseTest, UnreadableFileBaseGivesNotFound) {
    host_.configure("areadat", dir_.file("missing.dat"));
    EXPECT_EQ(resolve("a.zip", 9), NotFound);
    EXPECT_EQ(filePath_, "a.zip");

    // The area data has to be readable again here, otherwise the next two checks would pass
    // without the index being at fault.
    writeAreas({{"c:\\x\\", 0}});
    host_.configure("maxfiles", dir_.file("missing.idx"));
    EXPECT_EQ(resolve("a.zip", 9), NotFound);
    host_.configure("maxfiles", dir_.path());  // a directory is no index
    EXPECT_EQ(resolve("a.zip", 9), NotFound);
}

TEST_F(FileBaseTest, FileBaseLockedForWritingCountsAsUnreadable) {
    for (const char *name : {"files.idx", "area.dat"}) {
        // A flock lock belongs to the open file description, so this one stands against the
        // lookup's own open even within one process. The lookup must give up rather than wait,
        // since the thread that holds the lock is the one calling it.
        const int fd = ::open(dir_.file(name).c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        EXPECT_EQ(resolve("a.zip", 9), NotFound) << name;
        ::close(fd);
    }
    // Closing the descriptors released the locks. Finding the file now shows that the failed
    // attempts were not remembered.
    EXPECT_EQ(resolve("a.zip", 9), CheckExists);
}

// A kept index gives way to every change of the file: rewritten in place
// with the same size and time, replaced by another of the same size, removed.
TEST_F(FileBaseTest, KeptIndexGivesWayToEveryChange) {
    // 30 milliseconds in nanoseconds: the age a file must reach before its contents are kept.
    constexpr std::int64_t kSettleNs = 30'000'000;
    for (const testing::FileChange change :
         {testing::FileChange::InPlaceSameSize, testing::FileChange::ReplacedByRename,
          testing::FileChange::Removed}) {
        SCOPED_TRACE(testing::describe(change));
        // A new cache for every round, so that nothing kept in the previous one can answer for
        // this one.
        settings().fileIndexCache = FileCache(kSettleNs);
        writeIndex({{"OLD.ZIP", 1}, {"SAME.ZIP", 0}});
        // Without this wait the index would be too fresh to be kept, each lookup would read the
        // file again, and the test would pass without touching a kept index.
        testing::waitToSettle(kSettleNs);
        ASSERT_EQ(lookupFileIndex("old.zip"), std::optional<std::uint16_t>(1));
        ASSERT_EQ(lookupFileIndex("same.zip"), std::optional<std::uint16_t>(0));

        // Two records before and two after keep the size equal, so size alone cannot give the
        // change away. SAME.ZIP stays but moves from area 0 to 1, which catches a lookup that
        // knows the name and returns the old area.
        testing::changeFile(dir_.file("files.idx"),
                            testing::fileIndexBytes({{"NEW.ZIP", 3}, {"SAME.ZIP", 1}}), change);
        const bool removed = change == testing::FileChange::Removed;
        EXPECT_EQ(lookupFileIndex("old.zip"), std::nullopt);
        EXPECT_EQ(lookupFileIndex("new.zip"),
                  removed ? std::nullopt : std::optional<std::uint16_t>(3));
        EXPECT_EQ(lookupFileIndex("same.zip"),
                  removed ? std::nullopt : std::optional<std::uint16_t>(1));
    }
}

// The area data file is kept like the index, and gives way to every change:
// rewritten in place with the same size and time, replaced, removed.
TEST_F(FileBaseTest, KeptAreaDataGivesWayToEveryChange) {
    constexpr std::int64_t kSettleNs = 30'000'000;
    for (const testing::FileChange change :
         {testing::FileChange::InPlaceSameSize, testing::FileChange::ReplacedByRename,
          testing::FileChange::Removed}) {
        SCOPED_TRACE(testing::describe(change));
        settings().areaDataCache = FileCache(kSettleNs);
        writeAreas({{"c:\\old0\\", 0}, {"c:\\old1\\", 1}});
        testing::waitToSettle(kSettleNs);
        RequestStep code = Done;
        // Going from area 1 to 0 and back to 1 checks that the kept data serves each record by its
        // own number, not just the one asked for last.
        ASSERT_EQ(lookupAreaRecord(1, 1, code), std::optional<std::string>("c:\\old1\\"));
        ASSERT_EQ(lookupAreaRecord(0, 1, code), std::optional<std::string>("c:\\old0\\"));
        ASSERT_EQ(lookupAreaRecord(1, 1, code), std::optional<std::string>("c:\\old1\\"));

        testing::changeFile(dir_.file("area.dat"),
                            testing::areaDataBytes({{"c:\\new0\\", 0}, {"c:\\new1\\", 5}}, 1200),
                            change);
        const bool removed = change == testing::FileChange::Removed;
        // The path is returned even though level 1 is now too low; the refusal shows only in the
        // code. This lets a reply name the full path of a file it denies.
        EXPECT_EQ(lookupAreaRecord(1, 1, code),
                  removed ? std::nullopt : std::optional<std::string>("c:\\new1\\"));
        EXPECT_EQ(code, removed ? NotFound : AccessViolation);  // the new level, 5
        EXPECT_EQ(lookupAreaRecord(0, 1, code),
                  removed ? std::nullopt : std::optional<std::string>("c:\\new0\\"));
    }
}

TEST_F(FileBaseTest, FirstOfSeveralRecordsOfANameCounts) {
    writeIndex({{"b.zip", 4}, {"DUP.ZIP", 2}, {"a.zip", 1}, {"dup.zip", 7}, {"Dup.Zip", 5}});
    EXPECT_EQ(lookupFileIndex("dup.zip"), std::optional<std::uint16_t>(2));
    EXPECT_EQ(lookupFileIndex("DUP.zip"), std::optional<std::uint16_t>(2));
    EXPECT_EQ(lookupFileIndex("dup"), std::nullopt);
    // The length of the argument counts, so a NUL at its end makes it an eighth character and not
    // a terminator.
    EXPECT_EQ(lookupFileIndex(std::string_view("dup.zip\0", 8)), std::nullopt);
}

// Every name once, with the area a lookup of it finds, whether the index is
// kept or too fresh to be kept; nothing from an index that cannot be read.
TEST_F(FileBaseTest, EveryNameIsHandedOutWithTheAreaALookupFinds) {
    constexpr std::int64_t kSettleNs = 30'000'000;
    writeIndex({{"b.zip", 4},
                {"DUP.ZIP", 2},
                {"a.zip", 1},
                {"dup.zip", 7},
                {"Dup.Zip", 5},
                {"TWELVECHARS1", 3}},
               std::string(7, 'x'));  // a partial record at the end
    // The unkept round has to come first: the index is written once, before the loop, and the wait
    // in the second round is what makes it old enough.
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "read for the call");
        settings().fileIndexCache = FileCache(kSettleNs);
        if (kept) testing::waitToSettle(kSettleNs);
        std::vector<std::string> seen;
        const std::shared_ptr<const IndexedNames> names = indexedNames();
        ASSERT_TRUE(names);
        for (std::size_t i = 0; i < names->size(); ++i) {
            const IndexedName &indexed = names->at(i);
            EXPECT_EQ(lookupFileIndex(indexed.name), std::optional<std::uint16_t>(indexed.area))
                << indexed.name;
            // The key is the name in lower case, and numberOf is the inverse of at: it gives back
            // the position the name was taken from.
            EXPECT_EQ(names->numberOf(indexed.key), std::optional<std::size_t>(i));
            seen.push_back(std::string(indexed.name) + "/" + std::string(indexed.key) + "/" +
                           std::to_string(indexed.area));
        }
        // The order is that of the keys, not of the records. DUP.ZIP appears once, with the
        // spelling and area of its first record.
        EXPECT_EQ(seen,
                  (std::vector<std::string>{"a.zip/a.zip/1", "b.zip/b.zip/4", "DUP.ZIP/dup.zip/2",
                                            "TWELVECHARS1/twelvechars1/3"}));
        // Each area once, in ascending order. Areas 7 and 5 are absent because only later records
        // of DUP.ZIP name them.
        EXPECT_EQ(names->areas(), (std::vector<std::uint16_t>{1, 2, 3, 4}));
        EXPECT_EQ(names->keptAs().has_value(), kept);
    }
    host_.configure("maxfiles", dir_.file("missing.idx"));
    EXPECT_FALSE(indexedNames());
}

// ---- lookupAreaRecord on damaged area data ---------------------------------------

TEST_F(FileBaseTest, AreaRecordsAreReadAtAreaTimesTheFirstRecordsLength) {
    // Later records carry a wrong length of their own; only the first one's counts.
    writeAreas({{"c:\\zero\\", 0}, {"c:\\one\\", 1}, {"c:\\two\\", 2}}, 800);
    RequestStep code = Done;
    // With a record length of 800, area 2 starts at offset 1600. Using the length found in record
    // 1 or 2 would lead elsewhere.
    EXPECT_EQ(lookupAreaRecord(2, 2, code), std::optional<std::string>("c:\\two\\"));
    EXPECT_EQ(code, CheckExists);
    EXPECT_EQ(lookupAreaRecord(1, 0, code), std::optional<std::string>("c:\\one\\"));
    EXPECT_EQ(code, AccessViolation);
}

TEST_F(FileBaseTest, DamagedAreaDataGivesNoPath) {
    const std::string good = testing::areaDataBytes({{"c:\\zero\\", 0}, {"c:\\one\\", 0}});
    // The level field starts at offset 798 and ends at 800, which makes 800 the shortest usable
    // record and 799 the nearest one to refuse. A record missing only its last byte is refused as
    // a whole.
    struct {
        const char *name;
        std::string bytes;
        std::uint16_t area;
    } const cases[] = {
        {"empty file", "", 0},
        {"shorter than the length field", good.substr(0, 5), 0},
        {"record wholly past the end", good, 2},
        {"record partly past the end", good.substr(0, good.size() - 1), 1},
        {"record length too short for the fields", testing::areaDataBytes({{"c:\\x\\", 0}}, 799),
         0},
        {"record length zero", testing::areaDataBytes({{"c:\\x\\", 0}}, 0), 0},
    };
    for (const auto &c : cases) {
        host_.configure("areadat", dir_.write("damaged.dat", c.bytes));
        // Starting from Done proves that the lookup itself sets NotFound.
        RequestStep code = Done;
        EXPECT_EQ(lookupAreaRecord(c.area, 9, code), std::nullopt) << c.name;
        EXPECT_EQ(code, NotFound) << c.name;
    }
    // An earlier good lookup leaves nothing behind for a later damaged one.
    host_.configure("areadat", dir_.write("good.dat", good));
    RequestStep code = Done;
    ASSERT_TRUE(lookupAreaRecord(1, 9, code));
    host_.configure("areadat", dir_.write("short.dat", good.substr(0, good.size() - 10)));
    EXPECT_EQ(lookupAreaRecord(1, 9, code), std::nullopt);
}

TEST_F(FileBaseTest, DownloadPathEndsAtTheLevelField) {
    // 400 characters and no NUL before the level: the path stops at offset 798.
    std::string bytes = testing::areaDataBytes({{"", 3}});
    const std::string full(400, 'p');
    // 400 bytes replace 400, from offset 398 up to 798, so the level of 3 behind them stays where
    // it was. A path read on to the next NUL would take in the level's bytes.
    bytes.replace(398, full.size(), full);
    host_.configure("areadat", dir_.write("area.dat", bytes));
    RequestStep code = Done;
    EXPECT_EQ(lookupAreaRecord(0, 3, code), std::optional<std::string>(full));
    EXPECT_EQ(code, CheckExists);
}

}  // namespace
}  // namespace wexpost
