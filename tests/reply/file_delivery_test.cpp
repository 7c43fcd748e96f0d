// What both deliveries share: counting the file against the byte limit, and
// answering a file that gives no data as not found.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reply/attached_delivery.h"
#include "reply/encoded_delivery.h"
#include "support/reply_request.h"

namespace wexpost::testing {
namespace {

// The delivery of a file the test names by its absolute path, which is also
// the path the file was opened through.
RequestStep sendAttachedAt(const RequestState &request, InputFile &file, std::string_view path,
                           std::int64_t &total, std::int32_t limit) {
    return sendFileAttached(request, file, path, path, total, limit);
}

struct DeliveryWay {
    const char *name;
    RequestStep (*send)(const RequestState &, InputFile &, std::string_view, std::int64_t &,
                        std::int32_t);
    RequesterKind kind;
};

void PrintTo(const DeliveryWay &delivery, std::ostream *out) { *out << delivery.name; }

class FileDelivery : public ::testing::TestWithParam<DeliveryWay> {
protected:
    RequestStep send(TestHost &host, const std::string &path, std::int64_t &total,
                     std::int32_t limit) {
        ReplyRequest request(host, GetParam().kind);
        return sendOpened(GetParam().send, request.state(), path, total, limit);
    }
    RequestStep send(TestHost &host, InputFile &file, const std::string &path, std::int64_t &total,
                     std::int32_t limit) {
        ReplyRequest request(host, GetParam().kind);
        return GetParam().send(request.state(), file, path, total, limit);
    }
    TempDir dir_;
};

TEST_P(FileDelivery, ByteLimitCountsEveryFileThatReachesDelivery) {
    const struct {
        std::size_t size;
        std::int64_t totalBefore;
        std::int32_t limit;
        RequestStep result;
        std::int64_t totalAfter;
    } cases[] = {
        {100, 0, 100, RequestStep::Done, 100},  // exactly at the limit
        {100, 0, 99, RequestStep::LimitViolation, 100},
        {0, 0, 0, RequestStep::Done, 0},                  // an empty file passes a limit of 0
        {10, 100, 99, RequestStep::LimitViolation, 110},  // after a refusal: refused too
        {1, 0x7FFFFFFF, 0x7FFFFFFF, RequestStep::LimitViolation, 0x80000000LL},
        {0, 0, -1, RequestStep::LimitViolation, 0},
    };
    for (const auto &c : cases) {
        TestHost host;
        const std::string path = dir_.write("l.bin", std::string(c.size, 'l'));
        std::int64_t total = c.totalBefore;
        EXPECT_EQ(send(host, path, total, c.limit), c.result) << c.size;
        EXPECT_EQ(total, c.totalAfter) << c.size;
        EXPECT_EQ(host.area().messages.size(), c.result == RequestStep::Done ? 1u : 0u);
        EXPECT_EQ(host.log(), std::vector<std::string>{" WEXPost - request for " + path + " "});
    }
}

TEST_P(FileDelivery, FileOver2GiBIsCountedAtItsTrueSize) {
    for (const std::uint64_t size : {std::uint64_t{3} << 30, std::uint64_t{5} << 30}) {
        TestHost host;
        const std::string path = dir_.write("huge.bin", "");
        std::filesystem::resize_file(path, size);  // sparse
        std::int64_t total = 0;
        EXPECT_EQ(send(host, path, total, 0x7FFFFFFF), RequestStep::LimitViolation);
        EXPECT_EQ(total, static_cast<std::int64_t>(size));
        EXPECT_TRUE(host.area().messages.empty());
    }
}

TEST_P(FileDelivery, FileThatGivesNoDataIsNotFound) {
    // The file was checked and opened at 100 bytes, then cut to nothing: the
    // descriptor gives no data, and nothing is counted or sent.
    TestHost host;
    const std::string path = dir_.write("shrunk.bin", std::string(100, 's'));
    std::optional<InputFile> file = InputFile::open(path);
    ASSERT_TRUE(file);
    std::filesystem::resize_file(path, 0);
    std::int64_t total = 5;
    EXPECT_EQ(send(host, *file, path, total, 0x7FFFFFFF), RequestStep::NotFound);
    EXPECT_EQ(total, 5);
    EXPECT_TRUE(host.area().messages.empty());
    EXPECT_TRUE(host.log().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Deliveries, FileDelivery,
    ::testing::Values(DeliveryWay{"Encoded", sendFileEncoded, RequesterKind::Gateway},
                      DeliveryWay{"Attached", sendAttachedAt, RequesterKind::Direct}),
    [](const auto &param) { return std::string(param.param.name); });

}  // namespace
}  // namespace wexpost::testing
