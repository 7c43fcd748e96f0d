#include "platform/path_watch.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/ascii.h"

namespace wexpost::platform {
namespace {

// A directory on a watched path: an entry added, removed, renamed or
// changed in its permissions, and the directory itself going away.
constexpr std::uint32_t kDirectoryEvents =
    IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// The watched file: any write, any change of its status (permissions,
// times, links), and the file going away.
constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// File systems whose every change passes through this kernel, which then
// reports it. A network file system changed from another machine, or one
// in user space, reports nothing, and is looked at every time. An overlay
// (a container's root) counts: changing its layers underneath it while it
// is mounted is not allowed.
bool changesAreReported(const std::string &path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return false;
    static constexpr std::array<unsigned long, 11> kLocal = {
        EXT4_SUPER_MAGIC,  XFS_SUPER_MAGIC,      BTRFS_SUPER_MAGIC,    TMPFS_MAGIC,
        F2FS_SUPER_MAGIC,  MSDOS_SUPER_MAGIC,    EXFAT_SUPER_MAGIC,    REISERFS_SUPER_MAGIC,
        NILFS_SUPER_MAGIC, 0x2FC12FC1 /* ZFS */, OVERLAYFS_SUPER_MAGIC};
    const auto type = static_cast<unsigned long>(info.f_type);
    return std::find(kLocal.begin(), kLocal.end(), type) != kLocal.end();
}

// Whether `path` is absolute and its own real location: no link, no "."
// or "..", no empty name.
bool isRealPath(const std::string &path) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real && path == real.get();
}

}  // namespace

bool PathWatch::started() {
    if (!tried_) {
        tried_ = true;
        events_ = FileDescriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        mounts_ = FileDescriptor(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        // Without the mount table a mount over a watched directory would go
        // unseen: then nothing is vouched for.
        if (!mounts_.valid()) events_ = FileDescriptor();
    }
    return events_.valid();
}

void PathWatch::catchUp() {
    if (!events_.valid()) return;
    std::array<pollfd, 2> ready{{{events_.get(), POLLIN, 0}, {mounts_.get(), POLLPRI, 0}}};
    int polled = 0;
    do polled = ::poll(ready.data(), ready.size(), 0);
    while (polled < 0 && errno == EINTR);
    if (polled < 0) forgetAll();  // nothing learnt: nothing vouched for
    if (polled <= 0) return;
    if ((ready[1].revents & (POLLPRI | POLLERR)) != 0) forgetAll();
    if ((ready[0].revents & POLLIN) == 0) return;

    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(events_.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0 && errno != EAGAIN) forgetAll();
            return;
        }
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const std::size_t nameAt = at + sizeof event;
            const std::size_t nameLength =
                std::min<std::size_t>(event.len, static_cast<std::size_t>(got) - nameAt);
            const char *name = buffer.data() + nameAt;
            // The name is padded with NULs to its length.
            heard(event.wd, event.mask, std::string_view(name, ::strnlen(name, nameLength)));
            at = nameAt + event.len;
        }
    }
}

void PathWatch::heard(int watch, std::uint32_t mask, std::string_view name) {
    if ((mask & IN_Q_OVERFLOW) != 0) {
        forgetAll();
        return;
    }
    const auto found = listeners_.find(watch);
    if (found == listeners_.end()) return;
    // A change to the watched thing itself comes without a name; one to an
    // entry of a directory, with the entry's name, which ends only the
    // paths that go on through that name (in any case, as the drive
    // mapping finds names).
    std::vector<Ticket> ended;
    for (const Listener &listener : found->second)
        if (listener.next.empty() || name.empty() || equalsIgnoreCase(name, listener.next))
            ended.push_back(listener.ticket);
    for (const Ticket ticket : ended) end(ticket);
    if ((mask & IN_IGNORED) != 0) listeners_.erase(watch);
}

PathWatch::Ticket PathWatch::arm(const std::string &path) {
    if (!started()) return 0;
    if (const auto live = byPath_.find(path); live != byPath_.end()) return live->second;
    if (path.size() < 2 || path.front() != '/') return 0;

    // From the root down, each directory watched before the next name is
    // looked up in it, then the file, and the whole found to be the real
    // path only once all are watched: what a look after arm() finds is what
    // is watched. Listening starts last; what was reported meanwhile still
    // ends the ticket at the next catchUp().
    Armed armed{path, {}};
    std::vector<std::string> nextNames;
    for (std::size_t end = 0;;) {
        const std::size_t next = path.find('/', end + 1);
        const std::string directory = end == 0 ? std::string("/") : path.substr(0, end);
        const int watch =
            ::inotify_add_watch(events_.get(), directory.c_str(),
                                kDirectoryEvents | IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD);
        if (watch < 0 || !changesAreReported(directory)) return 0;
        armed.watches.push_back(watch);
        nextNames.push_back(
            path.substr(end + 1, next == std::string::npos ? next : next - end - 1));
        if (next == std::string::npos) break;
        end = next;
    }
    const int file = ::inotify_add_watch(events_.get(), path.c_str(),
                                         kFileEvents | IN_DONT_FOLLOW | IN_MASK_ADD);
    if (file < 0 || !changesAreReported(path) || !isRealPath(path)) return 0;
    armed.watches.push_back(file);
    nextNames.emplace_back();  // the file: every change counts

    const Ticket ticket = nextTicket_++;
    for (std::size_t i = 0; i < armed.watches.size(); ++i)
        listeners_[armed.watches[i]].push_back({ticket, std::move(nextNames[i])});
    armed_.emplace(ticket, std::move(armed));
    byPath_.emplace(path, ticket);
    return ticket;
}

bool PathWatch::quiet(Ticket ticket) const { return ticket != 0 && armed_.contains(ticket); }

void PathWatch::end(Ticket ticket) {
    const auto found = armed_.find(ticket);
    if (found == armed_.end()) return;
    for (const int watch : found->second.watches)
        if (const auto listening = listeners_.find(watch); listening != listeners_.end())
            std::erase_if(listening->second,
                          [&](const Listener &listener) { return listener.ticket == ticket; });
    byPath_.erase(found->second.path);
    armed_.erase(found);
}

void PathWatch::forgetAll() {
    armed_.clear();
    byPath_.clear();
    listeners_.clear();
}

}  // namespace wexpost::platform
