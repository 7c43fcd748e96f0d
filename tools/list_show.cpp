// `wexpost list` and `wexpost show`: the area's messages for a person.
#include <iostream>

#include "commands.h"
#include "fido_address.h"
#include "file_io.h"
#include "message_text.h"
#include "msg_format.h"
#include "netmail_area.h"

namespace wexpost::tool {
namespace {

struct AttributeName {
    std::uint16_t bit;
    const char *shortName;
    const char *longName;
};

// The sixteen FTS-0001 attribute bits.
constexpr AttributeName kAttributes[] = {
    {0x0001, "Pvt", "Private"},
    {0x0002, "Cra", "Crash"},
    {0x0004, "Rcv", "Received"},
    {0x0008, "Snt", "Sent"},
    {0x0010, "Att", "FileAttached"},
    {0x0020, "Trs", "InTransit"},
    {0x0040, "Orp", "Orphan"},
    {0x0080, "K/s", "KillSent"},
    {0x0100, "Loc", "Local"},
    {0x0200, "Hld", "Hold"},
    {0x0400, "Rsv", "Reserved"},
    {0x0800, "Frq", "FileRequest"},
    {0x1000, "Rrq", "ReturnReceiptRequest"},
    {0x2000, "Rrc", "IsReturnReceipt"},
    {0x4000, "Arq", "AuditRequest"},
    {0x8000, "Urq", "FileUpdateRequest"},
};

// Joins the names of the set bits with blanks, in table order from the lowest bit up: 0x0101 gives
// "Pvt Loc" in short form and "Private Local" in long form. An attribute word of 0 gives an empty
// string.
std::string attributeNames(std::uint16_t attribute, bool shortNames) {
    std::string names;
    for (const AttributeName &name : kAttributes) {
        if (!(attribute & name.bit)) continue;
        if (!names.empty()) names += ' ';
        names += shortNames ? name.shortName : name.longName;
    }
    return names;
}

// Stored message text ends its lines with a carriage return. Swapping characters one for one keeps
// the length the same.
std::string crToLf(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        if (c == '\r') c = '\n';
    return result;
}

// One message taken apart for display. The text and addressing are filled only when message holds
// a value, so callers test message before they use the other two.
struct Reading {
    Outcome<StoredMessage> message;
    MessageText text;
    Addressing addressing;
};

// A file that cannot be read and bytes that cannot be decoded both end up as an error in
// Reading::message, so callers have one failure to check.
Reading readMessage(const NetmailArea &area, std::uint32_t number) {
    const auto bytes = readWholeFile(area.messagePath(number));
    if (!bytes) return {Outcome<StoredMessage>::failure(bytes.error()), {}, {}};
    Reading reading{decodeMessage(*bytes), {}, {}};
    if (reading.message) {
        // The split comes first because the addresses are worked out from the control lines as
        // well as from the header.
        reading.text = splitText(reading.message->text);
        reading.addressing = messageAddresses(*reading.message, reading.text.control);
    }
    return reading;
}

}  // namespace

int listCommand(const HostConfig &config) {
    const NetmailArea area(config.netmailArea);
    const auto numbers = area.messageNumbers();
    if (!numbers) {
        std::cerr << "wexpost list: " << numbers.error() << "\n";
        return kExitFailure;
    }
    for (const std::uint32_t number : *numbers) {
        // Large enough for any 32-bit number: ten digits, the blank and the ending NUL take 12
        // bytes. Number 7 is padded to width five, which keeps the columns aligned.
        char label[16];
        std::snprintf(label, sizeof label, "%5u ", number);
        const Reading reading = readMessage(area, number);
        // A damaged message gets its own line and the listing goes on; it does not change the exit
        // status.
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
    return kExitOk;
}

int showCommand(const HostConfig &config, std::uint32_t number, bool bodyOnly) {
    const NetmailArea area(config.netmailArea);
    const Reading reading = readMessage(area, number);
    if (!reading.message) {
        std::cerr << "wexpost show: " << area.messagePath(number).string() << ": "
                  << reading.message.error() << "\n";
        return kExitFailure;
    }
    // Nothing but the body is written here, not even a final line feed, so the output can be piped
    // or saved as it is.
    if (bodyOnly) {
        std::cout << crToLf(reading.text.body);
        return kExitOk;
    }
    const StoredMessage &message = *reading.message;
    // "0x", four hex digits and the ending NUL take 7 of the 8 bytes.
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
    // Printed as the two visible characters ^ and A, in place of the control byte 0x01 that marks
    // such lines in FidoNet text.
    for (const std::string &line : reading.text.control) std::cout << "^A" << line << "\n";
    std::cout << "\n" << crToLf(reading.text.body);
    // Tests the stored body, where a line still ends in a carriage return. An unfinished last line
    // gets a line feed, so that whatever follows on the terminal starts on a new line.
    if (!reading.text.body.empty() && reading.text.body.back() != '\r') std::cout << "\n";
    return kExitOk;
}

}  // namespace wexpost::tool
