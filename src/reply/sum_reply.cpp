/*
 * Charges a file to the running sum total, then computes its size, CRC-32 and SHA-256 in a single
 * pass and mails them with a line for sha256sum. sendFileSums refuses by the file's stated size
 * before anything is read; sumFile afterwards checks that as many bytes really came. The body is
 * composed under the out-of-memory guard, so the outcome leaves the lambda through a captured
 * variable.
 */
#include "reply/sum_reply.h"

#include <array>
#include <optional>
#include <vector>

#include "base/crc32.h"
#include "base/sha256.h"
#include "base/system_path.h"
#include "reply/byte_limit.h"
#include "reply/echoed_text.h"
#include "reply/reply_texts.h"
#include "reply/reply_writer.h"

namespace wexpost {
namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;  // read at a time

struct Sums {
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    Sha256::Digest sha256{};
};

// Reads the file to its end; nullopt when it gives other than its size.
std::optional<Sums> sumFile(InputFile &file) {
    std::vector<std::byte> block(kBlockBytes);
    Crc32 crc;
    Sha256 sha;
    Sums sums;
    while (true) {
        const std::size_t count = file.read(block);
        const std::span<const std::byte> bytes(block.data(), count);
        crc.update(bytes);
        sha.update(bytes);
        sums.size += count;
        // A file of exactly 65,536 bytes fills the first block, so it takes a second read, giving
        // 0 bytes, to end the loop.
        if (count < block.size()) break;  // a short read is the end of the file
    }
    if (sums.size != file.size()) return std::nullopt;
    sums.crc32 = crc.value();
    sums.sha256 = sha.finish();
    return sums;
}

// Two digits per byte, high half first, so 0x0A gives "0a" and the text is always twice as long as
// the input.
std::string lowerHex(std::span<const std::uint8_t> bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::string crcHex(std::uint32_t crc) {
    // Split by shifts, so the most significant byte comes first on any machine, and leading zeros
    // stay: 0x0000ABCD gives "0000abcd".
    const std::array<std::uint8_t, 4> bytes = {
        static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
        static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
    return lowerHex(bytes);
}

}  // namespace

std::string sha256sumLine(std::string_view sha256Hex, std::string_view name) {
    std::string escaped;
    bool escapes = false;
    for (const char c : name) {
        if (c == '\\' || c == '\n') {
            escaped += c == '\\' ? "\\\\" : "\\n";
            escapes = true;
        } else {
            escaped += c;
        }
    }
    std::string line;
    if (escapes) line += '\\';
    line += sha256Hex;
    line += "  ";
    line += escaped;
    return line;
}

RequestStep sendFileSums(const RequestState &request, InputFile &file, std::string_view path,
                         std::int64_t &sumTotal, std::int32_t limit) {
    // The total is raised before the test and stays raised after a refusal. With a total of 600, a
    // limit of 1000 and a file of 500 bytes it becomes 1100, so later files are refused as well. A
    // total equal to the limit still passes.
    sumTotal = totalWith(sumTotal, file.size());
    if (sumTotal > limit) return RequestStep::LimitViolation;

    // Stays Done when memory runs out or the reply cannot be written; only a failed sumFile
    // changes it.
    RequestStep step = RequestStep::Done;
    dropReplyOnOutOfMemory([&] {
        const std::optional<Sums> sums = sumFile(file);
        if (!sums) {
            step = RequestStep::NotFound;
            // Leaves only the lambda: step carries NotFound out, and no reply is written.
            return;
        }
        // The name as the parts' begin line carries it, so the line checks
        // the file a decoder writes.
        const std::string name = echoedText(baseName(path));
        const std::string sha = lowerHex(sums->sha256);
        const std::string subject = "sums of " + std::string(name);
        const std::string body =
            "Sums of " + echoedText(path) + "\r\rSize:    " + std::to_string(sums->size) +
            " Bytes\rCRC-32:  " + crcHex(sums->crc32) + "\rSHA-256: " + sha +
            "\r\rSave the next line as SHA256SUMS beside the file rebuilt from its\r"
            "parts and check the file there with: sha256sum -c SHA256SUMS\r\r" +
            sha256sumLine(sha, name) + "\r\r" + std::string(kTearLine);
        WriteReply(request, subject, body, 0);
    });
    return step;
}

}  // namespace wexpost
