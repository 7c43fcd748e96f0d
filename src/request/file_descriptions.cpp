#include "request/file_descriptions.h"

#include <algorithm>
#include <optional>

#include "base/ascii.h"
#include "core/file_cache.h"
#include "core/settings.h"
#include "platform/real_files.h"
#include "platform/system_files.h"

namespace wexpost {
namespace {

constexpr std::string_view kFilesBbs = "FILES.BBS";  // found in any case
// More FILES.BBS than areas can be named means the download paths changed:
// what is kept starts afresh.
constexpr std::size_t kKeptFilesBbsBound = 65536;

// What a FileCache keeps of one FILES.BBS; shared so that a listing holds
// it whatever the cache does meanwhile.
class KeptDescriptions final : public CachedContent {
public:
    KeptDescriptions(std::shared_ptr<const AreaDescriptions> read, std::string drivesThen,
                     std::optional<platform::LiteralMapping> mapping, std::string spelled)
        : table(std::move(read)),
          drives(std::move(drivesThen)),
          literal(std::move(mapping)),
          foundAt(std::move(spelled)) {}
    std::shared_ptr<const AreaDescriptions> table;
    std::string drives;  // the drive table's text when it was found
    // Where the file was found, when its path mapped letter for letter: it
    // is looked at there again without mapping the path anew.
    std::optional<platform::LiteralMapping> literal;
    // Where the file was found, mapped in any case: what the watch watches.
    std::string foundAt;
    // The watch's ticket for `foundAt`, taken before a look found this very
    // file there: while it lives, the file is known unchanged without a
    // look. Set by the lookup that verified it; 0 while none did.
    mutable platform::PathWatch::Ticket vouchedBy = 0;
};

std::shared_ptr<const AreaDescriptions> readDescriptions(InputFile &file) {
    std::string text(
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kFilesBbsReadLimit)), '\0');
    text.resize(file.read(text));
    return std::make_shared<const AreaDescriptions>(parseFilesBbs(text));
}

}  // namespace

AreaDescriptions::AreaDescriptions(const std::vector<FileDescription> &entries) {
    for (const FileDescription &entry : entries) {
        Description description;
        if (!entry.lines.empty()) description.firstLine = entry.lines.front();
        for (const std::string &line : entry.lines) {
            if (!description.searchText.empty()) description.searchText += ' ';
            description.searchText += toLowerAscii(line);
        }
        entries_.push_back({toLowerAscii(entry.name), std::move(description)});
    }
    // By key, the first entry of a name first, and only it kept.
    const auto byKey = [](const Entry &a, const Entry &b) { return a.key < b.key; };
    std::stable_sort(entries_.begin(), entries_.end(), byKey);
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const Entry &a, const Entry &b) { return a.key == b.key; }),
                   entries_.end());
}

const Description *AreaDescriptions::find(std::string_view key, std::size_t &from) const {
    while (from < entries_.size() && entries_[from].key < key) ++from;
    if (from < entries_.size() && entries_[from].key == key) return &entries_[from].description;
    return nullptr;
}

const TrigramIndex &AreaDescriptions::texts() const {
    if (!texts_) {
        std::vector<std::string_view> texts;
        for (const Entry &entry : entries_) texts.push_back(entry.description.searchText);
        texts_ = std::make_unique<TrigramIndex>(texts);
    }
    return *texts_;
}

void noteDescriptionChanges() { settings().descriptionWatch.catchUp(); }

std::shared_ptr<const AreaDescriptions> descriptionsOf(
    std::string_view downloadPath, const std::function<const AccessRules &()> &areaRules) {
    const std::string path = std::string(downloadPath) + std::string(kFilesBbs);
    auto &caches = settings().descriptionCaches;
    if (const auto kept = caches.find(path); kept != caches.end()) {
        const FileCache &cache = kept->second;
        const auto *content = cache.keptContent<KeptDescriptions>();
        platform::PathWatch &watch = settings().descriptionWatch;
        if (content && watch.quiet(content->vouchedBy) && content->drives == platform::drivesText())
            return content->table;
        if (content) {
            // Watched from before the look, so that every change after the
            // look is reported; vouched for only when the look went where
            // the watch watches. The watch hears a name in any case, so a
            // path found in another case (files.bbs) is watched as well.
            const platform::PathWatch::Ticket ticket = watch.arm(content->foundAt);
            const std::optional<FileIdentity> identity =
                content->literal ? platform::identityAt(*content->literal)
                                 : platform::identityAt(path);
            if (identity && cache.serves(*identity)) {
                const bool lookedThere = content->literal
                                             ? content->literal->path == content->foundAt
                                             : platform::spelledLocation(path) == content->foundAt;
                content->vouchedBy = lookedThere ? ticket : 0;
                return content->table;
            }
        }
    }

    // Mapped before it is opened: what the mapping names then is what is read.
    std::string drives = platform::drivesText();
    std::optional<platform::LiteralMapping> literal = platform::mapLiterally(path);
    std::optional<platform::RealFile> opened = platform::openRealFile(path);
    // A FILES.BBS that a link places outside the area is not read.
    if (!opened ||
        judgeAccess(areaRules(), opened->realPath, opened->spelledPath) != Access::Granted)
        return nullptr;

    if (!caches.contains(path) && caches.size() >= kKeptFilesBbsBound) {
        caches.clear();
        settings().descriptionWatch.forgetAll();
    }
    FileCache &cache = caches[path];
    if (!cache.wouldKeep(opened->file)) return readDescriptions(opened->file);
    return cache
        .contentOf<KeptDescriptions>(opened->file,
                                     [&](InputFile &file) {
                                         return std::make_unique<KeptDescriptions>(
                                             readDescriptions(file), std::move(drives),
                                             std::move(literal), opened->spelledPath);
                                     })
        ->table;
}

}  // namespace wexpost
