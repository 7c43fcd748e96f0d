// `wexpost check`: a small working system has no problem; each way of
// breaking it is reported with its file and line.
#include "host/commands/check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/commands/outcome.h"
#include "host/common/exit_status.h"
#include "support/permission_refusals.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::TempDir;

// The bytes of a file index with one name in one area, and of an area data
// file whose area 1 is c:\pub\ at level 1.
std::string indexBytes(const std::string &name, std::uint16_t area) {
    // A record is 16 bytes, filled with zeros first, so a short name is padded and the last two
    // bytes stay 0. For A.ZIP in area 1, bytes 0 to 4 hold the name, 5 to 11 are 0, byte 12 is 1
    // and byte 13 is 0.
    std::string record(16, '\0');
    // At most 12 characters are taken, so a longer name is cut and cannot run into the area
    // number. A name of exactly 12 has no terminating zero.
    name.copy(record.data(), std::min<std::size_t>(name.size(), 12));
    // The area number is stored low byte first, whatever the byte order of the machine running the
    // test.
    record[12] = static_cast<char>(area & 0xFF);
    record[13] = static_cast<char>(area >> 8);
    return record;
}

// The parameter changes only the length the records claim. The data keeps its layout of 800 bytes
// a record, so areaBytes(100) still gives 1600 bytes, and the claimed length is the one thing
// wrong with them.
std::string areaBytes(std::uint16_t recordLength = 800) {
    // Two records, because area 1 is described by the second one, at offset 800. The first carries
    // nothing but its length.
    std::string bytes(2 * 800, '\0');
    for (std::size_t record = 0; record < 2; ++record) {
        // The length is written low byte first at offsets 4 and 5 of both records: 800 is 0x0320,
        // so the bytes are 0x20 and 0x03.
        bytes[record * 800 + 4] = static_cast<char>(recordLength & 0xFF);
        bytes[record * 800 + 5] = static_cast<char>(recordLength >> 8);
    }
    // The path goes to offset 398 of the second record, byte 1198 of the file. Its 7 characters
    // are copied without a terminator; the zeros of the fill end it.
    std::string("c:\\pub\\").copy(bytes.data() + 800 + 398, 7);
    // The level's low byte stands at offset 798 of the second record, byte 1598. The last byte of
    // the file stays 0, so a reader taking two bytes, low one first, also gets 1.
    bytes[800 + 798] = 1;
    return bytes;
}

// A small system that works: its configuration lines and permission file
// can be changed before they are written.
class System {
public:
    // Lays out everything except the configuration and the permission file, which write() makes
    // later. A case can therefore replace or remove any of these files before the check, and its
    // change stays. The constructor body runs after all members are set up, so dir can be used
    // here although it is declared last.
    System() {
        std::filesystem::create_directory(dir.path() / "netmail");
        std::filesystem::create_directory(dir.path() / "outbound");
        dir.write("fido/wexpost/wexpost.hlp", "Write get NAME.\n");
        // The file is a.zip on disk but A.ZIP in FILES.BBS and in the index. The system counts as
        // free of problems, so names must be compared without regard to case.
        dir.write("fido/pub/a.zip", "zip");
        dir.write("fido/pub/FILES.BBS", "A.ZIP  A file to fetch\r\n");
        // The index and the area data belong together: the index puts A.ZIP in area 1, and the
        // area data gives area 1 the path c:\pub\, which the Drive line turns into fido/pub.
        dir.write("fido/filebase/files.idx", indexBytes("A.ZIP", 1));
        dir.write("fido/filebase/area.dat", areaBytes());
        // binkd's configuration, its outbound in an included file.
        std::filesystem::create_directories(dir.path() / "inbound/tmp");
        // This directory and the two inbound ones exist so that a case can set Outbound to one of
        // them and be told whose directory it is, not that it is missing.
        std::filesystem::create_directory(dir.path() / "insecure");
        // Covers forms the reader of this file has to cope with: a comment line, a domain that is
        // an alias and has no path, a quoted path with a comment behind it, and an include given
        // relative to this file. The outbound is not named here, so it is found only by following
        // the include.
        dir.write("binkd.cfg",
                  "# binkd.cfg\n"
                  "domain fido alias-for fidonet\n"
                  "inbound \"" +
                      (dir.path() / "inbound").string() +
                      "\"  # quoted\n"
                      "temp-inbound " +
                      (dir.path() / "inbound/tmp").string() +
                      "\n"
                      "include binkd.inc\n");
        // The keyword has a capital letter and the path ends in a slash, while wexpost.conf says
        // plain "outbound". Both must come out as the same directory, or the working system would
        // get a warning.
        dir.write("binkd.inc", "Domain fidonet " + (dir.path() / "outbound/").string() +
                                   " 2\ninbound-nonsecure " + (dir.path() / "insecure").string() +
                                   "\n");
    }

