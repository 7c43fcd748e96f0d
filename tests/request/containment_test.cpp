// Physical containment: a file is sent only when what was opened really lies
// under a read entry and under no noread entry. First the decision on paths
// alone, then the rules as the file system gives them, then whole request
// mails that try every way out of the served tree.
#include "request/containment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/system_path.h"
#include "platform/real_files.h"
#include "support/file_base_fixture.h"
#include "support/reply_request.h"
#include "support/test_host.h"

namespace wexpost {
namespace {

namespace fs = std::filesystem;

// ---- The decision on paths alone ------------------------------------------------

struct JudgeCase {
    const char *name;
    std::string realPath;
    std::string spelledPath;
    Access access;
};

void PrintTo(const JudgeCase &c, std::ostream *out) { *out << c.name; }

class JudgeAccess : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeAccess, DecidesOnTheRealPath) {
    AccessRules rules;
    rules.read = {{"/srv/c/pub", "/data/pub"},  // a read entry that is itself a link
                  {"/srv/c/files", "/srv/c/files"},
                  {"/srv/c/gone", std::nullopt},  // names nothing: admits nothing
                  {"/srv/c/one.zip", "/srv/c/one.zip"}};
    rules.noRead = {{"/data/pub/private", ""},
                    {"/vault", ""},
                    {"/data/pub", "secr"},    // c:\pub\secr, which names nothing
                    {"/data/pub", "only/"}};  // c:\pub\only\, which names nothing
    EXPECT_EQ(judgeAccess(rules, GetParam().realPath, GetParam().spelledPath), GetParam().access);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, JudgeAccess,
    ::testing::Values(
        JudgeCase{"UnderARealReadLocation", "/data/pub/a.zip", "/srv/c/pub/a.zip", Access::Granted},
        JudgeCase{"DeepBelow", "/srv/c/files/x/y/z", "/srv/c/files/x/y/z", Access::Granted},
        JudgeCase{"EntryNamingTheFileItself", "/srv/c/one.zip", "/srv/c/one.zip", Access::Granted},
        JudgeCase{"ReachedThroughAnotherReadEntry", "/srv/c/files/a", "/srv/c/pub/link",
                  Access::Granted},
        JudgeCase{"SiblingSharingTheLeadingText", "/data/public/a", "/srv/c/pub/link",
                  Access::LinkLeavesTree},
        JudgeCase{"SpeltInsideLeadsOutside", "/etc/passwd", "/srv/c/pub/passwd",
                  Access::LinkLeavesTree},
        JudgeCase{"SpeltUnderAnEntryThatNamesNothing", "/srv/c/gone/a", "/srv/c/gone/a",
                  Access::LinkLeavesTree},
        JudgeCase{"CaseSibling", "/srv/c/PUB/x", "/srv/c/PUB/x", Access::OutsideReadList},
        JudgeCase{"SpeltOutside", "/srv/c/sysop/x", "/srv/c/sysop/x", Access::OutsideReadList},
        JudgeCase{"NoReadLocation", "/data/pub/private/a", "/srv/c/pub/p/a", Access::InsideNoRead},
        JudgeCase{"NoReadLocationElsewhere", "/vault/a", "/srv/c/files/v/a", Access::InsideNoRead},
        // An entry that exists forbids at a directory boundary: its real
        // location may be a prefix of what another entry serves.
        JudgeCase{"BesideAnExistingNoReadEntry", "/data/pub/privatex/a", "/srv/c/pub/privatex/a",
                  Access::Granted},
        JudgeCase{"NoReadNamingNothingBeginsTheRest", "/data/pub/secret.zip", "/srv/c/pub/s",
                  Access::InsideNoRead},
        JudgeCase{"NoReadNamingNothingInAnyCase", "/data/pub/SECRET.zip", "/srv/c/pub/s",
                  Access::InsideNoRead},
        JudgeCase{"NoReadNamingNothingBelowOnly", "/data/pub/sub/secret", "/srv/c/pub/sub/secret",
                  Access::Granted},
        JudgeCase{"NoReadEndingInASeparator", "/data/pub/only/a", "/srv/c/pub/only/a",
                  Access::InsideNoRead},
        JudgeCase{"BesideANoReadEndingInASeparator", "/data/pub/onlyx", "/srv/c/pub/onlyx",
                  Access::Granted}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(JudgeAccess, NoRulesAdmitNothingAndTheRootAdmitsAll) {
    EXPECT_EQ(judgeAccess(AccessRules{}, "/srv/c/a", "/srv/c/a"), Access::OutsideReadList);
    AccessRules root;
    root.read = {{"/", "/"}};
    EXPECT_EQ(judgeAccess(root, "/anything/at/all", "/x"), Access::Granted);
}

TEST(AccessReason, NamesWhyForListsAndForFileAreas) {
    EXPECT_EQ(accessReason(Access::OutsideReadList, false), "outside the read list");
    EXPECT_EQ(accessReason(Access::InsideNoRead, false), "inside the noread list");
    EXPECT_EQ(accessReason(Access::LinkLeavesTree, false), "a link leads out of the readable tree");
    EXPECT_EQ(accessReason(Access::OutsideReadList, true), "outside its file area");
    EXPECT_EQ(accessReason(Access::LinkLeavesTree, true), "a link leads out of its file area");
}

// ---- The rules as the file system gives them ------------------------------------

TEST(RulesForLists, EntriesMapThroughTheDrivesAndResolve) {
    testing::TempDir dir;
    dir.write("c/Pub/a.zip", "a");
    dir.write("data/private/p", "p");
    fs::create_directory_symlink(dir.file("data/private"), dir.file("c/Pub/priv"));
    const testing::DriveMap drives("c=" + dir.file("c"));
    const std::string c = fs::canonical(dir.file("c")).string();
    const std::string data = fs::canonical(dir.file("data")).string();

    const AccessRules rules = rulesForLists("|c:\\pub||c:\\none|q:\\x|",
                                            "c:\\pub\\priv|c:\\pub\\sec|c:\\pub\\dir\\|q:\\y");
    ASSERT_EQ(rules.read.size(), 2u);  // an unmapped drive names nothing at all
    EXPECT_EQ(rules.read[0].spelled, fs::absolute(dir.file("c/Pub")).string());
    EXPECT_EQ(rules.read[0].real, c + "/Pub");
    EXPECT_EQ(rules.read[1].real, std::nullopt);
    ASSERT_EQ(rules.noRead.size(), 3u);  // the unmapped drive forbids by its text alone
    EXPECT_EQ(rules.noRead[0].existing, data + "/private");
    EXPECT_EQ(rules.noRead[0].rest, "");
    EXPECT_EQ(rules.noRead[1].existing, c + "/Pub");
    EXPECT_EQ(rules.noRead[1].rest, "sec");
    EXPECT_EQ(rules.noRead[2].existing, c + "/Pub");
    EXPECT_EQ(rules.noRead[2].rest, "dir/");
    EXPECT_FALSE(rules.fileArea);

    const AccessRules area = rulesForArea("c:\\pub\\");
    ASSERT_EQ(area.read.size(), 1u);
    EXPECT_EQ(area.read[0].real, c + "/Pub");
    EXPECT_TRUE(area.noRead.empty());
    EXPECT_TRUE(area.fileArea);
}

// ---- Whole request mails that try every way out ----------------------------------

namespace t = testing;

const char *const kPublic = "public bytes";
const char *const kInside = "inside bytes";

// What a case must lead to: the file sent, or a refusal with a reason.
struct Outcome {
    enum Kind { Sent, Violation, NotFound } kind;
    std::string content;  // Sent: the bytes that arrive
    std::string reason;   // Violation: the log line's reason
};

Outcome sent(const char *content) { return {Outcome::Sent, content, ""}; }
Outcome refused(const char *reason) { return {Outcome::Violation, "", reason}; }
Outcome notFound() { return {Outcome::NotFound, "", ""}; }

struct EscapeCase {
    const char *get;  // the argument of the get command
    Outcome outcome;
};

const char *const kOutOfTree = "a link leads out of the readable tree";
const char *const kOutOfArea = "a link leads out of its file area";
const char *const kNoRead = "inside the noread list";
const char *const kOutside = "outside the read list";

// With drive c: read=c:\pub noread=c:\pub\private|c:\pub\secr; every secret
// file holds a text that must never arrive.
const EscapeCase kEscapes[] = {
    {"c:\\pub\\a.zip", sent(kPublic)},
    // Links to files: outside, into noread, inside the tree.
    {"c:\\pub\\passwd", refused(kOutOfTree)},   // -> /etc/passwd
    {"c:\\pub\\outside", refused(kOutOfTree)},  // -> a file beside the drive
    {"c:\\pub\\environ", refused(kOutOfTree)},  // -> /proc/self/environ
    {"c:\\pub\\privfile", refused(kNoRead)},    // -> private/secret.zip
    {"c:\\pub\\s2", refused(kNoRead)},          // -> secret.zip, under "secr" that names nothing
    {"c:\\pub\\inside.zip", sent(kInside)},     // -> sub/b.zip
    // Links to directories: outside, into noread, inside the tree.
    {"c:\\pub\\etc\\passwd", refused(kOutOfTree)},        // etc -> /etc
    {"c:\\pub\\etc", notFound()},                         // a directory is no file
    {"c:\\pub\\sysop\\pw.txt", refused(kOutOfTree)},      // sysop -> ../sysop
    {"c:\\pub\\up\\sysop\\pw.txt", refused(kOutOfTree)},  // up -> ..
    {"c:\\pub\\up\\pub\\a.zip", sent(kPublic)},           // up -> .., back into pub
    {"c:\\pub\\priv\\secret.zip", refused(kNoRead)},      // priv -> private
    {"c:\\pub\\subdir\\b.zip", sent(kInside)},            // subdir -> sub
    // Case siblings: c\PUB is not c\pub.
    {"c:\\PUB\\x.zip", refused(kOutside)},
    {"c:\\Pub\\x.zip", refused(kOutside)},
    {"C:\\PUB\\SUB\\B.ZIP", notFound()},  // c\PUB holds no sub
    // Dot-dot spellings, refused by their text.
    {"c:\\pub\\..\\sysop\\pw.txt", refused(kOutside)},
    {"c:/pub/sub/../../sysop/pw.txt", refused(kOutside)},
    {"\\pub\\..\\..\\sysop\\pw.txt", refused(kOutside)},
    {"c:\\pub\\.\\private\\secret.zip", refused(kNoRead)},
    {"c:\\pub\\private\\ok.zip", refused(kNoRead)},  // -> ../a.zip, but spelt in noread
    {"c:\\pub\\secret.zip", refused(kNoRead)},
    // ".." is taken from the text before any link is followed.
    {"c:\\pub\\sysop\\..\\a.zip", sent(kPublic)},
    // Bare names through the file index, checked against their area (c:\pub\).
    {"a.zip", sent(kPublic)},
    {"passwd", refused(kOutOfArea)},
    {"outside", refused(kOutOfArea)},
};

class EscapeTest : public ::testing::Test {
protected:
    EscapeTest() {
        host_.configure("gateway", "2:240/77.0");
        dir_.write("c/pub/a.zip", kPublic);
        dir_.write("c/pub/sub/b.zip", kInside);
        dir_.write("c/pub/secret.zip", "SECRET-TEXT");
        dir_.write("c/pub/private/secret.zip", "PRIVATE-TEXT");
        dir_.write("c/PUB/x.zip", "SIBLING-TEXT");
        dir_.write("c/sysop/pw.txt", "SYSOP-TEXT");
        dir_.write("beside/outside.txt", "OUTSIDE-TEXT");
        link("/etc/passwd", "passwd");
        link(dir_.file("beside/outside.txt"), "outside");
        link("/proc/self/environ", "environ");
        link("private/secret.zip", "privfile");
        link("secret.zip", "s2");
        link("sub/b.zip", "inside.zip");
        link("/etc", "etc");
        link("../sysop", "sysop");
        link("..", "up");
        link("private", "priv");
        link("sub", "subdir");
        link("../a.zip", "private/ok.zip");

        const std::string rights =
            "read=c:\\pub noread=c:\\pub\\private|c:\\pub\\secr drive=c: maxlevel=0 limit=10m\n";
        host_.configure("Permission", dir_.write("wexpost.per", "fido=2:240/* " + rights +
                                                                    "rfc=*@example.org " + rights));
        host_.configure(
            "maxfiles",
            dir_.write("files.idx",
                       t::fileIndexBytes({{"A.ZIP", 0}, {"PASSWD", 0}, {"OUTSIDE", 0}})));
        host_.configure("areadat", dir_.write("area.dat", t::areaDataBytes({{"c:\\pub\\", 0}})));
    }
    void link(const std::string &target, const std::string &name) {
        fs::create_symlink(target, dir_.file("c/pub/" + name));
    }

    // Sends one get; the messages it caused and its log lines.
    std::pair<std::vector<t::StoredMessage>, std::vector<std::string>> request(
        RequesterKind kind, const std::string &argument) {
        t::Mail mail;
        if (kind == RequesterKind::Gateway) {
            mail.origin = t::kGatewayAddress;
            mail.control = t::gatewayControl(t::kReplyAddress, "2:240/77.0 UUCP");
        }
        mail.body = "get " + argument + "\r";
        host_.area().messages.clear();
        const t::Delivery delivery = host_.deliver(mail);
        return {host_.area().messages, delivery.log};
    }

    t::TestHost host_;
    t::TempDir dir_;
    t::DriveMap drives_{"c=" + dir_.file("c")};
};

// Every text a message carries, and for parts the bytes they decode to.
std::string everything(const std::vector<t::StoredMessage> &messages) {
    std::string all;
    for (const t::StoredMessage &m : messages) all += m.subject() + "\n" + m.text + "\n";
    return all;
}

TEST_F(EscapeTest, NoRequestLeavesTheReadableTree) {
    const std::string passwd = t::readFile("/etc/passwd");
    for (const RequesterKind kind : {RequesterKind::Direct, RequesterKind::Gateway}) {
        const bool gateway = kind == RequesterKind::Gateway;
        for (const EscapeCase &c : kEscapes) {
            SCOPED_TRACE(std::string(gateway ? "gateway: get " : "direct: get ") + c.get);
            const auto [messages, log] = request(kind, c.get);
            ASSERT_EQ(messages.size(), 1u);
            const t::StoredMessage &reply = messages[0];
            std::string arrived = everything(messages);
            switch (c.outcome.kind) {
                case Outcome::Sent:
                    if (gateway) {
                        EXPECT_EQ(reply.subject(),
                                  "file " + std::string(baseName(c.get)) + " part 1/1");
                        arrived = t::decodeParts(messages, dir_);
                    } else {
                        // The attach names the file; the tosser sends what that name reaches.
                        EXPECT_EQ(reply.header.attributes & WEXPOST_ATTR_FILE_ATTACHED,
                                  WEXPOST_ATTR_FILE_ATTACHED);
                        const auto named = platform::realLocation(reply.subject());
                        ASSERT_TRUE(named) << reply.subject();
                        arrived = t::readFile(*named);
                    }
                    EXPECT_EQ(arrived, c.outcome.content);
                    break;
                case Outcome::Violation: {
                    EXPECT_EQ(reply.subject(), "Access violation!");
                    bool logged = false;
                    for (const std::string &line : log)
                        logged = logged || line.find(" -> access violation (" + c.outcome.reason) !=
                                               std::string::npos;
                    EXPECT_TRUE(logged) << "no log line says " << c.outcome.reason;
                    break;
                }
                case Outcome::NotFound:
                    EXPECT_EQ(reply.subject(), "File not found!");
                    break;
            }
            for (const char *secret :
                 {"SECRET-TEXT", "PRIVATE-TEXT", "SIBLING-TEXT", "SYSOP-TEXT", "OUTSIDE-TEXT"}) {
                EXPECT_EQ(arrived.find(secret), std::string::npos) << secret;
            }
            if (!passwd.empty()) {
                EXPECT_EQ(arrived.find(passwd), std::string::npos);
            }
        }
    }
}

}  // namespace
}  // namespace wexpost
