#include "request/file_listing.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "base/ascii.h"
#include "base/counted.h"
#include "base/decimal.h"
#include "base/files_bbs.h"
#include "core/file_cache.h"
#include "core/settings.h"
#include "platform/system_files.h"
#include "reply/attached_delivery.h"
#include "request/area_record.h"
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
// directory and its descriptions, each taken when first needed.
struct AreaSeen {
    AreaVerdict verdict;
    bool open = false;                 // its level admits the requester and it has a download path
    std::optional<AccessRules> rules;  // rulesForArea of the download path
    bool described = false;            // its FILES.BBS looked for
    std::shared_ptr<const AreaDescriptions> descriptions;
    std::size_t nextDescription = 0;  // the names come in increasing order
};

// The areas one listing has seen, by number.
class AreasSeen {
public:
    explicit AreasSeen(const Permissions &permissions) : permissions_(permissions) {
        noteDescriptionChanges();
    }

    AreaSeen &operator[](std::uint16_t number) {
        auto [at, first] = areas_.try_emplace(number);
        AreaSeen &area = at->second;
        if (first) {
            area.verdict = judgeArea(number, permissions_, areaData_);
            area.open = area.verdict.downloadPath && area.verdict.code == RequestStep::CheckExists;
        }
        return area;
    }

    static const AccessRules &rulesOf(AreaSeen &area) {
        if (!area.rules) {
            const std::string &path = *area.verdict.downloadPath;
            bool fresh = false;
            const platform::KnownDirectory *known = settings().areaDirectories.find(path, fresh);
            area.rules = known != nullptr ? rulesForArea(*known) : rulesForArea(path);
        }
        return *area.rules;
    }

