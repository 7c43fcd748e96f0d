// The drive table and the mapping of the system's paths through it.
#include "base/drive_map.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace wexpost {
namespace {

TEST(DriveTable, ReadsAndWritesItsTextForm) {
    const DriveTable table = DriveTable::parse("c=/srv/fido;D=/mnt/cdrom;c=/other;x;=y;e=");
    ASSERT_EQ(table.drives().size(), 2u);
    EXPECT_EQ(*table.root('C'), "/srv/fido");  // the first entry of a letter counts
    EXPECT_EQ(*table.root('d'), "/mnt/cdrom");
    EXPECT_EQ(table.root('e'), nullptr);  // no directory, no drive
    EXPECT_EQ(table.text(), "c=/srv/fido;d=/mnt/cdrom");
    EXPECT_EQ(DriveTable::parse(table.text()).text(), table.text());
}

TEST(DriveTable, RefusesWhatIsNoLetterAndALetterTwice) {
    DriveTable table;
    EXPECT_TRUE(table.add('c', "/a"));
    EXPECT_FALSE(table.add('C', "/b"));
    EXPECT_FALSE(table.add('1', "/b"));
    EXPECT_EQ(table.text(), "c=/a");
}

TEST(MapPath, UsesOnlyTheTableItIsGiven) {
    const testing::TempDir dir;
    dir.write("files/Pub/a.zip", "a");
    DriveTable table;
    table.add('c', dir.path() / "files");
    EXPECT_EQ(mapPath("c:\\PUB\\A.ZIP", table)->lexically_normal(), dir.path() / "files/Pub/a.zip");
    EXPECT_EQ(mapPath("c:\\pub\\a.zip", DriveTable{}), std::nullopt);
    EXPECT_EQ(mapPath("/srv/x", DriveTable{}), std::filesystem::path("/srv/x"));
}

}  // namespace
}  // namespace wexpost
