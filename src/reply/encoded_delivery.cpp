#include "reply/encoded_delivery.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/system_path.h"
#include "core/settings.h"
#include "reply/byte_limit.h"
#include "reply/echoed_text.h"
#include "reply/part_encoder.h"
#include "reply/part_list.h"
#include "reply/part_plan.h"
#include "reply/reply_texts.h"
#include "reply/reply_writer.h"
#include "reply/uuencode.h"

namespace wexpost {
namespace {

constexpr std::size_t kSubjectCapacity = 255;

// Appends to a text buffer sized beforehand; never writes past its end.
class TextCursor {
public:
    TextCursor(char *begin, char *end) : pos_(begin), end_(end) {}

    void put(std::string_view text) {
        const std::size_t count = std::min(text.size(), room());
        text.copy(pos_, count);
        pos_ += count;
    }
    char *pos() const { return pos_; }
    void moveTo(char *pos) { pos_ = pos; }
    std::size_t room() const { return static_cast<std::size_t>(end_ - pos_); }

private:
    char *pos_;
    char *end_;
};

// A number in the given base, without the printf family.
void putNumber(TextCursor &text, std::uint64_t number, int base) {
    char digits[64];  // a 64-bit number in base 2 at the longest
    const auto result = std::to_chars(digits, digits + sizeof digits, number, base);
    text.put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// "begin <mode> <name>\r": the owner's permission bits in octal.
void putBeginLine(TextCursor &text, std::uint32_t mode, std::string_view name) {
    text.put(kBeginLinePrefix);
    putNumber(text, mode & 0700u, 8);
    text.put(" ");
    text.put(name);
    text.put("\r");
}

// "file <name> part <k>/<n>" in `subject`, cut to its size.
std::string_view partSubject(std::span<char, kSubjectCapacity> subject, std::string_view name,
                             std::uint64_t part, std::uint64_t parts) {
    TextCursor text(subject.data(), subject.data() + subject.size());
    text.put("file ");
    text.put(name);
    text.put(" part ");
    putNumber(text, part, 10);
    text.put("/");
    putNumber(text, parts, 10);
    return std::string_view(subject.data(), static_cast<std::size_t>(text.pos() - subject.data()));
}

// Writes the listed parts of the plan, each in turn in `text`, and passes
// over the data of the parts between them. A file that ends before its size
// closes the part in which it ends; no part after it is sent.
void sendParts(const RequestState &request, const PartPlan &plan, const PartList &parts,
               std::uint32_t mode, std::string_view name, LineSource &source,
               std::vector<char> &buffer) {
    char *const begin = buffer.data();
    TextCursor text(begin, begin + buffer.size() - 1);  // room for the NUL
    std::array<char, kSubjectCapacity> subject;
    std::uint64_t linesLeft = plan.dataLines;
    std::uint64_t next = 1;  // the part whose data the source stands at

    for (const PartRange &range : parts) {
        if (range.first < next || range.first > plan.parts) return;  // not a list of this plan
        const std::uint64_t passed = std::min((range.first - next) * plan.linesPerPart, linesLeft);
        if (passed > 0) {
            source.skipLines(passed);
            linesLeft -= passed;
            if (source.ended()) return;
        }
        for (std::uint64_t part = range.first; part <= std::min(range.last, plan.parts); ++part) {
            text.moveTo(begin);
            text.put(kPartBegin);
            if (part == 1) putBeginLine(text, mode, name);
            const std::uint64_t lines = std::min(plan.linesPerPart, linesLeft);
            if (lines <= text.room() / kMaxLineChars) {
                text.moveTo(encodePart(source, text.pos(), lines));
            }
            linesLeft -= lines;
            const bool last = part == plan.parts || source.ended();
            if (last) text.put(kDataEnd);
            text.put(kPartEnd);
            text.put(kTearLine);
            *text.pos() = '\0';
            WriteReply(request, partSubject(subject, name, part, plan.parts),
                       std::string_view(begin, static_cast<std::size_t>(text.pos() - begin)), 0);
            if (last) return;
        }
        next = range.last + 1;
    }
}

// Sends the listed parts, every part when the list is empty.
RequestStep sendEncoded(const RequestState &request, InputFile &file, std::string_view path,
                        std::int64_t &byteTotal, std::int32_t limit, const PartList &parts) {
    const PartPlan plan = planParts(file.size(), settings().partSize);

    std::string name;  // as the begin line and the subjects repeat it
    std::vector<char> text;
    std::optional<LineSource> source;
    PartList sent;
    if (!dropReplyOnOutOfMemory([&] {
            name = echoedText(baseName(path).substr(0, kPathCapacity));
            text.resize(partTextCapacity(plan, name.size()));
            source.emplace(file, file.size());
            sent = parts.empty() ? PartList{{1, plan.parts}} : parts;
        }))
        return RequestStep::Done;  // no buffer: nothing logged, counted or sent

    if (!source->readable()) return RequestStep::NotFound;
    if (!countAgainstLimit(path, listedBytes(plan, file.size(), sent), byteTotal, limit)) {
        return RequestStep::LimitViolation;
    }
    // Out of memory part way, the parts written stay written.
    dropReplyOnOutOfMemory(
        [&] { sendParts(request, plan, sent, file.mode(), name, *source, text); });
    return RequestStep::Done;
}

}  // namespace

RequestStep sendFileEncoded(const RequestState &request, InputFile &file, std::string_view path,
                            std::int64_t &byteTotal, std::int32_t limit) {
    return sendEncoded(request, file, path, byteTotal, limit, {});
}

RequestStep sendPartsEncoded(const RequestState &request, InputFile &file, std::string_view path,
                             std::int64_t &byteTotal, std::int32_t limit, const PartList &parts) {
    // An empty list names no part: nothing is sent, nothing counted.
    if (parts.empty()) return RequestStep::Done;
    return sendEncoded(request, file, path, byteTotal, limit, parts);
}

}  // namespace wexpost
