#include "host/bridge/plugin_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/ascii.h"

namespace wexpost::host {

PluginConsole::PluginConsole(Output output) {
    if (output == Output::Shown) return;
    std::fflush(stdout);
    // A memory stream, not a pipe: a pipe that nobody drains while the
    // plug-in writes would stop the plug-in once it is full. The C library
    // lets a program set stdout like any variable.
    capture_ = ::open_memstream(&captured_, &capturedSize_);
    if (capture_ != nullptr) {
        savedStream_ = stdout;
        stdout = capture_;
        return;
    }
    savedDescriptor_ = FileDescriptor(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!savedDescriptor_.valid()) return;  // standard output is closed: nothing to take away
    const FileDescriptor sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (sink.valid()) ::dup2(sink.get(), STDOUT_FILENO);
}

PluginConsole::~PluginConsole() {
    if (capture_ != nullptr) {
        stdout = savedStream_;
        std::fclose(capture_);
        std::free(captured_);
        return;
    }
    if (!savedDescriptor_.valid()) return;
    std::fflush(stdout);
    ::dup2(savedDescriptor_.get(), STDOUT_FILENO);
}

std::vector<std::string> PluginConsole::take() {
    std::vector<std::string> lines;
    if (capture_ == nullptr || std::fflush(capture_) != 0) return lines;
    // After a flush the size is the stream's position: where it was rewound
    // to, plus what was written since.
    const std::string text =
        capturedSize_ == 0 ? std::string() : std::string(captured_, capturedSize_);
    std::rewind(capture_);
    for (std::string_view line : splitWords(text, "\n")) {
        line = trim(line, " \t\r");
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

}  // namespace wexpost::host