    std::vector<std::string> config = {
        "NetmailArea netmail",                          // 1
        "Address 2:240/1",                              // 2
        "LogFile wexpost.log",                          // 3
        std::string("Plugin ") + REAL_PLUGIN,           // 4
        "Drive c fido",                                 // 5
        "WexPost Permission c:\\wexpost\\wexpost.prm",  // 6
        "WexPost help c:\\wexpost\\wexpost.hlp",        // 7
        "WexPost maxfiles c:\\filebase\\files.idx",     // 8
        "WexPost areadat c:\\filebase\\area.dat",       // 9
        "WexPost gateway 2:240/99",                     // 10
        "Outbound outbound",                            // 11
        "BusyFile crashmail.prefs.busy",                // 12
    };
    std::string permissions =
        "rfc=*@example.com read=c:\\pub drive=c: limit=1m maxlevel=2\n"
        "fido=2:240/500* read=c:\\pub noread=c:\\pub\\a.zip drive=c: limit=100k maxlevel=2\n";

    std::filesystem::path configFile() const { return dir.path() / "wexpost.conf"; }
    std::filesystem::path permissionFile() const { return dir.path() / "fido/wexpost/wexpost.prm"; }
    // Where check looks for binkd's configuration without a BinkdConfig line.
    std::vector<std::filesystem::path> binkdPaths() const {
        // The first path is never created, so the check has to pass over it and go on to the
        // second.
        return {dir.path() / "missing.cfg", dir.path() / "binkd.cfg"};
    }

    // Writes both files anew from the two members, replacing what is on disk. Changes to config or
    // permissions have no effect on a check until this has run.
    void write() const {
        std::string text;
        for (const std::string &line : config) text += line + "\n";
        dir.write("wexpost.conf", text);
        dir.write("fido/wexpost/wexpost.prm", permissions);
    }

    // Writes first, so a second call sees whatever was changed since the first. A test that
    // prepares one of the two written files on disk, such as by taking away its read permission,
    // must call write() and checkConfiguration itself.
    std::vector<Problem> check() const {
        write();
        return checkConfiguration(configFile(), {}, binkdPaths());
    }

    // Public, because the cases change files below it directly. Every System has a directory of
    // its own, so cases do not see each other's files.
    TempDir dir;
};

// Puts each problem on an indented line of its own, for the messages of failed expectations;
// without problems it is empty. One test below also searches this text, since it holds file, line,
// severity and message together.
std::string listed(const std::vector<Problem> &problems) {
    std::string text;
    for (const Problem &problem : problems) text += "\n    " + formatProblem(problem);
    return text;
}

TEST(Check, AWorkingSystemHasNoProblem) {
    const System system;
    const std::vector<Problem> problems = system.check();
    EXPECT_TRUE(problems.empty()) << listed(problems);
    // An area without FILES.BBS is listed without descriptions: no problem.
    std::filesystem::remove(system.dir.path() / "fido/pub/FILES.BBS");
    // check() writes the configuration and the permission file again but not FILES.BBS, so the
    // file removed above is still gone here.
    EXPECT_TRUE(system.check().empty()) << listed(system.check());
}

// Names the file a problem is expected in. The real path is known only once a System exists, so
// the test turns this into a path for each case.
enum class In { Config, Permissions, FilesBbs };

// One way of breaking the working system and the problem it must bring. Further problems may
// appear beside it without failing the case, as one mistake can have other consequences.
struct BrokenCase {
    const char *name;
    std::function<void(System &)> breakIt;
    Severity severity;
    In file;
    int line;  // 0: the file as a whole
    // A part of the message, not all of it, so a case can leave out paths that differ from run to
    // run.
    const char *text;
};

// Stands for the help file's path below the system's directory.
constexpr const char *kResolvedHelp = "<the system's fido/wexpost/none.hlp>";

void setLine(System &system, int line, const std::string &text) {
    system.config[static_cast<std::size_t>(line - 1)] = text;
}

