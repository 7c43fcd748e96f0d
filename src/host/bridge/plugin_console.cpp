#include "host/bridge/plugin_console.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "base/ascii.h"

namespace wexpost::host {

PluginConsole::PluginConsole(Output output) {
    if (output == Output::Shown) return;
    std::fflush(stdout);
    saved_ = FileDescriptor(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!saved_.valid()) return;  // standard output is closed: nothing to take away
    // A memory file, not a pipe: a pipe that nobody drains while the plug-in
    // writes would stop the plug-in once it is full.
    capture_ = FileDescriptor(::memfd_create("wexpost-console", MFD_CLOEXEC));
    const FileDescriptor sink(capture_.valid() ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC));
    ::dup2(capture_.valid() ? capture_.get() : sink.get(), STDOUT_FILENO);
}

PluginConsole::~PluginConsole() {
    if (!saved_.valid()) return;
    std::fflush(stdout);
    ::dup2(saved_.get(), STDOUT_FILENO);
}

std::vector<std::string> PluginConsole::take() {
    std::vector<std::string> lines;
    if (!capture_.valid()) return lines;
    std::fflush(stdout);
    // Standard output shares the memory file's offset: it stands at the end
    // of what was written.
    const off_t size = ::lseek(capture_.get(), 0, SEEK_CUR);
    if (size <= 0) return lines;
    std::string text(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::pread(capture_.get(), text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (::ftruncate(capture_.get(), 0) == 0) ::lseek(capture_.get(), 0, SEEK_SET);
    for (std::string_view line : splitWords(text, "\n")) {
        line = trim(line, " \t\r");
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

}  // namespace wexpost::host
