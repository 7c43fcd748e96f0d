// Texts of hostile mail through the real plug-in's log lines into `wexpost
// stats`: whatever a sender puts into a name, a REPLYTO line or the path of
// a file, stats names exactly the requester and the file the log names, and
// neither the log nor what stats prints holds a byte a terminal acts on.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "host/area/msg_format.h"
#include "host/commands/outcome.h"
#include "host/commands/run.h"
#include "host/commands/stats.h"
#include "host/common/exit_status.h"
#include "host/config/host_config.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::tossedMessage;

// Whether a text holds a byte outside printable ASCII other than a line feed.
bool holdsUnprintable(std::string_view text) {
    // The cast gives values from 0 to 255 whether or not char is signed, so that 0xFC is caught by
    // the upper bound. Tab, carriage return and DEL count as unprintable too.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c != '\n' && (byte < 0x20 || byte > 0x7E);
    });
}

// Each case fills in either sender or replyTo, and so chooses its way to the robot. The last two
// members are in the log's quoted form, not the raw text that was sent.
struct Case {
    const char *what;
    std::string sender;     // the From name of a direct request; empty: through the gateway
    std::string replyTo;    // the name of the gateway's REPLYTO line
    std::string file;       // under c:\pub
    std::string requester;  // as the log and stats name it
    std::string path;       // likewise
};

// The permissions and the configuration are written once and serve all cases; the area, the log
// and the requested file are made anew for each.
class LogQuotingTest : public ::testing::Test {
protected:
    LogQuotingTest() {
        // Direct senders and those behind the gateway may both read c:\pub, so a request is
        // granted by either way and the log has a file to name.
        dir_.write("fido/wexpost.prm",
                   "fido=* read=c:\\pub drive=c: limit=1m\nrfc=* read=c:\\pub drive=c: limit=1m\n");
        dir_.write("wexpost.conf",
                   "NetmailArea netmail\nAddress 2:240/1\nLogFile wexpost.log\nDrive c fido\n"
                   "Plugin " REAL_PLUGIN
                   "\nWexPost Permission c:\\wexpost.prm\nWexPost gateway 2:240/99\n");
    }

    // The message is always 2.msg, in a netmail directory that the caller must have created.
    void request(const Case &c) {
        StoredMessage message = tossedMessage();
        message.toName = "wexpost";
        // The file name goes in raw and without quotes; the robot takes "a: b.txt" with its blank
        // as one name.
        const std::string body = "get c:\\pub\\" + c.file + "\r";
        if (!c.sender.empty()) {
            message.fromName = c.sender;
            // The literal is split after \x01 because F is a hexadecimal digit: \x01F would be
            // read as a single escape. FMPT 1 gives the point in the expected address 2:240/500.1.
            message.text =
                "\x01INTL 2:240/1 2:240/500\r\x01"
                "FMPT 1\r" +
                body;
        } else {
            message.fromName = "UUCP";
            // Node and point make the origin 2:240/99.0, the address on the configuration's
            // gateway line. The requester is then named by the REPLYADDR address, followed by the
            // gateway and the REPLYTO name.
            message.origNode = 99;
            message.origPoint = 0;
            message.text =
                "\x01INTL 2:240/1 2:240/99\r\x01REPLYADDR joe@example.com\r"
                "\x01REPLYTO 2:240/99 " +
                c.replyTo + "\r" + body;
        }
        dir_.write("netmail/2.msg", encodeMessage(message));
    }

    int run() {
        const auto config = loadConfig(dir_.path() / "wexpost.conf");
        EXPECT_TRUE(config) << config.error();
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // above and the function left before config is dereferenced.
        if (!config) return -1;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = reportOutcome(runCommand(*config, {}));
        // Both captures have to be ended, even though standard output is dropped, because
        // GoogleTest allows only one at a time for each stream and the next case starts new ones.
        errors_ = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        return status;
    }

    TempDir dir_;
    std::string errors_;
};

