// The permission file: the first line whose requester key matches the
// requester admits it and gives its rights. Every request mail opens the
// file; what was taken from it is used again while the file stays as it was
// (core/file_cache.h), so a change takes effect with the next mail.
#include "request/permission_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/fido_address.h"
#include "base/text_lines.h"
#include "core/file_cache.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/system_files.h"
#include "request/byte_count.h"
#include "request/wildcard.h"

namespace wexpost {
namespace {

// "fido=": the pattern must match the whole printed origin "z:n/f.p", or the
// whole of it cut before its point, its node or its net. So "2:240/5" admits
// node 5 and its points but not node 50. An empty pattern admits everyone.
bool admitsDirect(std::string_view pattern, const NetAddress &origin) {
    if (pattern.empty()) return true;
    const std::string printed = formatAddress(origin);
    const std::string_view text = printed;
    if (matchesWildcard(pattern, text)) return true;
    for (const char cutBefore : {'.', '/', ':'}) {
        if (matchesWildcard(pattern, text.substr(0, text.find(cutBefore)))) return true;
    }
    return false;
}

// "rfc=": the pattern must match the whole reply address, in any case.
bool admitsGateway(std::string_view pattern, std::string_view replyAddress) {
    return matchesWildcard(pattern, replyAddress);
}

PermissionKey requesterKey(const Requester &requester) {
    return requester.kind == RequesterKind::Direct ? PermissionKey::Fido : PermissionKey::Rfc;
}

enum class Match { No, Yes, Unknown };

Match lineMatches(const ParsedPermissionLine &line, const Requester &requester) {
    const PermissionKey key = requesterKey(requester);
    // On a cut line the key, or the rest of its pattern, may stand in the part not read.
    if (line.mayGoOnUnread(key)) return Match::Unknown;
    const std::optional<std::string_view> pattern = line.value(key);
    if (!pattern) return Match::No;
    const bool admits = key == PermissionKey::Fido
                            ? admitsDirect(*pattern, requester.origin)
                            : admitsGateway(*pattern, requester.replyAddress);
    return admits ? Match::Yes : Match::No;
}

std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void takeRights(const ParsedPermissionLine &line, PermissionVerdict &verdict) {
    Permissions &rights = verdict.rights;
    if (const auto value = line.value(PermissionKey::Read)) rights.readList = *value;
    if (const auto value = line.value(PermissionKey::NoRead)) rights.noReadList = *value;
    if (const auto value = line.value(PermissionKey::Drive))
        verdict.drivePrefix = std::string(*value);
    if (const auto value = line.value(PermissionKey::Limit))
        rights.byteLimit = clampToInt32(byteCount(*value, 1048576));  // "m": megabytes
    if (const auto value = line.value(PermissionKey::MaxLevel))
        rights.maxLevel = clampToInt32(parseDecimal(*value));
    // The daily quota (a host that keeps a ledger counts it): neither key
    // holds an older one, nor is one found inside an older one's value.
    if (const auto value = line.value(PermissionKey::DailyBytes))
        rights.dailyBytes = std::max<std::int64_t>(0, byteCount(*value, 1048576));
    if (const auto value = line.value(PermissionKey::DailyMails))
        rights.dailyMails = std::max<std::int64_t>(0, parseDecimal(*value));
}

// The next line of an open file, read whole up to the bound; the rest of a
// longer line is read and passed over.
std::optional<PermissionLine> readLine(InputFile &file, std::string &buffer) {
    std::optional<std::string> piece = file.readLine(kPermissionLineBound + 1);
    if (!piece) return std::nullopt;
    buffer = std::move(*piece);
    if (buffer.ends_with('\n')) {
        buffer.pop_back();
        return PermissionLine{buffer, true};
    }
    if (buffer.size() <= kPermissionLineBound) return PermissionLine{buffer, true};  // the last
    buffer.resize(kPermissionLineBound);
    while (std::optional<std::string> rest = file.readLine(kPermissionLineBound)) {
        if (rest->ends_with('\n')) break;
    }
    return PermissionLine{buffer, false};
}

// The verdict of one line when it decides (it matches or may match); nullopt
// when the search goes on.
std::optional<PermissionVerdict> decideLine(const PermissionLine &read, std::size_t number,
                                            const Requester &requester) {
    const ParsedPermissionLine line(read);
    if (lineMatches(line, requester) == Match::No) return std::nullopt;
    // The first matching line wins, and is applied whole or not at all.
    PermissionVerdict verdict;
    verdict.line = number;
    if (const std::vector<PermissionRefusal> refusals = line.refusals(); !refusals.empty()) {
        verdict.kind = PermissionVerdict::Kind::LineRefused;
        verdict.fault = refusalReason(refusals.front());
        return verdict;
    }
    verdict.kind = PermissionVerdict::Kind::Admitted;
    takeRights(line, verdict);
    return verdict;
}

// The lines of a permission file's text (a carriage return before a line
// feed dropped, a line over the bound cut), handed to `use` with their
// offset in the text until it returns false.
template <typename Use>
void forEachLine(std::string_view fileText, Use &&use) {
    for (const TextLine &read : TextLines(fileText)) {
        const std::string_view text = read.withoutCarriageReturn();
        const PermissionLine line =
            text.size() <= kPermissionLineBound
                ? PermissionLine{text, true}
                : PermissionLine{text.substr(0, kPermissionLineBound), false};
        if (!use(line, read.offset)) return;
    }
}

// A permission file taken in once: its text and, for each kind of requester,
// the lines that may match one, with the pattern each holds. A requester's
// verdict is then found without reading or preparing the lines that cannot
// match it, which with a long file is nearly all of them.
class PermissionTable final : public CachedContent {
public:
    explicit PermissionTable(std::string text) : text_(std::move(text)) {
        lower_ = toLowerAscii(text_);
        std::size_t number = 0;
        forEachLine(text_, [&](const PermissionLine &line, std::size_t offset) {
            ++number;
            lines_.push_back({offset, line.text.size(), line.whole});
            const ParsedPermissionLine parsed(line);
            addCandidate(direct_, parsed, number, offset, PermissionKey::Fido);
            addCandidate(gateway_, parsed, number, offset, PermissionKey::Rfc);
            return true;
        });
    }

