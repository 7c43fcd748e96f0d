#include "request/file_listing.h"

#include <map>
#include <memory>
#include <unordered_map>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/files_bbs.h"
#include "core/settings.h"
#include "reply/attached_delivery.h"
#include "request/containment.h"
#include "request/file_descriptions.h"
#include "request/file_exists.h"
#include "request/file_index.h"
#include "request/file_resolution.h"
#include "request/wildcard.h"

namespace wexpost {
namespace {

// What a listing learns of an area once, for all its files: what its record
// says to the requester and, when it is open to them, the rules of its
// directory and its descriptions.
struct AreaSeen {
    AreaVerdict verdict;
    bool open = false;  // its level admits the requester and it has a download path
    AccessRules rules;  // rulesForArea of the download path
    std::shared_ptr<const AreaDescriptions> descriptions;
    std::size_t nextDescription = 0;  // the names come in increasing order
};

// A word of a find, in lower case; one without "*" and "?" is searched as
// it stands.
struct SearchWord {
    std::string text;
    bool wildcard = false;
};

bool holds(std::string_view lowerText, const SearchWord &word) {
    return word.wildcard ? holdsWord(lowerText, word.text)
                         : lowerText.find(word.text) != std::string_view::npos;
}

// A name that a get takes as a bare name and that a requester can write on
// a command line: no path separator (it would be taken for a path), no
// control character (a line ends at a carriage return, and the others
// cannot be shown).
bool askableByName(std::string_view name) {
    return !name.empty() && name.find_first_of("\\/") == std::string_view::npos &&
           !hasControlCharacter(name);
}

bool holdsEveryWord(const IndexedName &indexed, const Description *description,
                    const std::vector<SearchWord> &words) {
    for (const SearchWord &word : words) {
        if (holds(indexed.key, word)) continue;
        if (description == nullptr || !holds(description->searchText, word)) return false;
    }
    return true;
}

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
    std::string text = std::to_string(count);
    text += ' ';
    text += count == 1 ? one : many;
    return text;
}

std::string filesOutcome(std::uint64_t files, std::uint64_t shown) {
    std::string text = counted(files, "file", "files");
    if (shown < files) text += ", " + std::to_string(files - shown) + " left out";
    return text;
}

// The areas of the files, each with how many of them it holds, by number.
std::vector<ListedArea> areasOf(const std::vector<ListedFile> &files,
                                const Permissions &permissions) {
    std::map<std::uint16_t, std::uint64_t> counts;
    for (const ListedFile &file : files) ++counts[file.area];
    std::vector<ListedArea> areas;
    for (const auto &[number, count] : counts)
        areas.push_back({number, judgeArea(number, permissions).downloadPath.value_or(""), count});
    return areas;
}

}  // namespace

std::vector<ListedFile> gettableFiles(const Permissions &permissions,
                                      const FileSelection &selection) {
    std::vector<ListedFile> found;
    std::unordered_map<std::uint16_t, AreaSeen> areas;
    std::vector<SearchWord> words;
    for (const std::string &word : selection.words)
        words.push_back({toLowerAscii(word), word.find_first_of("*?") != std::string::npos});
    forEachIndexedName([&](const IndexedName &indexed) {
        if (selection.area && indexed.area != *selection.area) return;
        if (!askableByName(indexed.name)) return;

        auto [seenAt, first] = areas.try_emplace(indexed.area);
        AreaSeen &area = seenAt->second;
        if (first) {
            area.verdict = judgeArea(indexed.area, permissions);
            area.open = area.verdict.downloadPath && area.verdict.code == RequestStep::CheckExists;
            if (area.open) {
                area.rules = rulesForArea(*area.verdict.downloadPath);
                if (selection.describe)
                    area.descriptions = descriptionsOf(*area.verdict.downloadPath, area.rules);
            }
        }
        if (!area.open) return;  // a get would be refused for the level, or find no path

        const Description *description =
            area.descriptions ? area.descriptions->find(indexed.key, area.nextDescription)
                              : nullptr;
        if (!holdsEveryWord(indexed, description, words)) return;

        // The resolution and the existence step of a get of this name.
        std::string filePath;
        std::string areaDirectory;
        if (placeInArea(indexed.name, area.verdict, filePath, areaDirectory) !=
            RequestStep::CheckExists)
            return;
        std::optional<platform::RealFile> opened;
        std::string_view why;
        if (openRequestedFile(filePath, area.rules, opened, why) != RequestStep::ChooseDelivery)
            return;
        // The delivery to a direct requester refuses what an attach cannot carry.
        if (selection.attached && !attachRefusalOf(filePath).empty()) return;
        found.push_back({indexed.area, std::string(indexed.name), opened->file.size(),
                         opened->file.identity().modifiedNs,
                         description != nullptr ? description->firstLine : std::string()});
    });
    return found;
}

bool answerListing(ListingCommand command, const RequestState &request,
                   const Permissions &permissions, std::string_view argument, ReplyBudget &replies,
                   CommandLog &log) {
    const std::string_view word = command == ListingCommand::List ? "list" : "find";
    if (replies.room() == 0) {
        log.tooManyReplies(word);
        return false;
    }
    const ListingBounds bounds{settings().partSize, replies.room()};
    const std::string_view text = trim(argument, " ");
    const bool attached = request.requesterKind == RequesterKind::Direct;
    ListingSent sent;
    std::string outcome;
    if (command == ListingCommand::Find) {
        FileSelection selection;
        selection.attached = attached;
        for (const std::string_view each : splitWords(text, " \t"))
            selection.words.emplace_back(each);
        if (selection.words.empty()) {
            sent = replyNoWords(request);
            outcome = "no words";
        } else {
            const std::vector<ListedFile> files = gettableFiles(permissions, selection);
            sent = replyFound(request, text, files, bounds);
            outcome = filesOutcome(files.size(), sent.shown);
        }
    } else if (text.empty()) {
        const std::vector<ListedFile> files = gettableFiles(permissions, {{}, {}, false, attached});
        const std::vector<ListedArea> areas = areasOf(files, permissions);
        sent = replyAreas(request, areas, bounds);
        outcome =
            counted(areas.size(), "area", "areas") + ", " + counted(files.size(), "file", "files");
        if (sent.shown < areas.size())
            outcome += ", " + counted(areas.size() - sent.shown, "area", "areas") + " left out";
    } else if (const std::optional<std::uint16_t> area = parseWord(text)) {
        const std::vector<ListedFile> files =
            gettableFiles(permissions, {area, {}, true, attached});
        const std::string downloadPath =
            files.empty() ? std::string() : judgeArea(*area, permissions).downloadPath.value_or("");
        sent = replyAreaFiles(request, *area, downloadPath, files, bounds);
        outcome = filesOutcome(files.size(), sent.shown);
    } else {
        sent = replyNotAnArea(request, text);
        outcome = "not an area number";
    }
    replies.take(sent.messages);
    log.listing(word, text, outcome);
    return true;
}

}  // namespace wexpost
