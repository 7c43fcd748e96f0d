// A stand-in plug-in for the host program's tests: its behaviour comes from
// its configuration lines, and it writes a trace of every call, so a test sees
// exactly what the host handed over and can choose each disposition.
//
//   WexPost trace FILE          append one line per call to FILE
//   WexPost disposition N       the disposition written for mail to "robot"
//   WexPost attach PATH         also write a file-attach reply naming PATH
//   WexPost probe PATH          trace whether PATH exists at each message
//   WexPost environment NAME    trace the value of the environment variable NAME
//   WexPost replace FROM TO     rename FROM over TO while handling a message
//                               (once), as a tosser replacing a file would
//
// Mail to "robot" gets one reply to its sender, from "robot", subject
// "re: " and the request's subject, text "echo" and the request's body.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "wexpost/host_abi.h"

namespace {

LogFunction logLine = nullptr;
std::string traceFile;
std::string attachPath;
std::string probePath;
std::string replaceFrom;
std::string replaceTo;
std::uint32_t disposition = WEXPOST_DISPOSITION_RECEIVED;

void trace(const std::string &line) {
    if (traceFile.empty()) return;
    if (FILE *file = std::fopen(traceFile.c_str(), "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string visible(const char *text) {
    if (text == nullptr) return "(null)";
    std::string result;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c == '\x01')
            result += "^A";
        else if (*c == '\r')
            result += "\\r";
        else
            result += *c;
    }
    return result;
}

// Trace lines are built with a stream: long operator+ chains on strings draw
// a false -Wrestrict warning from GCC 12 at -O3.
std::string address(const NetAddress &a) {
    std::ostringstream text;
    text << a.zone << ':' << a.net << '/' << a.node << '.' << a.point;
    return text.str();
}

void copy(char *field, std::size_t size, const std::string &text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

void reply(NetMessageRecord *record, const std::string &subject, std::uint32_t attributes,
           const std::string &text) {
    MessageHeader header{};
    header.attributes = attributes;
    copy(header.fromName, sizeof header.fromName, "robot");
    copy(header.toName, sizeof header.toName,
         std::string(record->header->fromName, strnlen(record->header->fromName, 36)));
    copy(header.subject, sizeof header.subject, subject);
    header.origin = record->header->destination;
    header.destination = record->header->origin;
    header.written = {static_cast<std::uint16_t>(16 + 12 * 32 + 46 * 512),
                      static_cast<std::uint16_t>(4 * 2048 + 5 * 32 + 3)};
    header.arrived = header.written;
    AreaOperations *operations = record->area->operations;
    MessageHandle *handle = operations->OpenMessage(record->area, 0, 0);
    if (handle == nullptr) {
        trace("open failed");
        return;
    }
    const std::string control = "\x01PID: scripted\x01MSGID: 1:2/3.4 0000abcd";
    const std::string first = text.substr(0, 3);
    const std::string rest = text.substr(std::min<std::size_t>(3, text.size()));
    handle->area->operations->WriteMessage(
        handle, 0, &header, first.c_str(), static_cast<std::uint32_t>(first.size()),
        static_cast<std::uint32_t>(text.size() + control.size() + 2),
        static_cast<std::uint32_t>(control.size() + 1), control.c_str());
    handle->area->operations->WriteMessage(handle, 1, &header, rest.c_str(),
                                           static_cast<std::uint32_t>(rest.size()), 0, 0, nullptr);
    handle->area->operations->CloseMessage(handle);
}

}  // namespace

extern "C" {

WEXPOST_EXPORT uint16_t FEATUREINIT(InitRecord *record) {
    // The module may stay loaded from an earlier run in the same process.
    traceFile.clear();
    attachPath.clear();
    probePath.clear();
    replaceFrom.clear();
    replaceTo.clear();
    disposition = WEXPOST_DISPOSITION_RECEIVED;
    logLine = record->logFunction;
    copy(record->registrationName, sizeof record->registrationName, "scripted");
    record->pluginFlags = 6;
    return 0;
}

WEXPOST_EXPORT uint16_t FEATURECONFIG(ConfigRecord *record) {
    std::string line;
    int count = 0;
    for (char **word = record->words; *word != nullptr; ++word, ++count)
        line.append(line.empty() ? "" : "|").append(*word);
    const std::string keyword = count > 1 ? record->words[1] : "";
    const std::string value = count > 2 ? record->words[2] : "";
    if (keyword == "trace") traceFile = value;
    if (keyword == "disposition") disposition = static_cast<std::uint32_t>(std::stoul(value));
    if (keyword == "attach") attachPath = value;
    if (keyword == "probe") probePath = value;
    if (keyword == "environment") {
        const char *set = std::getenv(value.c_str());
        trace("environment " + value + "=" + (set != nullptr ? set : "(unset)"));
    }
    if (keyword == "replace" && count > 3) {
        replaceFrom = value;
        replaceTo = record->words[3];
    }
    trace("config " + line);
    return keyword == "unknown" ? 1 : 0;
}

WEXPOST_EXPORT uint16_t FEATURENETMSG(NetMessageRecord *record) {
    MessageHeader *header = record->header;
    const std::string to(header->toName, strnlen(header->toName, sizeof header->toName));
    std::ostringstream line;
    line << "netmsg to=" << to << " from="
         << std::string(header->fromName, strnlen(header->fromName, sizeof header->fromName))
         << " origin=" << address(header->origin) << " destination=" << address(header->destination)
         << " attributes=" << header->attributes << " written=" << header->written.date << '/'
         << header->written.time << " control=" << visible(record->controlInfo)
         << " body=" << visible(record->body);
    trace(line.str());
    struct stat status {};
    if (!probePath.empty())
        trace(std::string("probe ") +
              (::stat(probePath.c_str(), &status) == 0 ? "exists" : "missing"));
    if (!replaceFrom.empty()) {
        std::rename(replaceFrom.c_str(), replaceTo.c_str());
        replaceFrom.clear();
    }
    if (to != "robot") return 0;
    record->disposition = disposition;
    if (disposition == WEXPOST_DISPOSITION_RECEIVED) header->attributes |= WEXPOST_ATTR_RECEIVED;
    if (logLine != nullptr) logLine(" scripted - request\n");
    reply(record, "re: " + std::string(header->subject, strnlen(header->subject, 72)), 0x0101,
          "echo\r" + std::string(record->body != nullptr ? record->body : ""));
    if (!attachPath.empty()) reply(record, attachPath, 0x0311, "\r--- scripted");
    return 0;
}

WEXPOST_EXPORT uint16_t FEATURETOSSMSG(void *) { return 0; }
WEXPOST_EXPORT uint16_t FEATURESCANMSG(void *) { return 0; }
WEXPOST_EXPORT uint16_t FEATURETERM(void *) {
    trace("term");
    return 0;
}
WEXPOST_EXPORT void FEATURE32BIT(void) {}

}  // extern "C"
