// The permission file's grammar: what the robot takes from a line, and the
// written form check compares with it.
#include "base/permission_grammar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wexpost {
namespace {

// The second member given to the parser says whether the line was read to its end; the cut lines
// further down pass false.
TEST(PermissionGrammar, ValuesAreTakenAsTheRobotTakesThem) {
    // NoRead= contains read=, so a plain search for the key would give c:\priv. The result c:\pub
    // shows that read= must begin a word here, and that the first of two read= words wins.
    const std::string text = "NoRead=C:\\Priv Fido=2:240/* READ=C:\\Pub read=c:\\second";
    const ParsedPermissionLine line({text, true});
    EXPECT_EQ(line.value(PermissionKey::Read), "c:\\pub");  // lower case; first on its own
    EXPECT_EQ(line.writtenValue(PermissionKey::Read), "C:\\Pub");
    EXPECT_EQ(line.writtenValue(PermissionKey::NoRead), "C:\\Priv");
    EXPECT_EQ(line.value(PermissionKey::Fido), "2:240/*");
    EXPECT_EQ(line.value(PermissionKey::Limit), std::nullopt);
    // "fido=" and "rfc=" count wherever they stand.
    const ParsedPermissionLine inside({"xfido=2:* read=c:\\a", true});
    EXPECT_EQ(inside.value(PermissionKey::Fido), "2:*");
    EXPECT_TRUE(inside.mayMatchSomeone());
    // A complete line without fido= or rfc= matches nobody. The same kind of line cut short still
    // may, since either key can stand in the part not read.
    EXPECT_FALSE(ParsedPermissionLine({"read=c:\\a limit=1", true}).mayMatchSomeone());
}

TEST(PermissionGrammar, ACutLineMayHoldMoreAndIsRefusedForItsLength) {
    // The cut falls inside the fido pattern. The read value is closed by the blank after it, so it
    // cannot go on.
    const ParsedPermissionLine cut({"read=c:\\a fido=2:24", false});
    EXPECT_TRUE(cut.mayGoOnUnread(PermissionKey::Fido));  // its pattern may go on
    EXPECT_TRUE(cut.mayGoOnUnread(PermissionKey::Rfc));   // it may stand in the rest
    EXPECT_FALSE(cut.mayGoOnUnread(PermissionKey::Read));
    EXPECT_TRUE(ParsedPermissionLine({"read=c:\\a", false}).mayMatchSomeone());
    EXPECT_EQ(cut.refusals(), std::vector{PermissionRefusal::OverTheBound});
}

TEST(PermissionGrammar, RefusalsComeInTheOrderTheRobotLooks) {
    // Each value is one character over its bound, and the text has drive, noread, read and then
    // the NUL. The expected order differs from that: it follows the checks, not the text.
    const std::string text = "fido=* drive=" + std::string(100, 'd') +
                             " noread=" + std::string(512, 'n') + " read=" + std::string(512, 'r') +
                             std::string(1, '\0');
    EXPECT_EQ(ParsedPermissionLine({text, true}).refusals(),
              (std::vector{PermissionRefusal::NulByte, PermissionRefusal::LongReadList,
                           PermissionRefusal::LongNoReadList, PermissionRefusal::LongDrive}));
    // The longest values that pass: 99 for drive and 511 for each list.
    const std::string atCapacity = "fido=* drive=" + std::string(99, 'd') +
                                   " read=" + std::string(511, 'r') +
                                   " noread=" + std::string(511, 'n');
    EXPECT_TRUE(ParsedPermissionLine({atCapacity, true}).refusals().empty());
}

TEST(PermissionGrammar, EntriesAreTheWordsBetweenBlanks) {
    // Two blanks in a row make no empty entry, so four words come out.
    const std::vector<PermissionEntry> entries = permissionEntries("Fido=2:* read  limt=1 x");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].known, PermissionKey::Fido);
    EXPECT_EQ(entries[0].value, "2:*");
    EXPECT_FALSE(entries[1].hasEquals);
    EXPECT_TRUE(entries[2].hasEquals);
    // An unknown key keeps its spelling while known stays empty.
    EXPECT_EQ(entries[2].key, "limt");
    EXPECT_EQ(entries[2].known, std::nullopt);
    EXPECT_EQ(entries[3].word, "x");
}

}  // namespace
}  // namespace wexpost
