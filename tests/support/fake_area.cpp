/*
 * Fills the operations table of a message area with lambdas that count calls, check their order
 * and arguments, and keep what was written. A message goes through OpenMessage, a WriteMessage
 * with append 0, any further ones with append set, then CloseMessage. A breach is reported through
 * onViolation and the call carries on, while failOpen and failWriteAt make calls fail on purpose.
 */
#include "support/fake_area.h"

#include <cstring>

namespace wexpost::testing {
namespace {

// A field filled to its last byte has no NUL, so the search for one stops at the field's size.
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

std::vector<std::string> FakeArea::subjects() const {
    std::vector<std::string> result;
    for (const StoredMessage &message : messages) result.push_back(message.subject());
    return result;
}

void FakeArea::violation(const std::string &what) const {
    if (onViolation) onViolation(what);
}

// Unless everything is kept, all messages share scratch_, which then holds the state of the last
// one opened, and the handle's index is ignored.
StoredMessage &FakeArea::messageOf(const Handle &handle) {
    return retention_ == Retention::Everything ? messages[handle.index] : scratch_;
}

// The lambdas capture nothing so that they convert to plain function pointers; they reach the
// object through the record's owner. The casts need area to stay the first member of Record, and
// base the first of Handle.
FakeArea::FakeArea(Retention retention) : retention_(retention) {
    record_.owner = this;
    record_.area.operations = &operations_;
    operations_.OpenMessage = [](MessageArea *area, std::uint32_t mode,
                                 std::uint32_t number) -> MessageHandle * {
        FakeArea *self = reinterpret_cast<Record *>(area)->owner;
        ++self->openCalls;
        if (mode != 0 || number != 0) self->violation("OpenMessage for other than a new message");
        if (self->failOpen) return nullptr;
        Handle *handle = nullptr;
        for (Handle &spare : self->handles_)
            if (!spare.open) handle = &spare;
        if (handle == nullptr) handle = &self->handles_.emplace_back();
        // The entry must be added before the handle takes size() - 1 as its index.
        if (self->retention_ == Retention::Everything) self->messages.emplace_back();
        self->scratch_ = StoredMessage{};
        *handle = Handle{{area}, self->messages.size() - 1, true};
        return &handle->base;
    };
    operations_.WriteMessage = [](MessageHandle *opened, std::uint32_t append,
                                  MessageHeader *header, const char *text, std::uint32_t textLength,
                                  std::uint32_t totalLength, std::uint32_t controlLength,
                                  const char *control) -> std::int32_t {
        FakeArea *self = reinterpret_cast<Record *>(opened->area)->owner;
        Handle &handle = *reinterpret_cast<Handle *>(opened);
        StoredMessage &message = self->messageOf(handle);
        if (!handle.open || message.closed) self->violation("WriteMessage on a closed message");
        if ((append != 0) != (message.writes > 0))
            self->violation("the first write must have append 0, and only the first");
        // Calls are counted over all messages. The failing one returns before writes rises, so
        // after a failed first write the next must still have append 0.
        if (++self->writeCalls == self->failWriteAt) return -1;
        if (append == 0) {
            message.header = *header;
            message.totalLength = totalLength;
            message.controlLength = controlLength;
            message.control = control ? std::string(control) : std::string();
            // Control "ab" needs length 3; a null control counts as empty and needs 1.
            if (controlLength != message.control.size() + 1)
                self->violation("the control length must count the control and its NUL");
        } else if (totalLength != 0 || controlLength != 0 || control != nullptr) {
            self->violation("an append carries no lengths and no control information");
        }
        if (self->retention_ == Retention::Everything) message.text.append(text, textLength);
        ++message.writes;
        return 0;
    };
    operations_.CloseMessage = [](MessageHandle *opened) -> std::int32_t {
        FakeArea *self = reinterpret_cast<Record *>(opened->area)->owner;
        Handle &handle = *reinterpret_cast<Handle *>(opened);
        StoredMessage &message = self->messageOf(handle);
        if (!handle.open || message.closed) self->violation("a message closed twice");
        message.closed = true;
        handle.open = false;
        ++self->written;
        return 0;
    };
}

}  // namespace wexpost::testing
