// The size command.
#include "request/part_size.h"

#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"

namespace wexpost {
namespace {

// Runs setPartSize over many arguments and reads the outcome from the shared settings, because the
// return value is NextLine for good and bad arguments alike. The fixture resets those settings
// before and after each case, so no size leaks into another test.
struct SizeCase {
    std::string argument;
    std::uint32_t partSize;
};

void PrintTo(const SizeCase &c, std::ostream *out) { *out << '"' << c.argument << '"'; }

class SetPartSizeTest : public ::testing::TestWithParam<SizeCase> {
protected:
    void SetUp() override {
        settings() = Settings{};
        settings().partSize = 12345;  // so that every case must write it
    }
    void TearDown() override { settings() = Settings{}; }
};

TEST_P(SetPartSizeTest, SetsThePartSize) {
    EXPECT_EQ(setPartSize(GetParam().argument), CommandState::NextLine);
    EXPECT_EQ(settings().partSize, GetParam().partSize)
        << "argument \"" << GetParam().argument << '"';
}

// Zero, no leading number, or an m gives 61440. A k behind the digits multiplies by 1024, also in
// "10bk". 240k is 245760, the ceiling; larger and negative numbers end there, not at 61440.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SetPartSizeTest,
    ::testing::Values(SizeCase{"100", 100}, SizeCase{"1", 1}, SizeCase{"  12", 12},
                      SizeCase{"30k", 30 * 1024}, SizeCase{"30K", 30 * 1024},
                      SizeCase{"10kb", 10 * 1024}, SizeCase{"10bk", 10 * 1024},
                      SizeCase{"100b", 100}, SizeCase{"1m", 61440}, SizeCase{"2km", 61440},
                      SizeCase{"0", 61440}, SizeCase{"", 61440}, SizeCase{"k30", 61440},
                      SizeCase{"240k", 245760}, SizeCase{"245760", 245760},
                      SizeCase{"245761", 245760}, SizeCase{"300k", 245760}, SizeCase{"-1", 245760},
                      SizeCase{"-5k", 245760},
                      // Products beyond 32 bits are not wrapped into small sizes.
                      SizeCase{"4294967296", 245760}, SizeCase{"4194304k", 245760},
                      SizeCase{"4194305k", 245760}, SizeCase{"99999999999999999999999k", 245760}));

}  // namespace
}  // namespace wexpost
