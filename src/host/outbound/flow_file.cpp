#include "host/outbound/flow_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "base/file_descriptor.h"
#include "base/files.h"
#include "base/text_lines.h"
#include "host/common/fault_hook.h"
#include "host/outbound/busy_flag.h"
#include "host/outbound/outbound.h"

namespace wexpost::host {
namespace {

// A flow file lists files to send; one of many megabytes is no flow file.
constexpr std::size_t kFlowFileLimit = 16 * 1024 * 1024;

FlowAppend failed(const std::string &what, std::error_code error) {
    return {FlowAppend::Outcome::Failed, 0, what + ": " + error.message()};
}

// The lines of a flow file, each without its line end; `torn` the last when
// no line feed ends it.
std::vector<std::string_view> linesOf(std::string_view text, std::string_view &torn) {
    std::vector<std::string_view> lines;
    for (const TextLine &line : TextLines(text)) {
        if (line.ended)
            lines.push_back(line.withoutCarriageReturn());
        else
            torn = line.text;
    }
    return lines;
}

// The flow file opened to be read and written: only a regular file is one,
// never opened through a link, never waited on as a FIFO. A failure's text,
// or nothing.
std::optional<FlowAppend> openFlowFile(const std::filesystem::path &flowFile, FileDescriptor &fd) {
    fd = FileDescriptor(
        ::open(flowFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd.valid()) return failed("cannot open " + flowFile.string(), lastError());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return failed("cannot open " + flowFile.string(), lastError());
    if (!S_ISREG(info.st_mode)) return failed("cannot open " + flowFile.string(), notRegularFile());
    if (::fcntl(fd.get(), F_SETFL, 0) != 0)
        return failed("cannot open " + flowFile.string(), lastError());
    return std::nullopt;
}

// What to write behind the flow file's `text`: from `end` on, `text` holds
// the lines not there yet (`count` of them).
struct Addition {
    off_t end = 0;
    std::string text;
    std::size_t count = 0;
};

Addition additionTo(std::string_view text, const std::vector<std::string> &lines) {
    std::string_view torn;
    const std::vector<std::string_view> present = linesOf(text, torn);
    Addition addition{static_cast<off_t>(text.size()), {}, 0};
    if (!torn.empty()) {
        // Our own line cut short is replaced; anything else is ended first.
        const bool ours = std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.starts_with(torn);
        });
        if (ours)
            addition.end -= static_cast<off_t>(torn.size());
        else
            addition.text.push_back('\n');  // pushed: GCC 12 -O3 warns wrongly of an assignment
    }
    std::vector<std::string_view> known = present;
    for (const std::string &line : lines) {
        if (std::find(known.begin(), known.end(), line) != known.end()) continue;
        known.push_back(line);
        addition.text += line;
        addition.text += '\n';
        ++addition.count;
    }
    return addition;
}

}  // namespace

FlowAppend appendFlowLines(const std::filesystem::path &flowFile,
                           const std::vector<std::string> &lines, bool flush,
                           const std::function<bool()> &whileHeld) {
    std::error_code error;
    std::filesystem::create_directories(flowFile.parent_path(), error);
    if (error) return failed("cannot make " + flowFile.parent_path().string(), error);

    auto flag = BusyFlag::acquire(busyFlagPath(flowFile));
    if (!flag)
        return {flag.status().busy() ? FlowAppend::Outcome::Busy : FlowAppend::Outcome::Failed, 0,
                flag.error()};

    FileDescriptor fd;
    if (auto failure = openFlowFile(flowFile, fd)) return *failure;
    std::string text;
    if ((error = readRest(fd.get(), text, kFlowFileLimit)))
        return failed("cannot read " + flowFile.string(), error);

    const Addition addition = additionTo(text, lines);
    if (addition.count > 0 || addition.end != static_cast<off_t>(text.size())) {
        if (::ftruncate(fd.get(), addition.end) != 0)
            return failed("cannot write " + flowFile.string(), lastError());
        if (::lseek(fd.get(), addition.end, SEEK_SET) < 0 ||
            (error = writeToArea(fd.get(), addition.text)))
            return failed("cannot write " + flowFile.string(), error ? error : lastError());
        faultPoint();
        if (flush && ::fsync(fd.get()) != 0)
            return failed("cannot flush " + flowFile.string(), lastError());
    }
    if (whileHeld && !whileHeld())
        return {FlowAppend::Outcome::Failed, addition.count,
                "cannot note " + flowFile.string() + " done"};
    return {FlowAppend::Outcome::Written, addition.count, {}};
}

}  // namespace wexpost::host
