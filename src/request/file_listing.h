// The list and find commands: what of the file base a requester may take,
// with the descriptions of the areas' FILES.BBS. A file is shown only when a
// get of its bare name by the same requester would deliver it: the same
// checks as the file-request sequence makes, from the same functions.
//
//   list          the areas with files the requester may take, and how many
//   list N        the files of area N: name, size, date, first description line
//   find WORDS    the files whose name or description holds every word
//                 ("*" any run, "?" any one character, letters in any case)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/permissions.h"
#include "core/request_state.h"
#include "reply/listing_reply.h"
#include "request/command_log.h"
#include "request/reply_budget.h"

namespace wexpost {

enum class ListingCommand { List, Find };

// Which files a listing looks at.
struct FileSelection {
    std::optional<std::uint16_t> area;  // only the files of this area
    std::vector<std::string> words;     // each held by the name or the description
    bool describe = true;               // read the areas' FILES.BBS
    bool attached = false;  // for a direct requester: only files a file attach can carry
};

// The files of the file base that the requester may get by the name shown,
// in the order of their names in lower case: for each name of the file index
// (a name that a get would take for a path, or that holds a control
// character, is not one), the file its get resolves to (its first index
// record's area, the area's level against maxlevel, the download path and
// the name) opened and found within the area's directory, as the existence
// step of a get finds it, and for a requester who receives files attached,
// one that an attach can carry (a name without blanks, for one). Of those,
// the ones that `selection` picks; a selection's words are matched before
// any file is opened.
std::vector<ListedFile> gettableFiles(const Permissions &permissions,
                                      const FileSelection &selection);

// Answers a list or find command with the argument of its line, in as many
// messages as it needs but no more than the mail may still cause, and logs
// it. False, sending nothing, when the mail may cause no further message:
// the caller ends the mail.
bool answerListing(ListingCommand command, const RequestState &request,
                   const Permissions &permissions, std::string_view argument, ReplyBudget &replies,
                   CommandLog &log);

}  // namespace wexpost
