// Learning that a file is still the one a look found, without looking again:
// the file, every directory from the root down to it and the mount table
// are watched for changes (inotify), and a path is vouched for from the
// moment it was armed until a change is reported on any of them. A cache of
// many files (the areas' FILES.BBS) then answers a mail with one system call
// instead of a stat of each file.
//
// It vouches only for what it can watch whole: a path that is its own real
// location (no link, "." or ".." on it), on file systems whose changes all
// pass through this machine's kernel (not a network or user-space file
// system), while the system grants the watches. Anything else is never
// vouched for, and its caller looks at the file as before.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file_descriptor.h"

namespace wexpost::platform {

class PathWatch {
public:
    // What arm() hands out; 0 is no ticket.
    using Ticket = std::uint64_t;

    // Reads the changes reported since the last call; quiet() answers by
    // what it read. One system call when nothing changed.
    void catchUp();

    // A ticket for the file at `path` (absolute), taken before the caller
    // looks at the file: every change after arm() returned, to the file, to
    // a directory on its path or to the entry of the path's next name in one
    // (a name in any case), or to the mount table, ends it at the next
    // catchUp(). The same ticket while an earlier one for the path lives; 0
    // when the path cannot be watched whole.
    Ticket arm(const std::string &path);

    // Whether the ticket lives: issued, and nothing reported on its path by
    // the last catchUp(). False for 0.
    bool quiet(Ticket ticket) const;

    // Ends every ticket.
    void forgetAll();

private:
    // Who listens on one watched directory or file: the ticket, and for a
    // directory the name the ticket's path goes on with in it (empty for
    // the file itself, which every change ends).
    struct Listener {
        Ticket ticket;
        std::string next;
    };
    struct Armed {
        std::string path;
        std::vector<int> watches;
    };

    // Starts the watch at the first arm(); false when the system refuses
    // it, and then nothing is vouched for.
    bool started();
    void end(Ticket ticket);
    void heard(int watch, std::uint32_t mask, std::string_view name);

    bool tried_ = false;
    FileDescriptor events_;  // the inotify instance
    FileDescriptor mounts_;  // the mount table, which polls as changed once it changes
    Ticket nextTicket_ = 1;
    std::unordered_map<Ticket, Armed> armed_;
    std::unordered_map<std::string, Ticket> byPath_;
    std::unordered_map<int, std::vector<Listener>> listeners_;  // by watch descriptor
};

}  // namespace wexpost::platform
