/*
 * Puts the flow lines of a batch's intents into the outbound's flow files, or parks them in the
 * work directory until a later run can. deliver() splits the lines by node and flavour and handles
 * one group at a time; a group that cannot be appended goes through keep() into a file of its own,
 * which retryKept() takes up later. With an outbound configured, both ways check the attached
 * files with stillAttached() before appending. The note of a finished group, or the removal of a
 * kept file, happens in the callback given to the append.
 */
#include "host/commit/flow_delivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/fido_address.h"
#include "base/file_descriptor.h"
#include "base/files.h"
#include "base/text_lines.h"
#include "host/area/work_directory.h"
#include "host/commit/handled_record.h"
#include "host/commit/staging.h"
#include "host/common/fault_hook.h"
#include "host/outbound/flow_file.h"

namespace wexpost::host {
namespace {

constexpr std::size_t kKeptLimit = 16 * 1024 * 1024;

// The 16 hex digits that stand for a node's flow file of one flavour in names.
std::string flowKey(const FlowLine &line) {
    char digits[17];
    // The key names both the "flowed." notes of a batch and the kept files, so a change to its
    // input or format would stop an interrupted batch from finding the notes it already made.
    std::snprintf(digits, sizeof digits, "%016llx",
                  static_cast<unsigned long long>(
                      messageFingerprint(formatAddress(line.node) + " " + line.flavour)));
    return digits;
}

bool sameFlowFile(const FlowLine &a, const FlowLine &b) {
    return sameAddress(a.node, b.node) && a.flavour == b.flavour;
}

// With `flush`, makes the names in a file's directory durable.
bool flushDirectoryOf(const std::filesystem::path &file, bool flush) {
    return !flush || !syncDirectory(file.parent_path());
}

// Creates an empty file, durably with `flush`.
bool note(const std::filesystem::path &file, bool flush) {
    // Without O_EXCL a note left by an earlier attempt counts as success, and O_NOFOLLOW makes a
    // symbolic link in its place an error. Only the file's existence matters; nothing is written
    // to it.
    const FileDescriptor fd(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd.valid() && flushDirectoryOf(file, flush);
}

// The flow lines of a batch, by flow file (node and flavour), in order.
std::vector<std::vector<FlowLine>> groupByFlowFile(const std::vector<CommitIntent> &intents) {
    std::vector<std::vector<FlowLine>> groups;
    for (const CommitIntent &intent : intents)
        for (const FlowLine &flow : intent.flows) {
            // The linear search keeps the groups in order of first appearance. front() is valid
            // because a group is created with its first line in it.
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &lines) {
                return sameFlowFile(lines.front(), flow);
            });
            if (group == groups.end())
                groups.push_back({flow});
            else
                group->push_back(flow);
        }
    return groups;
}

std::vector<std::string> pathsOf(const std::vector<FlowLine> &lines) {
    std::vector<std::string> paths;
    for (const FlowLine &line : lines) paths.push_back(line.file.path);
    return paths;
}

std::string formatLines(const std::vector<FlowLine> &lines) {
    std::string text;
    for (const FlowLine &line : lines) text += formatFlowLine(line) + "\n";
    return text;
}

}  // namespace

// directory_ has to stay declared before work_ in the class: members are initialised in
// declaration order, and the path is moved from when work_ takes it.
FlowDelivery::FlowDelivery(std::filesystem::path workDirectory, Outbound outbound, HostLog &log,
                           bool flush)
    : directory_(workDirectory / "flow"),
      work_(std::move(workDirectory)),
      outbound_(std::move(outbound)),
      log_(log),
      flush_(flush) {}

std::vector<FlowLine> FlowDelivery::stillAttached(const std::vector<FlowLine> &lines,
                                                  const std::string &flowFile) {
    std::vector<FlowLine> attached;
    for (const FlowLine &line : lines) {
        if (isStillTheSame(line.file))
            attached.push_back(line);
        else
            log_.error(line.file.path + " not listed in " + flowFile +
                       ": it is no longer the file that was attached");
    }
    return attached;
}

