// Test hooks of the run's commit protocol, compiled into every build and
// inert unless their environment variable is set (the fault-injection tests
// set them; a sysop never needs to):
//
//   WEXPOST_FAULT_AFTER=N   the N-th step boundary of the protocol ends the
//                           process with SIGKILL, as a crash or a power cut
//                           would end it there
//   WEXPOST_FAULT_ENOSPC=N  the N-th write of the run into the area and every
//                           later one fail with ENOSPC, as on a full disk
//
// A run with a hook set that ends without the hook striking says on standard
// error how many step boundaries or writes it passed ("wexpost: fault points
// passed: 123", "wexpost: writes passed: 45"), so a test knows the range to
// pick from.
//
// A test in the same process may also set a function called with each reply
// just moved into the area, to stand in for a tosser that writes there
// without a busy file.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace wexpost::host {

// Reads the variables anew and restarts the counts: each run begins with
// its own (a test may run several in one process).
void armFaultHooks();

// A step boundary: the place where WEXPOST_FAULT_AFTER may end the process.
void faultPoint();

// What the armed hooks counted, for standard error: "fault points passed: N"
// and "writes passed: N", a line each; empty when no hook is armed.
std::string faultHookReport();

// Writes every byte to a file of the area, or fails as WEXPOST_FAULT_ENOSPC
// says. When WEXPOST_FAULT_AFTER is set, a step boundary stands between the
// first half of the bytes and the second, so a crash can tear the write.
std::error_code writeToArea(int fd, std::string_view bytes);
// The same for bytes in pieces, written one after the other by as few
// system calls as the system allows (writev), never copied together.
std::error_code writeToArea(int fd, std::span<const std::string_view> pieces);

// Sets (or, with an empty function, clears) what replyMoved() calls.
using MovedReplyHook = std::function<void(const std::filesystem::path &message)>;
void setMovedReplyHook(MovedReplyHook hook);

// A reply was just moved into the area as `message`.
void replyMoved(const std::filesystem::path &message);

}  // namespace wexpost::host
