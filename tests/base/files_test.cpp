// Opening files for reading without ever waiting, and reading them whole.
#include "base/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace wexpost::testing {
namespace {

// A FIFO without a writer, a device, a directory: each would block a reader
// or is no file at all. None may be opened, and the open must not wait.
TEST(OpenRegularFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "directory");
    struct Case {
        std::string path;
        std::error_code error;
    };
    const Case cases[] = {
        {dir.file("fifo"), notRegularFile()},
        {"/dev/zero", notRegularFile()},
        {dir.file("directory"), notRegularFile()},
        {dir.file("missing"), std::make_error_code(std::errc::no_such_file_or_directory)},
    };
    for (const Case &c : cases) {
        FileDescriptor fd;
        struct stat info {};
        EXPECT_EQ(openRegularFile(c.path, O_RDONLY, fd, info), c.error) << c.path;
        EXPECT_FALSE(fd.valid()) << c.path;
        std::string content = "old";
        EXPECT_EQ(readWholeFile(c.path, content), c.error) << c.path;
        EXPECT_TRUE(content.empty()) << c.path;
    }
    EXPECT_EQ(notRegularFile().message(), "not a regular file");
}

// O_NONBLOCK is left set: a regular file's reads ignore it and read it whole.
TEST(OpenRegularFile, OpensARegularFileForWholeReads) {
    TempDir dir;
    const auto file = dir.write("data", "0123456789");
    FileDescriptor fd;
    struct stat info {};
    ASSERT_FALSE(openRegularFile(file, O_RDONLY, fd, info));
    EXPECT_EQ(info.st_size, 10);
    EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    char buffer[16] = {};
    std::error_code error;
    EXPECT_EQ(readFully(fd.get(), buffer, error), 10u);
    EXPECT_FALSE(error);
    EXPECT_EQ(std::string_view(buffer, 10), "0123456789");
}

// With O_NOFOLLOW a link is refused, whatever it names; without, followed.
TEST(OpenRegularFile, FollowsNoLinkWhenToldNot) {
    TempDir dir;
    const auto file = dir.write("data", "0123456789");
    std::filesystem::create_symlink(file, dir.path() / "link");
    FileDescriptor fd;
    struct stat info {};
    EXPECT_EQ(openRegularFile(dir.file("link"), O_RDWR | O_NOFOLLOW, fd, info), symbolicLinkFile());
    EXPECT_FALSE(fd.valid());
    EXPECT_EQ(symbolicLinkFile().message(), "not a regular file but a symbolic link");
    ASSERT_FALSE(openRegularFile(dir.file("link"), O_RDONLY, fd, info));
    EXPECT_EQ(info.st_size, 10);
}

TEST(ReadWholeFile, ReadsUpToItsLimit) {
    TempDir dir;
    const auto file = dir.write("data", "0123456789");
    std::string content;
    EXPECT_FALSE(readWholeFile(file, content, 10));
    EXPECT_EQ(content, "0123456789");
    EXPECT_EQ(readWholeFile(file, content, 9), std::errc::file_too_large);
    EXPECT_TRUE(content.empty());
}

}  // namespace
}  // namespace wexpost::testing
