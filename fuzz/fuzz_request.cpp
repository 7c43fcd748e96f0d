// libFuzzer target: one request mail through FEATURENETMSG, against a real
// file base in a temporary directory (drive c:): a permission file, a help
// file, a file index and area data file, and files to send, small, empty,
// large, forbidden and missing.
//
// Input: byte 0 chooses the requester (through the gateway, a direct
// requester the permission file admits, or one it does not know); the rest
// is the control information and the body, split at the first NUL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "support/fake_area.h"
#include "support/file_base_fixture.h"
#include "support/temp_dir.h"
#include "wexpost/host_abi.h"

namespace {

void ignoreLine(const char *) {}

void configure(const char *keyword, const char *value) {
    std::vector<std::string> text = {"WexPost", keyword};
    if (value != nullptr) text.emplace_back(value);
    std::vector<char *> words;
    for (std::string &word : text) words.push_back(word.data());
    words.push_back(nullptr);
    ConfigRecord record{};
    record.words = words.data();
    FEATURECONFIG(&record);
}

// What a request mail may change of the Settings for the mails after it.
struct CarriedOver {
    std::uint32_t partSize;
    std::string drivePrefix;
};

// The file base, made once, and the plug-in configured for it; returns what
// is put back before every request so that what one request changes (the
// part size, the drive) does not carry over into the next input.
CarriedOver setUp() {
    static const wexpost::testing::TempDir dir;
    std::string big;
    for (std::uint32_t i = 0; big.size() < 100000; ++i)
        big.push_back(static_cast<char>(i * 7 + (i >> 8)));
    dir.write("pub/readme.txt", "Files of this system.\r\n");
    dir.write("pub/empty.dat", "");
    dir.write("pub/big.bin", big);
    dir.write("pub/sub/deep.txt", "deep\n");
    dir.write("pub/secret/key.txt", "not for you\n");
    dir.write("high/level.txt", "for level 3\n");
    dir.write("wexpost.hlp",
              "Send \"get NAME\", \"get NAME 3,5-7\", \"sum NAME\", \"size N\", \"status\" or "
              "\"help\".\r\n");
    dir.write("wexpost.prm",
              "rfc=*@example.com read=c:\\pub|c:\\high noread=c:\\pub\\secret drive=c: "
              "limit=300k maxlevel=2\n"
              "fido=2:240/* read=c:\\pub noread=c:\\pub\\secret drive=c:\\pub limit=1m "
              "maxlevel=3\n");
    dir.write("files.idx", wexpost::testing::fileIndexBytes({{"readme.txt", 0},
                                                             {"big.bin", 0},
                                                             {"level.txt", 1},
                                                             {"gone.zip", 2},
                                                             {"key.txt", 3}}));
    dir.write(
        "area.dat",
        wexpost::testing::areaDataBytes(
            {{"c:\\pub\\", 0}, {"c:\\high\\", 3}, {"c:\\nowhere\\", 0}, {"c:\\pub\\secret\\", 0}},
            800));
    ::setenv("WEXPOST_DRIVES", ("c=" + dir.path().string()).c_str(), 1);

    InitRecord init{};
    init.logFunction = ignoreLine;
    FEATUREINIT(&init);
    configure("gateway", "2:240/500.0");
    configure("Permission", "c:\\wexpost.prm");
    configure("help", "c:\\wexpost.hlp");
    configure("maxfiles", "c:\\files.idx");
    configure("areadat", "c:\\area.dat");
    configure("maxreplies", "30");
    return {wexpost::settings().partSize, wexpost::settings().drivePrefix};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const CarriedOver configured = setUp();
    if (size == 0) return 0;
    wexpost::settings().partSize = configured.partSize;
    wexpost::settings().drivePrefix = configured.drivePrefix;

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

    static const NetAddress requesters[] = {{2, 240, 500, 0}, {2, 240, 7, 1}, {1, 1, 1, 0}};
    MessageHeader header{};
    std::strcpy(header.fromName, "Fuzz");
    std::strcpy(header.toName, "wexpost");
    header.origin = requesters[data[0] % 3];
    header.destination = NetAddress{2, 240, 1, 0};
    NetMessageRecord record{};
    record.area = area.area();
    record.header = &header;
    record.controlInfo = control.c_str();
    record.body = body.c_str();
    FEATURENETMSG(&record);
    // No mail causes more messages than maxreplies, parts and closing reply counted.
    if (area.messages.size() > wexpost::settings().maxReplies) {
        std::fprintf(stderr, "%zu replies to one mail\n", area.messages.size());
        std::abort();
    }
    for (const auto &message : area.messages)
        if (!message.closed) {
            std::fprintf(stderr, "a reply was left open\n");
            std::abort();
        }
    return 0;
}
