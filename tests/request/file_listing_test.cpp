// The list and find commands through FEATURENETMSG: what they show is what
// a get of each file by the same requester delivers, neither more nor less,
// with the descriptions of the areas' FILES.BBS.
#include "request/file_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "core/settings.h"
#include "request/file_index.h"
#include "request/wildcard.h"
#include "support/file_base_fixture.h"
#include "support/file_changes.h"
#include "support/reply_request.h"
#include "support/test_host.h"

namespace wexpost::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

std::string asciiUpper(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string trimmed(std::string_view text) { return std::string(trim(text, " ")); }

// The entry lines of a listing's messages: from behind the line that ends
// with `columnsEnd` (in the first message) up to the first empty line.
std::vector<std::string> entryLines(const std::vector<StoredMessage> &messages,
                                    std::string_view columnsEnd) {
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < messages.size(); ++k) {
        std::string text = messages[k].text;
        if (k == 0) {
            const std::size_t columns = text.find(columnsEnd);
            if (columns == std::string::npos) return lines;  // nothing listed
            text.erase(0, text.find('\r', columns) + 1);
        }
        while (!text.empty() && text.front() != '\r' && !text.starts_with("--- ")) {
            const std::size_t end = text.find('\r');
            lines.push_back(text.substr(0, end));
            text.erase(0, end + 1);
        }
    }
    return lines;
}

// The names a find reply shows (" Area  Name ... Description" columns).
Names namesFound(const std::vector<StoredMessage> &messages) {
    Names names;
    for (const std::string &line : entryLines(messages, "Description\r"))
        names.insert(trimmed(line.substr(7, 12)));
    return names;
}

// The names a reply to "list N" shows ("Name ... Description" columns).
Names namesListed(const std::vector<StoredMessage> &messages) {
    Names names;
    for (const std::string &line : entryLines(messages, "Description\r"))
        names.insert(trimmed(line.substr(0, 12)));
    return names;
}

// The areas and their counts of a reply to "list".
std::map<int, int> areasListed(const StoredMessage &message) {
    std::map<int, int> areas;
    for (const std::string &line : entryLines({message}, "Download path\r"))
        areas[std::stoi(line.substr(0, 5))] = std::stoi(line.substr(7, 7));
    return areas;
}

bool refusal(const std::string &subject) {
    return subject == "File not found!" || subject == "Access violation!" ||
           subject == "your wexpost request";
}

struct Requester {
    const char *name;
    bool gateway;
    NetAddress origin;         // of a direct requester
    const char *replyAddress;  // of a gateway requester
};

const Requester kPoint{"point", false, {2, 240, 500, 1}, ""};
const Requester kNode{"node", false, {2, 240, 500, 0}, ""};
const Requester kGatewayUser{"gateway user", true, {}, "joe@example.org"};
const Requester kTwit{"twit", false, {2, 240, 666, 0}, ""};
const Requester kDisgrace{"disgrace", false, {2, 240, 9, 0}, ""};
const Requester kNoLevel{"no maxlevel", false, {2, 240, 777, 0}, ""};
const Requester kRefused{"refused", false, {1, 100, 200, 0}, ""};

// Point, node, gateway user, twit, disgrace, no maxlevel, refused. The point's
// line comes first: "fido=2:240/500" matches the point too.
constexpr const char *kPermissions =
    "fido=2:240/500.1 maxlevel=1 limit=10m\n"
    "fido=2:240/500 maxlevel=5 limit=10m\n"
    "rfc=*@example.org maxlevel=9 limit=10m\n"
    "fido=2:240/666 maxlevel=11 limit=10m\n"
    "fido=2:240/9 maxlevel=0 limit=10m\n"
    "fido=2:240/777 read=c:\\ limit=10m\n";

