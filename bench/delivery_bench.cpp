// How fast a file becomes uuencoded parts: the line encoder alone, and a whole
// delivery of a few megabytes into a message area that keeps nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/request_state.h"
#include "host/settings.h"
#include "reply/file_delivery.h"
#include "reply/uuencode.h"

namespace {

// A message area whose operations accept every message and keep nothing.
class NullArea {
public:
    NullArea() {
        area_.operations = &operations_;
        handle_.area = &area_;
        operations_.OpenMessage = [](MessageArea *area, std::uint32_t,
                                     std::uint32_t) -> MessageHandle * {
            return &reinterpret_cast<NullArea *>(area)->handle_;
        };
        operations_.WriteMessage = [](MessageHandle *, std::uint32_t, MessageHeader *,
                                      const char *text, std::uint32_t, std::uint32_t, std::uint32_t,
                                      const char *) -> std::int32_t {
            benchmark::DoNotOptimize(text);
            return 0;
        };
        operations_.CloseMessage = [](MessageHandle *) -> std::int32_t { return 0; };
    }
    NullArea(const NullArea &) = delete;
    NullArea &operator=(const NullArea &) = delete;

    MessageArea *area() { return &area_; }

private:
    MessageArea area_{};  // first member: the handle's area pointer is this object
    MessageHandle handle_{};
    AreaOperations operations_{};
};

std::vector<std::uint8_t> randomBytes(std::size_t size) {
    std::mt19937 generator(42);
    std::vector<std::uint8_t> bytes(size);
    for (auto &byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

void EncodeLines(benchmark::State &state) {
    const auto input = randomBytes(wexpost::kLineBytes * 1024);
    std::vector<char> output(1024 * wexpost::kMaxLineChars);
    for (auto _ : state) {
        char *out = output.data();
        for (std::size_t at = 0; at < input.size(); at += wexpost::kLineBytes) {
            out = wexpost::encodeLine(
                std::span<const std::uint8_t>(input).subspan(at, wexpost::kLineBytes), out);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(EncodeLines);

// A file of range(0) bytes sent in parts of range(1) bytes.
void EncodedDelivery(benchmark::State &state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::string pattern =
        (std::filesystem::temp_directory_path() / "wexpost-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::filesystem::path directory = pattern;
    const std::string path = (directory / "data.bin").string();
    {
        const auto bytes = randomBytes(size);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    NullArea area;
    MessageHeader header{};
    NetMessageRecord record{};
    record.area = area.area();
    record.header = &header;
    wexpost::RequestState request;
    request.message = &record;
    request.requesterKind = wexpost::RequesterKind::Gateway;
    request.replyAddress = "joe@example.org";
    request.replyToName = "UUCP";
    wexpost::settings().partSize = static_cast<std::uint32_t>(state.range(1));

    for (auto _ : state) {
        std::int64_t total = 0;
        const auto step = wexpost::sendFileEncoded(request, path, total, 0x7FFFFFFF);
        if (step != wexpost::RequestStep::Done) state.SkipWithError("the file was not sent");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    wexpost::settings() = wexpost::Settings{};
    std::filesystem::remove_all(directory);
}
BENCHMARK(EncodedDelivery)
    ->Args({4 << 20, wexpost::kDefaultPartSize})
    ->Args({4 << 20, wexpost::kMaxPartSize})
    ->Args({4 << 20, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
