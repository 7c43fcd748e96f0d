// libFuzzer target: one request mail through FEATURENETMSG. The input is the
// control information and the body, split at the first NUL; its first byte
// chooses whether the mail comes through the gateway.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "wexpost/host_abi.h"

namespace {

struct NullHandle {
    MessageHandle base;
};

MessageHandle *openMessage(MessageArea *area, uint32_t, uint32_t) {
    static NullHandle handle;
    handle.base.area = area;
    return &handle.base;
}
int32_t writeMessage(MessageHandle *, uint32_t, MessageHeader *, const char *text,
                     uint32_t textLength, uint32_t, uint32_t controlLength, const char *control) {
    // Touch every byte the plug-in claims to pass, so the sanitizer sees overreads.
    volatile char sink = 0;
    for (uint32_t i = 0; i < textLength; ++i) sink = static_cast<char>(sink ^ text[i]);
    for (uint32_t i = 0; control != nullptr && i < controlLength; ++i)
        sink = static_cast<char>(sink ^ control[i]);
    return 0;
}
int32_t closeMessage(MessageHandle *) { return 0; }
void logLine(const char *line) { (void)std::strlen(line); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool initialised = [] {
        InitRecord init{};
        init.logFunction = logLine;
        FEATUREINIT(&init);
        char keyword[] = "gateway", value[] = "2:240/500.0", name[] = "WexPost";
        char *words[] = {name, keyword, value, nullptr};
        ConfigRecord config{};
        config.words = words;
        FEATURECONFIG(&config);
        return true;
    }();
    (void)initialised;
    if (size == 0) return 0;

    const bool viaGateway = (data[0] & 1) != 0;
    const std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::size_t split = input.find('\0');
    const std::string control = input.substr(0, split);
    const std::string body = split == std::string::npos ? "" : input.substr(split + 1);

    AreaOperations operations{};
    operations.OpenMessage = openMessage;
    operations.WriteMessage = writeMessage;
    operations.CloseMessage = closeMessage;
    MessageArea area{};
    area.operations = &operations;

    MessageHeader header{};
    std::strcpy(header.fromName, "Fuzz");
    std::strcpy(header.toName, "wexpost");
    header.origin = viaGateway ? NetAddress{2, 240, 500, 0} : NetAddress{2, 240, 7, 1};
    NetMessageRecord record{};
    record.area = &area;
    record.header = &header;
    record.controlInfo = control.c_str();
    record.body = body.c_str();
    FEATURENETMSG(&record);
    return 0;
}
