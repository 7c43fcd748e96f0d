// libFuzzer target: a file base and a requester's level, a "find *" that
// lists everything the requester may take, then a get of every name of the
// file index, in one request mail through FEATURENETMSG. What the find shows
// must be exactly what the gets deliver, and no reply may carry a control
// character that would break its lines. The input is
//   byte 0        bit 0: a requester behind the gateway, else a FidoNet node
//   byte 1        the requester's maxlevel (signed); -128: no maxlevel= at all
//   bytes 2..5    four areas: bits 0-2 the download path (from a list), the
//                 signed top five bits the level
//   byte 6        the number of index records (at most 16)
//   then          two bytes a record: the name (from a list; bit 7 in capitals)
//                 and the area (of 6)
//   then          the FILES.BBS of c:\pub\
// The files lie in a fixed tree in a temporary directory (drive c:): files
// in and above the areas, a directory, links out of an area and within one.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "require.h"
#include "support/fake_area.h"
#include "support/file_base_fixture.h"
#include "support/temp_dir.h"
#include "wexpost/host_abi.h"

namespace {

using fuzzing::require;

void ignoreLine(const char *) {}

void configure(const char *keyword, const std::string &value) {
    std::vector<std::string> text = {"WexPost", keyword, value};
    std::vector<char *> words;
    for (std::string &word : text) words.push_back(word.data());
    words.push_back(nullptr);
    ConfigRecord record{};
    record.words = words.data();
    FEATURECONFIG(&record);
}

const char *const kPaths[] = {
    "c:\\pub\\",   "c:\\PUB\\", "c:\\pub\\docs\\", "c:\\member\\", "c:\\sysop\\",
    "c:\\links\\", "",          "c:\\pub"};
const char *const kNames[] = {"free.zip",   "dup.zip",    "dir.zip",   "manual.txt",  "member.zip",
                              "secret.txt", "out.zip",    "in.zip",    "real.zip",    "gone.zip",
                              "files.bbs",  "sub\\x.zip", "fr ee.zip", "123456789012"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

const wexpost::testing::TempDir &setUp() {
    static const wexpost::testing::TempDir dir;
    namespace fs = std::filesystem;
    dir.write("c/pub/free.zip", "free");
    dir.write("c/pub/dup.zip", "second dup");
    dir.write("c/pub/fr ee.zip", "a blank in its name");
    fs::create_directories(dir.path() / "c/pub/dir.zip");
    dir.write("c/pub/sub/x.zip", "below");
    dir.write("c/pub/docs/manual.txt", "manual");
    dir.write("c/member/member.zip", "member");
    dir.write("c/member/dup.zip", "first dup");
    dir.write("c/sysop/secret.txt", "secret");
    dir.write("c/links/real.zip", "real");
    fs::create_symlink("../sysop/secret.txt", dir.path() / "c/links/out.zip");
    fs::create_symlink("real.zip", dir.path() / "c/links/in.zip");
    ::setenv("WEXPOST_DRIVES", ("c=" + dir.file("c")).c_str(), 1);

    InitRecord init{};
    init.logFunction = ignoreLine;
    FEATUREINIT(&init);
    configure("gateway", "2:240/99.0");
    configure("Permission", "c:\\wexpost.prm");
    configure("maxfiles", "c:\\files.idx");
    configure("areadat", "c:\\area.dat");
    configure("maxreplies", "100");
    return dir;
}

bool refusal(const std::string &subject) {
    return subject == "File not found!" || subject == "Access violation!";
}

// The names of a find reply's entry lines, in lower case.
std::set<std::string> namesFound(const std::string &text) {
    std::set<std::string> names;
    std::size_t at = text.find("Description\r");
    if (at == std::string::npos) return names;
    at += 12;
    while (at < text.size() && text[at] != '\r') {
        const std::size_t end = text.find('\r', at);
        require(end != std::string::npos && end - at > 19, "an entry line holds area and name");
        std::string name = text.substr(at + 7, 12);
        name.erase(name.find_last_not_of(' ') + 1);
        names.insert(wexpost::toLowerAscii(name));
        at = end + 1;
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const wexpost::testing::TempDir &dir = setUp();
    if (size < 7) return 0;
    const bool gateway = (data[0] & 1) != 0;
    const auto level = static_cast<std::int8_t>(data[1]);
    std::vector<wexpost::testing::AreaEntry> areas;
    for (std::size_t a = 0; a < 4; ++a)
        areas.push_back({kPaths[data[2 + a] & 7],
                         static_cast<std::int16_t>(static_cast<std::int8_t>(data[2 + a]) >> 3)});
    const std::size_t records = std::min<std::size_t>(data[6] % 17, (size - 7) / 2);
    std::vector<wexpost::testing::IndexEntry> index;
    std::vector<std::string> asked;
    for (std::size_t r = 0; r < records; ++r) {
        const std::uint8_t pick = data[7 + 2 * r];
        std::string name = kNames[(pick & 0x7F) % kNameCount];
        if ((pick & 0x80) != 0)
            for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        index.push_back({name, static_cast<std::uint16_t>(data[8 + 2 * r] % 6)});
        asked.push_back(name);
    }
    const std::size_t bbsAt = 7 + 2 * records;
    dir.write("c/pub/FILES.BBS",
              std::string(reinterpret_cast<const char *>(data + bbsAt), size - bbsAt));
    dir.write("c/files.idx", wexpost::testing::fileIndexBytes(index));
    dir.write("c/area.dat", wexpost::testing::areaDataBytes(areas, 800));
    std::string line = gateway ? "rfc=*" : "fido=*";
    if (level != -128) line += " maxlevel=" + std::to_string(level);
    dir.write("c/wexpost.prm", line + " limit=100m\n");

    std::string body = "find *\r";
    for (const std::string &name : asked) body += "get " + name + "\r";

    wexpost::testing::FakeArea area;
    area.onViolation = [](const std::string &what) {
        std::fprintf(stderr, "message base misused: %s\n", what.c_str());
        std::abort();
    };
    MessageHeader header{};
    std::strcpy(header.fromName, gateway ? "UUCP" : "Fuzz");
    std::strcpy(header.toName, "wexpost");
    header.origin = gateway ? NetAddress{2, 240, 99, 0} : NetAddress{2, 240, 500, 0};
    header.destination = NetAddress{2, 240, 1, 0};
    const std::string control =
        gateway ? "\x01REPLYADDR joe@example.com\x01REPLYTO 2:240/99 UUCP" : "";
    NetMessageRecord record{};
    record.area = area.area();
    record.header = &header;
    record.controlInfo = control.c_str();
    record.body = body.c_str();
    FEATURENETMSG(&record);

    require(area.messages.size() == 1 + asked.size(), "one reply to the find and to each get");
    for (const auto &message : area.messages) {
        require(message.closed, "every reply closed");
        for (const char c : message.text)
            require(c == '\r' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F),
                    "no control character but the line end in a reply");
    }
    require(area.messages[0].subject() == "your find request", "the find answered first");
    std::set<std::string> delivered;
    for (std::size_t i = 0; i < asked.size(); ++i)
        if (!refusal(area.messages[1 + i].subject()))
            delivered.insert(wexpost::toLowerAscii(asked[i]));
    require(namesFound(area.messages[0].text) == delivered, "found exactly what get delivers");
    return 0;
}
