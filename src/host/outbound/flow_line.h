// A line for a node's flow file as the run carries it from the plug-in's
// attach to the outbound: the node and the flavour (which give the flow file
// in the outbound's binkley layout, never a path read from disk) and the
// attached file with what identified it when the plug-in attached it. The
// commit marker and the flow lines waiting in the work directory hold it as
// one line of text:
//
//   2:240/500.3 h 2049 1311 5678<TAB>/srv/files/pub/a.zip
//
// address, flavour, device, inode and size of the file, a tab, its path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/common/status.h"
#include "host/outbound/outbound.h"
#include "wexpost/host_abi.h"

namespace wexpost::host {

// A file as stat() found it at its path: a later file at that path with
// another device, inode or size is another file.
struct AttachedFile {
    std::string path;  // absolute, lexically normal, no control character
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;

    bool operator==(const AttachedFile &) const = default;
};

// The regular file at `path` (absolute and normal, no control character), as
// it is now; a failure naming what it is not.
Result<AttachedFile> identifyFile(std::string path);

// Whether `file.path` still names that very file: a regular file (links
// followed, as the mailer follows them) of the same device, inode and size.
bool isStillTheSame(const AttachedFile &file);

struct FlowLine {
    NetAddress node{};
    char flavour = 'f';  // 'h', 'c' or 'f', as flowFlavour() gives it
    AttachedFile file;

    bool operator==(const FlowLine &other) const;
};

// The flow file of the line's node and flavour in `outbound`.
std::filesystem::path flowFileOf(const Outbound &outbound, const FlowLine &line);

// The line as text, without a line end.
std::string formatFlowLine(const FlowLine &line);

// The line a text holds exactly as formatFlowLine() writes it; nullopt for
// any other text (and for a path that is not absolute and normal or holds a
// control character).
std::optional<FlowLine> parseFlowLine(std::string_view text);

}  // namespace wexpost::host
