// The permission file's grammar: how the robot reads one line of it, what it
// takes from it and which lines it refuses to apply. The plug-in decides by
// it; `wexpost check` reports by it, so that check names exactly the lines
// the robot will refuse.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wexpost {

// Characters of one line, its line end not counted. A longer line is never
// applied in part.
inline constexpr std::size_t kPermissionLineBound = 65536;
// Characters of a read or noread list, and of a drive, that the robot keeps.
inline constexpr std::size_t kPermissionListCapacity = 511;
inline constexpr std::size_t kPermissionDriveCapacity = 99;

// The keys of a line, each written "key=VALUE".
enum class PermissionKey {
    Fido,
    Rfc,
    Read,
    NoRead,
    Drive,
    Limit,
    MaxLevel,
    DailyBytes,  // the daily quota, where the host keeps a ledger
    DailyMails,
};
inline constexpr PermissionKey kPermissionKeys[] = {
    PermissionKey::Fido,     PermissionKey::Rfc,        PermissionKey::Read,
    PermissionKey::NoRead,   PermissionKey::Drive,      PermissionKey::Limit,
    PermissionKey::MaxLevel, PermissionKey::DailyBytes, PermissionKey::DailyMails};

// The key's name in lower case, without its "=" ("noread").
std::string_view permissionKeyName(PermissionKey key);

// The key of that name, in any case; nullopt for a name the robot ignores.
std::optional<PermissionKey> findPermissionKey(std::string_view name);

// One line as read: its text without the line end, and whether it is whole
// (false: the line ran over kPermissionLineBound and `text` holds its start).
struct PermissionLine {
    std::string_view text;
    bool whole = true;
};

// Why the robot does not apply a line to a requester that it matches.
enum class PermissionRefusal {
    OverTheBound,    // the line is longer than kPermissionLineBound
    NulByte,         // it holds a NUL byte
    LongReadList,    // its read list is over kPermissionListCapacity
    LongNoReadList,  // its noread list is over kPermissionListCapacity
    LongDrive,       // its drive is over kPermissionDriveCapacity
};
inline constexpr PermissionRefusal kPermissionRefusals[] = {
    PermissionRefusal::OverTheBound, PermissionRefusal::NulByte, PermissionRefusal::LongReadList,
    PermissionRefusal::LongNoReadList, PermissionRefusal::LongDrive};

// The reason as the robot's log line gives it ("it holds a NUL byte").
std::string_view refusalReason(PermissionRefusal refusal);

// A line as the robot reads it. All of it in lower case; a key's value runs
// from behind its "=" to the next blank (only " " is one), and the first
// occurrence of a key counts. "fido=" and "rfc=" count wherever they stand,
// the other keys only at the start of the line or behind a blank ("read=" is
// never taken from inside "noread="). Words that are no entry are passed
// over. Holds a view of the line's text: the text must outlive it.
class ParsedPermissionLine {
public:
    explicit ParsedPermissionLine(const PermissionLine &line);

    bool whole() const { return whole_; }

    // The key's value in lower case, as the robot takes it.
    std::optional<std::string_view> value(PermissionKey key) const;
    // The same value as written, its case kept.
    std::optional<std::string_view> writtenValue(PermissionKey key) const;
    // Where a value that value() gave starts in the line.
    std::size_t offsetOf(std::string_view value) const {
        return static_cast<std::size_t>(value.data() - prepared_.data());
    }

    // On a cut line, whether the key, or the rest of its value, may stand in
    // the part not read. False on a whole line.
    bool mayGoOnUnread(PermissionKey key) const;

    // Whether the line matches some requester, or may: it names one (fido=
    // or rfc=), or it is cut and may name one in the part not read. A line
    // that never matches is never applied nor refused.
    bool mayMatchSomeone() const;

    // Why the robot refuses the line to every requester it matches, in the
    // order it looks; the first is the one it logs. Empty: it applies the
    // line whole. A cut line is refused for its length alone.
    std::vector<PermissionRefusal> refusals() const;

private:
    std::string_view text_;
    std::string prepared_;  // text_ in lower case, a blank behind it when whole
    bool whole_;
};

// One word of a line as written: the text between blanks, split at its
// first "=". The robot looks keys up rather than splitting; the two readings
// agree on a line whose words are all known entries, each given once.
struct PermissionEntry {
    std::string_view word;
    std::string_view key;    // before the "=", as written
    std::string_view value;  // behind it
    bool hasEquals = false;
    std::optional<PermissionKey> known;
};

std::vector<PermissionEntry> permissionEntries(std::string_view text);

}  // namespace wexpost
