// Reading files: bytes, text lines, and the lock that keeps writers out.
#include "base/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "support/temp_dir.h"

namespace wexpost::testing {
namespace {

// Reads until readLine gives no value. With a small capacity the result holds pieces of lines, and
// a capacity of 0 gives an empty list, not an endless loop.
std::vector<std::string> allLines(InputFile &file, std::size_t capacity) {
    std::vector<std::string> lines;
    while (auto line = file.readLine(capacity)) lines.push_back(*line);
    return lines;
}

TEST(InputFile, ReadsBytesAndSeeks) {
    TempDir dir;
    const std::string path = dir.write("data.bin", std::string("0123456789", 10));
    auto file = InputFile::open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 10u);
    std::array<std::byte, 4> buffer{};
    EXPECT_EQ(file->read(buffer), 4u);
    EXPECT_EQ(static_cast<char>(buffer[0]), '0');
    ASSERT_TRUE(file->seek(8));
    // Two bytes are left behind offset 8, so a read into four gives a short count; the end of the
    // file then shows as a count of 0.
    EXPECT_EQ(file->read(buffer), 2u);
    EXPECT_EQ(static_cast<char>(buffer[1]), '9');
    EXPECT_EQ(file->read(buffer), 0u);
}

// A skip counts from the next byte a read would give, also when a line was
// read ahead beyond it.
TEST(InputFile, SkipsFromTheNextByteAlsoPastWhatWasReadAhead) {
    TempDir dir;
    std::string content = "first\n";
    // Neighbouring letters differ, so a skip that lands one byte off is noticed. The whole content
    // is 6 + 40000 bytes long.
    for (int i = 0; i < 40000; ++i) content += static_cast<char>('a' + i % 26);
    const std::string path = dir.write("data.bin", content);
    auto file = InputFile::open(path);
    ASSERT_TRUE(file);
    // The line takes 6 bytes, yet the file may already have read further ahead; the skips below
    // must count from offset 6 and not from where the descriptor stands.
    ASSERT_EQ(file->readLine(100), "first\n");
    std::array<char, 3> buffer{};
    const struct {
        std::uint64_t skip;
        std::size_t at;  // of the next byte read
    } steps[] = {{0, 6}, {10, 17}, {20000, 20018}, {19980, 39999}, {1000, 41000}};
    for (const auto &step : steps) {
        ASSERT_TRUE(file->skip(step.skip)) << step.skip;
        const std::size_t count = file->read(std::span(buffer).first(1));
        if (step.at < content.size()) {
            ASSERT_EQ(count, 1u) << step.at;
            EXPECT_EQ(buffer[0], content[step.at]) << step.at;
        } else {
            EXPECT_EQ(count, 0u) << "beyond the end reads as the end";
        }
    }
}

TEST(InputFile, ReadsLinesAsATextStream) {
    TempDir dir;
    const std::string path = dir.write("text", "one\r\ntwo\nthree\rfour\r\n\nlast");
    auto file = InputFile::open(path);
    ASSERT_TRUE(file);
    // A return directly before a line feed goes, one in the middle of a line stays, and the last
    // line comes without a line feed because the file has none there.
    EXPECT_EQ(allLines(*file, 1023),
              (std::vector<std::string>{"one\n", "two\n", "three\rfour\n", "\n", "last"}));
}

TEST(InputFile, LongLinesComeInPiecesOfTheCapacity) {
    TempDir dir;
    const std::string path = dir.write("long", std::string(10, 'a') + "\n");
    auto file = InputFile::open(path);
    ASSERT_TRUE(file);
    // The line feed counts as part of the line, so ten letters at a capacity of 4 make 4, 4 and 2
    // plus the feed. A caller can tell an unfinished piece by the missing feed.
    EXPECT_EQ(allLines(*file, 4), (std::vector<std::string>{"aaaa", "aaaa", "aa\n"}));
}

TEST(InputFile, CarriageReturnBeforeLineFeedIsDroppedWhereverAPieceEnds) {
    TempDir dir;
    // In "abc\r\nd" the return is the fourth character, and the feed replaces it within the same
    // piece. In "abcd\r\ne" the letters already fill the piece, so the line end comes as a piece
    // of its own. Of two returns before a feed, just the last is dropped.
    const struct {
        std::string content;
        std::size_t capacity;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc\r\nd", 4, {"abc\n", "d"}},  // the return fills the piece, the feed joins it
        {"abcd\r\ne", 4, {"abcd", "\n", "e"}},
        {"ab\r\r\n", 4, {"ab\r\n"}},
        {"ab\r", 4, {"ab\r"}},  // a return at the end stays
        {"\r\n\r\n", 1, {"\n", "\n"}},
        {"abcdef", 0, {}},
    };
    for (const auto &c : cases) {
        auto file = InputFile::open(dir.write("text", c.content));
        ASSERT_TRUE(file);
        EXPECT_EQ(allLines(*file, c.capacity), c.lines) << c.content << " / " << c.capacity;
    }
    // Line ends that straddle the blocks in which lines are read ahead.
    for (const std::size_t before : {4095u, 4096u, 8191u, 16383u, 16384u, 65535u}) {
        // With 4095 letters the return is the last byte of a 4096-byte block and the feed the
        // first of the next; with 4096 both stand in the next block. The capacity of 100000
        // exceeds the longest line, so none is split for its length.
        const std::string first(before, 'a');
        auto file = InputFile::open(dir.write("long", first + "\r\nnext\r\n"));
        ASSERT_TRUE(file);
        EXPECT_EQ(allLines(*file, 100000), (std::vector<std::string>{first + "\n", "next\n"}))
            << before;
    }
}

TEST(InputFile, MixedLineAndByteReadsStayInOrder) {
    TempDir dir;
    const std::string path = dir.write("mixed", "head\nbody");
    auto file = InputFile::open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->readLine(100), "head\n");
    std::array<std::byte, 8> buffer{};
    // The bytes read ahead with the line must come out first, and the count is 4 although the
    // buffer has room for 8.
    EXPECT_EQ(file->read(buffer), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer.data()), 4), "body");
}

