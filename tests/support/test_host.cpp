#include "support/test_host.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "host/settings.h"

namespace wexpost::testing {
namespace {

TestHost *currentHost = nullptr;

struct Handle {
    MessageHandle base;  // first member: the plug-in sees this
    RecordingArea *owner;
    std::size_t index;
};

std::string fieldString(const char *field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

}  // namespace

std::string StoredMessage::subject() const {
    return fieldString(header.subject, sizeof header.subject);
}
std::string StoredMessage::toName() const {
    return fieldString(header.toName, sizeof header.toName);
}
std::string StoredMessage::fromName() const {
    return fieldString(header.fromName, sizeof header.fromName);
}

std::vector<std::string> RecordingArea::subjects() const {
    std::vector<std::string> result;
    for (const StoredMessage &message : messages) result.push_back(message.subject());
    return result;
}

RecordingArea::RecordingArea() {
    record_.owner = this;
    record_.area.operations = &operations_;
    operations_.OpenMessage = [](MessageArea *area, std::uint32_t mode,
                                 std::uint32_t number) -> MessageHandle * {
        auto *self = reinterpret_cast<Record *>(area)->owner;
        ++self->openCalls;
        EXPECT_EQ(mode, 0u);
        EXPECT_EQ(number, 0u);
        if (self->failOpen) return nullptr;
        self->messages.emplace_back();
        return &(new Handle{{area}, self, self->messages.size() - 1})->base;
    };
    operations_.WriteMessage = [](MessageHandle *handle, std::uint32_t append,
                                  MessageHeader *header, const char *text, std::uint32_t textLength,
                                  std::uint32_t totalLength, std::uint32_t controlLength,
                                  const char *control) -> std::int32_t {
        auto *h = reinterpret_cast<Handle *>(handle);
        StoredMessage &message = h->owner->messages[h->index];
        EXPECT_FALSE(message.closed);
        EXPECT_EQ(append != 0, message.writes > 0) << "the first write must have append 0";
        if (append == 0) {
            message.header = *header;
            message.totalLength = totalLength;
            message.controlLength = controlLength;
            message.control = control ? std::string(control) : std::string();
            EXPECT_EQ(controlLength, message.control.size() + 1);
        } else {
            EXPECT_EQ(totalLength, 0u);
            EXPECT_EQ(controlLength, 0u);
            EXPECT_EQ(control, nullptr);
        }
        message.text.append(text, textLength);
        ++message.writes;
        return 0;
    };
    operations_.CloseMessage = [](MessageHandle *handle) -> std::int32_t {
        std::unique_ptr<Handle> h(reinterpret_cast<Handle *>(handle));
        StoredMessage &message = h->owner->messages[h->index];
        EXPECT_FALSE(message.closed) << "closed twice";
        message.closed = true;
        return 0;
    };
}

TestHost::TestHost() {
    settings() = Settings{};
    currentHost = this;
    init_.logFunction = &TestHost::logFunction;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(FEATUREINIT(&init_), 0);
    ::testing::internal::GetCapturedStdout();  // the banner: tested on its own
}

TestHost::~TestHost() {
    currentHost = nullptr;
    settings() = Settings{};
}

void TestHost::logFunction(const char *line) {
    if (currentHost) currentHost->log_.emplace_back(line);
}

std::uint16_t TestHost::configure(const std::vector<std::optional<std::string>> &words) {
    std::vector<std::string> storage;
    storage.reserve(words.size() + 1);
    std::vector<char *> pointers;
    storage.emplace_back("WexPost");
    pointers.push_back(storage.back().data());
    for (const auto &word : words) {
        if (word) {
            storage.push_back(*word);
            pointers.push_back(storage.back().data());
        } else {
            pointers.push_back(nullptr);
        }
    }
    pointers.push_back(nullptr);  // the host's word arrays end with a null pointer
    ConfigRecord record{};
    record.words = pointers.data();
    return FEATURECONFIG(&record);
}

std::uint16_t TestHost::configure(const std::string &keyword, const std::string &value) {
    return configure({keyword, value});
}

Delivery TestHost::deliver(const Mail &mail) {
    MessageHeader header{};
    header.attributes = mail.attributes;
    std::strncpy(header.fromName, mail.from.c_str(), sizeof header.fromName - 1);
    std::strncpy(header.toName, mail.to.c_str(), sizeof header.toName - 1);
    std::strncpy(header.subject, mail.subject.c_str(), sizeof header.subject - 1);
    header.origin = mail.origin;
    header.destination = mail.destination;

    // Copies of the texts, so that a test sees any change the plug-in makes.
    std::string control = mail.control.value_or("");
    std::string body = mail.body.value_or("");
    const std::string controlBefore = control;

    NetMessageRecord record{};
    std::memset(&record, 0xA5, sizeof record);  // host bytes the plug-in must not need
    record.disposition = 0xDEADBEEF;
    record.area = area_.area();
    record.header = &header;
    record.controlInfo = mail.control ? control.c_str() : nullptr;
    record.body = mail.body ? body.c_str() : nullptr;

    const std::size_t logBefore = log_.size();
    Delivery delivery;
    ::testing::internal::CaptureStdout();
    delivery.result = FEATURENETMSG(&record);
    delivery.console = ::testing::internal::GetCapturedStdout();
    delivery.disposition = record.disposition;
    delivery.header = header;
    delivery.log.assign(log_.begin() + static_cast<std::ptrdiff_t>(logBefore), log_.end());
    EXPECT_EQ(control, controlBefore) << "the control information must stay unchanged";
    return delivery;
}

std::string gatewayControl(const std::string &replyAddress, const std::string &replyTo) {
    return "\x01MSGID: 2:240/500 12345678\x01REPLYADDR " + replyAddress + "\x01REPLYTO " + replyTo;
}

int runShell(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wexpost-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string &relative, const std::string &content) const {
    const std::filesystem::path full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << content;
    return full.string();
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace wexpost::testing
