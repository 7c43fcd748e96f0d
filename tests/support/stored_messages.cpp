/*
 * Reads stored messages back for checking and builds a fixed request and a fixed reply header, so
 * that tests can compare against known values.
 */
#include "support/stored_messages.h"

#include <gtest/gtest.h>

#include "base/byte_coding.h"

namespace wexpost::host::testing {
StoredMessage readStored(const std::filesystem::path &file) {
    const auto message = decodeMessage(readFile(file));
    if (message) return *message;
    ADD_FAILURE() << file << ": " << message.error();
    // ADD_FAILURE does not end the test, so the caller still needs a message to go on with.
    return StoredMessage{};
}

StoredMessage tossedMessage() {
    StoredMessage message;
    message.fromName = "Joe User";
    message.toName = "robot";
    message.subject = "files";
    message.dateText = "16 Dec 26  15:53:01";
    message.origZone = 2;
    message.origNet = 240;
    message.origNode = 500;
    message.origPoint = 1;
    message.destZone = 2;
    message.destNet = 240;
    message.destNode = 1;
    message.attribute = 0x0009;
    // The literal is split before FMPT because F is a hex digit and would otherwise be read as
    // part of the \x01 escape.
    message.text =
        "\x01INTL 2:240/1 2:240/500\r\x01"
        "FMPT 1\r\x01MSGID: 2:240/500.1 22b3dd00\rget a.zip\r";
    return message;
}

MessageHeader replyHeader(std::uint32_t attributes, std::string_view subject) {
    MessageHeader header{};
    header.attributes = attributes;
    storeField(header.fromName, "WexPost");
    storeField(header.toName, "Joe User");
    storeField(header.subject, subject);
    header.origin = {2, 240, 1, 0};
    header.destination = {1, 100, 200, 3};
    // DOS packing: the year counts from 1980 (46 is 2026) and seconds are stored halved, so the
    // final 1 means 15:53:02.
    header.written = {static_cast<std::uint16_t>(16 + 12 * 32 + 46 * 512),
                      static_cast<std::uint16_t>(15 * 2048 + 53 * 32 + 1)};
    header.arrived = header.written;
    return header;
}

}  // namespace wexpost::host::testing
