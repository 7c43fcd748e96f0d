// The robot's account of every request mail and every command in the host's
// log, so that a sysop can tell who asked for what, what came of it, and how
// many bytes went out. One line each; the requester is named as the
// request's own log line names it:
//
//   get for Joe User, 2:240/500.1: c:\pub\a.zip -> attached, 1234 bytes
//   get for joe@example.com via 2:240/99.0 - UUCP: c:\pub\b.bin -> sent as 4 parts, 9000 bytes
//   get for ...: c:\pub\x.zip -> not found
//   get for ...: c:\sysop\s.txt -> access violation (outside the read list)
//   get for ...: c:\pub\big.bin -> limit violation, 300000 bytes (limit 102400 bytes per mail)
//   get for ...: c:\pub\huge.bin -> too many replies, the mail ends here
//   get for ...: c:\pub\b.bin -> sent as 2 parts (3,7 of 4), 4590 bytes
//   get for ...: c:\pub\b.bin -> bad parts list 5-3 (the file has 4 parts at part size 1024)
//   get for ...: c:\pub\big.bin -> quota exceeded, 300000 bytes (50000 bytes of files a day)
//   get for ...: c:\pub\a.zip -> bad parts list 2 (the file is attached whole)
//   sum for ...: c:\pub\b.bin -> sent
//   help for ... -> sent
//   help for ...: c:\wexpost\wexpost.hlp -> not answered (cannot read the help file)
//   status for ... -> sent
//   size for ...: 10k -> parts of 10240 bytes
//   list for ... -> 3 areas, 120 files
//   list for ...: 2 -> 40 files
//   list for ...: 2 -> 5000 files, 1200 left out
//   find for ...: nodelist zip -> 3 files
//   find for ... -> no words
//   request from ... -> done, 4 commands, 1 file sent, 9000 bytes
//   request from ... -> done, 0 commands, 0 files sent, 0 bytes, 3 lines not understood
//   request from ... -> denied
//   request from ... -> quota exceeded (20 request mails a day)
//   request from WexPost, 2:240/2.0 -> not answered (mail from another robot)
//
// The path is the one the robot resolved (the one its replies name); the
// outcome behind the last " -> " is always one of the texts above. Every
// text of the mail (a name, REPLYADDR, the path, an argument) stands bare or
// quoted as base/log_text.h says, so that the first ": " and the last " -> "
// outside quotes always split a line where it was joined:
//
//   get for "Bob: c:\\sysop\\x.txt", 2:240/6.0: c:\pub\a.zip -> attached, 10 bytes
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/request_state.h"
#include "core/steps.h"

namespace wexpost {

// The requester as the log names it: "NAME, z:n/f.p" for a direct one,
// "REPLYADDR via z:n/f.p - NAME" for one behind the gateway; NAME and
// REPLYADDR quoted for the log.
std::string requesterText(const RequestState &request);

// What a get or sum command came to, for its log line.
struct FileOutcome {
    RequestStep step = RequestStep::Done;  // the last step of its sequence before Done
    std::int64_t bytes = 0;  // added to the mail's total of files sent (get) or summed (sum)
    std::int32_t limit = 0;  // the requester's byte limit
    std::string_view why;    // why access was refused
    std::string_view quota;  // the daily quota that refused the file
    // The parts of the file's delivery (1 for an attach), the parts sent, the
    // part size (0 for an attach), and the parts list: as sent, or as
    // written when it named none of the parts; empty for every part.
    std::uint64_t partsTotal = 0;
    std::uint64_t partsSent = 0;
    std::uint32_t partSize = 0;
    std::string_view parts;
};

// The lines of one request mail, and its tally for the closing line.
class CommandLog {
public:
    explicit CommandLog(const RequestState &request) : request_(request) {}

    // A get command: the path it resolved to and what came of it.
    void get(std::string_view path, const FileOutcome &outcome);
    // A sum command, likewise; a sum sends no file.
    void sum(std::string_view path, const FileOutcome &outcome);
    void help();
    void status();
    // A help or status command that the cap on replies refused: the mail
    // ends there.
    void tooManyReplies(std::string_view word);
    // A size command, after the part size was set from `argument`.
    void size(std::string_view argument);
    // A list or find command: its argument (the area, the words) and what
    // came of it.
    void listing(std::string_view word, std::string_view argument, std::string_view outcome);

    // The closing line of a refused mail, or of one whose commands were run;
    // `notUnderstood` lines of it held no command.
    void denied();
    // The closing line of a mail refused whole by the daily quota `why`.
    void quotaExceeded(std::string_view why);
    void done(int notUnderstood);

private:
    static std::string fileOutcome(const FileOutcome &outcome);
    void command(std::string_view word, std::string_view object, std::string_view outcome);

    const RequestState &request_;
    int commands_ = 0;
    int files_ = 0;
    std::int64_t bytes_ = 0;
};

// The line of a mail for the robot that it does not answer, and why; with
// the error mark '!' where the mail looks forged.
void logNotAnswered(const MessageHeader &header, std::string_view why, char mark = ' ');

}  // namespace wexpost
