#include "host/area/area_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "base/ascii.h"
#include "base/files.h"
#include "host/common/ending_signals.h"
#include "host/common/fault_hook.h"
#include "host/common/owned_file.h"

namespace wexpost::host {

Result<AreaLock> AreaLock::acquire(const std::filesystem::path &directory, Waiting waiting) {
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return Status::failed("cannot open the netmail area " + directory.string(), lastError());
    const int operation = LOCK_EX | (waiting == Waiting::No ? LOCK_NB : 0);
    int result;
    while ((result = ::flock(fd.get(), operation)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        if (errno == EWOULDBLOCK) return Status::busy("another run works on " + directory.string());
        return Status::failed("cannot lock " + directory.string(), lastError());
    }
    return AreaLock(std::move(fd));
}

Result<BusyFile> BusyFile::acquire(const std::filesystem::path &file, Waiting waiting,
                                   std::string *removedStale) {
    // What a run of ours killed while it made the file left beside it.
    removeStaleTemporaries(file.has_parent_path() ? file.parent_path() : ".");
    for (;;) {
        std::error_code error;
        {
            // Whole or not at all (an empty busy file would pass for the
            // tosser's, and stop every later run), and, once made, removed
            // by an ending signal.
            const DeferEndingSignals deferred;
            error = createOwnedFile(file);
            if (!error) removeOnEndingSignal(file);
        }
        if (!error) {
            faultPoint();
            return BusyFile(file);
        }
        if (error != std::errc::file_exists)
            return Status::failed("cannot create the busy file " + file.string(), error);
        if (removeStaleBusyFile(file, removedStale)) continue;
        if (waiting == Waiting::No)
            return Status::busy("the busy file " + file.string() +
                                " exists: the tosser is at work");
        ::sleep(1);
    }
}

BusyFile::~BusyFile() {
    if (file_.empty()) return;
    removeOnEndingSignal({});
    ::unlink(file_.c_str());
}

}  // namespace wexpost::host