const BrokenCase kBrokenConfigurations[] = {
    // The host's own lines.
    {"unknown host keyword", [](System &s) { s.config.push_back("HelpFile x"); }, Severity::Error,
     In::Config, 13, "unknown keyword \"HelpFile\""},
    {"host keyword without value", [](System &s) { setLine(s, 3, "LogFile"); }, Severity::Error,
     In::Config, 3, "LogFile needs a path"},
    {"bad address", [](System &s) { setLine(s, 2, "Address 2:240"); }, Severity::Error, In::Config,
     2, "\"2:240\" is not an address"},
    {"no address", [](System &s) { setLine(s, 2, "# no address"); }, Severity::Error, In::Config, 0,
     "no Address line"},
    {"missing netmail area", [](System &s) { setLine(s, 1, "NetmailArea nowhere"); },
     Severity::Error, In::Config, 1, "nowhere does not exist"},
    {"a work directory others can write to",
     [](System &s) {
         // The parent directory exists already, so only the last part is made here.
         std::filesystem::create_directory(s.dir.path() / "netmail/.wexpost");
         // The mode is set in a separate step because a new directory's mode is cut by the umask,
         // which usually takes away write permission for others. The message expects exactly 0777.
         std::filesystem::permissions(s.dir.path() / "netmail/.wexpost",
                                      std::filesystem::perms::all);
     },
     Severity::Error, In::Config, 1,
     "netmail/.wexpost is writable by group or others (mode 0777): run refuses to start"},
    {"a stage directory that is a link",
     [](System &s) {
         std::filesystem::create_directories(s.dir.path() / "netmail/.wexpost");
         // The link points to a directory that exists, so the problem is that it is a link and not
         // that its target is missing.
         std::filesystem::create_directory_symlink("/tmp", s.dir.path() / "netmail/.wexpost/stage");
     },
     Severity::Error, In::Config, 1, "netmail/.wexpost/stage is a symbolic link"},
    {"log in a missing directory", [](System &s) { setLine(s, 3, "LogFile nowhere/w.log"); },
     Severity::Error, In::Config, 3, "nowhere does not exist"},
    {"no log", [](System &s) { setLine(s, 3, "# no log"); }, Severity::Warning, In::Config, 0,
     "no LogFile line"},
    {"missing drive directory", [](System &s) { s.config.push_back("Drive d /nonexistent"); },
     Severity::Error, In::Config, 13, "drive d: /nonexistent does not exist"},
    {"busy file in a missing directory",
     [](System &s) { setLine(s, 12, "BusyFile /nonexistent/cm.busy"); }, Severity::Error,
     In::Config, 12, "/nonexistent does not exist"},
    {"no busy file", [](System &s) { setLine(s, 12, "# no busy file"); }, Severity::Warning,
     In::Config, 0, "crashmail's is its configuration file's name plus .busy"},
    {"no outbound", [](System &s) { setLine(s, 11, "# no outbound"); }, Severity::Warning,
     In::Config, 0, "two requesters of one file in one mail cycle only the first receives it"},
    {"missing outbound", [](System &s) { setLine(s, 11, "Outbound nowhere"); }, Severity::Error,
     In::Config, 11, "nowhere does not exist"},
    {"plug-in that cannot be loaded",
     [](System &s) { setLine(s, 4, "Plugin /nonexistent/wexp32.so"); }, Severity::Error, In::Config,
     4, "cannot load the plug-in /nonexistent/wexp32.so"},
    // The plug-in's lines.
    {"keyword the plug-in does not know",
     [](System &s) { s.config.push_back("WexPost helpfile x"); }, Severity::Error, In::Config, 13,
     "unknown keyword \"helpfile\" of the plug-in"},
    {"path keyword without value", [](System &s) { setLine(s, 6, "WexPost Permission"); },
     Severity::Error, In::Config, 6, "Permission needs a value"},
    {"gateway that does not parse", [](System &s) { setLine(s, 10, "WexPost gateway garbage"); },
     Severity::Error, In::Config, 10, "gateway \"garbage\" is not an address"},
    {"gateway without point separator read leniently",
     [](System &s) { setLine(s, 10, "WexPost gateway 2:240"); }, Severity::Error, In::Config, 10,
     "the plug-in would read 2:240/0.0"},
    {"two words for one value",
     [](System &s) { setLine(s, 7, "WexPost help c:\\wexpost\\my help.hlp"); }, Severity::Error,
     In::Config, 7, "takes one value"},
    {"reply cap that is not a number",
     [](System &s) { s.config.push_back("WexPost maxreplies many"); }, Severity::Error, In::Config,
     13, "maxreplies \"many\" is not a number"},
    {"the program's own keyword", [](System &s) { s.config.push_back("WexPost msgidbase 1000 5"); },
     Severity::Error, In::Config, 13, "msgidbase is the program's own"},
    {"flag with a value", [](System &s) { s.config.push_back("WexPost KillOrig yes"); },
     Severity::Warning, In::Config, 13, "KillOrig takes no value"},
    {"debug left on", [](System &s) { s.config.push_back("WexPost debug"); }, Severity::Warning,
     In::Config, 0, "debug is set"},
    {"keyword given twice", [](System &s) { s.config.push_back("WexPost gateway 2:240/98"); },
     Severity::Warning, In::Config, 13, "gateway is given again (first on line 10)"},
    {"missing permission file",
     [](System &s) { setLine(s, 6, "WexPost Permission c:\\wexpost\\missing.prm"); },
     Severity::Error, In::Config, 6, "missing.prm) does not exist"},
    {"help file on a drive without Drive line",
     [](System &s) { setLine(s, 7, "WexPost help q:\\help.hlp"); }, Severity::Error, In::Config, 7,
     "drive q: has no Drive line"},
    {"help file that is a directory", [](System &s) { setLine(s, 7, "WexPost help c:\\pub"); },
     Severity::Error, In::Config, 7, "is not a regular file"},
    {"relative help path counts from the configuration's directory",
     [](System &s) { setLine(s, 7, "WexPost help fido/wexpost/none.hlp"); }, Severity::Error,
     In::Config, 7, kResolvedHelp},
    {"no permission file", [](System &s) { setLine(s, 6, "# none"); }, Severity::Warning,
     In::Config, 0, "everyone is admitted with no rights"},
    {"no help file", [](System &s) { setLine(s, 7, "# none"); }, Severity::Warning, In::Config, 0,
     "help commands get no answer"},
    {"index without area data", [](System &s) { setLine(s, 9, "# none"); }, Severity::Warning,
     In::Config, 0, "maxfiles and areadat work only together"},
    {"area data with short records",
     [](System &s) { s.dir.write("fido/filebase/area.dat", areaBytes(100)); }, Severity::Error,
     In::Config, 9, "record length of 100"},
    {"index naming an area without download path",
     [](System &s) { s.dir.write("fido/filebase/files.idx", indexBytes("B.ZIP", 7)); },
     Severity::Warning, In::Config, 8, "names 1 area without a download path"},
    // The descriptions of an area's files.
    {"FILES.BBS naming a file not there",
     [](System &s) {
         // Of the three lines, A.ZIP is in the directory and GHOST.ZIP is not. The third starts
         // with a blank and a bar and continues the description above it; were it taken for a
         // name, the count would be 2 and not 1.
         s.dir.write("fido/pub/FILES.BBS", "A.ZIP a file\nGHOST.ZIP gone\n  | long ago\n");
     },
     Severity::Warning, In::FilesBbs, 0,
     "names 1 file not in the directory of area 1 (never listed): GHOST.ZIP"},
    {"FILES.BBS without a file of the index",
     [](System &s) {
         // The file is put on disk as well as in the index, so the one thing it lacks is a
         // description.
         s.dir.write("fido/pub/b.zip", "zip");
         // Two records of 16 bytes, one behind the other, both in area 1. FILES.BBS still
         // describes only A.ZIP, which leaves B.ZIP as the 1 file counted.
         s.dir.write("fido/filebase/files.idx", indexBytes("A.ZIP", 1) + indexBytes("B.ZIP", 1));
     },
     Severity::Warning, In::FilesBbs, 0,
     "has no description for 1 file of area 1 (listed without one): B.ZIP"},
    // The permission file.
    {"unknown permission key",
     [](System &s) { s.permissions = "fido=2:240/* read=c:\\pub limt=1m\n"; }, Severity::Error,
     In::Permissions, 1, "unknown key \"limt=\""},
    {"entry without =", [](System &s) { s.permissions = "fido=2:240/* read c:\\pub limit=1m\n"; },
     Severity::Error, In::Permissions, 1, "\"read\" is not an entry KEY=VALUE"},
    {"read list naming nothing",
     [](System &s) { s.permissions = "\nfido=2:240/* read=c:\\pub|c:\\gone limit=1m\n"; },
     Severity::Error, In::Permissions, 2, "read entry c:\\gone names nothing that exists"},
    {"noread list naming nothing",
     [](System &s) { s.permissions = "fido=2:240/* read=c:\\pub noread=c:\\pub\\priv limit=1m\n"; },
     Severity::Warning, In::Permissions, 1, "noread entry c:\\pub\\priv names nothing that exists"},
    {"read entry on an unmapped drive",
     [](System &s) { s.permissions = "fido=2:240/* read=d:\\pub limit=1m\n"; }, Severity::Error,
     In::Permissions, 1, "drive d: has no Drive line"},
    {"read entry that is not plain",
     [](System &s) { s.permissions = "fido=2:240/* read=c:\\pub\\..\\pub limit=1m\n"; },
     Severity::Error, In::Permissions, 1, "never matches: requested paths are compared"},
    {"read entry without drive behind drive=",
     [](System &s) { s.permissions = "fido=2:240/* read=\\pub drive=c: limit=1m\n"; },
     Severity::Error, In::Permissions, 1, "names no drive"},
    {"relative read entry",
     [](System &s) { s.permissions = "fido=2:240/* read=pub drive=c: limit=1m\n"; },
     Severity::Error, In::Permissions, 1, "never matches"},
    {"fido pattern that cannot match",
     [](System &s) { s.permissions = "fido=2:240/x* read=c:\\pub limit=1m\n"; }, Severity::Error,
     In::Permissions, 1, "fido=2:240/x* can never match"},
    {"fido pattern with separators out of order",
     [](System &s) { s.permissions = "fido=2/240:1 read=c:\\pub limit=1m\n"; }, Severity::Error,
     In::Permissions, 1, "can never match"},
    {"empty rfc pattern", [](System &s) { s.permissions = "rfc= read=c:\\pub limit=1m\n"; },
     Severity::Error, In::Permissions, 1, "rfc= without a pattern matches no one"},
    {"rfc pattern without @",
     [](System &s) { s.permissions = "rfc=example.com read=c:\\pub limit=1m\n"; },
     Severity::Warning, In::Permissions, 1, "write rfc=*@example.com"},
    {"commented rule", [](System &s) { s.permissions = "# fido=2:240/* read=c:\\pub\n"; },
     Severity::Error, In::Permissions, 1, "looks like a comment"},
    {"line without requester", [](System &s) { s.permissions = "read=c:\\pub limit=1m\n"; },
     Severity::Error, In::Permissions, 1, "names no requester"},
    {"tab between entries",
     [](System &s) { s.permissions = "fido=2:240/*\tread=c:\\pub limit=1m\n"; }, Severity::Error,
     In::Permissions, 1, "a tab does not separate entries"},
    {"no limit", [](System &s) { s.permissions = "fido=2:240/* read=c:\\pub\n"; },
     Severity::Warning, In::Permissions, 1, "no limit=: the limit is 0 bytes"},
    {"limit that is no number",
     [](System &s) { s.permissions = "fido=2:240/* read=c:\\pub limit=lots\n"; }, Severity::Error,
     In::Permissions, 1, "limit=lots is not a number of bytes"},
    {"daily quota that is no number of bytes",
     [](System &s) { s.permissions = "fido=2:240/* limit=1m dailybytes=much\n"; }, Severity::Error,
     In::Permissions, 1, "dailybytes=much is not a number of bytes"},
    {"daily mails that are no number",
     [](System &s) { s.permissions = "fido=2:240/* limit=1m dailymails=-2\n"; }, Severity::Error,
     In::Permissions, 1, "dailymails=-2 is not a number"},
    {"gateway's daily quota that is no size",
     [](System &s) { s.config.push_back("WexPost gatewaydailybytes 5x"); }, Severity::Error,
     In::Config, 13, "gatewaydailybytes \"5x\" is not a size"},
    {"maxlevel that is no number",
     [](System &s) { s.permissions = "fido=2:240/* limit=1m maxlevel=high\n"; }, Severity::Error,
     In::Permissions, 1, "maxlevel=high is not a number"},
    {"drive on an unmapped letter",
     [](System &s) { s.permissions = "fido=2:240/* drive=q: limit=1m\n"; }, Severity::Error,
     In::Permissions, 1, "drive=q:: drive q: has no Drive line"},
    {"line after a catch-all",
     [](System &s) { s.permissions = "fido=* limit=1m\nfido=2:240/5 limit=2m\n"; },
     Severity::Warning, In::Permissions, 2, "never reached: line 1 admits every"},
    {"drive prefix carried over",
     [](System &s) {
         // The first rule sets drive=c: and the second has no drive= of its own, so the first
         // one's prefix is still in force there. The two addresses differ, which keeps the second
         // rule from being reported as never reached.
         s.permissions = "fido=2:240/5 drive=c: limit=1m\nfido=2:240/6 read=c:\\pub limit=1m\n";
     },
     Severity::Warning, In::Permissions, 2, "carries over"},
    {"no rule at all", [](System &s) { s.permissions = "# nobody\n"; }, Severity::Warning,
     In::Permissions, 0, "holds no rule"},
    // Permission-file lines that serve nothing.
    {"limit of zero", [](System &s) { s.permissions = "fido=2:240/* read=c:\\pub limit=0\n"; },
     Severity::Warning, In::Permissions, 1, "limit=0 refuses every file but an empty one"},
    {"limit of zero kilobytes",
     [](System &s) { s.permissions = "\nfido=2:240/* read=c:\\pub limit=00k\n"; },
     Severity::Warning, In::Permissions, 2, "limit=00k refuses every file"},
    {"read list below a noread entry",
     [](System &s) { s.permissions = "fido=2:240/* read=c:\\pub noread=c:\\ limit=1m\n"; },
     Severity::Warning, In::Permissions, 1, "the noread list covers the whole read list"},
    {"noread naming the read directory's content",
     [](System &s) { s.permissions = "fido=2:240/* read=c:\\pub noread=C:/PUB/ limit=1m\n"; },
     Severity::Warning, In::Permissions, 1, "the noread list covers the whole read list"},
    {"one read entry of two covered",
     [](System &s) {
         // The noread entry c:\wex is not a parent directory of c:\wexpost but just the start of
         // its name, and that is enough to cover it. The other read entry, c:\pub, stays readable,
         // so the warning is about one entry and not the whole list.
         s.permissions = "fido=2:240/* read=c:\\pub|c:\\wexpost noread=c:\\wex limit=1m\n";
     },
     Severity::Warning, In::Permissions, 1,
     "read entry c:\\wexpost lies within noread entry c:\\wex (noread wins): it serves nothing"},
    // The outbound beside binkd's configuration.
    {"outbound that is not binkd's",
     [](System &s) {
         // The directory has to exist, or the outbound would be reported as missing and not as
         // different from binkd's.
         std::filesystem::create_directory(s.dir.path() / "elsewhere");
         setLine(s, 11, "Outbound elsewhere");
     },
     Severity::Warning, In::Config, 11, "elsewhere is not binkd's"},
    {"outbound that is binkd's inbound", [](System &s) { setLine(s, 11, "Outbound inbound"); },
     Severity::Warning, In::Config, 11, "is binkd's inbound ("},
    {"outbound that is binkd's temporary inbound",
     [](System &s) { setLine(s, 11, "Outbound inbound/tmp/"); }, Severity::Warning, In::Config,
     11, "is binkd's temp-inbound ("},
    {"outbound that is binkd's inbound for unknown nodes, in an include",
     [](System &s) { setLine(s, 11, "Outbound insecure"); }, Severity::Warning, In::Config, 11,
     "is binkd's inbound-nonsecure ("},
    {"outbound of another zone than the first address's",
     [](System &s) { setLine(s, 2, "Address 1:240/1 2:240/1"); }, Severity::Warning, In::Config,
     11, "is that of zone 2"},
    {"binkd configuration whose outbound lies in a missing include",
     [](System &s) { std::filesystem::remove(s.dir.path() / "binkd.inc"); }, Severity::Warning,
     In::Config, 11, "names no outbound (domain NAME PATH ZONE) (not read: "},
    {"no outbound line beside binkd", [](System &s) { setLine(s, 11, "# no outbound"); },
     Severity::Warning, In::Config, 0, "(binkd's outbound: "},
    {"BinkdConfig naming a missing file", [](System &s) { s.config.push_back("BinkdConfig x.cfg"); },
     Severity::Warning, In::Config, 13, "x.cfg cannot be read (No such file or directory)"},
    {"BinkdConfig naming another binkd's",
     [](System &s) {
         // This file names another outbound for the same zone 2, so the system's own outbound no
         // longer agrees with it. The warning belongs to the Outbound line, 11, and not to the
         // BinkdConfig line, 13.
         s.dir.write("other.cfg", "domain fidonet /var/spool/other/outb 2\n");
         s.config.push_back("BinkdConfig other.cfg");
     },
     Severity::Warning, In::Config, 11, "/var/spool/other/outb"},
};

