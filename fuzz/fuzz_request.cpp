// libFuzzer target: one request mail through FEATURENETMSG. The input is the
// control information and the body, split at the first NUL; its first byte
// chooses whether the mail comes through the gateway.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/fake_area.h"
#include "wexpost/host_abi.h"

namespace {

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

    // Keeps every message, so every byte the plug-in claims to pass is read
    // and the sanitizer sees an overread; a broken call of the operations aborts.
    wexpost::testing::FakeArea area;
    area.onViolation = [](const std::string &what) {
        std::fprintf(stderr, "message base misused: %s\n", what.c_str());
        std::abort();
    };

    MessageHeader header{};
    std::strcpy(header.fromName, "Fuzz");
    std::strcpy(header.toName, "wexpost");
    header.origin = viaGateway ? NetAddress{2, 240, 500, 0} : NetAddress{2, 240, 7, 1};
    NetMessageRecord record{};
    record.area = area.area();
    record.header = &header;
    record.controlInfo = control.c_str();
    record.body = body.c_str();
    FEATURENETMSG(&record);
    return 0;
}
