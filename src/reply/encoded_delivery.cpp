#include "reply/encoded_delivery.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/system_path.h"
#include "core/settings.h"
#include "reply/byte_limit.h"
#include "reply/part_encoder.h"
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

// "begin <mode> <name>\r": the owner's permission bits in octal.
void putBeginLine(TextCursor &text, std::uint32_t mode, std::string_view name) {
    char octal[kModeDigits];
    const auto result = std::to_chars(octal, octal + sizeof octal, mode & 0700u, 8);
    text.put(kBeginLinePrefix);
    text.put(std::string_view(octal, static_cast<std::size_t>(result.ptr - octal)));
    text.put(" ");
    text.put(name);
    text.put("\r");
}

// Writes every part of the plan into `text`, one after the other. A file that
// ends before its size closes the part in which it ends.
void sendParts(const RequestState &request, const PartPlan &plan, std::uint32_t mode,
               std::string_view name, LineSource &source, std::vector<char> &buffer) {
    char *const begin = buffer.data();
    TextCursor text(begin, begin + buffer.size() - 1);  // room for the NUL
    char subject[kSubjectCapacity + 1];
    std::uint64_t linesLeft = plan.dataLines;

    for (std::uint64_t part = 1; part <= plan.parts; ++part) {
        std::snprintf(subject, sizeof subject, "file %.*s part %" PRIu64 "/%" PRIu64,
                      static_cast<int>(name.size()), name.data(), part, plan.parts);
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
        WriteReply(request, subject,
                   std::string_view(begin, static_cast<std::size_t>(text.pos() - begin)), 0);
        if (last) break;
    }
}

}  // namespace

RequestStep sendFileEncoded(const RequestState &request, InputFile &file, std::string_view path,
                            std::int64_t &byteTotal, std::int32_t limit) {
    const std::string_view name = baseName(path).substr(0, kPathCapacity);
    const PartPlan plan = planParts(file.size(), settings().partSize);

    std::vector<char> text;
    std::optional<LineSource> source;
    if (!dropReplyOnOutOfMemory([&] {
            text.resize(partTextCapacity(plan, name.size()));
            source.emplace(file, file.size());
        }))
        return RequestStep::Done;  // no buffer: nothing logged, counted or sent

    if (!source->readable()) return RequestStep::NotFound;
    if (!countAgainstLimit(path, file.size(), byteTotal, limit)) {
        return RequestStep::LimitViolation;
    }
    // Out of memory part way, the parts written stay written.
    dropReplyOnOutOfMemory([&] { sendParts(request, plan, file.mode(), name, *source, text); });
    return RequestStep::Done;
}

}  // namespace wexpost
