// The uuencoder and the cutting of a file into parts.
#include "reply/uuencode.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The line as encodeGroup writes it group by group: what the table-driven
// encodeLines must write for every line.
std::string lineByGroups(const std::uint8_t *bytes, std::size_t n) {
    std::string line(1, encodeValue(static_cast<unsigned>(n)));
    for (std::size_t i = 0; i < n; i += 3) {
        char group[4];
        encodeGroup(bytes[i], i + 1 < n ? bytes[i + 1] : 0, i + 2 < n ? bytes[i + 2] : 0, group);
        line.append(group, 4);
    }
    return line + '\r';
}

std::string linesByGroups(const std::vector<std::uint8_t> &bytes) {
    std::string lines;
    for (std::size_t at = 0; at < bytes.size(); at += kLineBytes)
        lines += lineByGroups(bytes.data() + at, std::min(kLineBytes, bytes.size() - at));
    return lines;
}

std::string encodedLines(const std::vector<std::uint8_t> &bytes) {
    std::string out(encodedLinesLength(bytes.size()), '?');
    char *end = encodeLines(bytes, out.data());
    EXPECT_EQ(end, out.data() + out.size());
    return out;
}

TEST(Uuencode, EveryPairOfNeighbouringBytesEncodesAsItsGroups) {
    // Groups a, b, a ^ 0x5A for every a and b: each byte pair that starts a
    // group (a b) and each that ends one (b, a ^ 0x5A) comes up once.
    std::vector<std::uint8_t> bytes;
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            bytes.push_back(static_cast<std::uint8_t>(a));
            bytes.push_back(static_cast<std::uint8_t>(b));
            bytes.push_back(static_cast<std::uint8_t>(a ^ 0x5A));
        }
    }
    EXPECT_EQ(encodedLines(bytes), linesByGroups(bytes));
}

TEST(Uuencode, LinesAreFullButForTheLast) {
    for (const std::size_t size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 89u, 90u, 91u, 1000u}) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        const std::string lines = encodedLines(bytes);
        EXPECT_EQ(lines, linesByGroups(bytes)) << size;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\r'),
                  static_cast<std::ptrdiff_t>((size + kLineBytes - 1) / kLineBytes))
            << size;
    }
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
