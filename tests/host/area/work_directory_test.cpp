// The work directory is the robot's alone: made 0700, refused when another
// user could change what is in it, and its files read only when they are
// this user's own.
#include "host/area/work_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "base/files.h"
#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

using testing::TempDir;

// An owner other than the user running the tests. The expected messages below spell the number out
// as 65534, so both have to change together.
constexpr uid_t kNobody = 65534;

// lstat looks at the entry itself and does not follow a link. The mask 07777 keeps the set-id and
// sticky bits, so comparing with 0700 also shows that none of them is set.
mode_t modeOf(const std::filesystem::path &path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(WorkDirectory, IsMadeForThisUserAlone) {
    const TempDir dir;
    const std::filesystem::path work = dir.path() / ".wexpost";
    // The umask belongs to the whole process. It is put back before the first assertion, because a
    // failing ASSERT leaves the function at once and would leave later tests running with umask 0.
    const mode_t before = ::umask(0);  // the mode asked for, not what a umask leaves
    const Status status = prepareWorkDirectory(work);
    ::umask(before);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(modeOf(work), 0700u);
    EXPECT_EQ(modeOf(work / "stage"), 0700u);
    EXPECT_FALSE(std::filesystem::exists(work / "flow")) << "made when lines wait";
    // prepareWorkDirectory makes the work directory and stage, but flow is left to whoever needs
    // it, through this call.
    ASSERT_TRUE(makePrivateDirectory(work / "flow").ok());
    EXPECT_EQ(modeOf(work / "flow"), 0700u);
    EXPECT_TRUE(workDirectoryProblems(work).empty());

    // One that another user cannot write to is the user's alone, whatever
    // else its mode says.
    std::filesystem::permissions(work, std::filesystem::perms(0755));
    EXPECT_TRUE(prepareWorkDirectory(work).ok());
}

// As ssh refuses a loose key file: each way another user could change what
// the work directory holds stops the run and is reported by check.
TEST(WorkDirectory, IsRefusedWhenAnotherUserCouldChangeIt) {
    struct Case {
        const char *name;
        const char *directory;  // below the work directory ("" for itself)
        std::function<void(const std::filesystem::path &)> loosen;
        const char *why;
    };
    // Yields a function for the table that sets the given mode. The inner lambda must return void,
    // because ASSERT_EQ leaves it by a plain return.
    const auto chmodTo = [](mode_t mode) {
        return [mode](const std::filesystem::path &path) {
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        };
    };
    // The directory keeps its content, owner and mode under the new name, and the link leads right
    // to it. Only the link itself can therefore be the reason for refusal.
    const auto linkElsewhere = [](const std::filesystem::path &path) {
        std::filesystem::rename(path, path.string() + ".elsewhere");
        std::filesystem::create_directory_symlink(path.filename().string() + ".elsewhere", path);
    };
    // The file gets mode 0600, so its type is the sole thing wrong. If creat fails, close gets -1
    // and fails too, so one assertion covers both calls.
    const auto fileInstead = [](const std::filesystem::path &path) {
        std::filesystem::remove_all(path);
        ASSERT_EQ(::close(::creat(path.c_str(), 0600)), 0);
    };
    // 0703 and 0730 open the directory to one class only, others or group, so a check that looked
    // at just one of the two write bits would miss a case.
    std::vector<Case> cases = {
        {"writable by everyone", "", chmodTo(0777), "is writable by group or others (mode 0777)"},
        {"writable by the group", "", chmodTo(0770), "is writable by group or others (mode 0770)"},
        {"stage writable by others", "stage", chmodTo(0703),
         "is writable by group or others (mode 0703)"},
        {"flow writable by the group", "flow", chmodTo(0730),
         "is writable by group or others (mode 0730)"},
        {"a link to another directory", "", linkElsewhere, "is a symbolic link"},
        {"stage a link", "stage", linkElsewhere, "is a symbolic link"},
        {"flow a file", "flow", fileInstead, "is not a directory"},
    };
    // Giving a file to another user takes root, so the two cases of foreign ownership join the
    // table only then.
    if (::geteuid() == 0) {
        const auto toNobody = [](const std::filesystem::path &path) {
            ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        };
        cases.push_back({"owned by another user", "", toNobody, "is owned by uid 65534"});
        cases.push_back({"flow owned by another user", "flow", toNobody, "is owned by uid 65534"});
    }
    for (const Case &c : cases) {
        const TempDir dir;
        const std::filesystem::path work = dir.path() / ".wexpost";
        ASSERT_TRUE(prepareWorkDirectory(work).ok());
        ASSERT_TRUE(makePrivateDirectory(work / "flow").ok());
        // Joining an empty name would add a trailing slash to the path, and the search for the
        // path in the message would then fail.
        const std::filesystem::path loose =
            std::string(c.directory).empty() ? work : work / c.directory;
        c.loosen(loose);

        // The second call meets a directory that exists and is now loose. It must refuse and not
        // quietly repair it, which the problem found afterwards confirms.
        const Status status = prepareWorkDirectory(work);
        EXPECT_FALSE(status.ok()) << c.name;
        EXPECT_NE(status.message().find(loose.string() + " " + c.why), std::string::npos)
            << c.name << ": " << status.message();
        const std::vector<std::string> problems = workDirectoryProblems(work);
        // Exactly one problem: a fault in one directory must not be reported again for those
        // around it.
        ASSERT_EQ(problems.size(), 1u) << c.name;
        EXPECT_NE(problems[0].find(loose.string() + " " + c.why), std::string::npos)
            << c.name << ": " << problems[0];
    }
}

TEST(WorkDirectory, OnlyTheUsersOwnRegularFilesAreRead) {
    const TempDir dir;
    const auto own = dir.write("own", "wexpost commit\n");
    std::string text;
    EXPECT_FALSE(readOwnFile(own, text, 100));
    EXPECT_EQ(text, "wexpost commit\n");
    // The file has 15 bytes, well over the limit of 4; it is refused, not cut.
    EXPECT_EQ(readOwnFile(own, text, 4), std::errc::file_too_large);

    // The target is a file that was just read without trouble, so the refusal is due to the link
    // alone.
    std::filesystem::create_symlink(own, dir.path() / "link");
    EXPECT_EQ(readOwnFile(dir.path() / "link", text, 100), symbolicLinkFile());
    // An ordinary open of a FIFO for reading waits until someone writes. Nobody does here, so a
    // reader that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(readOwnFile(dir.path() / "fifo", text, 100)) << "never waited on";
    if (::geteuid() == 0) {
        // Root may read this file whatever its mode, so the error can only come from the check of
        // its owner.
        const auto theirs = dir.write("theirs", "wexpost commit\n");
        ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
        EXPECT_EQ(readOwnFile(theirs, text, 100), std::errc::operation_not_permitted);
    }
}

}  // namespace
}  // namespace wexpost::host