// The expectation inside the loop does not end the test, so one run shows all the cases that fail,
// with the name of each and the problems it really got.
TEST(Check, EachBrokenConfigurationIsReportedWithFileAndLine) {
    for (const BrokenCase &c : kBrokenConfigurations) {
        // Made anew in every round, because the cases change both the members and the files on
        // disk.
        System system;
        c.breakIt(system);
        const std::vector<Problem> problems = system.check();
        // The path is compared whole with the one in the problem, so a problem reported for the
        // wrong file does not count even if its line and text fit.
        const std::filesystem::path file = c.file == In::Config ? system.configFile()
                                           : c.file == In::Permissions
                                               ? system.permissionFile()
                                               : system.dir.path() / "fido/pub/FILES.BBS";
        std::string text = c.text;
        // The help path was given relative to the configuration's directory, and the message must
        // show it resolved. That path contains the temporary directory, so it is put together here
        // in place of the marker. The comparison is of the characters, since text is a
        // std::string.
        if (text == kResolvedHelp) text = (system.dir.path() / "fido/wexpost/none.hlp").string();
        // One and the same problem must match in severity, file, line and text. An error that
        // becomes a warning therefore fails its case, as does the right text on the wrong line.
        const bool found = std::any_of(problems.begin(), problems.end(), [&](const Problem &p) {
            return p.severity == c.severity && p.file == file && p.line == c.line &&
                   p.text.find(text) != std::string::npos;
        });
        EXPECT_TRUE(found) << c.name << ": expected " << file.string() << ":" << c.line << " "
                           << text << "\n  got:" << listed(problems);
    }
}

