// A host for the plug-in's tests: it builds the host's records, keeps the log
// lines and standard output of each call, and gives the plug-in a fake
// message area that keeps every message written into it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_area.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "wexpost/host_abi.h"

namespace wexpost::testing {

// A request mail as a host hands it over.
struct Mail {
    std::string from = "Joe User";
    std::string to = "wexpost";
    std::string subject = "request";
    NetAddress origin{2, 240, 500, 1};
    NetAddress destination{2, 240, 1, 0};
    std::uint32_t attributes = 0x0009;
    std::optional<std::string> control;  // nullopt: null controlInfo
    std::optional<std::string> body;     // nullopt: null body
};

// What one FEATURENETMSG call did.
struct Delivery {
    std::uint16_t result = 0xFFFF;
    std::uint32_t disposition = 0;  // as left in the record
    MessageHeader header{};         // the request's header after the call
    std::string console;            // what went to standard output
    std::vector<std::string> log;   // log lines of this call
};

// Resets the plug-in's Settings, calls FEATUREINIT with a log function of its
// own, and drives the other entry points.
class TestHost {
public:
    TestHost();
    ~TestHost();
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;

    // FEATURECONFIG with the word array {"WexPost", words...}; a nullopt word
    // becomes a null pointer.
    std::uint16_t configure(const std::vector<std::optional<std::string>> &words);
    // Shorthand for configure({keyword, value}).
    std::uint16_t configure(const std::string &keyword, const std::string &value);

    Delivery deliver(const Mail &mail);

    FakeArea &area() { return area_; }
    const FakeArea &area() const { return area_; }
    const std::vector<std::string> &log() const { return log_; }

private:
    static void logFunction(const char *line);
    FakeArea area_;
    InitRecord init_{};
    std::vector<std::string> log_;
};

// The control information of a gateway request: REPLYADDR and REPLYTO lines.
std::string gatewayControl(const std::string &replyAddress, const std::string &replyTo);

}  // namespace wexpost::testing
