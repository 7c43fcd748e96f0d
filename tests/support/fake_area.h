// A message area for the tests, the benchmarks and the fuzz targets: its
// operations take every message the plug-in writes, check that they are
// called as the host's message base expects, and keep the messages (or,
// for speed, nothing).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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

class FakeArea {
public:
    enum class Retention {
        Everything,  // every message is kept in `messages`
        Nothing,     // messages are counted, not kept (benchmarks)
    };

    explicit FakeArea(Retention retention = Retention::Everything);
    FakeArea(const FakeArea &) = delete;
    FakeArea &operator=(const FakeArea &) = delete;

    MessageArea *area() { return &record_.area; }
    // The subjects of the messages kept so far, in order.
    std::vector<std::string> subjects() const;

    std::vector<StoredMessage> messages;
    std::uint64_t written = 0;  // messages closed, kept or not
    bool failOpen = false;      // OpenMessage returns null while set
    int failWriteAt = 0;        // the n-th WriteMessage (from 1) reports a failure; 0: none
    int openCalls = 0;
    int writeCalls = 0;
    // Told of every call that breaks the message base's rules (a second
    // first write, an append before it, a message closed twice, ...).
    std::function<void(const std::string &)> onViolation;

private:
    struct Record {
        MessageArea area;  // first member: the plug-in's pointer is this record's
        FakeArea *owner;
    };
    struct Handle {
        MessageHandle base;  // first member: the plug-in sees this
        std::size_t index;   // into messages (or the scratch message)
        bool open;
    };
    void violation(const std::string &what) const;
    StoredMessage &messageOf(const Handle &handle);

    Retention retention_;
    StoredMessage scratch_;  // the message being written when nothing is kept
    Record record_{};
    AreaOperations operations_{};
    std::deque<Handle> handles_;  // stable addresses; reused once closed
};

}  // namespace wexpost::testing
