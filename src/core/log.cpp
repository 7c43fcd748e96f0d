/*
 * Formats printf-style lines into a stack buffer and passes them to one process-wide host
 * callback, dropping them while none is set.
 */
#include "core/log.h"

#include <cstdarg>
#include <cstdio>

namespace wexpost {
namespace {

LogFunction hostLog = nullptr;

template <std::size_t Capacity>
void formatAndLog(const char *format, va_list arguments) {
    if (hostLog == nullptr) return;
    char line[Capacity];
    // Writes at most Capacity bytes with the NUL: a 130-character line in the 120-byte buffer
    // keeps its first 119 and loses a line feed at its end.
    std::vsnprintf(line, sizeof line, format, arguments);
    hostLog(line);
}

}  // namespace

void setLogFunction(LogFunction function) { hostLog = function; }

void logLine(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    formatAndLog<kLogLineCapacity>(format, arguments);
    va_end(arguments);
}

void logText(const std::string &line) {
    if (hostLog != nullptr) hostLog(line.c_str());
}

void logLongLine(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    formatAndLog<kLongLogLineCapacity>(format, arguments);
    va_end(arguments);
}

}  // namespace wexpost
