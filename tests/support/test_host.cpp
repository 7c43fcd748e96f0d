/*
 * Plays the host towards the plug-in: the constructor resets the settings and runs FEATUREINIT,
 * after which configure and deliver build the records for the other entry points. The log callback
 * is a plain function without a context argument, so it finds its object through a file-level
 * pointer. That allows one live TestHost at a time.
 */
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/settings.h"

namespace wexpost::testing {
namespace {

// Set before FEATUREINIT, so lines logged during start-up are kept too; null drops the line.
TestHost *currentHost = nullptr;

}  // namespace

TestHost::TestHost() {
    area_.onViolation = [](const std::string &what) { ADD_FAILURE() << what; };
    // The settings outlive any one host, so they are reset here and again in the destructor to
    // keep tests apart.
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
    // The pointers below point into these strings, and a reallocation would move short ones; room
    // for all words plus "WexPost" rules that out.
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
    // The words live only until this call returns.
    return FEATURECONFIG(&record);
}

std::uint16_t TestHost::configure(const std::string &keyword, const std::string &value) {
    return configure({keyword, value});
}

Delivery TestHost::deliver(const Mail &mail) {
    MessageHeader header{};
    header.attributes = mail.attributes;
    // Copying one byte less than the field leaves the last zero of the cleared header as the NUL.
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
    // A disposition the plug-in does not write comes back as this value.
    record.disposition = 0xDEADBEEF;
    record.area = area_.area();
    record.header = &header;
    record.controlInfo = mail.control ? control.c_str() : nullptr;
    record.body = mail.body ? body.c_str() : nullptr;

    // The log grows over the host's whole life; this mark cuts out the lines of this call.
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
    // Each line opens with byte 0x01, and nothing else separates it from the one before.
    return "\x01MSGID: 2:240/500 12345678\x01REPLYADDR " + replyAddress + "\x01REPLYTO " + replyTo;
}

}  // namespace wexpost::testing
