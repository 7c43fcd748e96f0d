#include "reply/part_plan.h"

#include <algorithm>

#include "reply/reply_texts.h"
#include "reply/uuencode.h"

namespace wexpost {

PartPlan planParts(std::uint64_t size, std::uint32_t partSize) {
    const std::uint64_t limit = std::max<std::uint32_t>(partSize, 1);
    const std::uint64_t fullWeight = lineWeight(kLineBytes);
    PartPlan plan;
    plan.dataLines = size / kLineBytes + (size % kLineBytes != 0 ? 1 : 0);
    // Every line but the last is full, so each part but the last takes the
    // fewest full lines whose count reaches the part size.
    plan.linesPerPart = (limit + fullWeight - 1) / fullWeight;
    plan.parts =
        plan.dataLines == 0 ? 1 : (plan.dataLines + plan.linesPerPart - 1) / plan.linesPerPart;
    return plan;
}

std::size_t partTextCapacity(const PartPlan &plan, std::size_t baseNameLength) {
    const std::uint64_t lines =
        std::min(plan.linesPerPart, std::max<std::uint64_t>(plan.dataLines, 1));
    return kPartBegin.size() + beginLineCapacity(baseNameLength) +
           static_cast<std::size_t>(lines) * kMaxLineChars + kDataEnd.size() + kPartEnd.size() +
           kTearLine.size() + 1;
}

}  // namespace wexpost