class FileListingTest : public ::testing::Test {
protected:
    FileListingTest() {
        host_.configure("gateway", "2:240/77.0");
        host_.configure("Permission", dir_.write("wexpost.per", kPermissions));
        // Area 0, level 0: c:\pub\, with its FILES.BBS.
        dir_.write("c/pub/free.zip", "free for all");
        // A blank in its name: FidoNet cannot attach it, the gateway's parts carry it.
        dir_.write("c/pub/a b.zip", "a blank in its name");
        dir_.write("c/pub/dup.zip", "the second DUP.ZIP");
        fs::create_directories(dir_.file("c/pub/dir.zip"));
        dir_.write("c/pub/sub/x.zip", "below the area");
        dir_.write("c/pub/FILES.BBS",
                   "FREE.ZIP  Free for all\r\n"
                   "          | with the nodelist of zone 2\r\n"
                   "GONE.ZIP  Gone from the disk\r\n"
                   "GHOST.ZIP Not in the index\r\n"
                   "DUP.ZIP   The second of two\r\n");
        // Area 1, level 1: c:\pub\docs\, FILES.BBS in lower case.
        dir_.write("c/pub/docs/manual.txt", "the manual");
        dir_.write("c/pub/docs/files.bbs", "MANUAL.TXT The Manual of this system\n");
        // Area 2, level 5: no FILES.BBS.
        dir_.write("c/member/member.zip", "for members");
        dir_.write("c/member/dup.zip", "the first DUP.ZIP");
        // Area 3, level 9.
        dir_.write("c/sysop/secret.txt", "for the sysop");
        dir_.write("c/sysop/FILES.BBS", "SECRET.TXT The sysop's secret\n");
        // Area 4, level 0: a link out of the area and one within it.
        dir_.write("c/links/real.zip", "lies in the area");
        fs::create_symlink("../sysop/secret.txt", dir_.file("c/links/out.zip"));
        fs::create_symlink("real.zip", dir_.file("c/links/in.zip"));
        // A FILES.BBS that a link places outside its area is not read.
        dir_.write("c/elsewhere.bbs", "IN.ZIP  Described from outside\n");
        fs::create_symlink("../elsewhere.bbs", dir_.file("c/links/FILES.BBS"));

        host_.configure("maxfiles", dir_.write("files.idx", fileIndexBytes({{"FREE.ZIP", 0},
                                                                            {"GONE.ZIP", 0},
                                                                            {"DIR.ZIP", 0},
                                                                            {"MANUAL.TXT", 1},
                                                                            {"MEMBER.ZIP", 2},
                                                                            {"DUP.ZIP", 2},
                                                                            {"DUP.ZIP", 0},
                                                                            {"SECRET.TXT", 3},
                                                                            {"OUT.ZIP", 4},
                                                                            {"IN.ZIP", 4},
                                                                            {"NOPATH.ZIP", 5},
                                                                            {"SUB\\X.ZIP", 0},
                                                                            {"A B.ZIP", 0}})));
        host_.configure("areadat", dir_.write("area.dat", areaDataBytes({{"c:\\pub\\", 0},
                                                                         {"c:\\pub\\docs\\", 1},
                                                                         {"c:\\member\\", 5},
                                                                         {"c:\\sysop\\", 9},
                                                                         {"c:\\links\\", 0},
                                                                         {"", 0}})));
    }

    Delivery send(const Requester &requester, const std::string &body) {
        Mail mail;
        mail.body = body;
        if (requester.gateway) {
            mail.origin = kGatewayAddress;
            mail.control =
                gatewayControl(requester.replyAddress, "2:240/77.0 " + std::string(kGatewayName));
        } else {
            mail.origin = requester.origin;
        }
        return host_.deliver(mail);
    }

    // The messages that `body` brings.
    std::vector<StoredMessage> replies(const Requester &requester, const std::string &body) {
        const std::size_t before = host_.area().messages.size();
        send(requester, body);
        return {host_.area().messages.begin() + static_cast<std::ptrdiff_t>(before),
                host_.area().messages.end()};
    }