// A mistake is one problem: a line that cannot be read brings no second
// error about the setting it would have given.
TEST(Check, EachProblemIsReportedOnce) {
    // The first text must be found in exactly one problem, the second in none. "Address 2:240"
    // shows why: the line gives no usable address, but it is there, so "no Address line" would be
    // a second and misleading error.
    const struct {
        const char *name;
        std::function<void(System &)> breakIt;
        const char *reported;
        const char *notReported;
    } cases[] = {
        {"bad address", [](System &s) { setLine(s, 2, "Address 2:240"); }, "is not an address",
         "no Address line"},
        {"netmail area without its directory", [](System &s) { setLine(s, 1, "NetmailArea"); },
         "NetmailArea needs a path", "no NetmailArea line"},
    };
    for (const auto &c : cases) {
        System system;
        c.breakIt(system);
        const std::vector<Problem> problems = system.check();
        // Counts problems, not occurrences: a text found twice in one message counts once. The
        // result is signed, so it can be compared with a plain 1 or 0.
        const auto count = [&](const char *text) {
            return std::count_if(problems.begin(), problems.end(), [&](const Problem &p) {
                return p.text.find(text) != std::string::npos;
            });
        };
        EXPECT_EQ(count(c.reported), 1) << c.name << listed(problems);
        EXPECT_EQ(count(c.notReported), 0) << c.name << listed(problems);
    }
}

