/*
 * Ties an attached file to its device, inode and size, and turns flow lines into text and back.
 * identifyFile() takes down the values that isStillTheSame() later compares with a fresh stat().
 * It shares the path test with parseFlowLine(), so a path accepted by either holds no tab or line
 * feed that would break the one-line form.
 */
#include "host/outbound/flow_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "base/ascii.h"
#include "base/fido_address.h"

namespace wexpost::host {
namespace {

bool holdsControl(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative there and count as control characters.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Absolute, as lexically_normal() leaves it, and free of control characters:
// a line the mailer reads as a path to send and leave (no prefix).
bool isPlainPath(std::string_view path) {
    // "/srv/files/../pub/a.zip" is refused, since its normal form "/srv/pub/a.zip" differs from
    // it.
    return path.starts_with('/') && !holdsControl(path) &&
           std::filesystem::path(path).lexically_normal().string() == path;
}

bool wholeNumber(std::string_view text, std::uint64_t &number) {
    if (text.empty()) return false;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    // Both tests are needed: `ec` reports a missing or overflowing number, while "12x" parses as
    // 12 without an error and is caught only because `ptr` stops before the end.
    return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

}  // namespace

Result<AttachedFile> identifyFile(std::string path) {
    if (!isPlainPath(path))
        return Result<AttachedFile>::failure(path + " is no absolute path a flow line can hold");
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Result<AttachedFile>::failure(path + " is not a file");
    return AttachedFile{std::move(path), static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_size)};
}

bool isStillTheSame(const AttachedFile &file) {
    struct stat info {};
    return ::stat(file.path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_dev) == file.device &&
           static_cast<std::uint64_t>(info.st_ino) == file.inode &&
           static_cast<std::uint64_t>(info.st_size) == file.size;
}

bool FlowLine::operator==(const FlowLine &other) const {
    return sameAddress(node, other.node) && flavour == other.flavour && file == other.file;
}

std::filesystem::path flowFileOf(const Outbound &outbound, const FlowLine &line) {
    return flowFilePath(outbound.directory, outbound.ownZone, line.node, line.flavour);
}

std::string formatFlowLine(const FlowLine &line) {
    // parseFlowLine() reads these words by position, so a change of order or separator here must
    // be made there too. The tab sets the path apart because a path may hold blanks.
    return formatAddress(line.node) + " " + line.flavour + " " + std::to_string(line.file.device) +
           " " + std::to_string(line.file.inode) + " " + std::to_string(line.file.size) + "\t" +
           line.file.path;
}

std::optional<FlowLine> parseFlowLine(std::string_view text) {
    // The first tab ends the words. A second one would fall into the path, where isPlainPath()
    // refuses it as a control character.
    const std::size_t tab = text.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const auto words = splitWords(text.substr(0, tab), " ");
    FlowLine line;
    line.file.path = std::string(text.substr(tab + 1));
    // The count is checked before words[1] is looked at, so a short line is refused without
    // reading past the words.
    if (words.size() != 5 || words[1].size() != 1 || !isPlainPath(line.file.path))
        return std::nullopt;
    const auto node = parseAddress(words[0]);
    line.flavour = words[1].front();
    if (!node || (line.flavour != 'h' && line.flavour != 'c' && line.flavour != 'f') ||
        !wholeNumber(words[2], line.file.device) || !wholeNumber(words[3], line.file.inode) ||
        !wholeNumber(words[4], line.file.size))
        return std::nullopt;
    line.node = *node;
    // Exactly as written: one blank between the words, no leading zeros.
    if (formatFlowLine(line) != text) return std::nullopt;
    return line;
}

}  // namespace wexpost::host
