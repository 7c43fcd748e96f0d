/*
 * Prints stored netmail for a person, either one summary line for each message or one message with
 * its header, control lines and text. Both commands go through readMessage, which opens, reads,
 * decodes and splits a message file and hands back one Reading, so they share the same view of
 * what counts as unreadable. They differ in what a failure means: the list reports a bad message
 * in its line and goes on, while showing a single message fails with its path. Nothing here writes
 * to the area or takes its lock.
 */
#include "host/commands/list_show.h"

#include <fcntl.h>

#include <iostream>
#include <limits>

#include "base/fido_address.h"
#include "base/file_descriptor.h"
#include "base/files.h"
#include "host/area/message_text.h"
#include "host/area/msg_format.h"
#include "host/area/netmail_area.h"
#include "host/common/exit_status.h"

namespace wexpost::host {
namespace {

// One attribute bit with the short name for the list and the long one for a single message.
struct AttributeName {
    std::uint16_t bit;
    const char *shortName;
    const char *longName;
};

// The sixteen FTS-0001 attribute bits.
constexpr AttributeName kAttributes[] = {
    {WEXPOST_ATTR_PRIVATE, "Pvt", "Private"},
    {WEXPOST_ATTR_CRASH, "Cra", "Crash"},
    {WEXPOST_ATTR_RECEIVED, "Rcv", "Received"},
    {WEXPOST_ATTR_SENT, "Snt", "Sent"},
    {WEXPOST_ATTR_FILE_ATTACHED, "Att", "FileAttached"},
    {WEXPOST_ATTR_IN_TRANSIT, "Trs", "InTransit"},
    {WEXPOST_ATTR_ORPHAN, "Orp", "Orphan"},
    {WEXPOST_ATTR_KILL_SENT, "K/s", "KillSent"},
    {WEXPOST_ATTR_LOCAL, "Loc", "Local"},
    {WEXPOST_ATTR_HOLD, "Hld", "Hold"},
    {WEXPOST_ATTR_RESERVED, "Rsv", "Reserved"},
    {WEXPOST_ATTR_FILE_REQUEST, "Frq", "FileRequest"},
    {WEXPOST_ATTR_RETURN_RECEIPT_REQUEST, "Rrq", "ReturnReceiptRequest"},
    {WEXPOST_ATTR_IS_RETURN_RECEIPT, "Rrc", "IsReturnReceipt"},
    {WEXPOST_ATTR_AUDIT_REQUEST, "Arq", "AuditRequest"},
    {WEXPOST_ATTR_FILE_UPDATE_REQUEST, "Urq", "FileUpdateRequest"},
};

// Names follow the order of the table, separated by one space: private and sent together give "Pvt
// Snt". With no bit set the result is empty, which the list shows as "[]".
std::string attributeNames(std::uint16_t attribute, bool shortNames) {
    std::string names;
    for (const AttributeName &name : kAttributes) {
        if (!(attribute & name.bit)) continue;
        if (!names.empty()) names += ' ';
        names += shortNames ? name.shortName : name.longName;
    }
    return names;
}

std::string crToLf(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        if (c == '\r') c = '\n';
    return result;
}

// The text and the addresses are filled only when message holds a value, so callers test message
// first.
struct Reading {
    Result<StoredMessage> message;
    MessageText text;
    Addressing addressing;
};

Reading readMessage(const NetmailArea &area, std::uint32_t number) {
    // Opened as a run opens it: a link in the area is not followed.
    MessageFile file;
    std::string bytes;
    std::error_code error = area.open(number, O_RDONLY, file);
    // Runs only after a successful open; the maximum means the read has no size limit of its own.
    if (!error) error = readRest(file.fd.get(), bytes, std::numeric_limits<std::size_t>::max());
    if (error) return {Status::failed(error.message()), {}, {}};
    Reading reading{decodeMessage(bytes), {}, {}};
    if (reading.message) {
        // The split comes first because the addresses are worked out from the header together with
        // the control lines.
        reading.text = splitText(reading.message->text);
        reading.addressing = messageAddresses(*reading.message, reading.text.control);
    }
    return reading;
}

}  // namespace

Status listCommand(const HostConfig &config) {
    const NetmailArea area(config.netmailArea);
    const auto numbers = area.messageNumbers();
    if (!numbers) return numbers.status();
    for (const std::uint32_t number : *numbers) {
        char label[16];
        // Ten digits, the space and the terminator take 12 of the 16 bytes; shorter numbers are
        // padded to five places to keep the columns aligned.
        std::snprintf(label, sizeof label, "%5u ", number);
        const Reading reading = readMessage(area, number);
        if (!reading.message) {
            std::cout << label << "damaged: " << reading.message.error() << "\n";
            continue;
        }
        const StoredMessage &message = *reading.message;
        std::cout << label << "[" << attributeNames(message.attribute, true) << "] "
                  << message.fromName << " (" << formatAddress(reading.addressing.origin) << ") -> "
                  << message.toName << " (" << formatAddress(reading.addressing.destination)
                  << "): " << message.subject << "\n";
    }
    return {};
}

Status showCommand(const HostConfig &config, std::uint32_t number, bool bodyOnly) {
    const NetmailArea area(config.netmailArea);
    const Reading reading = readMessage(area, number);
    if (!reading.message)
        return Status::failed(area.messagePath(number).string() + ": " + reading.message.error());
    if (bodyOnly) {
        std::cout << crToLf(reading.text.body);
        return {};
    }
    const StoredMessage &message = *reading.message;
    // "0x", four digits and the terminator need seven bytes.
    char attribute[8];
    std::snprintf(attribute, sizeof attribute, "0x%04x", message.attribute);
    std::cout << "Message:    " << number << " (" << area.messagePath(number).string() << ")\n"
              << "From:       " << message.fromName << ", "
              << formatAddress(reading.addressing.origin) << "\n"
              << "To:         " << message.toName << ", "
              << formatAddress(reading.addressing.destination) << "\n"
              << "Subject:    " << message.subject << "\n"
              << "Date:       " << message.dateText << "\n"
              << "Attributes: " << attribute << " " << attributeNames(message.attribute, false)
              << "\n";
    for (const std::string &line : reading.text.control) std::cout << "^A" << line << "\n";
    std::cout << "\n" << crToLf(reading.text.body);
    // The test is for CR because the body itself is unconverted; an unfinished last line gets its
    // line feed here.
    if (!reading.text.body.empty() && reading.text.body.back() != '\r') std::cout << "\n";
    return {};
}

}  // namespace wexpost::host
