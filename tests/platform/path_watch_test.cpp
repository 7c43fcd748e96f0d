// A watched path vouches for its file exactly until something that could
// change what a look at the path finds changes: the file, a directory on the
// path, or the entry the path goes on through; and never for a path a look
// could not trust the watch with.
#include "platform/path_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/file_changes.h"
#include "support/temp_dir.h"

namespace wexpost::testing {
namespace {

namespace fs = std::filesystem;
using platform::PathWatch;

// Two areas, each with its FILES.BBS; the directory's real path.
std::string writeAreas(const TempDir &dir) {
    dir.write("c/a101/FILES.BBS", "F1.ZIP  one\r\n");
    dir.write("c/a101/F1.ZIP", "1");
    dir.write("c/a102/FILES.BBS", "F2.ZIP  two\r\n");
    // The canonical path matters because arm gives no ticket for a path through a link. If the
    // temporary directory itself lay below a link, the tests would be refused before they began.
    return fs::canonical(dir.path()).string();
}

// The members depend on their order: base is filled by writing the two areas into dir, and path is
// built from base. C++ initializes members in the order they are declared, so moving path above
// base or base above dir would use an object not yet constructed.
class PathWatchTest : public ::testing::Test {
protected:
    PathWatchTest() : base(writeAreas(dir)), path(base + "/c/a101/FILES.BBS") {}

