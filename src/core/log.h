// The host's log, reached through the LogFunction that FEATUREINIT keeps.
#pragma once

#include <cstddef>
#include <string>

#include "wexpost/host_abi.h"

namespace wexpost {

inline constexpr std::size_t kLogLineCapacity = 120;      // bytes, with the NUL
inline constexpr std::size_t kLongLogLineCapacity = 256;  // a delivery's line, with the NUL

void setLogFunction(LogFunction function);

// Formats one line into a 120-byte buffer (cut there, never overrun) and hands
// it to the host's log. Does nothing before FEATUREINIT has stored a function.
void logLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The same in a 256-byte buffer: the line that names a file being sent.
void logLongLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Hands a whole line to the host's log, however long, as it is: its first
// character is the mark.
void logText(const std::string &line);

}  // namespace wexpost