TEST_F(LogQuotingTest, StatsNamesTheRealRequesterAndFile) {
    // A text that could be misread is put in quotes, with backslashes doubled and other bytes as
    // \x and two digits: the carriage return after Mal becomes \x0d. A plain path such as
    // c:\pub\a.txt stays as it is, with single backslashes.
    const Case cases[] = {
        {"a name with the log's separator", R"(Bob: c:\sysop\x.txt)", "", "a.txt",
         R"("Bob: c:\\sysop\\x.txt", 2:240/500.1)", R"(c:\pub\a.txt)"},
        {"a name with an arrow", "Eve -> denied", "", "a.txt", R"("Eve -> denied", 2:240/500.1)",
         R"(c:\pub\a.txt)"},
        {"a name with terminal escapes", "\x1b]0;pwned\x07\x1b[2J", "", "a.txt",
         R"("\x1b]0;pwned\x07\x1b[2J", 2:240/500.1)", R"(c:\pub\a.txt)"},
        {"a name with a line end", "Mal\r: c:\\pub\\b.txt -> attached", "", "a.txt",
         R"("Mal\x0d: c:\\pub\\b.txt -> attached", 2:240/500.1)", R"(c:\pub\a.txt)"},
        {"a name of 8-bit bytes", "M\xfc\x9bller", "", "a.txt", R"("M\xfc\x9bller", 2:240/500.1)",
         R"(c:\pub\a.txt)"},
        {"a REPLYTO name with the separator", "", R"(UUCP: c:\sysop)", "a.txt",
         R"(joe@example.com via 2:240/99.0 - "UUCP: c:\\sysop")", R"(c:\pub\a.txt)"},
        {"a file name with the separator", "", "UUCP", "a: b.txt",
         "joe@example.com via 2:240/99.0 - UUCP", R"("c:\\pub\\a: b.txt")"},
        {"a file name with an arrow", "", "UUCP", "x -> y.txt",
         "joe@example.com via 2:240/99.0 - UUCP", R"("c:\\pub\\x -> y.txt")"},
        {"a file name with a quote", "", "UUCP", "q\"t.txt",
         "joe@example.com via 2:240/99.0 - UUCP", R"("c:\\pub\\q\"t.txt")"},
        {"a file name with terminal escapes", "", "UUCP", "e\x1b[2J.txt",
         "joe@example.com via 2:240/99.0 - UUCP", R"("c:\\pub\\e\x1b[2J.txt")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Replies and log lines of the case before would otherwise remain, and the counts of one
        // requester and one file below would no longer hold.
        std::filesystem::remove_all(dir_.path() / "netmail");
        std::filesystem::create_directory(dir_.path() / "netmail");
        std::filesystem::remove(dir_.path() / "wexpost.log");
        // Ten bytes, the size that the statistics must report for the file.
        dir_.write("fido/pub/" + c.file, "0123456789");
        request(c);
        ASSERT_EQ(run(), kExitOk) << errors_;

        const std::string log = readFile(dir_.path() / "wexpost.log");
        EXPECT_FALSE(holdsUnprintable(log)) << log;
        LogStatistics statistics(std::nullopt, {2026, 12, 31});
        std::istringstream in(log);
        statistics.read(in);
        // A separator or arrow taken from a name would split the line in the wrong place and give
        // a wrong name or count. The size is asserted first because the element is accessed next.
        ASSERT_EQ(statistics.requesters().size(), 1u) << log;
        EXPECT_EQ(statistics.requesters()[0].name, c.requester) << log;
        EXPECT_EQ(statistics.requesters()[0].mails, 1);
        EXPECT_EQ(statistics.requesters()[0].files, 1) << log;
        ASSERT_EQ(statistics.files().size(), 1u) << log;
        EXPECT_EQ(statistics.files()[0].path, c.path) << log;
        EXPECT_EQ(statistics.files()[0].bytes, 10);

        // The printed text is checked for itself: a log without control bytes does not prove that
        // the escapes are still in place once stats has read the names and printed them.
        std::ostringstream printed;
        statistics.print(printed);
        EXPECT_FALSE(holdsUnprintable(printed.str())) << printed.str();
        EXPECT_NE(printed.str().find("1 request mail from 1 requester, 1 file sent, 10 bytes"),
                  std::string::npos)
            << printed.str();
        // Removed by its raw name, so that the next case finds only its own file in c:\pub.
        std::filesystem::remove(dir_.path() / "fido/pub" / c.file);
    }
}

}  // namespace
}  // namespace wexpost::host
