#include "tool_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace wexpost::tool::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wexpost-tool-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string &relative, std::string_view content) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    return file;
}

std::string readFile(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
    message.text =
        "\x01INTL 2:240/1 2:240/500\r\x01"
        "FMPT 1\r\x01MSGID: 2:240/500.1 22b3dd00\rget a.zip\r";
    return message;
}

}  // namespace wexpost::tool::testing
