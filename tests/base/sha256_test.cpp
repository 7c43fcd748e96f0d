// SHA-256: the test vectors of FIPS 180-4, and the digest that sha256sum
// prints for lengths around the block and its padding.
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace wexpost::testing {
namespace {

// Two lower case digits for each byte, as sha256sum prints them; pair has a third place for the
// NUL that snprintf writes.
std::string hex(const Sha256::Digest &digest) {
    std::string text;
    char pair[3];
    for (const std::uint8_t b : digest) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

std::string digestOf(std::string_view text) {
    Sha256 sha;
    sha.update(std::as_bytes(std::span(text.data(), text.size())));
    return hex(sha.finish());
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

TEST(Sha256, TestVectors) {
    EXPECT_EQ(digestOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digestOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes are the shortest input whose padding spills over: 56 + 1 marker byte + 8
    // length bytes = 65, one more than a block holds.
    EXPECT_EQ(digestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million bytes are exactly 15625 blocks, so the padding fills a block of its own.
    EXPECT_EQ(digestOf(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    const std::string bytes = randomBytes(300, 5);
    const std::string whole = digestOf(bytes);
    // Sizes next to 64 make the pieces drift across the block borders; 299 leaves a last piece of
    // one byte.
    for (const std::size_t piece : {1u, 3u, 63u, 64u, 65u, 128u, 299u}) {
        Sha256 sha;
        // The last piece is cut to what is left: with 128 the pieces are 128, 128 and 44 bytes.
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            sha.update(
                std::as_bytes(std::span(bytes.data() + at, std::min(piece, bytes.size() - at))));
        EXPECT_EQ(hex(sha.finish()), whole) << "pieces of " << piece;
    }
}

// The padding takes a second block from 56 bytes left over on.
TEST(Sha256, EqualsSha256sumAroundTheBlockAndItsPadding) {
    TempDir dir;
    // 55 and 56 lie on either side of the point where the padding needs another block; 119 and 120
    // do the same after one full block.
    for (const std::size_t size : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 100003u}) {
        const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
        const std::string in = dir.write("data", bytes).string();
        // cut keeps the 64 digits and drops the file name; its output ends in a line feed, hence
        // the one added to our digest below.
        ASSERT_EQ(runShell("sha256sum '" + in + "' | cut -c1-64 > '" + in + ".sum'"), 0);
        EXPECT_EQ(digestOf(bytes) + "\n", readFile(in + ".sum")) << size << " bytes";
    }
}

}  // namespace
}  // namespace wexpost::testing
