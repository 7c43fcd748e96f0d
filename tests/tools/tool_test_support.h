// Helpers for the host program's tests: temporary directories and files, and
// the messages and headers the tests store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "msg_format.h"
#include "wexpost/host_abi.h"

namespace wexpost::tool::testing {

// A fresh directory, removed with its content when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // Writes a file below the directory, creating directories; its path.
    std::filesystem::path write(const std::string &relative, std::string_view content) const;

private:
    std::filesystem::path path_;
};

// Sets an environment variable while the object lives; then gives it back the
// value it had before, or unsets it if it had none.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string &value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

std::string readFile(const std::filesystem::path &file);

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

}  // namespace wexpost::tool::testing
