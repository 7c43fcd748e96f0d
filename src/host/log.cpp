/*
 * Formats log lines, cut to kLogLineCapacity, and passes them to one function shared by the whole
 * process; while none is set, they are dropped unformatted.
 */
#include "host/log.h"

#include <cstdarg>
#include <cstdio>

namespace wexpost {
namespace {
LogFunction hostLog = nullptr;
}

void setLogFunction(LogFunction function) { hostLog = function; }

void logLine(const char *format, ...) {
    if (hostLog == nullptr) return;
    char line[kLogLineCapacity];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    hostLog(line);
}

}  // namespace wexpost
