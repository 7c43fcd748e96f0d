// libFuzzer target: the delivery round trip. Any file and any part size give
// uuencoded parts that decode back to the file's bytes, each part cut where
// the part size says and announced as "part k/n" with the n sent; some of
// the parts asked for again are those very parts.
//
// Input: bytes 0..3 the part size (little-endian, taken modulo the largest
// part size plus one, so 0 occurs), byte 4 how many times the rest is
// repeated (1 to 64) to make the file: large files with few input bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/input_file.h"
#include "core/request_state.h"
#include "core/settings.h"
#include "reply/encoded_delivery.h"
#include "reply/part_list.h"
#include "reply/part_plan.h"
#include "reply/uuencode.h"
#include "require.h"
#include "support/fake_area.h"
#include "support/temp_dir.h"
#include "wexpost/host_abi.h"

namespace {

using fuzzing::require;

using namespace wexpost;

// Cuts at each CR and leaves the CR out. A CR at the very end adds no empty line, while one in the
// middle does: "a\r\rb" gives "a", "" and "b". The views point into the text, so it must outlive
// them.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\r');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// Both the blank and the backquote give 0: '`' is 96, less 32 is 64, and the mask leaves 0. 'M'
// gives 45, the length of a full line.
unsigned valueOf(char c) { return static_cast<unsigned>(c - ' ') & 0x3F; }

// Decodes one data line, checking its form; appends its bytes. Its byte count.
std::size_t decodeLine(std::string_view line, std::string &out) {
    // Emptiness is checked first because the next line reads the first character.
    require(!line.empty(), "a data line has its length character");
    const std::size_t n = valueOf(line[0]);
    require(n >= 1 && n <= kLineBytes, "a data line holds 1 to 45 bytes");
    // linesOf has taken off the line's CR, hence the plus one. The group loop relies on this
    // check: with a wrong length, n - done below could wrap around.
    require(line.size() + 1 == encodedLineLength(n), "a data line has its length");
    for (std::size_t at = 1; at + 4 <= line.size(); at += 4) {
        // A blank would still decode as 0, so it is refused here by its character; zero has to be
        // written as a backquote.
        for (std::size_t k = at; k < at + 4; ++k)
            require(line[k] > ' ' && line[k] <= '`', "a data character is printable, no blank");
        // Four characters of 6 bits make 24 bits, first character highest: "0V%T" gives 16, 54, 5
        // and 52, which are the bytes of "Cat".
        const unsigned v = valueOf(line[at]) << 18 | valueOf(line[at + 1]) << 12 |
                           valueOf(line[at + 2]) << 6 | valueOf(line[at + 3]);
        const char group[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                               static_cast<char>(v)};
        // Bytes already taken from this line. With n = 4 the second group starts at 5, so done is
        // 3 and only one of its three bytes is kept; the rest is padding.
        const std::size_t done = (at - 1) / 4 * 3;
        out.append(group, std::min<std::size_t>(3, n - done));
    }
    return n;
}

// Decodes the parts in order as a requester's decoder would, checking each
// part's frame and its cut. The file's bytes.
std::string decodeParts(const std::vector<testing::StoredMessage> &parts, std::uint32_t partSize) {
    // A part size of 0 is checked as 1: the first data line passes with the count at 0, and a
    // second one fails once the first has added its weight.
    const std::uint32_t cutAt = partSize == 0 ? 1 : partSize;
    std::string bytes;
    bool ended = false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string announced =
            "part " + std::to_string(k + 1) + "/" + std::to_string(parts.size());
        require(parts[k].subject().starts_with("file f.bin ") &&
                    parts[k].subject().ends_with(announced),
                "each part is announced as part k/n of the n sent");
        const std::vector<std::string_view> lines = linesOf(parts[k].text);
        // Whatever stands above the marker, such as the gateway's TO line, is passed over. If the
        // marker is missing, the loop runs to the end and the next check fails.
        std::size_t at = 0;
        while (at < lines.size() && lines[at] != "wexpost-begin") ++at;
        require(at < lines.size(), "a part has its begin marker");
        ++at;
        if (k == 0) {
            require(at < lines.size() && lines[at].starts_with("begin ") &&
                        lines[at].ends_with(" f.bin"),
                    "the first part has the begin line");
            ++at;
        }
        std::uint32_t count = 0;  // the running count before the current line
        bool lastLine = false;
        // Neither stop line can be mistaken for data that counts: a backquote alone would be a
        // line of 0 bytes, and decodeLine accepts only 1 to 45.
        for (; at < lines.size() && lines[at] != "`" && lines[at] != "wexpost-end"; ++at) {
            require(!lastLine, "a short data line ends the data");
            // The count is tested before the line is added, so the line that reaches the part size
            // still belongs to this part and may overshoot it; a further line may not follow.
            require(count < cutAt, "a part ends once its count reaches the part size");
            const std::size_t n = decodeLine(lines[at], bytes);
            lastLine = n < kLineBytes;
            count += lineWeight(n);
        }
        require(at < lines.size(), "a part is closed");
        if (lines[at] == "`") {
            require(k + 1 == parts.size(), "only the last part ends the data");
            require(
                at + 2 < lines.size() && lines[at + 1] == "end" && lines[at + 2] == "wexpost-end",
                "the data ends with the empty line and end");
            ended = true;
        } else {
            // Only the file's end may leave a line short. 100 bytes make lines of 45, 45 and 10,
            // and the 10 must stand in the last part.
            require(!lastLine, "a short line only in the last part");
        }
    }
    // This also fails when there are no parts at all, since the loop above then never runs.
    require(ended, "the data is ended");
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5) return 0;
    // Each byte is widened to 32 bits unsigned before its shift; as a plain int, a high fourth
    // byte would be shifted into the sign bit.
    const std::uint32_t word = static_cast<std::uint32_t>(data[0]) | std::uint32_t{data[1]} << 8 |
                               std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24;
    const std::uint32_t partSize = word % (kMaxPartSize + 1);
    // 0 gives 1 copy, 63 gives 64, and 64 starts again at 1. Five input bytes exactly leave an
    // empty piece, so the file is empty whatever the count.
    const std::size_t repeat = 1 + data[4] % 64;
    const std::string_view piece(reinterpret_cast<const char *>(data + 5), size - 5);
    std::string content;
    content.reserve(piece.size() * repeat);
    for (std::size_t i = 0; i < repeat; ++i) content += piece;

    static const testing::TempDir dir;
    const std::string path = dir.write("f.bin", content).string();
    std::optional<InputFile> file = InputFile::open(path);
    require(file.has_value(), "the file opens");

    // The settings are shared by the whole process and outlast a run, so the part size is set anew
    // for each input before anything is sent.
    settings().partSize = partSize;
    testing::FakeArea area;
    // Aborting makes libFuzzer report the input that led to the misuse.
    area.onViolation = [](const std::string &what) {
        std::fprintf(stderr, "message base misused: %s\n", what.c_str());
        std::abort();
    };
    MessageHeader header{};
    std::strcpy(header.fromName, "Joe User");
    std::strcpy(header.toName, "wexpost");
    header.origin = NetAddress{2, 240, 77, 0};
    header.destination = NetAddress{2, 240, 1, 0};
    NetMessageRecord record{};
    record.area = area.area();
    record.header = &header;
    RequestState request;
    request.message = &record;
    request.requesterKind = RequesterKind::Gateway;
    request.replyAddress = "joe@example.org";
    request.replyToAddress = NetAddress{2, 240, 77, 0};
    request.replyToName = "UUCP";

    std::int64_t total = 0;
    const RequestStep step = sendFileEncoded(request, *file, path, total, 0x7FFFFFFF);
    // An empty file may be answered either way. If it counts as sent, it goes through all the
    // checks below like any other and must decode to nothing.
    if (content.empty()) {
        require(step == RequestStep::Done || step == RequestStep::NotFound, "an empty file");
        if (step == RequestStep::NotFound) return 0;
    }
    require(step == RequestStep::Done, "a readable file is sent");
    require(total == static_cast<std::int64_t>(content.size()), "its size counts");
    const PartPlan plan = planParts(content.size(), partSize);
    require(area.messages.size() == plan.parts, "the planned parts are sent");
    // This line is taken off the text size below, because the capacity is compared with the rest
    // of the part only.
    const std::string to = "TO: " + request.replyAddress + "\r\r";  // the gateway's line
    for (const testing::StoredMessage &part : area.messages)
        require(part.closed && part.text.starts_with(to) &&
                    part.text.size() - to.size() < partTextCapacity(plan, 5),
                "each part is closed and within its text bound");
    require(decodeParts(area.messages, partSize) == content, "the parts decode to the file");

    // Some parts asked for again, chosen by the input: the very messages of
    // those parts, and only the bytes they carry counted.
    PartList again;
    // The last part is taken every time, so the list is never empty. With data[0] = 4 and 6 parts,
    // k = 2 and 5 match and 6 is added, each as a range of one.
    for (std::uint64_t k = 1; k <= plan.parts; ++k)
        if ((k + data[0]) % 3 == 0 || k == plan.parts) again.push_back({k, k});
    const std::optional<PartList> list = readPartList(formatPartList(again), plan.parts);
    require(list.has_value(), "the list of some parts reads back");
    std::optional<InputFile> reopened = InputFile::open(path);
    require(reopened.has_value(), "the file opens again");
    testing::FakeArea resent;
    // The request still points to this record, so changing its area sends the second delivery to
    // the new one and leaves the first messages untouched for comparison.
    record.area = resent.area();
    std::int64_t resentTotal = 0;
    require(sendPartsEncoded(request, *reopened, path, resentTotal, 0x7FFFFFFF, *list) ==
                RequestStep::Done,
            "the parts asked for are sent");
    require(resentTotal == static_cast<std::int64_t>(listedBytes(plan, content.size(), *list)),
            "only their bytes count");
    require(resent.messages.size() == partCount(*list), "each part asked for is sent once");
    // Position among the messages sent again, running on across ranges, while k is the part's
    // number from 1. For parts 2, 5 and 6, messages 0, 1 and 2 are compared with 1, 4 and 5 of the
    // first delivery; equal subjects mean they keep their old numbers and total.
    std::size_t at = 0;
    for (const PartRange &range : *list)
        for (std::uint64_t k = range.first; k <= range.last; ++k, ++at)
            require(resent.messages[at].subject() == area.messages[k - 1].subject() &&
                        resent.messages[at].text == area.messages[k - 1].text,
                    "a part sent again is the part first sent");
    return 0;
}