// Groups are finished one by one. A failure returns at once but leaves the earlier groups noted,
// so the next call for the same batch directory skips those and resumes with the rest.
Status FlowDelivery::deliver(const std::filesystem::path &batchDirectory, std::string_view batch,
                             const std::vector<CommitIntent> &intents) {
    for (const std::vector<FlowLine> &group : groupByFlowFile(intents)) {
        const std::string key = flowKey(group.front());
        const std::filesystem::path done = batchDirectory / ("flowed." + key);
        if (::access(done.c_str(), F_OK) == 0) continue;  // by the run that began the batch
        std::string flowFile = "the flow file of " + formatAddress(group.front().node);
        std::vector<FlowLine> lines = group;
        // Stands as the result when no outbound is configured, so that such a group falls through
        // to keep() with this reason. Its files are not checked here; retryKept() does that once
        // there is an outbound.
        FlowAppend append{FlowAppend::Outcome::Busy, 0, "no Outbound line"};
        if (!outbound_.directory.empty()) {
            flowFile = flowFileOf(outbound_, group.front()).string();
            lines = stillAttached(group, flowFile);
            // With every line dropped there is nothing to append, but the group is still noted as
            // done, or completing the batch later would log the same errors again.
            if (lines.empty()) {
                if (!note(done, flush_))
                    return Status::failed("cannot write " + done.string(), lastError());
                continue;
            }
            append = appendFlowLines(flowFile, pathsOf(lines), flush_,
                                     [&] { return note(done, flush_); });
        }
        if (append.outcome == FlowAppend::Outcome::Written) {
            added_ += append.added;
            if (append.added > 0)
                log_.info("listed " + std::to_string(append.added) +
                          (append.added == 1 ? " file in " : " files in ") + flowFile);
            faultPoint();
            continue;
        }
        // Busy is an ordinary wait and only Failed is logged as an error, but both go on to keep
        // the lines.
        if (append.outcome == FlowAppend::Outcome::Failed) log_.error(append.reason);
        const std::string name = std::string(batch) + "." + key;
        // Kept before the note is made: a crash between the two makes the next run repeat the
        // group, and the same batch and key give the same name, so a file kept again replaces the
        // first. Noting first could lose the lines.
        if (Status status = keep(name, lines); !status.ok()) return status;
        log_.info(flowFile + " not written now (" + append.reason +
                  "): its lines wait for the next run");
        if (!note(done, flush_))
            return Status::failed("cannot write " + done.string(), lastError());
        faultPoint();
    }
    return {};
}

Status FlowDelivery::keep(const std::string &name, const std::vector<FlowLine> &lines) {
    if (Status status = makePrivateDirectory(directory_); !status.ok()) return status;
    if (const std::error_code error =
            replaceFile(directory_ / name, formatLines(lines), flush_, work_))
        return Status::failed("cannot keep flow lines in " + (directory_ / name).string(), error);
    ++waiting_;
    return {};
}

void FlowDelivery::retryKept() {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory_, error);
    if (error) return;  // nothing kept
    // The paths are collected before any file is handled, since retryKept(file) removes and
    // replaces entries of the directory being read. Sorting makes the order independent of the
    // directory's own.
    std::vector<std::filesystem::path> kept;
    for (const auto &entry : entries) kept.push_back(entry.path());
    std::sort(kept.begin(), kept.end());
    for (const std::filesystem::path &file : kept) retryKept(file);
}

void FlowDelivery::retryKept(const std::filesystem::path &file) {
    std::string text;
    if (const std::error_code error = readOwnFile(file, text, kKeptLimit)) {
        // These errors leave the file where it is for another try. After any other it is removed,
        // with remove_all() so that a directory of that name goes too.
        if (error == std::errc::no_such_file_or_directory || hitsEveryRequest(error)) return;
        // Not a file of waiting lines as this program writes them.
        log_.error(file.string() + " dropped: " + error.message());
        std::error_code ignored;
        std::filesystem::remove_all(file, ignored);
        return;
    }
    // The first well-formed line settles which flow file the whole file is for; later lines are
    // measured against it.
    std::vector<FlowLine> lines;
    bool dropped = false;
    for (const TextLine &read : TextLines(text)) {
        const auto line = parseFlowLine(read.text);
        const std::string where = file.string() + ":" + std::to_string(read.number);
        if (!line) {
            log_.error(where + ": not a flow line as this program writes it: dropped");
            dropped = true;
        } else if (!lines.empty() && !sameFlowFile(lines.front(), *line)) {
            log_.error(where + ": for another flow file than the lines before it: dropped");
            dropped = true;
        } else {
            lines.push_back(*line);
        }
    }
    std::string flowFile;
    if (!outbound_.directory.empty() && !lines.empty()) {
        flowFile = flowFileOf(outbound_, lines.front()).string();
        const std::size_t before = lines.size();
        lines = stillAttached(lines, flowFile);
        dropped = dropped || lines.size() < before;
    }
    if (lines.empty()) {
        ::unlink(file.c_str());
        flushDirectoryOf(file, flush_);
        return;
    }
    // What is dropped is told once: the file keeps only the lines left.
    if (dropped) replaceFile(file, formatLines(lines), flush_, work_);
    if (outbound_.directory.empty()) {
        ++waiting_;
        log_.info(file.string() + " not written now (no Outbound line): its lines wait");
        return;
    }
    // Removed while the flag is held: the mailer cannot take the lines
    // before this file is gone, and a crash before that only repeats the
    // check for lines present.
    const FlowAppend append = appendFlowLines(flowFile, pathsOf(lines), flush_, [&] {
        if (::unlink(file.c_str()) != 0 || !flushDirectoryOf(file, flush_)) return false;
        faultPoint();
        return true;
    });
    if (append.outcome == FlowAppend::Outcome::Written) {
        added_ += append.added;
        log_.info("added the waiting lines to " + flowFile);
    } else {
        ++waiting_;
        log_.info(flowFile + " not written now (" + append.reason +
                  "): its lines wait for the next run");
    }
}

}  // namespace wexpost::host
