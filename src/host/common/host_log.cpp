#include "host/common/host_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/fido_date.h"
#include "base/log_text.h"
#include "host/common/ending_signals.h"

namespace wexpost::host {
namespace {

// The text without the line feeds that end it, each with a carriage return
// directly before it. Blanks stay: they are part of the text.
std::string_view withoutLineFeeds(std::string_view text) {
    while (text.ends_with('\n')) {
        text.remove_suffix(1);
        if (text.ends_with('\r')) text.remove_suffix(1);
    }
    return text;
}

}  // namespace

Result<HostLog> HostLog::open(const std::filesystem::path &file) {
    if (file.empty()) return HostLog(FileDescriptor());
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!fd.valid()) return Status::failed("cannot open the log " + file.string(), lastError());
    return HostLog(std::move(fd));
}

HostLog::~HostLog() {
    flush();
    if (gathered_) writeGatheredOnEndingSignal(nullptr, nullptr);
}

void HostLog::gatherLines() {
    // Standard error's lines stay in order with the program's other output.
    if (gathered_ || !fd_.valid()) return;
    gathered_ = std::make_unique<Gathered>();
    writeGatheredOnEndingSignal(gathered_->bytes, &gathered_->length);
}

void HostLog::flush() {
    if (!gathered_ || gathered_->length == 0) return;
    // Written whole here or by the signal handler: never half, never twice.
    const DeferEndingSignals deferred;
    (void)writeAll(descriptor(),
                   std::string_view(gathered_->bytes, static_cast<std::size_t>(gathered_->length)));
    gathered_->length = 0;
}

void HostLog::append(std::string_view line) {
    if (gathered_ &&
        static_cast<std::size_t>(gathered_->length) + line.size() > Gathered::kCapacity)
        flush();
    if (!gathered_ || line.size() > Gathered::kCapacity) {
        // One write per line: appends of other writers never land inside it.
        (void)writeAll(descriptor(), line);
        return;
    }
    const auto length = static_cast<std::size_t>(gathered_->length);
    std::memcpy(gathered_->bytes + length, line.data(), line.size());
    gathered_->length = static_cast<std::sig_atomic_t>(length + line.size());
}

void HostLog::pluginLine(std::string_view line) {
    line = withoutLineFeeds(line);
    if (line.empty()) return;
    write(line.front(), line.substr(1));
}

void HostLog::write(char mark, std::string_view text) {
    if (!held_.empty()) {
        const std::vector<std::pair<char, std::string>> held = std::move(held_);
        held_.clear();
        for (const auto &[heldMark, heldText] : held) writeNow(heldMark, heldText);
    }
    writeNow(mark, text);
}

void HostLog::hold(char mark, std::string_view text) {
    held_.emplace_back(mark, std::string(text));
}

void HostLog::writeNow(char mark, std::string_view text) {
    ++written_;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string line = format(mark, text, local);
    line.push_back('\n');
    append(line);
}

std::string HostLog::format(char mark, std::string_view text, const std::tm &when) {
    if (static_cast<unsigned char>(mark) < 0x20) mark = ' ';
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%c %02d %s %02d:%02d:%02d WEXP  ", mark, when.tm_mday % 100,
                  monthName(when.tm_mon), when.tm_hour % 100, when.tm_min % 100, when.tm_sec % 100);
    text = withoutLineFeeds(text);
    std::string line = stamp;
    // The texts of mail come quoted (base/log_text.h); a control character
    // that still arrives, from a plug-in or the system, is made inert here.
    std::string flat(text);
    for (char &c : flat)
        if (c == '\n' || c == '\r') c = ' ';
    line += escapeControls(flat);
    return line;
}

}  // namespace wexpost::host
