/*
 * Builds the shared instance on the first call, not at load.
 */
#include "core/settings.h"

namespace wexpost {

Settings &settings() {
    static Settings instance;
    return instance;
}

}  // namespace wexpost
