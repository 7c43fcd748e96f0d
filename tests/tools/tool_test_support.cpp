/*
 * Supplies the tools' tests with scratch directories, an environment guard, file reads and fixed
 * sample messages. Set-up problems are reported as non-fatal test failures, so the test runs on
 * after them. The samples agree with each other in their addresses: the request goes to 2:240/1
 * and the reply header starts from there.
 */
#include "tool_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace wexpost::tool::testing {
namespace {

// Copies text into a zeroed field, cut so that its NUL fits.
template <std::size_t N>
void copyToField(char (&field)[N], std::string_view text) {
    // string_view::copy writes no NUL; the end of the text comes from the zeros already in the
    // field. In a field of 8 bytes "Joe User" would become "Joe Use".
    text.copy(field, std::min(text.size(), N - 1));
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wexpost-tool-XXXXXX").string();
    // On success mkdtemp has put the real name into the pattern, which is why the path is taken
    // from it afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
}

TempDir::~TempDir() {
    // Errors go into this object, as a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string &relative, std::string_view content) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(file, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    return file;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string &value)
    : name_(std::move(name)) {
    // The old value is copied before setenv can invalidate getenv's pointer; a variable that was
    // unset leaves the optional empty and is unset again later.
    if (const char *previous = std::getenv(name_.c_str())) previous_ = previous;
    if (::setenv(name_.c_str(), value.c_str(), 1) != 0) ADD_FAILURE() << "setenv " << name_;
}

ScopedEnvironment::~ScopedEnvironment() {
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::string readFile(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

StoredMessage readStored(const std::filesystem::path &file) {
    const auto message = decodeMessage(readFile(file));
    if (message) return *message;
    ADD_FAILURE() << file << ": " << message.error();
    // Reached only after a failure was recorded; the empty message lets the caller's own checks
    // run.
    return StoredMessage{};
}

StoredMessage tossedMessage() {
    StoredMessage message;
    message.fromName = "Joe User";
    message.toName = "robot";
    message.subject = "files";
    message.dateText = "16 Dec 26  15:53:01";
    message.origZone = 2;
    message.origNet = 240;
    message.origNode = 500;
    message.origPoint = 1;
    message.destZone = 2;
    message.destNet = 240;
    message.destNode = 1;
    message.attribute = 0x0009;
    // Repeats the addresses set above, so both must change together: INTL names the destination
    // and then the origin, without points, and FMPT carries the origin's point. The literal breaks
    // before FMPT because \x01F would be read as one escape.
    message.text =
        "\x01INTL 2:240/1 2:240/500\r\x01"
        "FMPT 1\r\x01MSGID: 2:240/500.1 22b3dd00\rget a.zip\r";
    return message;
}

MessageHeader replyHeader(std::uint32_t attributes, std::string_view subject) {
    MessageHeader header{};
    header.attributes = attributes;
    copyToField(header.fromName, "WexPost");
    copyToField(header.toName, "Joe User");
    copyToField(header.subject, subject);
    header.origin = {2, 240, 1, 0};
    header.destination = {1, 100, 200, 3};
    // Day + month * 32 + years since 1980 * 512, then seconds / 2 + minutes * 32 + hours * 2048:
    // 16 Dec 2026, 15:53:02.
    header.written = {static_cast<std::uint16_t>(16 + 12 * 32 + 46 * 512),
                      static_cast<std::uint16_t>(15 * 2048 + 53 * 32 + 1)};
    header.arrived = header.written;
    return header;
}

}  // namespace wexpost::tool::testing
