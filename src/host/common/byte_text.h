// Byte counts as a person reads them.
#pragma once

#include <string>

namespace wexpost::host {

// "512 B", "17.6 KiB", "1.2 MiB", "3.0 GiB": below 1024 the exact count,
// else one decimal of the largest binary unit that keeps it at least 1.
std::string readableBytes(long long bytes);

}  // namespace wexpost::host
