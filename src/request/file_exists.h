// Whether a requested path names a file that can be sent.
#pragma once

#include <string_view>

#include "core/steps.h"

namespace wexpost {

// ChooseDelivery when filePath names an existing regular file, else NotFound.
RequestStep testFileExists(std::string_view filePath);

}  // namespace wexpost