TEST(Check, APermissionFileThatCannotBeReadIsOneErrorWithTheReason) {
    // The test depends on the file's mode refusing the read, and a process with root's rights is
    // not held to the mode.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    System system;
    // The file must be written before its permissions are taken away. From here on check() cannot
    // be used, as it would try to write the file again; checkConfiguration is called directly.
    system.write();
    std::filesystem::permissions(system.permissionFile(), std::filesystem::perms::none);
    const std::vector<Problem> problems =
        checkConfiguration(system.configFile(), {}, system.binkdPaths());
    // Counts all problems that mention the file, whatever their wording, so an extra one about
    // missing rules or rights would fail here.
    ASSERT_EQ(std::count_if(problems.begin(), problems.end(),
                            [&](const Problem &p) {
                                return p.text.find("wexpost.prm") != std::string::npos;
                            }),
              1)
        << listed(problems);
    EXPECT_NE(listed(problems).find(":6: error: the permission file c:\\wexpost\\wexpost.prm (" +
                                    system.permissionFile().string() +
                                    ") cannot be read: Permission denied"),
              std::string::npos)
        << listed(problems);
}

// Without a BinkdConfig line the first of binkd's usual files that exists
// is read; none there, nothing is compared.
TEST(Check, BinkdsUsualConfigurationIsReadWhenItExists) {
    System system;
    // The directory exists and is binkd's inbound, so the warning depends on binkd's configuration
    // having been read. With the usual outbound both checks below would be silent and prove
    // nothing.
    setLine(system, 11, "Outbound inbound");
    system.write();
    // Looks for any mention of binkd, not one wording, so the second check also rules out a
    // complaint that its configuration was not found.
    const auto binkdWarning = [](const std::vector<Problem> &problems) {
        return std::any_of(problems.begin(), problems.end(), [](const Problem &p) {
            return p.text.find("binkd") != std::string::npos;
        });
    };
    // The same files are checked twice, and only the list of places to look differs: the first
    // list ends in binkd.cfg, which exists, and the second holds nothing but the missing file.
    EXPECT_TRUE(binkdWarning(checkConfiguration(system.configFile(), {}, system.binkdPaths())));
    EXPECT_FALSE(binkdWarning(
        checkConfiguration(system.configFile(), {}, {system.dir.path() / "missing.cfg"})));
}

