// A host for the tests: it builds the host's records, keeps the log lines and
// standard output of each call, and gives the plug-in a message area that
// records every message written into it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wexpost/host_abi.h"

namespace wexpost::testing {

// One message as the plug-in wrote it through the area's operations.
struct StoredMessage {
    MessageHeader header{};           // as passed with the first write
    std::string control;              // control information, without its NUL
    std::string text;                 // all text, first write and append joined
    int writes = 0;                   // number of WriteMessage calls
    std::uint32_t totalLength = 0;    // as passed with the first write
    std::uint32_t controlLength = 0;  // as passed with the first write
    bool closed = false;

    std::string subject() const;
    std::string toName() const;
    std::string fromName() const;
};

// A MessageArea whose operations keep every message in `messages`.
class RecordingArea {
public:
    RecordingArea();
    RecordingArea(const RecordingArea &) = delete;
    RecordingArea &operator=(const RecordingArea &) = delete;

    MessageArea *area() { return &record_.area; }
    // The subjects of the messages written so far, in order.
    std::vector<std::string> subjects() const;

    std::vector<StoredMessage> messages;
    bool failOpen = false;  // OpenMessage returns null while set
    int openCalls = 0;

private:
    struct Record {
        MessageArea area;  // first member: the plug-in's pointer is this record's
        RecordingArea *owner;
    };
    Record record_{};
    AreaOperations operations_{};
};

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

    RecordingArea &area() { return area_; }
    const RecordingArea &area() const { return area_; }
    const std::vector<std::string> &log() const { return log_; }

private:
    static void logFunction(const char *line);
    RecordingArea area_;
    InitRecord init_{};
    std::vector<std::string> log_;
};

// The control information of a gateway request: REPLYADDR and REPLYTO lines.
std::string gatewayControl(const std::string &replyAddress, const std::string &replyTo);

// Runs a command through the shell; its exit status.
int runShell(const std::string &command);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // Writes a file below the directory (creating directories); its full path.
    std::string write(const std::string &relative, const std::string &content) const;
    std::string file(const std::string &relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

std::string readFile(const std::string &path);

}  // namespace wexpost::testing