    // The descriptions of an open area; null when it has none.
    static const AreaDescriptions *descriptionsOf(AreaSeen &area) {
        if (!area.described) {
            area.described = true;
            area.descriptions = wexpost::descriptionsOf(
                *area.verdict.downloadPath, [&]() -> const AccessRules & { return rulesOf(area); });
        }
        return area.descriptions.get();
    }

private:
    const Permissions &permissions_;
    AreaDataFile areaData_;
    std::unordered_map<std::uint16_t, AreaSeen> areas_;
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

// What a get of a name would do.
enum class GetOutcome {
    Delivered,
    DeliveredThroughLink,  // the file is a link, or reached through one
    NotDelivered,
    RefusedForLink,  // a link leads out of the area
};

bool delivered(GetOutcome outcome) {
    return outcome == GetOutcome::Delivered || outcome == GetOutcome::DeliveredThroughLink;
}

// What a listing shows of a file a get would deliver.
struct FileFacts {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
};

// The resolution and the existence step of a get of `indexed`, whose area is
// open to the requester, and for a requester who receives files attached,
// whether an attach can carry it. `facts` tells of the file when delivered.
// A plain file of the area's directory is decided by a look at it
// (lookAtAreaFile); anything else is opened as its get opens it.
GetOutcome tryGet(const IndexedName &indexed, AreaSeen &area, bool attached, FileFacts &facts) {
    std::string filePath;
    std::string areaDirectory;
    if (placeInArea(indexed.name, area.verdict, filePath, areaDirectory) !=
        RequestStep::CheckExists)
        return GetOutcome::NotDelivered;
    GetOutcome outcome = GetOutcome::Delivered;
    std::string spelledPath;
    if (std::optional<platform::KnownDirectory::LookedEntry> looked =
            lookAtAreaFile(areaDirectory, indexed.name)) {
        facts = {looked->size, looked->modifiedNs};
        spelledPath = std::move(looked->spelledPath);
    } else {
        std::optional<platform::RealFile> opened;
        std::string_view why;
        std::string areaReal;
        const RequestStep step = openAreaFile(areaDirectory, indexed.name, opened, why, &areaReal);
        if (step == RequestStep::AccessViolation) return GetOutcome::RefusedForLink;
        if (step != RequestStep::ChooseDelivery) return GetOutcome::NotDelivered;
        facts = {opened->file.size(), opened->file.identity().modifiedNs};
        spelledPath = std::move(opened->spelledPath);
        // A file that is no link lies in the area's real directory under the
        // name of the entry that was opened (the name asked for, in the case
        // the directory holds it): a link never resolves to itself.
        const std::string_view entry =
            std::string_view(spelledPath).substr(spelledPath.rfind('/') + 1);
        if (areaReal.empty() || opened->realPath != areaReal + "/" + std::string(entry))
            outcome = GetOutcome::DeliveredThroughLink;
    }
    // The delivery to a direct requester refuses what an attach cannot carry,
    // judged as sendFileAttached judges it: by the spelled path of the file.
    if (attached && !attachRefusal(spelledPath, hostWritesFlowLines()).empty())
        return GetOutcome::NotDelivered;
    return outcome;
}

// The numbers of all names.
std::vector<std::uint32_t> everyName(const IndexedNames &names) {
    std::vector<std::uint32_t> numbers(names.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<std::uint32_t>(i);
    return numbers;
}

// The names of the file base that may hold every word of `words`, by
// ascending number, all of them when none of the words narrows the search:
// those of the word that the indexes of the names and of the open areas'
// descriptions narrow to the fewest, found in the name or in the
// description. The ones handed back are then matched as a search of every
// name would match them.
std::vector<std::uint32_t> mayHoldEveryWord(const IndexedNames &names,
                                            const std::vector<SearchWord> &words,
                                            AreasSeen &areas) {
    std::vector<std::pair<std::uint16_t, const AreaDescriptions *>> described;
    for (const std::uint16_t number : names.areas()) {
        AreaSeen &area = areas[number];
        if (!area.open) continue;
        if (const AreaDescriptions *descriptions = AreasSeen::descriptionsOf(area))
            described.emplace_back(number, descriptions);
    }
    const SearchWord *narrowest = nullptr;
    std::size_t fewest = 0;
    for (const SearchWord &word : words) {
        const std::optional<std::size_t> inNames = names.keys().bound(word.text);
        if (!inNames) continue;  // too short to narrow anything
        std::size_t bound = *inNames;
        for (const auto &[number, descriptions] : described)
            bound += descriptions->texts().bound(word.text).value_or(0);
        if (narrowest == nullptr || bound < fewest) {
            narrowest = &word;
            fewest = bound;
        }
    }
    if (narrowest == nullptr) return everyName(names);
    std::vector<std::uint32_t> numbers =
        names.keys().mayHold(narrowest->text).value_or(std::vector<std::uint32_t>{});
    for (const auto &[number, descriptions] : described) {
        for (const std::uint32_t entry : descriptions->texts()
                                             .mayHold(narrowest->text)
                                             .value_or(std::vector<std::uint32_t>{})) {
            // A description counts for the name of the index that lies in its area.
            const std::optional<std::size_t> named = names.numberOf(descriptions->keyAt(entry));
            if (named && names.at(*named).area == number)
                numbers.push_back(static_cast<std::uint32_t>(*named));
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::string filesOutcome(std::uint64_t files, std::uint64_t shown) {
    std::string text = counted(files, "file", "files");
    if (shown < files) text += ", " + std::to_string(files - shown) + " left out";
    return text;
}

// The key of an area's kept count: its download path and the way files go
// out to the requester, which decides what an attach can carry.
std::string countKey(std::string_view downloadPath, bool attached) {
    std::string key(downloadPath);
    key += '\n';
    key += !attached ? 'e' : hostWritesFlowLines() ? 'f' : 'a';
    return key;
}

// How many files of one open area a get would deliver to the requester:
// each name of the index placed there tried as its get tries it, or the
// count kept from an earlier list while the area's directory, the file
// index and the way files go out stay as they were. A count is kept only
// when the directory had settled and no file of it was a link, so that
// every change that could change it (a file added, removed or renamed)
// changes the directory.
std::uint64_t countGettable(const IndexedNames &names, std::uint16_t number, AreaSeen &area,
                            bool attached) {
    const std::string key = countKey(*area.verdict.downloadPath, attached);
    bool fresh = false;
    const platform::KnownDirectory *known =
        settings().areaDirectories.find(*area.verdict.downloadPath, fresh);
    const std::optional<FileIdentity> directory =
        known != nullptr ? std::optional(known->identity())
                         : platform::identityAt(*area.verdict.downloadPath);
    AreaCounts &counts = settings().areaCounts;
    if (directory && names.keptAs())
        if (const std::optional<std::uint64_t> kept =
                counts.countOf(key, *directory, *names.keptAs()))
            return *kept;

    const std::int64_t countedAt = realTimeNs();
    std::uint64_t files = 0;
    bool throughLinks = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const IndexedName &indexed = names.at(i);
        if (indexed.area != number || !askableByName(indexed.name)) continue;
        FileFacts facts;
        const GetOutcome outcome = tryGet(indexed, area, attached, facts);
        if (delivered(outcome)) ++files;
        throughLinks = throughLinks || outcome == GetOutcome::DeliveredThroughLink ||
                       outcome == GetOutcome::RefusedForLink;
    }
    if (directory && names.keptAs() && !throughLinks)
        counts.keep(key, *directory, *names.keptAs(), countedAt, files);
    else
        counts.forget(key);
    return files;
}

// The areas the requester may take files from, each with how many, by number.
std::vector<ListedArea> gettableAreas(const Permissions &permissions, bool attached,
                                      std::uint64_t &files) {
    std::vector<ListedArea> found;
    files = 0;
    const std::shared_ptr<const IndexedNames> names = indexedNames();
    if (!names) return found;
    AreasSeen areas(permissions);
    for (const std::uint16_t number : names->areas()) {
        AreaSeen &area = areas[number];
        if (!area.open) continue;  // a get would be refused for the level, or find no path
        const std::uint64_t count = countGettable(*names, number, area, attached);
        if (count == 0) continue;
        found.push_back({number, *area.verdict.downloadPath, count});
        files += count;
    }
    return found;
}

}  // namespace

std::vector<ListedFile> gettableFiles(const Permissions &permissions,
                                      const FileSelection &selection) {
    std::vector<ListedFile> found;
    const std::shared_ptr<const IndexedNames> names = indexedNames();
    if (!names) return found;
    AreasSeen areas(permissions);
    std::vector<SearchWord> words;
    for (const std::string &word : selection.words)
        words.push_back({toLowerAscii(word), word.find_first_of("*?") != std::string::npos});

    std::vector<std::uint32_t> numbers;
    if (selection.area) {
        for (std::size_t i = 0; i < names->size(); ++i)
            if (names->at(i).area == *selection.area)
                numbers.push_back(static_cast<std::uint32_t>(i));
    } else if (selection.describe && !words.empty()) {
        numbers = mayHoldEveryWord(*names, words, areas);
    } else {
        numbers = everyName(*names);
    }

    for (const std::uint32_t number : numbers) {
        const IndexedName &indexed = names->at(number);
        if (!askableByName(indexed.name)) continue;
        AreaSeen &area = areas[indexed.area];
        if (!area.open) continue;  // a get would be refused for the level, or find no path

        const AreaDescriptions *descriptions =
            selection.describe ? AreasSeen::descriptionsOf(area) : nullptr;
        const Description *description =
            descriptions ? descriptions->find(indexed.key, area.nextDescription) : nullptr;
        if (!holdsEveryWord(indexed, description, words)) continue;

        FileFacts facts;
        if (!delivered(tryGet(indexed, area, selection.attached, facts))) continue;
        found.push_back({indexed.area, std::string(indexed.name), facts.size, facts.modifiedNs,
                         description != nullptr ? description->firstLine : std::string()});
    }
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
        std::uint64_t files = 0;
        const std::vector<ListedArea> areas = gettableAreas(permissions, attached, files);
        sent = replyAreas(request, areas, bounds);
        outcome = counted(areas.size(), "area", "areas") + ", " + counted(files, "file", "files");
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
