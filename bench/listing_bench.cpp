// What a list or find costs against a get, over a file base of 100,000
// files in 100 areas of 1,000, each area with its FILES.BBS: whole request
// mails through FEATURENETMSG from a FidoNet node, into a message area that
// keeps nothing. The file base is kept between mails, as the plug-in keeps
// it once its files have settled.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/settings.h"
#include "support/fake_area.h"
#include "support/temp_dir.h"
#include "wexpost/host_abi.h"

namespace {

constexpr int kAreas = 100;
constexpr int kFilesPerArea = 1000;

void logNothing(const char *) {}

// The plug-in's console (its banner, a line feed a mail) sent to /dev/null
// while it lives, so that the benchmark's report stays readable.
class QuietConsole {
public:
    QuietConsole() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    ~QuietConsole() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
        }
    }
    QuietConsole(const QuietConsole &) = delete;
    QuietConsole &operator=(const QuietConsole &) = delete;

private:
    int saved_ = -1;
};

void configure(const char *keyword, const std::string &value) {
    std::string word0 = "WexPost";
    std::string word1 = keyword;
    std::string word2 = value;
    char *words[] = {word0.data(), word1.data(), word2.data(), nullptr};
    ConfigRecord record{};
    record.words = words;
    FEATURECONFIG(&record);
}

void putLe16(std::string &bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// "F0012345.ZIP": file 12345 of the base.
std::string nameOf(int file) {
    const std::string number = std::to_string(file);
    std::string name = "F";
    name.append(7 - number.size(), '0');
    name += number;
    name += ".ZIP";
    return name;
}

// The base in a temporary directory: area a (1 to 100) is c:\aNNN\ with
// files 1000(a-1) to 1000a-1, each described in its FILES.BBS by two lines;
// every 10,000th file is described as "rare".
const wexpost::testing::TempDir &fileBase() {
    static const wexpost::testing::TempDir dir;
    static bool made = false;
    if (made) return dir;
    made = true;
    std::string index;
    std::string areas(800, '\0');  // area 0: no path
    putLe16(areas, 4, 800);
    for (int a = 1; a <= kAreas; ++a) {
        std::string area = "a";
        area += std::to_string(100 + a);
        std::string record(800, '\0');
        const std::string downloadPath = "c:\\" + area + "\\";
        downloadPath.copy(record.data() + 398, downloadPath.size());
        putLe16(record, 4, 800);
        putLe16(record, 798, 1);
        areas += record;
        std::string bbs;
        for (int f = (a - 1) * kFilesPerArea; f < a * kFilesPerArea; ++f) {
            const std::string name = nameOf(f);
            dir.write("c/" + area + "/" + name, "x");
            std::string entry(16, '\0');
            name.copy(entry.data(), 12);
            putLe16(entry, 12, static_cast<std::uint16_t>(a));
            index += entry;
            bbs += name + "  " + (f % 10000 == 5 ? "A rare" : "An ordinary") + " file, number " +
                   std::to_string(f) + "\r\n             | of the benchmark's file base\r\n";
        }
        dir.write("c/" + area + "/FILES.BBS", bbs);
    }
    dir.write("c/files.idx", index);
    dir.write("c/area.dat", areas);
    dir.write("c/wexpost.prm", "fido=* maxlevel=5 limit=1000m\n");
    // Only files that have settled are kept between mails.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    return dir;
}

// One mail from 2:240/500 with the body `body`, range(0) times.
void RequestMail(benchmark::State &state, const char *body) {
    const wexpost::testing::TempDir &dir = fileBase();
    ::setenv("WEXPOST_DRIVES", ("c=" + dir.file("c")).c_str(), 1);
    const QuietConsole quiet;
    InitRecord init{};
    init.logFunction = logNothing;
    FEATUREINIT(&init);
    configure("Permission", "c:\\wexpost.prm");
    configure("maxfiles", "c:\\files.idx");
    configure("areadat", "c:\\area.dat");
    configure("maxreplies", "1000");

    wexpost::testing::FakeArea area(wexpost::testing::FakeArea::Retention::Nothing);
    MessageHeader header{};
    std::strcpy(header.fromName, "Bench");
    std::strcpy(header.toName, "wexpost");
    header.origin = NetAddress{2, 240, 500, 0};
    header.destination = NetAddress{2, 240, 1, 0};
    NetMessageRecord record{};
    record.area = area.area();
    record.header = &header;
    record.controlInfo = "";
    record.body = body;
    FEATURENETMSG(&record);  // takes the file base in once
    for (auto _ : state) FEATURENETMSG(&record);
    state.counters["replies"] =
        benchmark::Counter(static_cast<double>(area.written), benchmark::Counter::kAvgIterations);
    wexpost::settings() = wexpost::Settings{};
}

void GetByName(benchmark::State &state) { RequestMail(state, "get F0054321.ZIP\r"); }
BENCHMARK(GetByName)->Unit(benchmark::kMicrosecond);

// Every name and description searched; 10 files found and opened.
void FindRareWord(benchmark::State &state) { RequestMail(state, "find rare\r"); }
BENCHMARK(FindRareWord)->Unit(benchmark::kMicrosecond);

// Two words, one with wildcards; 1 file found.
void FindTwoWords(benchmark::State &state) { RequestMail(state, "find f005*.z?p rare\r"); }
BENCHMARK(FindTwoWords)->Unit(benchmark::kMicrosecond);

// The 1,000 files of one area, each opened.
void ListOneArea(benchmark::State &state) { RequestMail(state, "list 55\r"); }
BENCHMARK(ListOneArea)->Unit(benchmark::kMillisecond);

// The areas: each of the 100,000 files opened to be counted.
void ListAreas(benchmark::State &state) { RequestMail(state, "list\r"); }
BENCHMARK(ListAreas)->Unit(benchmark::kMillisecond);

}  // namespace
