// The owner line of the files a run of ours makes: read back exactly as
// written and nothing else, and this process known to be alive.
#include "host/common/owned_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace wexpost::host {
namespace {

TEST(BusyOwner, ReadsBackWhatItWritesAndNothingElse) {
    const BusyOwner owner{4321, "fido.example.org", 987654};
    EXPECT_EQ(formatBusyOwner(owner), "4321 fido.example.org 987654 wexpost\n");
    EXPECT_EQ(parseBusyOwner(formatBusyOwner(owner)), owner);
    for (const char *other :
         {"", "\n", "4321\n", "crashmail\n", "4321 fido 987654\n", "4321 fido 987654 wexpost",
          "4321  fido 987654 wexpost\n", "-1 fido 987654 wexpost\n", "4321 fido x wexpost\n",
          "4321 fido 987654 wexpost extra\n", "04321 fido 987654 wexpost\n",
          "+4321 fido 987654 wexpost\n", "4321 fido 0987654 wexpost\n"})
        EXPECT_FALSE(parseBusyOwner(other)) << other;
}

TEST(BusyOwner, ThisProcessIsAliveAndItsStartTimeIsKnown) {
    const BusyOwner self = thisProcess();
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_EQ(processStartTime(::getpid()), self.startTime);
    EXPECT_GT(self.startTime, 0u);
    EXPECT_FALSE(isDead(self));
}

}  // namespace
}  // namespace wexpost::host
