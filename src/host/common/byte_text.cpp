/*
 * Prints a byte count by dividing by 1024 until the value would show as less than 1024.0 or the
 * units run out: 1536 gives "1.5 KiB".
 */
#include "host/common/byte_text.h"

#include <cstdio>

namespace wexpost::host {

std::string readableBytes(long long bytes) {
    // Negative counts also end here and print as plain bytes.
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static constexpr const char *kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // 1023.96 KiB would print as 1024.0 KiB: that is 1.0 MiB.
    while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

}  // namespace wexpost::host