    // Whether "get NAME" by the requester delivers the file.
    bool gets(const Requester &requester, const std::string &name) {
        const std::vector<StoredMessage> answer = replies(requester, "get " + name + "\r");
        return answer.size() == 1 && !refusal(answer[0].subject());
    }

    TestHost host_;
    TempDir dir_;
    DriveMap drives_{"c=" + dir_.file("c")};
};

const std::vector<std::string> kIndexNames = {
    "FREE.ZIP",   "GONE.ZIP", "DIR.ZIP", "MANUAL.TXT", "MEMBER.ZIP", "DUP.ZIP",
    "SECRET.TXT", "OUT.ZIP",  "IN.ZIP",  "NOPATH.ZIP", "SUB\\X.ZIP", "A B.ZIP"};

// Requesters x files: what each may take. Listed and found exactly when a
// get delivers it: a name with a blank only to the gateway user, since a
// file attach cannot carry it.
TEST_F(FileListingTest, ListedAndFoundExactlyWhatGetDelivers) {
    const struct {
        const Requester &requester;
        Names files;
    } table[] = {
        {kPoint, {"FREE.ZIP", "MANUAL.TXT", "IN.ZIP"}},
        {kNode, {"FREE.ZIP", "MANUAL.TXT", "MEMBER.ZIP", "DUP.ZIP", "IN.ZIP"}},
        {kGatewayUser,
         {"FREE.ZIP", "MANUAL.TXT", "MEMBER.ZIP", "DUP.ZIP", "SECRET.TXT", "IN.ZIP", "A B.ZIP"}},
        {kTwit, {"FREE.ZIP", "MANUAL.TXT", "MEMBER.ZIP", "DUP.ZIP", "SECRET.TXT", "IN.ZIP"}},
        {kDisgrace, {"FREE.ZIP", "IN.ZIP"}},
        {kNoLevel, {}},
        {kRefused, {}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.requester.name);
        Names gettable;
        for (const std::string &name : kIndexNames)
            if (gets(row.requester, name)) gettable.insert(name);
        EXPECT_EQ(gettable, row.files);

        EXPECT_EQ(namesFound(replies(row.requester, "find *\r")), row.files);

        Names listed;
        std::map<int, int> expectedAreas;
        for (int area = 0; area <= 6; ++area) {
            const Names names = namesListed(replies(row.requester, "list " + std::to_string(area)));
            listed.insert(names.begin(), names.end());
            if (!names.empty()) expectedAreas[area] = static_cast<int>(names.size());
        }
        EXPECT_EQ(listed, row.files);

        const std::vector<StoredMessage> areas = replies(row.requester, "list\r");
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_EQ(areasListed(areas[0]), expectedAreas);
        if (&row.requester == &kRefused) {
            EXPECT_EQ(areas[0].subject(), "your wexpost request");
        }
    }
}

