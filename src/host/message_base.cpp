/*
 * Writes a new message through an area's table of functions, checking table and entry for null
 * before each call. open() obtains the handle, write() passes the first part with the total length
 * and control text, append() passes further text, and the destructor closes the message. The
 * object owns its handle, so closing happens once.
 */
#include "host/message_base.h"

#include <algorithm>
#include <limits>

namespace wexpost {
namespace {

// Caps the length where a plain cast would wrap: 4294967296 becomes 4294967295 and not 0.
std::uint32_t length32(std::size_t length) {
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

// The source gives up its handle; otherwise both destructors would close it.
NewMessage::NewMessage(NewMessage &&other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

NewMessage::~NewMessage() {
    if (handle_ == nullptr) return;
    const AreaOperations *operations = operationsOf(handle_);
    if (operations != nullptr && operations->CloseMessage != nullptr)
        operations->CloseMessage(handle_);
}

void NewMessage::write(MessageHeader &header, std::string_view text, std::uint32_t totalLength,
                       const std::string &control) {
    // Needs an object that still has its handle, not one that has been moved from; the same holds
    // for append().
    const AreaOperations *operations = operationsOf(handle_);
    if (operations == nullptr || operations->WriteMessage == nullptr) return;
    // The control length includes the terminating null, so "abc" counts as 4 and an empty string
    // as 1.
    operations->WriteMessage(handle_, 0, &header, text.data(), length32(text.size()), totalLength,
                             length32(control.size() + 1), control.c_str());
}

void NewMessage::append(MessageHeader &header, std::string_view text) {
    const AreaOperations *operations = operationsOf(handle_);
    if (operations == nullptr || operations->WriteMessage == nullptr) return;
    // The 1 marks a continuation, where write() passes 0; total length and control text are left
    // out here.
    operations->WriteMessage(handle_, 1, &header, text.data(), length32(text.size()), 0, 0,
                             nullptr);
}

}  // namespace wexpost