    TempDir dir;
    std::string base;
    std::string path;
    PathWatch watch;
};

// One row of the table below: make performs the change under the given root, and ends tells
// whether a ticket armed before it must stop being quiet.
struct Change {
    const char *what;
    std::function<void(const std::string &base)> make;
    bool ends;
};

// Each case renames, removes or locks parts of its tree, so this test makes a fresh directory and
// watch per case instead of using the fixture. GoogleTest does not allow TEST and TEST_F in one
// suite, hence the separate suite name.
TEST(PathWatchChanges, AChangeOnThePathEndsTheTicketAndNothingElseDoes) {
    // The table's lambdas capture this helper by reference, so it has to outlive the loop that
    // calls them.
    const auto files = [](const std::string &root) { return root + "/c/a101/FILES.BBS"; };
    const Change changes[] = {
        {"nothing", [](const std::string &) {}, false},
        {"another file of the directory written",
         [](const std::string &root) { std::ofstream(root + "/c/a101/F1.ZIP") << "changed"; },
         false},
        {"a file added to another area",
         [](const std::string &root) { std::ofstream(root + "/c/a102/NEW.ZIP") << "new"; }, false},
        {"another area renamed",
         [](const std::string &root) { fs::rename(root + "/c/a102", root + "/c/a103"); }, false},
        {"rewritten in place, same size and times",
         [&](const std::string &root) {
             // "uno" has as many letters as "one", so the file stays at 13 bytes and its size
             // cannot give the change away.
             changeFile(files(root), "F1.ZIP  uno\r\n", FileChange::InPlaceSameSize);
         },
         true},
        {"replaced by rename",
         [&](const std::string &root) {
             changeFile(files(root), "F1.ZIP  uno\r\n", FileChange::ReplacedByRename);
         },
         true},
        {"removed",
         [&](const std::string &root) { changeFile(files(root), "", FileChange::Removed); }, true},
        {"made unreadable", [&](const std::string &root) { ::chmod(files(root).c_str(), 0); },
         true},
        {"linked anew elsewhere",
         [&](const std::string &root) { fs::create_hard_link(files(root), root + "/c/LINK.BBS"); },
         true},
        {"the name in another case added beside it",
         [](const std::string &root) { std::ofstream(root + "/c/a101/files.bbs") << "other"; },
         true},
        {"its directory renamed and another put in its place",
         [](const std::string &root) {
             // The new directory and file get the same names and the same text as the old ones.
             // Comparing path and contents would find no difference, yet the ticket must end
             // because the path now leads to other objects.
             fs::rename(root + "/c/a101", root + "/c/old");
             fs::create_directory(root + "/c/a101");
             std::ofstream(root + "/c/a101/FILES.BBS") << "F1.ZIP  one\r\n";
         },
         true},
        {"a directory higher up renamed",
         [](const std::string &root) { fs::rename(root + "/c", root + "/d"); }, true},
        {"a directory higher up closed to search",
         [](const std::string &root) { ::chmod((root + "/c").c_str(), 0600); }, true},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        TempDir fresh;
        const std::string top = writeAreas(fresh);
        PathWatch watching;
        const PathWatch::Ticket ticket = watching.arm(files(top));
        // 0 means that no ticket was given. Stopping here keeps a refused path from passing as a
        // case whose ticket was ended by the change.
        ASSERT_NE(ticket, 0u);
        change.make(top);
        watching.catchUp();
        // For "another area renamed" ends is false, so the ticket must still be quiet; for
        // "removed" ends is true and quiet must answer false. catchUp runs first so that the
        // answer takes in the change just made.
        EXPECT_EQ(watching.quiet(ticket), !change.ends);
        ::chmod((top + "/c").c_str(), 0755);  // for the removal of what it made
        // Only the case that renames c to d leaves a d behind; for that one the chmod of c finds
        // nothing and its failure is ignored. Without the search permission given back, the tree
        // below a directory left at 0600 could not be removed by an ordinary user.
        if (fs::exists(top + "/d")) ::chmod((top + "/d").c_str(), 0755);
    }
}

TEST_F(PathWatchTest, ATicketLivesUntilAChangeAndAFreshOneIsGivenAfterIt) {
    const PathWatch::Ticket first = watch.arm(path);
    ASSERT_NE(first, 0u);
    watch.catchUp();
    EXPECT_TRUE(watch.quiet(first));
    // Arming a path whose ticket still holds returns that same ticket, so a caller may arm
    // repeatedly without losing what it already has.
    EXPECT_EQ(watch.arm(path), first);

    changeFile(path, "F1.ZIP  uno\r\n", FileChange::InPlaceSameSize);
    watch.catchUp();
    EXPECT_FALSE(watch.quiet(first));
    const PathWatch::Ticket second = watch.arm(path);
    ASSERT_NE(second, 0u);
    // The new ticket must differ from the ended one; otherwise whoever still holds the first would
    // see it become quiet again and trust what was read before the change.
    EXPECT_NE(second, first);
    watch.catchUp();
    EXPECT_TRUE(watch.quiet(second));

    // Another path keeps its own ticket through the change of this one.
    const PathWatch::Ticket other = watch.arm(base + "/c/a102/FILES.BBS");
    // This puts back the very text the file had when the first ticket was given. The second ticket
    // ends all the same: what counts is that a change happened, not whether the contents differ in
    // the end.
    changeFile(path, "F1.ZIP  one\r\n", FileChange::InPlaceSameSize);
    watch.catchUp();
    EXPECT_FALSE(watch.quiet(second));
    EXPECT_TRUE(watch.quiet(other));

    // No catchUp is needed here: forgetting drops tickets at once, even one whose path has not
    // changed.
    watch.forgetAll();
    EXPECT_FALSE(watch.quiet(other));
}

TEST_F(PathWatchTest, APathALookCouldNotTrustTheWatchWithGetsNoTicket) {
    fs::create_directory_symlink(base + "/c/a101", base + "/c/linked");
    // The spellings through the link, "..", "." and the empty name all lead to a file that exists,
    // so it is the form of the path that costs them the ticket. Only the last row fails because
    // its file is absent.
    const std::string paths[] = {
        "c/a101/FILES.BBS",                  // relative
        base + "/c/linked/FILES.BBS",        // through a link
        base + "/c/a102/../a101/FILES.BBS",  // through ".."
        base + "/c/./a101/FILES.BBS",        // through "."
        base + "/c//a101/FILES.BBS",         // an empty name
        base + "/c/a101/MISSING.BBS",        // nothing there
    };
    for (const std::string &tried : paths) {
        SCOPED_TRACE(tried);
        EXPECT_EQ(watch.arm(tried), 0u);
    }
    // The plain path to the same file still gets a ticket, which shows that the refusals above
    // came from the paths and that they left the watch usable.
    EXPECT_NE(watch.arm(path), 0u);
}

}  // namespace
}  // namespace wexpost::testing