TEST_F(FileListingTest, DescriptionsComeFromTheAreasFilesBbs) {
    const std::vector<StoredMessage> area0 = replies(kGatewayUser, "list 0\r");
    ASSERT_EQ(area0.size(), 1u);
    EXPECT_EQ(area0[0].subject(), "your list request");
    EXPECT_NE(area0[0].text.find("\rFREE.ZIP              12  "), std::string::npos);
    EXPECT_NE(area0[0].text.find("  Free for all\r"), std::string::npos) << area0[0].text;
    EXPECT_EQ(area0[0].text.find("GHOST.ZIP"), std::string::npos) << "only files that exist";
    EXPECT_EQ(area0[0].text.find("GONE.ZIP"), std::string::npos);
    // DUP.ZIP of area 0 is not what "get DUP.ZIP" delivers: the first record's is.
    EXPECT_EQ(area0[0].text.find("DUP.ZIP"), std::string::npos);
    EXPECT_EQ(area0[0].text.rfind(gatewayText("The files of area 0 (c:\\pub\\)"), 0), 0u);

    // A continuation line is searched; words in any case, each somewhere.
    EXPECT_EQ(namesFound(replies(kGatewayUser, "find NODELIST zone\r")), Names{"FREE.ZIP"});
    EXPECT_EQ(namesFound(replies(kGatewayUser, "find manual  of\r")), Names{"MANUAL.TXT"});
    EXPECT_EQ(namesFound(replies(kGatewayUser, "find fr?e\r")), Names{"FREE.ZIP"});
    EXPECT_EQ(namesFound(replies(kGatewayUser, "find *.txt\r")),
              (Names{"MANUAL.TXT", "SECRET.TXT"}));
    EXPECT_EQ(namesFound(replies(kGatewayUser, "find ghost\r")), Names{});
    EXPECT_EQ(namesFound(replies(kGatewayUser, "find free nosuchword\r")), Names{});
    // No FILES.BBS: listed without a description. One that lies outside: not read.
    const std::vector<StoredMessage> area2 = replies(kGatewayUser, "list 2\r");
    EXPECT_NE(area2[0].text.find("\rMEMBER.ZIP            11  "), std::string::npos);
    EXPECT_EQ(namesFound(replies(kGatewayUser, "find outside\r")), Names{});
    EXPECT_EQ(namesListed(replies(kGatewayUser, "list 4\r")), Names{"IN.ZIP"});
}

