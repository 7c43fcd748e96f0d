#include "host/area_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace wexpost::host {
namespace {

// The busy file held by this process, for the signal handler: a run that is
// interrupted must not leave the tosser waiting for ever.
char heldBusyFile[PATH_MAX] = {};

// The signals that end a run from outside.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeBusyFileAndDie(int signal) {
    if (heldBusyFile[0] != '\0') ::unlink(heldBusyFile);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void holdBusyFile(const std::filesystem::path &file) {
    const std::string &name = file.native();
    if (name.size() >= sizeof heldBusyFile) return;
    std::memcpy(heldBusyFile, name.c_str(), name.size() + 1);
    for (const int signal : kEndingSignals) std::signal(signal, removeBusyFileAndDie);
}

void releaseBusyFile() {
    for (const int signal : kEndingSignals) std::signal(signal, SIG_DFL);
    heldBusyFile[0] = '\0';
}

}  // namespace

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

Result<BusyFile> BusyFile::acquire(const std::filesystem::path &file, Waiting waiting) {
    for (;;) {
        FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.valid()) {
            holdBusyFile(file);
            return BusyFile(file);
        }
        if (errno != EEXIST)
            return Status::failed("cannot create the busy file " + file.string(), lastError());
        if (waiting == Waiting::No)
            return Status::busy("the busy file " + file.string() +
                                " exists: the tosser is at work");
        ::sleep(1);
    }
}

BusyFile::~BusyFile() {
    if (file_.empty()) return;
    releaseBusyFile();
    ::unlink(file_.c_str());
}

}  // namespace wexpost::host
