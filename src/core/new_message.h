// The host's message-base operations, reached through the area's operation
// table: one new message, opened, written and closed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "wexpost/host_abi.h"

namespace wexpost {

// A new message in a host area. It is closed exactly once: by close(), or
// when the object goes away.
class NewMessage {
public:
    // Asks the area for a new, empty message; nullopt when the area has no
    // operations or the host cannot create one.
    static std::optional<NewMessage> open(MessageArea *area);

    NewMessage(NewMessage &&other) noexcept;
    NewMessage &operator=(NewMessage &&) = delete;
    NewMessage(const NewMessage &) = delete;
    ~NewMessage();

    // The first write: header, control information and first text.
    // totalLength is the caller's reckoning of the whole text plus control.
    // False when the host reports a failure (a negative result).
    bool write(MessageHeader &header, std::string_view text, std::size_t totalLength,
               const std::string &control);
    // Adds text behind what was written; false as for write().
    bool append(MessageHeader &header, std::string_view text);
    // Completes the message in its area; false when the host reports a
    // failure.
    bool close();

private:
    explicit NewMessage(MessageHandle *handle) : handle_(handle) {}
    MessageHandle *handle_;
};

}  // namespace wexpost
