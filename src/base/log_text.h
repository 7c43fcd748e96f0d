// How a text that comes from a mail (a name, a subject, an address, a path,
// a command's argument) stands in a log line, so that every line splits the
// same way at its separators and shows nothing that a terminal would act on.
// The one rule, for the plug-in's lines and the host's alike:
//
//   - A text stands bare, as it is, when it holds only printable ASCII
//     (0x20 to 0x7E), no double quote, and, with a blank put on either side,
//     neither separator of the log (": " and " -> "), so that none forms
//     with the blanks around it either.
//   - Any other text stands in double quotes; inside them a backslash goes
//     before each '"' and '\', and every byte outside 0x20 to 0x7E is
//     written \xHH (two lower-case hexadecimal digits).
//
//   Joe User                     Joe User
//   c:\pub\a.zip                 c:\pub\a.zip
//   Bob: c:\sysop\x.txt          "Bob: c:\\sysop\\x.txt"
//   <ESC>]0;pwned<BEL>           "\x1b]0;pwned\x07"
//
// A reader finds a separator only outside quoted texts (findOutsideQuotes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wexpost {

// The log's separators: "REQUESTER: OBJECT" and "... -> OUTCOME".
inline constexpr std::string_view kLogObjectSeparator = ": ";
inline constexpr std::string_view kLogOutcomeSeparator = " -> ";

// Whether a text stands bare in a log line.
bool standsBareInLog(std::string_view text);

// A text from a mail as a log line holds it: bare or quoted, as above.
std::string quoteForLog(std::string_view text);

// Where `separator` first occurs in `line` at or after `from` outside quoted
// texts (a '"' opens one, a '"' not escaped by a backslash closes it); npos
// when it does not.
std::size_t findOutsideQuotes(std::string_view line, std::string_view separator,
                              std::size_t from = 0);
// Where it occurs last outside quoted texts; npos when it does not.
std::size_t findLastOutsideQuotes(std::string_view line, std::string_view separator);

// The text with every control character (0x00 to 0x1F and 0x7F) written
// \xHH: what a line that did not come through quoteForLog() may still hold
// is made inert, its other bytes left as they are.
std::string escapeControls(std::string_view text);

// The text with every byte outside printable ASCII (0x20 to 0x7E) written
// \xHH: for showing on a terminal a text read back from a log, which may not
// have been written by this program.
std::string escapeUnprintable(std::string_view text);

}  // namespace wexpost