    PermissionVerdict decide(const Requester &requester) const {
        const bool direct = requester.kind == RequesterKind::Direct;
        // Both patterns are compared without regard to case.
        const std::string key =
            direct ? formatAddress(requester.origin) : toLowerAscii(requester.replyAddress);
        for (const Candidate &candidate : direct ? direct_ : gateway_) {
            if (!candidate.unknown && !mayMatch(candidate, key, direct)) continue;
            const LineSpan &span = lines_[candidate.number - 1];
            const PermissionLine line{std::string_view(text_).substr(span.offset, span.length),
                                      span.whole};
            if (std::optional<PermissionVerdict> verdict =
                    decideLine(line, candidate.number, requester))
                return std::move(*verdict);
        }
        return PermissionVerdict{};  // NoLine
    }

private:
    struct LineSpan {
        std::size_t offset;
        std::size_t length;
        bool whole;
    };
    // A line that holds the requester key of one kind: where its pattern lies
    // in the text, and how much of it is plain characters before its first
    // star and after its last. `unknown`: a cut line, decided line by line.
    struct Candidate {
        std::size_t number;  // the line's, from 1
        std::size_t pattern;
        std::size_t length;
        std::size_t head;
        std::size_t tail;
        bool star;
        bool unknown;
    };

    void addCandidate(std::vector<Candidate> &candidates, const ParsedPermissionLine &line,
                      std::size_t number, std::size_t offset, PermissionKey key) {
        if (line.mayGoOnUnread(key)) {
            candidates.push_back({number, 0, 0, 0, 0, false, true});
            return;
        }
        const std::optional<std::string_view> pattern = line.value(key);
        if (!pattern) return;
        const std::size_t firstStar = pattern->find('*');
        const bool star = firstStar != std::string_view::npos;
        candidates.push_back({number, offset + line.offsetOf(*pattern), pattern->size(),
                              star ? firstStar : pattern->size(),
                              star ? pattern->size() - pattern->rfind('*') - 1 : 0, star, false});
    }

