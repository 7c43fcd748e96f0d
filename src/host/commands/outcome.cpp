/*
 * Prefixes each line of a failure message separately, adds a hint for wrong usage and leaves the
 * choice of exit status to exitStatusOf.
 */
#include "host/commands/outcome.h"

#include <iostream>
#include <string_view>

#include "host/common/exit_status.h"

namespace wexpost::host {

int reportOutcome(const Status &status) {
    std::string_view rest = status.message();
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::cerr << "wexpost: " << rest.substr(0, end) << "\n";
        // A line feed at the end leaves nothing over, so no empty line follows.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    if (status.code() == Status::Code::Usage) std::cerr << "Try 'wexpost --help'.\n";
    return exitStatusOf(status);
}

}  // namespace wexpost::host
