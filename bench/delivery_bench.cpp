// How fast a file becomes uuencoded parts: the line encoder alone, and a whole
// delivery of a few megabytes into a message area that keeps nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "core/request_state.h"
#include "core/settings.h"
#include "reply/encoded_delivery.h"
#include "reply/uuencode.h"
#include "support/fake_area.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t size) {
    std::mt19937 generator(42);
    std::vector<std::uint8_t> bytes(size);
    for (auto &byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// The lines of one default part (1008 full lines) from random bytes, written
// as an encoded delivery writes them: all at once into the part's text.
void EncodeLines(benchmark::State &state) {
    constexpr std::size_t kLines = 1008;
    const auto input = randomBytes(wexpost::kLineBytes * kLines);
    std::vector<char> output(wexpost::encodedLinesLength(input.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(wexpost::encodeLines(input, output.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(EncodeLines);

// A file of range(0) bytes sent in parts of range(1) bytes.
void EncodedDelivery(benchmark::State &state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const wexpost::testing::TempDir directory;
    const auto bytes = randomBytes(size);
    const std::string path =
        directory
            .write("data.bin",
                   std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()))
            .string();

    wexpost::testing::FakeArea area(wexpost::testing::FakeArea::Retention::Nothing);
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
        auto file = wexpost::InputFile::open(path);  // each delivery reads a file opened for it
        if (!file) {
            state.SkipWithError("the file cannot be opened");
            break;
        }
        const auto step = wexpost::sendFileEncoded(request, *file, path, total, 0x7FFFFFFF);
        if (step != wexpost::RequestStep::Done) state.SkipWithError("the file was not sent");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    wexpost::settings() = wexpost::Settings{};
}
BENCHMARK(EncodedDelivery)
    ->Args({4 << 20, wexpost::kDefaultPartSize})
    ->Args({4 << 20, wexpost::kMaxPartSize})
    ->Args({4 << 20, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