// Each line the robot refuses to apply (the plug-in's tests feed the same
// cases to the robot) is an error of check, on its line, with the robot's
// reason.
TEST(Check, ReportsEachLineTheRobotRefuses) {
    for (const wexpost::testing::RefusalCase &c : wexpost::testing::permissionRefusalCases()) {
        System system;
        // Replaces the default rules and is not added to them, so the refused line stands at
        // kRefusedLine in the file.
        system.permissions = wexpost::testing::permissionFileRefusing(c);
        const std::vector<Problem> problems = system.check();
        const bool found = std::any_of(problems.begin(), problems.end(), [&](const Problem &p) {
            // Severity, file, line and reason must all fit one problem. A reason that the robot
            // changes has to change in check too, since both are held to the same list.
            return p.severity == Severity::Error && p.file == system.permissionFile() &&
                   p.line == wexpost::testing::kRefusedLine &&
                   p.text.find(c.reason) != std::string::npos;
        });
        EXPECT_TRUE(found) << c.name << ": expected line " << wexpost::testing::kRefusedLine << " "
                           << c.reason << "\n  got:" << listed(problems);
    }
}

// A line over the bound whose requester key stands behind the bound: the
// robot refuses it, and check still reads all of it as a rule.
TEST(Check, ALineOverTheBoundIsRefusedAndStillReadWhole) {
    System system;
    // The text before the fido key is 70015 characters long: 14 up to and including "x=", 70000
    // times x and a blank. The key thus starts well past 65536, and a check that cut the line
    // there would not see it.
    system.permissions = "read=c:\\pub x=" + std::string(70000, 'x') + " fido=2:240/* limit=1m\n";
    const std::vector<Problem> problems = system.check();
    const auto has = [&](std::string_view text) {
        return std::any_of(problems.begin(), problems.end(), [&](const Problem &p) {
            return p.line == 1 && p.text.find(text) != std::string::npos;
        });
    };
    // The two expectations belong together: the first shows that the bound is applied, the second
    // that the requester key behind it was still found.
    EXPECT_TRUE(has("never applied (it is longer than 65536 characters)")) << listed(problems);
    EXPECT_FALSE(has("names no requester")) << listed(problems);
}

