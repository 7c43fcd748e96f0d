// The size command: the size of the parts that uuencoded files are cut into.
#pragma once

#include <string_view>

#include "core/steps.h"

namespace wexpost {

// Sets the part size of Settings from the argument: a number with an
// optional "k" (KiB); 0 or an "m" give the default, a negative size or one
// above the largest gives the largest. NextLine.
CommandState setPartSize(std::string_view argument);

}  // namespace wexpost
