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
//   request from ... -> denied
//   request from WexPost, 2:240/2.0 -> not answered (mail from another robot)
//
// The path is the one the robot resolved (the one its replies name); the
// outcome behind the last " -> " is always one of the texts above.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/request_state.h"
#include "core/steps.h"

namespace wexpost {

// The requester as the log names it: "NAME, z:n/f.p" for a direct one,
// "REPLYADDR via z:n/f.p - NAME" for one behind the gateway.
std::string requesterText(const RequestState &request);

// The lines of one request mail, and its tally for the closing line.
class CommandLog {
public:
    explicit CommandLog(const RequestState &request) : request_(request) {}

    // A get command: the path it resolved to, the last step of its sequence
    // before Done (a delivery, or the refusal it ended in), the bytes it
    // added to the mail's byte total, the requester's byte limit, and for an
    // access violation why it was refused.
    void get(std::string_view path, RequestStep outcome, std::int64_t bytes, std::int32_t limit,
             std::string_view why = {});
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

    // The closing line of a refused mail, or of one whose commands were run.
    void denied();
    void done();

private:
    static std::string getOutcome(RequestStep outcome, std::int64_t bytes, std::int32_t limit,
                                  std::string_view why);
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
