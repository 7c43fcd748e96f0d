/*
 * Turns the plug-in's open, write and close calls into stored netmail. The static callbacks sit in
 * a table of function pointers, find their MessageBase through the area pointer and find the reply
 * through its handle. Opening creates an OpenReply, the first write sets its header and control
 * lines, and further writes append text. Only closing builds the message and puts it in the
 * netmail area. A reply that cannot be built or stored is logged and counted.
 */
#include "message_base.h"

#include <unistd.h>

#include <cstring>

#include "fido_address.h"
#include "fido_date.h"
#include "message_text.h"
#include "platform/path_map.h"

namespace wexpost::tool {
namespace {

// One byte of the subject field is kept for the ending NUL.
constexpr std::size_t kSubjectCapacity = msg::kSubjectWidth - 1;

// A field filled to its full width may have no NUL, so the search stops at the width. The result
// points into the field and must not outlive it.
std::string_view fieldText(const char *field, std::size_t width) {
    return std::string_view(field, ::strnlen(field, width));
}

}  // namespace

Outcome<std::string> attachPath(std::string_view subject) {
    const auto mapped = platform::mapPath(subject);
    if (!mapped)
        return Outcome<std::string>::failure("no drive mapping for " + std::string(subject));
    std::error_code error;
    // The error_code forms report file system errors as a value instead of throwing.
    const std::filesystem::path absolute = std::filesystem::absolute(*mapped, error);
    if (error || !std::filesystem::is_regular_file(absolute, error))
        return Outcome<std::string>::failure(mapped->string() + " is not a file");
    // Resolves "." and ".." in the text alone: "/a/x/../b.zip" becomes "/a/b.zip". The length and
    // separator checks follow because this final form is what goes into the subject.
    std::string path = absolute.lexically_normal().string();
    if (path.size() > kSubjectCapacity)
        return Outcome<std::string>::failure(path + " is longer than 71 characters");
    if (path.find_first_of(" ,") != std::string::npos)
        return Outcome<std::string>::failure(path + " holds a blank or a comma");
    return path;
}

Outcome<StoredMessage> buildReply(const MessageHeader &header, std::string_view control,
                                  std::string_view text, const AttachResolver &attach) {
    StoredMessage message;
    message.fromName = fieldText(header.fromName, sizeof header.fromName);
    message.toName = fieldText(header.toName, sizeof header.toName);
    message.subject = fieldText(header.subject, sizeof header.subject);
    // The stored attribute word has 16 bits: 0x00010011 becomes 0x0011.
    message.attribute = static_cast<std::uint16_t>(header.attributes & 0xFFFF);
    if (message.attribute & WEXPOST_ATTR_FILE_ATTACHED) {
        auto path = attach(message.subject);
        // A file that cannot be attached fails the whole reply, rather than sending it without its
        // file.
        if (!path) return Outcome<StoredMessage>::failure(path.error());
        message.subject = std::move(*path);
    }
    message.dateText = formatDateText(header.written).value_or("");
    if (message.dateText.empty()) message.dateText = *formatDateText(currentDateStamp());

    // The header fields and the control lines are both made from this one value, so they agree on
    // the addresses.
    const Addressing addressing{header.origin, header.destination};
    setHeaderAddresses(message, addressing);
    // The text ends at its first NUL. Without one, find returns npos and substr keeps everything.
    message.text = composeText(addressing, splitControl(control), text.substr(0, text.find('\0')));
    return message;
}

MessageBase::MessageBase(const NetmailArea &area, HostLog &log, AttachResolver attach)
    : netmail_(area), log_(log), attach_(std::move(attach)) {
    operations_.OpenMessage = &MessageBase::openMessage;
    operations_.WriteMessage = &MessageBase::writeMessage;
    operations_.CloseMessage = &MessageBase::closeMessage;
    record_.area.operations = &operations_;
    // The record now points at this object and its operations table, so the object must stay at
    // its address while the plug-in holds the area pointer.
    record_.owner = this;
}

// Leaves the list empty, so a number is handed out once.
std::vector<std::uint32_t> MessageBase::takeStored() { return std::exchange(stored_, {}); }

MessageBase *MessageBase::ownerOf(MessageArea *area) {
    // The plug-in hands back the pointer it was given: the first member of a
    // Record, which has standard layout.
    return area == nullptr ? nullptr : reinterpret_cast<Record *>(area)->owner;
}

MessageBase::OpenReply *MessageBase::find(MessageHandle *handle) {
    for (const auto &reply : open_)
        if (&reply->handle == handle) return reply.get();
    return nullptr;
}

MessageHandle *MessageBase::openMessage(MessageArea *area, std::uint32_t mode,
                                        std::uint32_t number) {
    MessageBase *self = ownerOf(area);
    // Only new messages are written here; an area that cannot take a new file
    // fails now, so the plug-in reports it.
    if (self == nullptr || mode != 0 || number != 0 ||
        ::access(self->netmail_.directory().c_str(), W_OK) != 0)
        return nullptr;
    auto reply = std::make_unique<OpenReply>();
    reply->handle.area = area;
    // Stays valid after the move below: the vector holds owning pointers, so its growth does not
    // move the OpenReply that contains the handle.
    MessageHandle *handle = &reply->handle;
    self->open_.push_back(std::move(reply));
    return handle;
}

std::int32_t MessageBase::writeMessage(MessageHandle *handle, std::uint32_t append,
                                       MessageHeader *header, const char *text,
                                       std::uint32_t textLength, std::uint32_t /*totalLength*/,
                                       std::uint32_t controlLength, const char *control) {
    MessageBase *self = handle == nullptr ? nullptr : ownerOf(handle->area);
    OpenReply *reply = self == nullptr ? nullptr : self->find(handle);
    // The first write must have append 0 and later ones a nonzero value. A second write with 0, or
    // a first one without it, returns -1 and changes nothing.
    if (reply == nullptr || header == nullptr || (append != 0) != reply->started) return -1;
    if (append == 0) {
        reply->started = true;
        // Copied, because the header is needed again at close, after this call has returned.
        reply->header = *header;
        // A control length of 0 means the text runs to its NUL. Otherwise the length is an upper
        // limit: with length 10 and a NUL at offset 4, four bytes are kept.
        if (control != nullptr)
            reply->control.assign(control, controlLength != 0 ? ::strnlen(control, controlLength)
                                                              : std::strlen(control));
    }
    // Also stops at a NUL before textLength. A null text adds nothing, but the write still counts
    // as the start of the reply.
    if (text != nullptr) reply->text.append(text, ::strnlen(text, textLength));
    return 0;
}

std::int32_t MessageBase::closeMessage(MessageHandle *handle) {
    MessageBase *self = handle == nullptr ? nullptr : ownerOf(handle->area);
    OpenReply *reply = self == nullptr ? nullptr : self->find(handle);
    if (reply == nullptr) return -1;
    // A reply that was opened but never written to is dropped without a message.
    if (reply->started) self->store(*reply);
    // Frees the reply together with the handle inside it, so it has to come after store, and the
    // handle is invalid from here on.
    std::erase_if(self->open_, [&](const auto &open) { return open.get() == reply; });
    return 0;
}

void MessageBase::store(const OpenReply &reply) {
    const std::string to(fieldText(reply.header.toName, sizeof reply.header.toName));
    const NetAddress address = reply.header.destination;  // a copy: the field is packed
    const std::string destination = formatAddress(address);
    auto message = buildReply(reply.header, reply.control, reply.text, attach_);
    if (!message) {
        ++failures_;
        log_.error("reply to " + to + ", " + destination + " not written: " + message.error());
        return;
    }
    const auto number = netmail_.store(encodeMessage(*message));
    if (!number) {
        ++failures_;
        log_.error("reply to " + to + ", " + destination + " not written: " + number.error());
        return;
    }
    // Recorded only after the store succeeded, so takeStored lists no failed reply.
    stored_.push_back(*number);
    log_.info("wrote " + std::to_string(*number) + ".msg to " + to + ", " + destination + ": " +
              message->subject);
}

}  // namespace wexpost::tool
