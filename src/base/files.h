// Whole files: read at once, written and flushed, replaced as one step.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace wexpost {

// The whole content of a file, into `content`.
std::error_code readWholeFile(const std::filesystem::path &file, std::string &content);

// Creates a file (open flags O_WRONLY | O_CREAT | O_CLOEXEC and `flags`, such
// as O_TRUNC or O_EXCL), writes every byte and flushes it to the disk. A file
// created but not fully written is removed again.
std::error_code writeFlushedFile(const std::filesystem::path &file, std::string_view bytes,
                                 int flags);

// Replaces a file by new content as one step: a temporary name beside it,
// flushed, then renamed over it, and the directory flushed.
std::error_code replaceFile(const std::filesystem::path &file, std::string_view content);

// Flushes a directory's entries (after a link, rename or unlink in it).
std::error_code syncDirectory(const std::filesystem::path &directory);

}  // namespace wexpost
