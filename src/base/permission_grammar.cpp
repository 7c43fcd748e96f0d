#include "base/permission_grammar.h"

#include "base/ascii.h"

namespace wexpost {
namespace {

constexpr char kBlank = ' ';

struct KeyRow {
    PermissionKey key;
    std::string_view name;
    std::string_view lookedUp;  // what is searched for: the name and its "="
    bool onItsOwn;              // counts only at the start or behind a blank
};

constexpr KeyRow kKeyRows[] = {
    {PermissionKey::Fido, "fido", "fido=", false},
    {PermissionKey::Rfc, "rfc", "rfc=", false},
    {PermissionKey::Read, "read", "read=", true},
    {PermissionKey::NoRead, "noread", "noread=", true},
    {PermissionKey::Drive, "drive", "drive=", true},
    {PermissionKey::Limit, "limit", "limit=", true},
    {PermissionKey::MaxLevel, "maxlevel", "maxlevel=", true},
    {PermissionKey::DailyBytes, "dailybytes", "dailybytes=", true},
    {PermissionKey::DailyMails, "dailymails", "dailymails=", true},
};

const KeyRow &rowOf(PermissionKey key) { return kKeyRows[static_cast<std::size_t>(key)]; }

// The value of a key on a prepared line: from behind its "=" up to the next
// blank (or the end of a cut line).
std::optional<std::string_view> valueOn(std::string_view line, const KeyRow &row) {
    for (std::size_t at = line.find(row.lookedUp); at != std::string_view::npos;
         at = line.find(row.lookedUp, at + 1)) {
        if (row.onItsOwn && at > 0 && line[at - 1] != kBlank) continue;
        const std::size_t start = at + row.lookedUp.size();
        return line.substr(start, line.find(kBlank, start) - start);
    }
    return std::nullopt;
}

}  // namespace

std::string_view permissionKeyName(PermissionKey key) { return rowOf(key).name; }

std::optional<PermissionKey> findPermissionKey(std::string_view name) {
    for (const KeyRow &row : kKeyRows)
        if (equalsIgnoreCase(name, row.name)) return row.key;
    return std::nullopt;
}

std::string_view refusalReason(PermissionRefusal refusal) {
    switch (refusal) {
        case PermissionRefusal::OverTheBound:
            return "it is longer than 65536 characters";
        case PermissionRefusal::NulByte:
            return "it holds a NUL byte";
        case PermissionRefusal::LongReadList:
            return "its read list is longer than 511 characters";
        case PermissionRefusal::LongNoReadList:
            return "its noread list is longer than 511 characters";
        case PermissionRefusal::LongDrive:
            return "its drive is longer than 99 characters";
    }
    return {};
}

// The line's end is turned into a blank, so that its last value ends too; a
// cut line gets none: its last value may go on.
ParsedPermissionLine::ParsedPermissionLine(const PermissionLine &line)
    : text_(line.text), prepared_(toLowerAscii(line.text)), whole_(line.whole) {
    if (whole_) prepared_.push_back(kBlank);
}

std::optional<std::string_view> ParsedPermissionLine::value(PermissionKey key) const {
    return valueOn(prepared_, rowOf(key));
}

std::optional<std::string_view> ParsedPermissionLine::writtenValue(PermissionKey key) const {
    const std::optional<std::string_view> lower = value(key);
    if (!lower) return std::nullopt;
    return text_.substr(offsetOf(*lower), lower->size());
}

bool ParsedPermissionLine::mayGoOnUnread(PermissionKey key) const {
    if (whole_) return false;
    const std::optional<std::string_view> found = value(key);
    return !found || found->data() + found->size() == prepared_.data() + prepared_.size();
}

bool ParsedPermissionLine::mayMatchSomeone() const {
    return !whole_ || value(PermissionKey::Fido) || value(PermissionKey::Rfc);
}

// A list or drive is never cut: a cut read entry may admit more than was
// written ("c:\sysop\pub" cut to "c:\sysop"), a cut noread list forbids less.
std::vector<PermissionRefusal> ParsedPermissionLine::refusals() const {
    if (!whole_) return {PermissionRefusal::OverTheBound};
    std::vector<PermissionRefusal> found;
    if (text_.find('\0') != std::string_view::npos) found.push_back(PermissionRefusal::NulByte);
    const auto longerThan = [&](PermissionKey key, std::size_t capacity) {
        const std::optional<std::string_view> list = value(key);
        return list && list->size() > capacity;
    };
    if (longerThan(PermissionKey::Read, kPermissionListCapacity))
        found.push_back(PermissionRefusal::LongReadList);
    if (longerThan(PermissionKey::NoRead, kPermissionListCapacity))
        found.push_back(PermissionRefusal::LongNoReadList);
    if (longerThan(PermissionKey::Drive, kPermissionDriveCapacity))
        found.push_back(PermissionRefusal::LongDrive);
    return found;
}

std::vector<PermissionEntry> permissionEntries(std::string_view text) {
    std::vector<PermissionEntry> entries;
    for (const std::string_view word : splitWords(text, std::string_view(&kBlank, 1))) {
        PermissionEntry entry{word, word, {}, false, std::nullopt};
        const std::size_t equals = word.find('=');
        if (equals != std::string_view::npos) {
            entry.key = word.substr(0, equals);
            entry.value = word.substr(equals + 1);
            entry.hasEquals = true;
            entry.known = findPermissionKey(entry.key);
        }
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace wexpost
