// The uuencoder and the cutting of a file into parts.
#include "reply/uuencode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reply/part_plan.h"

namespace wexpost {
namespace {

std::string encoded(const std::vector<std::uint8_t> &bytes) {
    std::string out(encodedLineLength(bytes.size()), '?');
    char *end = encodeLine(bytes, out.data());
    EXPECT_EQ(end, out.data() + out.size());
    return out;
}

TEST(Uuencode, ValuesMapToTheGraveAccentAndPrintableCharacters) {
    EXPECT_EQ(encodeValue(0), '`');
    EXPECT_EQ(encodeValue(1), '!');
    EXPECT_EQ(encodeValue(32), '@');
    EXPECT_EQ(encodeValue(45), 'M');
    EXPECT_EQ(encodeValue(63), '_');
    for (unsigned v = 0; v < 64; ++v) EXPECT_NE(encodeValue(v), ' ') << v;
}

TEST(Uuencode, GroupsOfThreeBytes) {
    const struct {
        std::uint8_t b0, b1, b2;
        const char *chars;
    } cases[] = {
        {0x61, 0x62, 0x63, "\x38\x36\x29\x43"},
        {0x61, 0x62, 0x00, "\x38\x36\x28\x60"},
        {0x00, 0x00, 0x00, "````"},
        {0xFF, 0xFF, 0xFF, "____"},
        {0xFC, 0x0F, 0xC0, "_`_`"},   // 111111 000000 111111 000000
        {0x00, 0x10, 0x83, "`!\"#"},  // 000000 000001 000010 000011
    };
    for (const auto &c : cases) {
        char out[5] = {};
        EXPECT_EQ(encodeGroup(c.b0, c.b1, c.b2, out), out + 4);
        EXPECT_EQ(std::string(out), c.chars) << int{c.b0} << ' ' << int{c.b1} << ' ' << int{c.b2};
    }
}

TEST(Uuencode, LinesCarryTheirLengthAndWholeGroups) {
    EXPECT_EQ(encoded({0x61, 0x62, 0x63}), "\x23\x38\x36\x29\x43\r");
    EXPECT_EQ(encoded({0x61, 0x62}), "\x22\x38\x36\x28\x60\r");
    EXPECT_EQ(encoded({0x61}), "!80``\r");  // "a": 011000 010000 000000 000000
    EXPECT_EQ(encoded({}), "`\r");

    const std::string full = encoded(std::vector<std::uint8_t>(45, 0x61));
    EXPECT_EQ(full.size(), 62u);
    EXPECT_EQ(full.front(), 'M');
    EXPECT_EQ(full.back(), '\r');
    EXPECT_EQ(encoded(std::vector<std::uint8_t>(10, 0)).size(), 18u);
    EXPECT_EQ(encoded(std::vector<std::uint8_t>(10, 0)).front(), '\x2A');
}

TEST(Uuencode, LineWeightsDecideTheCutting) {
    EXPECT_EQ(lineWeight(45), 61u);
    EXPECT_EQ(lineWeight(10), 13u);
    EXPECT_EQ(lineWeight(0), 1u);
    EXPECT_EQ(lineWeight(2), 1u);
}

TEST(PartPlan, AnnouncesThePartsThatAreSent) {
    const struct {
        std::uint64_t size;
        std::uint32_t partSize;
        std::uint64_t lines, linesPerPart, parts;
    } cases[] = {
        {0, 61440, 0, 1008, 1},  // an empty file: one part, the empty line only
        {100, 61440, 3, 1008, 1},
        {200, 100, 5, 2, 3},  // 2 full lines (122) per part, then 20 bytes
        {150, 100, 4, 2, 2},  // the count alone would announce 3
        {45, 62, 1, 2, 1},    // the empty line never gets a part of its own
        {90, 100, 2, 2, 1},   // data ends where the part reaches the part size
        {91, 100, 3, 2, 2},
        {45, 61, 1, 1, 1},
        {90, 61, 2, 1, 2},
        {1, 1, 1, 1, 1},
        {45360, 61440, 1008, 1008, 1},
        {45361, 61440, 1009, 1008, 2},
        {std::uint64_t{3} << 31, 245760, 143165577, 4029, 35534},
        {100, 0, 3, 1, 3},  // never taken: a part size of 0 counts as 1
    };
    for (const auto &c : cases) {
        const PartPlan plan = planParts(c.size, c.partSize);
        EXPECT_EQ(plan.dataLines, c.lines) << c.size << " / " << c.partSize;
        EXPECT_EQ(plan.linesPerPart, c.linesPerPart) << c.size << " / " << c.partSize;
        EXPECT_EQ(plan.parts, c.parts) << c.size << " / " << c.partSize;
    }
}

TEST(PartPlan, TextHoldsAWholePartAtEveryPartSize) {
    const std::size_t fixed = 14 + 11 + 2 + 20 + 13 + 1;  // marker, begin, empty line, closing, NUL
    for (const std::uint32_t partSize : {1u, 61u, 100u, 61440u, 99000u, 245760u}) {
        const PartPlan plan = planParts(std::uint64_t{1} << 32, partSize);
        EXPECT_EQ(partTextCapacity(plan, 255), fixed + 255 + plan.linesPerPart * 62) << partSize;
    }
    // A small file needs no more than its own lines.
    EXPECT_EQ(partTextCapacity(planParts(0, 245760), 5), fixed + 5 + 62);
    EXPECT_EQ(partTextCapacity(planParts(100, 245760), 5), fixed + 5 + 3 * 62);
}

}  // namespace
}  // namespace wexpost
