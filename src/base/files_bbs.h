// FILES.BBS: the descriptions that a sysop, or a file-echo tool, keeps in
// each file area's directory. The robot reads them for its listings and
// searches; `wexpost check` compares them with the files.
//
//   NODELIST.ZIP  The nodelist of zone 2, this week's
//                 | continued on a line that begins with blanks, "+" or "|"
//   +the same description goes on
//   README.TXT    What lies in this area
//
// A line that begins with anything else starts an entry: the name is its
// first word (up to a blank or a tab), the description's first line is the
// rest behind the blanks. A continuation line adds a line to the entry above
// it, without its leading blanks, one "+" or "|" and the blanks behind that;
// one before the first entry is passed over. Lines end in a line feed, a
// carriage return, or both; the text ends at its end or at the first Ctrl-Z.
// Bytes from 0x80 up (CP437, Latin-1) are kept as they are; every control
// character in a description becomes a blank, so that it cannot break a
// reply's lines or end its text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wexpost {

// Characters kept of one description line; the rest of a longer line is cut.
inline constexpr std::size_t kDescriptionLineBound = 255;

struct FileDescription {
    std::string name;                // as written; compared with file names in any case
    std::vector<std::string> lines;  // the first line first; empty lines are not kept
};

// The entries of a FILES.BBS text in the order they stand, a name that
// stands twice included (the first entry of a name is the one that counts).
std::vector<FileDescription> parseFilesBbs(std::string_view text);

// The text with each control character (below 0x20, and 0x7F) made a blank.
std::string withoutControlCharacters(std::string_view text);

// Whether the text holds a control character.
bool hasControlCharacter(std::string_view text);

}  // namespace wexpost