TEST(InputFile, RefusesWhatIsNotAReadableRegularFile) {
    TempDir dir;
    // Written for the sake of its directory: "sub" has to exist, so that the refusal is due to its
    // being a directory.
    dir.write("sub/file", "x");
    EXPECT_FALSE(InputFile::open(dir.file("sub")));
    EXPECT_FALSE(InputFile::open(dir.file("missing")));
    // A path with a drive letter for which there is no mapping cannot be opened either.
    EXPECT_FALSE(InputFile::open("z:\\unmapped"));
    // Neither waits: a FIFO without a writer, a device.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(InputFile::open(dir.file("fifo")));
    EXPECT_FALSE(InputFile::open("/dev/zero"));
}

TEST(InputFile, AdoptsOnlyADescriptorOfARegularFile) {
    TempDir dir;
    const std::string path = dir.write("data.bin", "0123456789");
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    // Moves the descriptor forward before it is handed over: size still reports all 10 bytes,
    // while reading begins at offset 6.
    ASSERT_EQ(::lseek(fd.get(), 6, SEEK_SET), 6);
    auto file = InputFile::adopt(std::move(fd));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 10u);
    EXPECT_EQ(file->readLine(100), "6789");  // from where the descriptor stood

    // Opening a directory for reading succeeds, so adopt itself has to look at what the descriptor
    // refers to; the empty descriptor covers a failed open.
    EXPECT_FALSE(InputFile::adopt(FileDescriptor(::open(dir.path().c_str(), O_RDONLY))));
    EXPECT_FALSE(InputFile::adopt(FileDescriptor()));
}

TEST(InputFile, DenyWritersRefusesAFileLockedForWriting) {
    TempDir dir;
    const std::string path = dir.write("index", "data");
    // A flock lock belongs to the open file description, so this second open conflicts with
    // InputFile although both are in one process.
    const int writer = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    EXPECT_FALSE(InputFile::open(path, InputFile::Sharing::DenyWriters));
    // With Any the writer's lock does not matter, which shows that the refusal above came from the
    // lock and not from the file.
    EXPECT_TRUE(InputFile::open(path, InputFile::Sharing::Any));
    ::flock(writer, LOCK_UN);
    // Once the writer has let go, the same call succeeds, so the earlier refusal left nothing
    // behind that blocks the file.
    EXPECT_TRUE(InputFile::open(path, InputFile::Sharing::DenyWriters));
    ::close(writer);
}

}  // namespace
}  // namespace wexpost::testing