TEST_F(FileListingTest, EveryCommandIsLoggedAndTheMailGoesOn) {
    const Delivery delivery =
        send(kNode, "list\rlist 1\rlist 3\rlist two\rfind\rfind free\rfind *\rstatus\r---\r");
    std::vector<std::string> lines;
    for (const std::string &line : delivery.log)
        if (line.find(" for Joe User, 2:240/500.0") != std::string::npos) lines.push_back(line);
    const std::vector<std::string> expected = {
        " list for Joe User, 2:240/500.0 -> 4 areas, 5 files",
        " list for Joe User, 2:240/500.0: 1 -> 1 file",
        " list for Joe User, 2:240/500.0: 3 -> 0 files",
        " list for Joe User, 2:240/500.0: two -> not an area number",
        " find for Joe User, 2:240/500.0 -> no words",
        " find for Joe User, 2:240/500.0: free -> 1 file",
        " find for Joe User, 2:240/500.0: * -> 5 files",
        " status for Joe User, 2:240/500.0 -> sent",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(delivery.log.back(),
              " request from Joe User, 2:240/500.0 -> done, 8 commands, 0 files sent, 0 bytes");
    EXPECT_EQ(host_.area().messages.size(), 8u);
}

// A listing takes what the cap on replies leaves, keeps one message for the
// closing reply, and says what it left out; a mail with no message left ends.
TEST_F(FileListingTest, TheCapOnRepliesBoundsAListing) {
    std::vector<IndexEntry> index;
    for (int i = 0; i < 300; ++i) {
        std::string name = "F";  // appended: see listing_reply_test.cpp
        name += std::to_string(1000 + i);
        name += ".ZIP";
        dir_.write("c/many/" + name, std::string(static_cast<std::size_t>(i), 'x'));
        index.push_back({name, 0});
    }
    host_.configure("maxfiles", dir_.write("many.idx", fileIndexBytes(index)));
    host_.configure("areadat", dir_.write("many.dat", areaDataBytes({{"c:\\many\\", 0}})));
    host_.configure("maxreplies", "4");
    const Delivery delivery = send(kNode, "size 2k\rstatus\rlist 0\rfind f\rstatus\r");
    const std::vector<std::string> subjects = host_.area().subjects();
    ASSERT_EQ(subjects,
              (std::vector<std::string>{"your status request", "your list request part 1/2",
                                        "your list request part 2/2", "Too many replies!"}));
    const std::vector<StoredMessage> &messages = host_.area().messages;
    for (std::size_t k = 1; k <= 2; ++k) EXPECT_LE(messages[k].text.size(), 2048u);
    const std::size_t shown = namesListed({messages.begin() + 1, messages.begin() + 3}).size();
    EXPECT_NE(messages[2].text.find("300 files, " + std::to_string(300 - shown) +
                                    " of them left out here:\r"),
              std::string::npos)
        << messages[2].text;
    bool logged = false;
    for (const std::string &line : delivery.log)
        logged = logged || line == " list for Joe User, 2:240/500.0: 0 -> 300 files, " +
                                       std::to_string(300 - shown) + " left out";
    EXPECT_TRUE(logged);
    EXPECT_EQ(delivery.log[delivery.log.size() - 2],
              " find for Joe User, 2:240/500.0 -> too many replies, the mail ends here");
}

// What was read of a FILES.BBS is used again only while the file is as it
// was: rewritten in place with the same size and time, replaced by another
// of the same size, or removed, it takes effect with the next mail.
TEST_F(FileListingTest, KeptDescriptionsGiveWayToEveryChange) {
    constexpr std::int64_t kSettleNs = 30'000'000;
    const std::string bbs = dir_.file("c/pub/docs/files.bbs");
    for (const FileChange change :
         {FileChange::InPlaceSameSize, FileChange::ReplacedByRename, FileChange::Removed}) {
        SCOPED_TRACE(describe(change));
        settings().descriptionCaches.clear();
        settings().descriptionCaches["c:\\pub\\docs\\FILES.BBS"] = FileCache(kSettleNs);
        dir_.write("c/pub/docs/files.bbs", "MANUAL.TXT The old words\n");
        waitToSettle(kSettleNs);
        ASSERT_EQ(namesFound(replies(kNode, "find old\r")), Names{"MANUAL.TXT"});
        struct stat info {};
        ASSERT_EQ(::stat(bbs.c_str(), &info), 0);
        ASSERT_TRUE(
            settings().descriptionCaches["c:\\pub\\docs\\FILES.BBS"].serves(identityOf(info)));
        ASSERT_EQ(namesFound(replies(kNode, "find old\r")), Names{"MANUAL.TXT"});  // as kept

        changeFile(bbs, "MANUAL.TXT The new words\n", change);
        EXPECT_EQ(namesFound(replies(kNode, "find old\r")), Names{});
        EXPECT_EQ(namesFound(replies(kNode, "find new\r")),
                  change == FileChange::Removed ? Names{} : Names{"MANUAL.TXT"});
        EXPECT_EQ(namesListed(replies(kNode, "list 1\r")), Names{"MANUAL.TXT"});
    }
}

// The same for a FILES.BBS whose name is written as the robot asks for it:
// looked at again where it was found, without mapping its path anew.
TEST_F(FileListingTest, KeptDescriptionsFoundLetterForLetterGiveWayToEveryChange) {
    constexpr std::int64_t kSettleNs = 30'000'000;
    const std::string bbs = dir_.file("c/pub/FILES.BBS");
    for (const FileChange change :
         {FileChange::InPlaceSameSize, FileChange::ReplacedByRename, FileChange::Removed}) {
        SCOPED_TRACE(describe(change));
        settings().descriptionCaches.clear();
        settings().descriptionCaches["c:\\pub\\FILES.BBS"] = FileCache(kSettleNs);
        dir_.write("c/pub/FILES.BBS", "FREE.ZIP The old words\n");
        waitToSettle(kSettleNs);
        ASSERT_EQ(namesFound(replies(kNode, "find old\r")), Names{"FREE.ZIP"});
        ASSERT_EQ(namesFound(replies(kNode, "find old\r")), Names{"FREE.ZIP"});  // as kept

        changeFile(bbs, "FREE.ZIP The new words\n", change);
        EXPECT_EQ(namesFound(replies(kNode, "find old\r")), Names{});
        EXPECT_EQ(namesFound(replies(kNode, "find new\r")),
                  change == FileChange::Removed ? Names{} : Names{"FREE.ZIP"});
    }
}

// A kept files.bbs is found for FILES.BBS in any case; one written as asked
// for, added beside it, is the one a mapping of the path finds from then on.
TEST_F(FileListingTest, AFilesBbsInTheAskedCaseAddedBesideAKeptOneTakesOver) {
    constexpr std::int64_t kSettleNs = 30'000'000;
    settings().descriptionCaches.clear();
    settings().descriptionCaches["c:\\pub\\docs\\FILES.BBS"] = FileCache(kSettleNs);
    dir_.write("c/pub/docs/files.bbs", "MANUAL.TXT The old words\n");
    waitToSettle(kSettleNs);
    ASSERT_EQ(namesFound(replies(kNode, "find old\r")), Names{"MANUAL.TXT"});
    ASSERT_EQ(namesFound(replies(kNode, "find old\r")), Names{"MANUAL.TXT"});  // as kept

    dir_.write("c/pub/docs/FILES.BBS", "MANUAL.TXT The new words\n");
    EXPECT_EQ(namesFound(replies(kNode, "find old\r")), Names{});
    EXPECT_EQ(namesFound(replies(kNode, "find new\r")), Names{"MANUAL.TXT"});
}

// With the file index and the areas' FILES.BBS kept, a find narrows the
// names by the index of their runs and of the descriptions' runs before it
// matches them: random names, descriptions (some for names of another area,
// some for names not in the index) and words, with and without "*" and "?",
// each one word or two: found exactly what a match of every name and its
// area's description finds among the files a get delivers.
TEST_F(FileListingTest, AKeptFindFindsWhatMatchingEveryNameFinds) {
    constexpr std::int64_t kSettleNs = 30'000'000;
    std::mt19937 random(27);
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const std::vector<std::string> syllables = {"no", "de", "list", "zip", "arc", "ode",
                                                "li", "st", "a",    "re",  "x",   "\xE9t"};
    // Names of the first syllables only; descriptions and words of all.
    const auto wordOf = [&](std::size_t parts, std::size_t of) {
        std::string word;
        while (parts-- > 0) word += syllables[pick(of)];
        return word;
    };
    const auto describing = [&](std::size_t parts) { return wordOf(parts, syllables.size()); };
    const std::vector<std::string> directories = {"ra", "rb"};
    std::vector<IndexEntry> index;
    std::map<std::string, std::string> descriptions[2];  // by name in lower case
    std::set<std::string> onDisk;                        // "area/name"
    std::string bbs[2];
    for (int n = 0; n < 60; ++n) {
        const std::string key = wordOf(1 + pick(2), 8).substr(0, 8) + ".z" + std::to_string(n % 10);
        const std::string name = pick(2) == 0 ? key : asciiUpper(key);
        const std::size_t area = pick(2);
        if (pick(8) != 0) index.push_back({name, static_cast<std::uint16_t>(area)});
        if (pick(6) != 0) {
            dir_.write("c/" + directories[area] + "/" + key, "x");
            onDisk.insert(directories[area] + "/" + key);
        }
        const std::size_t described = pick(2);  // may differ from the index's area
        if (descriptions[described].contains(key) || pick(5) == 0) continue;
        std::string first = describing(2) + " " + describing(1) + " " + describing(3);
        std::string more = pick(2) == 0 ? describing(2) + " " + describing(1) : "";
        bbs[described] += name + "  " + first + "\r\n";
        if (!more.empty()) bbs[described] += "   | " + more + "\r\n";
        descriptions[described][key] = toLowerAscii(more.empty() ? first : first + " " + more);
    }
    for (std::size_t a = 0; a < 2; ++a) dir_.write("c/" + directories[a] + "/FILES.BBS", bbs[a]);
    host_.configure("maxfiles", dir_.write("random.idx", fileIndexBytes(index)));
    host_.configure("areadat",
                    dir_.write("random.dat", areaDataBytes({{"c:\\ra\\", 0}, {"c:\\rb\\", 0}})));
    settings().fileIndexCache = FileCache(kSettleNs);
    settings().descriptionCaches.clear();
    for (const std::string &directory : directories)
        settings().descriptionCaches["c:\\" + directory + "\\FILES.BBS"] = FileCache(kSettleNs);
    testing::waitToSettle(kSettleNs);

    // What a match of every name finds: the index's first record places a
    // name; its file must lie there; its description is its area's.
    std::map<std::string, std::size_t> area;  // of each name of the index, in lower case
    for (const IndexEntry &entry : index) area.try_emplace(toLowerAscii(entry.name), entry.area);
    const auto expected = [&](const std::vector<std::string> &words) {
        Names names;
        for (const IndexEntry &entry : index) {
            const std::string key = toLowerAscii(entry.name);
            const std::size_t a = area[key];
            if (!onDisk.contains(directories[a] + "/" + key)) continue;
            const auto described = descriptions[a].find(key);
            bool all = true;
            for (const std::string &word : words)
                all = all && (holdsWord(key, word) || (described != descriptions[a].end() &&
                                                       holdsWord(described->second, word)));
            if (all) names.insert(key);
        }
        return names;
    };
    bool keptIndex = false;
    for (int round = 0; round < 60; ++round) {
        std::vector<std::string> words = {describing(1 + pick(3))};
        if (pick(3) == 0) {
            std::string &word = words.front();
            const auto at = static_cast<std::ptrdiff_t>(pick(word.size() + 1));
            word.insert(word.begin() + at, pick(2) ? '*' : '?');
        }
        if (pick(3) == 0) words.push_back(describing(1 + pick(2)));
        std::string line = "find";
        for (const std::string &word : words) line += " " + word;
        SCOPED_TRACE(line);
        Names found;
        for (const std::string &name : namesFound(replies(kNode, line + "\r")))
            found.insert(toLowerAscii(name));
        EXPECT_EQ(found, expected(words));
        keptIndex = keptIndex || (indexedNames() && indexedNames()->keptAs());
    }
    EXPECT_TRUE(keptIndex) << "the file index was kept, and searched through its runs";
}

// A list without an area number keeps each area's count while its directory
// and the file index stay as they were; a file added or removed changes the
// directory and the count with it. An area with a link in it is counted
// anew every time: what lies behind a link can change while the directory
// does not.
TEST_F(FileListingTest, KeptAreaCountsGiveWayToEveryChange) {
    constexpr std::int64_t kSettleNs = 30'000'000;
    dir_.write("c/links/sub/deep.zip", "behind a link into a subdirectory");
    fs::create_symlink("sub/deep.zip", dir_.file("c/links/deep.zip"));
    host_.configure("maxfiles", dir_.write("counted.idx", fileIndexBytes({{"FREE.ZIP", 0},
                                                                          {"GONE.ZIP", 0},
                                                                          {"DUP.ZIP", 0},
                                                                          {"MANUAL.TXT", 1},
                                                                          {"IN.ZIP", 4},
                                                                          {"DEEP.ZIP", 4}})));
    settings().fileIndexCache = FileCache(kSettleNs);
    settings().areaCounts = AreaCounts(kSettleNs);
    testing::waitToSettle(kSettleNs);
    const auto counts = [&] {
        const std::vector<StoredMessage> messages = replies(kNode, "list\r");
        return messages.size() == 1 ? areasListed(messages[0]) : std::map<int, int>{};
    };
    ASSERT_EQ(counts(), (std::map<int, int>{{0, 2}, {1, 1}, {4, 2}}));
    ASSERT_EQ(counts(), (std::map<int, int>{{0, 2}, {1, 1}, {4, 2}}));
    // Kept for the area without links (its files are named in another case
    // than the index names them), not for the one with links. A count is kept
    // by download path and, behind a line feed, "a" for files sent attached
    // (a node) by a host that writes no flow lines.
    struct stat pub {};
    struct stat links {};
    ASSERT_EQ(::stat(dir_.file("c/pub").c_str(), &pub), 0);
    ASSERT_EQ(::stat(dir_.file("c/links").c_str(), &links), 0);
    ASSERT_TRUE(indexedNames() && indexedNames()->keptAs());
    const FileIdentity index = *indexedNames()->keptAs();
    EXPECT_EQ(settings().areaCounts.countOf("c:\\pub\\\na", identityOf(pub), index),
              std::optional<std::uint64_t>(2));
    EXPECT_EQ(settings().areaCounts.countOf("c:\\links\\\na", identityOf(links), index),
              std::nullopt);

    dir_.write("c/pub/gone.zip", "back again");
    EXPECT_EQ(counts(), (std::map<int, int>{{0, 3}, {1, 1}, {4, 2}}));
    fs::remove(dir_.file("c/pub/free.zip"));
    fs::remove(dir_.file("c/links/sub/deep.zip"));
    EXPECT_EQ(counts(), (std::map<int, int>{{0, 2}, {1, 1}, {4, 1}}));
    testing::waitToSettle(kSettleNs);
    EXPECT_EQ(counts(), (std::map<int, int>{{0, 2}, {1, 1}, {4, 1}}));
    fs::remove(dir_.file("c/pub/docs/manual.txt"));
    EXPECT_EQ(counts(), (std::map<int, int>{{0, 2}, {4, 1}}));
}

// Random file bases and permission lines: what a find of everything shows
// is what the gets of every name deliver.
TEST_F(FileListingTest, RandomFileBasesListWhatGetDelivers) {
    std::mt19937 random(20);
    const auto pick = [&](int count) {
        return static_cast<int>(std::uniform_int_distribution<int>(0, count - 1)(random));
    };
    const std::vector<std::string> paths = {
        "c:\\pub\\",   "c:\\PUB\\", "c:\\pub\\docs\\", "c:\\member\\", "c:\\sysop\\",
        "c:\\links\\", "",          "c:\\nowhere\\"};
    const std::vector<std::string> names = {"free.zip", "FREE.ZIP",   "manual.txt", "member.zip",
                                            "dup.zip",  "secret.txt", "out.zip",    "in.zip",
                                            "real.zip", "gone.zip",   "dir.zip",    "files.bbs"};
    for (int round = 0; round < 40; ++round) {
        std::vector<AreaEntry> areas;
        for (int a = 0; a < 4; ++a)
            areas.push_back({paths[static_cast<std::size_t>(pick(8))],
                             static_cast<std::int16_t>(pick(12) - 1)});
        std::vector<IndexEntry> index;
        Names asked;
        for (int r = pick(10); r >= 0; --r) {
            const std::string &name = names[static_cast<std::size_t>(pick(12))];
            index.push_back({name, static_cast<std::uint16_t>(pick(5))});
            asked.insert(name);
        }
        const int level = pick(13) - 2;  // -2: no maxlevel= at all
        const bool gateway = pick(2) == 1;
        std::string line = gateway ? "rfc=*" : "fido=*";
        if (level >= -1) line += " maxlevel=" + std::to_string(level);
        line += " limit=10m read=c:\\pub\n";
        SCOPED_TRACE("round " + std::to_string(round) + ": " + line);
        host_.configure("Permission", dir_.write("random.per", line));
        host_.configure("maxfiles", dir_.write("random.idx", fileIndexBytes(index)));
        host_.configure("areadat", dir_.write("random.dat", areaDataBytes(areas)));

        const Requester &requester = gateway ? kGatewayUser : kNode;
        Names gettable;
        for (const std::string &name : asked)
            if (gets(requester, name)) gettable.insert(toLowerAscii(name));
        Names found;
        for (const std::string &name : namesFound(replies(requester, "find *\r")))
            found.insert(toLowerAscii(name));
        EXPECT_EQ(found, gettable);
    }
}

}  // namespace
}  // namespace wexpost::testing
