/*
 * Takes one message through the host's operation table: open, a first write, further appends,
 * close. The object owns the handle; a null handle marks it as closed or moved from, and write,
 * append and close then return false without calling the host. The table is looked up again
 * through the handle's area for each call, and a missing operation counts as a failure.
 */
#include "core/new_message.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace wexpost {
namespace {

// The host's length fields are 32-bit; no text of ours comes near their end.
std::uint32_t length32(std::size_t length) {
    // Clamps instead of wrapping: a length of 4294967296 becomes 4294967295, not 0.
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(length, std::numeric_limits<std::uint32_t>::max()));
}

// The operations that serve an open message: those of the area its handle
// names.
const AreaOperations *operationsOf(MessageHandle *handle) {
    return handle->area != nullptr ? handle->area->operations : nullptr;
}

}  // namespace

std::optional<NewMessage> NewMessage::open(MessageArea *area) {
    if (area == nullptr || area->operations == nullptr || area->operations->OpenMessage == nullptr)
        return std::nullopt;
    MessageHandle *handle = area->operations->OpenMessage(area, 0, 0);
    if (handle == nullptr) return std::nullopt;
    return NewMessage(handle);
}

NewMessage::NewMessage(NewMessage &&other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

NewMessage::~NewMessage() { close(); }

bool NewMessage::write(MessageHeader &header, std::string_view text, std::size_t totalLength,
                       const std::string &control) {
    const AreaOperations *operations = handle_ ? operationsOf(handle_) : nullptr;
    if (operations == nullptr || operations->WriteMessage == nullptr) return false;
    // The control length counts the NUL that c_str() supplies: 10 characters are passed as 11.
    return operations->WriteMessage(handle_, 0, &header, text.data(), length32(text.size()),
                                    length32(totalLength), length32(control.size() + 1),
                                    control.c_str()) >= 0;
}

bool NewMessage::append(MessageHeader &header, std::string_view text) {
    const AreaOperations *operations = handle_ ? operationsOf(handle_) : nullptr;
    if (operations == nullptr || operations->WriteMessage == nullptr) return false;
    return operations->WriteMessage(handle_, 1, &header, text.data(), length32(text.size()), 0, 0,
                                    nullptr) >= 0;
}

bool NewMessage::close() {
    if (handle_ == nullptr) return false;
    // Cleared before the host is called, so the destructor cannot close the handle a second time,
    // even when CloseMessage reports a failure.
    MessageHandle *handle = std::exchange(handle_, nullptr);
    const AreaOperations *operations = operationsOf(handle);
    if (operations == nullptr || operations->CloseMessage == nullptr) return false;
    return operations->CloseMessage(handle) >= 0;
}

}  // namespace wexpost
