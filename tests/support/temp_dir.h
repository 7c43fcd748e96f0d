// Files for the tests: a temporary directory that goes away with its content,
// whole-file reads, and shell commands.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace wexpost::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // Writes a file below the directory (creating directories); its full path.
    std::filesystem::path write(const std::string &relative, std::string_view content) const;
    // The full path of a file below the directory.
    std::string file(const std::string &relative) const { return (path_ / relative).string(); }

private:
    std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::filesystem::path &file);

// Runs a command through the shell; its exit status (-1 when it did not exit).
int runShell(const std::string &command);

}  // namespace wexpost::testing