    // False when the pattern cannot match the (lower-case) key: its plain
    // start must begin the key. A direct requester's pattern may also match
    // the key cut before its point, node or net, all beginnings of the key,
    // so only the start tells; a gateway pattern must also end as the key
    // does, or equal it when it holds no star.
    bool mayMatch(const Candidate &candidate, std::string_view key, bool direct) const {
        const std::string_view pattern =
            std::string_view(lower_).substr(candidate.pattern, candidate.length);
        // The first and last characters first: most lines fail on them.
        if (candidate.head > 0 && (key.empty() || key.front() != pattern.front())) return false;
        if (!direct && candidate.tail > 0 && (key.empty() || key.back() != pattern.back()))
            return false;
        if (!key.starts_with(pattern.substr(0, candidate.head))) return false;
        if (direct) return true;
        if (!candidate.star) return key.size() == pattern.size();
        return key.size() >= candidate.head + candidate.tail &&
               key.ends_with(pattern.substr(pattern.size() - candidate.tail));
    }

    std::string text_;
    std::string lower_;  // text_ in lower case, where the patterns are compared
    std::vector<LineSpan> lines_;
    std::vector<Candidate> direct_;
    std::vector<Candidate> gateway_;
};

// A permission file larger than this is read line by line at every check
// instead of being kept whole; so is one changed too recently to be kept.
constexpr std::uint64_t kKeptFileLimit = 16 * 1024 * 1024;

std::unique_ptr<PermissionTable> readTable(InputFile &file) {
    std::string text;
    std::vector<char> block(65536);
    for (std::size_t count; (count = file.read(block)) > 0;) {
        text.append(block.data(), count);
        if (count < block.size()) break;
    }
    return std::make_unique<PermissionTable>(std::move(text));
}
}  // namespace

PermissionVerdict decidePermissions(const std::function<std::optional<PermissionLine>()> &nextLine,
                                    const Requester &requester) {
    for (std::size_t number = 1;; ++number) {
        const std::optional<PermissionLine> read = nextLine();
        if (!read) return PermissionVerdict{};  // NoLine
        if (std::optional<PermissionVerdict> verdict = decideLine(*read, number, requester))
            return std::move(*verdict);
    }
}

PermissionVerdict decidePermissions(std::string_view fileText, const Requester &requester) {
    PermissionVerdict result;  // NoLine
    std::size_t number = 0;
    forEachLine(fileText, [&](const PermissionLine &line, std::size_t) {
        std::optional<PermissionVerdict> verdict = decideLine(line, ++number, requester);
        if (verdict) result = std::move(*verdict);
        return !verdict;
    });
    return result;
}

bool checkPermissions(const RequestState &request, Permissions &permissions) {
    permissions = Permissions{};  // the drive prefix is kept: it carries over

    const std::string &path = settings().permissionPath;
    if (path.empty()) return true;
    FileCache &cache = settings().permissionCache;
    // The table kept, when one look finds the file unchanged; else the file.
    const PermissionTable *kept = cache.unchangedAt<PermissionTable>(path);
    std::optional<platform::LiteralMapping> where;
    std::optional<InputFile> file;
    if (!kept) {
        where = platform::mapLiterally(path);  // before the open: what it names is read
        file = platform::openFile(path);
        if (!file) return true;  // no permission file: everyone is admitted
    }

    Requester requester{request.requesterKind, {}, request.replyAddress};
    if (const MessageHeader *header = request.message ? request.message->header : nullptr)
        requester.origin = header->origin;
    else if (requester.kind == RequesterKind::Direct)
        return false;  // a direct requester without a header has no address to match

    PermissionVerdict verdict;
    if (kept) {
        verdict = kept->decide(requester);
    } else if (file->size() <= kKeptFileLimit && cache.wouldKeep(*file)) {
        verdict = cache.contentOf<PermissionTable>(*file, readTable, path, std::move(where))
                      ->decide(requester);
    } else {
        std::string buffer;
        verdict = decidePermissions([&] { return readLine(*file, buffer); }, requester);
    }
    switch (verdict.kind) {
        case PermissionVerdict::Kind::Admitted:
            permissions = verdict.rights;
            if (verdict.drivePrefix) settings().drivePrefix = *verdict.drivePrefix;
            return true;
        case PermissionVerdict::Kind::LineRefused:
            logLine("!WexPost - permission file line %zu not applied: %.*s\n", verdict.line,
                    static_cast<int>(verdict.fault.size()), verdict.fault.data());
            return false;
        case PermissionVerdict::Kind::NoLine:
            break;
    }
    return false;
}

}  // namespace wexpost
