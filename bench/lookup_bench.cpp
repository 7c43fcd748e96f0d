// What a request pays before any file is sent: the file-index lookup of a
// bare name and the permission check, each over a small and a large file. The
// sought record or line is the last one, so every lookup reads the whole file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/permissions.h"
#include "core/request_state.h"
#include "core/settings.h"
#include "request/file_index.h"
#include "request/permission_file.h"
#include "support/temp_dir.h"

namespace {

// range(0) records of 16 bytes: name (12 bytes, NUL-padded), area (16-bit
// little-endian), 2 bytes unused. Fillers in area 2; "SMALL.TXT", in area 1,
// is the last record.
std::string fileIndex(std::int64_t records) {
    std::string bytes;
    const auto addRecord = [&bytes](const std::string &name, std::uint8_t area) {
        std::string record(16, '\0');
        name.copy(record.data(), 12);
        record[12] = static_cast<char>(area);
        bytes += record;
    };
    for (std::int64_t i = 1; i < records; ++i) {
        std::string name = "F0000000.ZIP";  // F and 7 digits
        const std::string number = std::to_string(i);
        name.replace(8 - number.size(), number.size(), number);
        addRecord(name, 2);
    }
    addRecord("SMALL.TXT", 1);
    return bytes;
}

void FileIndexLookup(benchmark::State &state) {
    const wexpost::testing::TempDir directory;
    wexpost::settings().fileIndexPath =
        directory.write("files.idx", fileIndex(state.range(0))).string();
    // range(1): 1 looks for the last record, 0 for a name that is not there.
    const std::string name = state.range(1) != 0 ? "small.txt" : "nosuch.zip";
    for (auto _ : state) benchmark::DoNotOptimize(wexpost::lookupFileIndex(name));
    wexpost::settings() = wexpost::Settings{};
}
BENCHMARK(FileIndexLookup)
    ->ArgNames({"records", "found"})
    ->Args({1000, 1})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMicrosecond);

// range(0) lines that match no requester (alternately nodes of another zone
// and Internet hosts), then the line for the gateway's requesters and the
// line for the points of 2:240/500.
std::string permissionFile(std::int64_t lines) {
    std::string text;
    for (std::int64_t i = 1; i <= lines - 2; ++i) {
        const std::string number = std::to_string(i);
        text += i % 2 != 0
                    ? "fido=3:" + number + "/* read=c:\\other drive=c: limit=1k maxlevel=1\n"
                    : "rfc=*@host" + number + ".example.net read=c:\\other drive=c: limit=1k\n";
    }
    text += "rfc=*@example.com read=c:\\pub drive=c: limit=2000m maxlevel=2\n";
    text += "fido=2:240/500* read=c:\\pub drive=c: limit=1m maxlevel=2\n";
    return text;
}

void PermissionCheck(benchmark::State &state) {
    const wexpost::testing::TempDir directory;
    wexpost::settings().permissionPath =
        directory.write("wexpost.prm", permissionFile(state.range(0))).string();
    MessageHeader header{};
    header.origin = NetAddress{2, 240, 500, 3};
    NetMessageRecord record{};
    record.header = &header;
    wexpost::RequestState request;
    request.message = &record;
    // range(1): 1 a requester behind the gateway, 0 a point of a FidoNet node.
    if (state.range(1) != 0) {
        request.requesterKind = wexpost::RequesterKind::Gateway;
        request.replyAddress = "user@example.com";
    }
    wexpost::Permissions permissions;
    for (auto _ : state) {
        if (!wexpost::checkPermissions(request, permissions))
            state.SkipWithError("the requester was refused");
    }
    wexpost::settings() = wexpost::Settings{};
}
BENCHMARK(PermissionCheck)
    ->ArgNames({"lines", "gateway"})
    ->Args({10, 0})
    ->Args({10000, 0})
    ->Args({10, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