// A line no requester matches is never refused, so check reports no refusal
// of it however long its lists are.
TEST(Check, ALineThatMatchesNoOneIsNoRefusal) {
    System system;
    system.permissions += "read=" + std::string(600, 'p') + " limit=1m\n";
    for (const Problem &problem : system.check())
        EXPECT_EQ(problem.text.find("never applied"), std::string::npos) << formatProblem(problem);
}

TEST(Check, TheCommandPrintsEachProblemAndFailsOnlyOnErrors) {
    System system;
    system.config.push_back("WexPost helpfile x");
    // Called for writing the files; its result is not needed. The command below reads the
    // configuration from disk, so without this it would not see the changed lines.
    system.check();
    ::testing::internal::CaptureStdout();
    // Standard output is captured around this call. The capture has to be ended by fetching the
    // text before another one is started, as the three parts of this test do in turn.
    EXPECT_EQ(reportOutcome(checkCommand(system.configFile(), {}, system.binkdPaths())),
              kExitFailure);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find(system.configFile().string() +
                          ":13: error: unknown keyword \"helpfile\" of the plug-in\n"),
              std::string::npos)
        << output;
    // The last line gives both totals, with singular and plural formed separately: "1 error, 0
    // warnings" here, "0 errors, 1 warning" further down.
    EXPECT_TRUE(output.ends_with("1 error, 0 warnings\n")) << output;

    system.config.back() = "WexPost debug";  // a warning only
    system.check();
    ::testing::internal::CaptureStdout();
    // A warning is printed and counted, yet the exit status stays that of success.
    EXPECT_EQ(reportOutcome(checkCommand(system.configFile(), {}, system.binkdPaths())), kExitOk);
    EXPECT_TRUE(::testing::internal::GetCapturedStdout().ends_with("0 errors, 1 warning\n"));

    // Back to the twelve lines of the working system.
    system.config.pop_back();
    system.check();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(reportOutcome(checkCommand(system.configFile(), {}, system.binkdPaths())), kExitOk);
    // Compares the whole output, so a total such as "0 errors, 0 warnings" must not be printed
    // beside this sentence.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              system.configFile().string() + ": no problems found\n");
}

TEST(Check, AConfigurationThatCannotBeReadIsOneError) {
    TempDir dir;
    // No System is needed, as the file does not exist. Without a configuration there must be no
    // further errors about settings that are absent, hence exactly one problem.
    const std::vector<Problem> problems = checkConfiguration(dir.path() / "none.conf");
    // Ends the test when the count is wrong, so problems[0] is not read from an empty list.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].severity, Severity::Error);
    EXPECT_NE(problems[0].text.find("cannot be read"), std::string::npos);
}

// What run refuses to start with: it would admit everyone, or serve nothing.
TEST(Check, ServingProblemsAreAMissingPermissionFileAndAMissingDrive) {
    System system;
    // Writes the files that loadConfig reads next; what it finds is checked elsewhere.
    system.check();
    auto config = loadConfig(system.configFile());
    ASSERT_TRUE(config) << config.error();
    // servingProblems works on the loaded configuration and not on its file, so it has to be
    // loaded again after a change.
    EXPECT_TRUE(servingProblems(*config).empty());

    setLine(system, 6, "WexPost Permission c:\\wexpost\\missing.prm");
    system.config.push_back("Drive d /nonexistent");
    system.check();
    config = loadConfig(system.configFile());
    // Loading still succeeds: that a named file or directory is missing does not make the
    // configuration unreadable, and is left to servingProblems to find.
    ASSERT_TRUE(config) << config.error();
    const std::vector<Problem> problems = servingProblems(*config);
    ASSERT_EQ(problems.size(), 2u) << listed(problems);
    // The drive comes first although its line is the later one, so the problems are not sorted by
    // line number.
    EXPECT_EQ(problems[0].line, 13);
    EXPECT_NE(problems[0].text.find("drive d: /nonexistent does not exist"), std::string::npos);
    EXPECT_EQ(problems[1].line, 6);
    EXPECT_NE(problems[1].text.find("missing.prm"), std::string::npos);
    // The message also gives the consequence, that everyone would be admitted, and not just the
    // missing file.
    EXPECT_NE(problems[1].text.find("everyone would be admitted"), std::string::npos);
}

}  // namespace
}  // namespace wexpost::host
