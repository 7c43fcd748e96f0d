// libFuzzer target: the small text files the host keeps in the area. The same
// bytes are read as the handled record (parsed, then loaded from a file,
// appended to, compacted and loaded again), as a commit marker, as a flow
// line and as a busy file. Whatever a parser accepts, its writer gives back byte for byte.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/commit/commit_marker.h"
#include "host/commit/handled_record.h"
#include "host/common/owned_file.h"
#include "host/outbound/flow_line.h"
#include "require.h"
#include "support/temp_dir.h"

namespace {

using fuzzing::require;

using namespace wexpost::host;

void writeAll(const std::filesystem::path &file, std::string_view bytes) {
    std::FILE *out = std::fopen(file.c_str(), "wb");
    require(out != nullptr, "the record file can be written");
    require(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size(), "written whole");
    std::fclose(out);
}

void checkParsedRecord(std::string_view text) {
    const RecordText record = parseHandledRecord(text);
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    require(record.entries.size() + record.damagedLines.size() <= lines, "one verdict a line");
    require(record.endsWithLineFeed == (text.empty() || text.back() == '\n'), "the last line");
    for (const HandledMessage &entry : record.entries) {
        const RecordText again = parseHandledRecord(handledLine(entry));
        require(
            again.entries.size() == 1 && again.entries[0] == entry && again.damagedLines.empty(),
            "an entry's line reads back");
    }
}

// Loads the record from a file, appends, compacts, loads again: nothing that
// was recorded (and is still present) is lost, and an append never damages a
// line.
void checkRecordFile(std::string_view text) {
    static const wexpost::testing::TempDir dir;
    const std::filesystem::path file = dir.path() / kHandledRecordName;
    writeAll(file, text);
    auto loaded = HandledRecord::load(file);
    require(loaded.ok(), "a regular record file loads");
    const RecordText parsed = parseHandledRecord(text);
    require(loaded->problems().size() == parsed.damagedLines.size(), "every damaged line told");

    const HandledMessage added[] = {{7, 0x0123456789abcdefull}, {65535, 0}};
    require(loaded->append(added).ok(), "an append succeeds");
    auto reloaded = HandledRecord::load(file);
    require(reloaded.ok(), "the appended record loads");
    require(reloaded->problems().size() == loaded->problems().size(), "an append damages no line");
    for (const HandledMessage &entry : parsed.entries)
        require(reloaded->contains(entry), "earlier entries stay");
    for (const HandledMessage &entry : added) require(reloaded->contains(entry), "appended");

    // Odd numbers stay in the area; the rest are gone.
    static const std::vector<std::uint32_t> present = [] {
        std::vector<std::uint32_t> odd;
        for (std::uint32_t number = 1; number <= 65535; number += 2) odd.push_back(number);
        return odd;
    }();
    const auto compacted = reloaded->compact(present, dir.path(), false);
    require(compacted.ok(), "compaction succeeds");
    auto after = HandledRecord::load(file);
    require(after.ok(), "the compacted record loads");
    require(*compacted ? after->problems().empty()
                       : after->problems().size() == reloaded->problems().size(),
            "compaction drops damaged lines and nothing else");
    for (const HandledMessage &entry : parsed.entries)
        if (entry.number % 2 == 1) require(after->contains(entry), "present entries stay");
    require(after->contains(added[0]) && after->contains(added[1]), "present entries stay");
}

void checkIntents(std::string_view text) {
    std::vector<std::size_t> dropped;
    const auto intents = parseIntents(text, &dropped);
    if (!intents) return;
    // A marker whose flow lines all stand reads back as written; one with a
    // line dropped reads back without it, and then stands whole.
    const std::string written = formatIntents(*intents);
    if (dropped.empty()) {
        require(written == text, "a marker reads back as written");
    } else {
        std::vector<std::size_t> again;
        require(parseIntents(written, &again) == intents && again.empty(),
                "a marker without its dropped lines reads back");
    }
    for (const CommitIntent &intent : *intents)
        for (const FlowLine &flow : intent.flows)
            require(parseFlowLine(formatFlowLine(flow)) == flow, "a flow line reads back");
}

void checkFlowLine(std::string_view text) {
    const auto line = parseFlowLine(text);
    if (!line) return;
    require(formatFlowLine(*line) == text, "a flow line reads back as written");
    require(line->file.path.starts_with('/') && line->file.path.find("/../") == std::string::npos,
            "a flow line lists an absolute, normal path");
}

void checkBusyOwner(std::string_view text) {
    const auto owner = parseBusyOwner(text);
    if (!owner) return;
    require(owner->pid > 0, "a busy file names a process");
    require(formatBusyOwner(*owner) == text, "a busy file reads back as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    checkParsedRecord(text);
    checkRecordFile(text);
    checkIntents(text);
    checkFlowLine(text);
    checkBusyOwner(text);
    return 0;
}
