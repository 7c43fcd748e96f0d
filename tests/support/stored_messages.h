// Helpers for the host program's tests: the messages and headers they store,
// besides the shared temporary directories and environment guard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/area/msg_format.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "wexpost/host_abi.h"

namespace wexpost::host::testing {

using wexpost::testing::readFile;
using wexpost::testing::ScopedEnvironment;
using wexpost::testing::TempDir;

// The message stored in file. A file that is missing or cannot be decoded is a
// test failure; an empty message stands in for it.
StoredMessage readStored(const std::filesystem::path &file);

// A request as crashmail stores it after tossing: from "Joe User" at
// 2:240/500.1 to "robot" at 2:240/1, attributes private and sent, INTL, FMPT
// and MSGID lines, body "get a.zip\r".
StoredMessage tossedMessage();

// A reply header as the plug-in hands it over: from "WexPost" at 2:240/1.0 to
// "Joe User" at 1:100/200.3, written and arrived 16 Dec 26 15:53:02, with the
// given attribute word and the subject cut to its field.
MessageHeader replyHeader(std::uint32_t attributes, std::string_view subject);

}  // namespace wexpost::host::testing
