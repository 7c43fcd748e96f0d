/*
 * Adds the lines that committed requests carry to their flow files, and parks in the work
 * directory what cannot be added. deliver() groups the intents by flow file and appends each group
 * or, failing that, passes it to keep(); retryKept() reads the parked files back and tries the
 * same append. Both give appendFlowLines() a callback that records completion: a note in the batch
 * directory, or the removal of the parked file. The two counters run on across the calls on one
 * object.
 */
#include "host/flow_delivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/file_descriptor.h"
#include "base/files.h"
#include "host/fault_hook.h"
#include "host/flow_file.h"
#include "host/handled_record.h"

namespace wexpost::host {
namespace {

// The limit for reading a kept file back, 16777216 bytes. A file whose reading fails is skipped by
// retryKept() and stays where it is.
constexpr std::size_t kKeptLimit = 16 * 1024 * 1024;

// The 16 hex digits that stand for a flow file in names.
std::string flowKey(const std::string &flowFile) {
    // Room for 16 digits and the terminating null; the zero padding below gives each key the same
    // length.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx",
                  static_cast<unsigned long long>(messageFingerprint(flowFile)));
    return digits;
}

// With `flush`, makes the names in a file's directory durable.
bool flushDirectoryOf(const std::filesystem::path &file, bool flush) {
    // syncDirectory() returns an error code, so "no error" is the true answer here; without
    // `flush` there is nothing to do and the answer is true as well.
    return !flush || !syncDirectory(file.parent_path());
}

// Creates an empty file, durably with `flush`.
bool note(const std::filesystem::path &file, bool flush) {
    // Without O_EXCL a note that already exists counts as made, so repeating the step does no
    // harm. The file stays empty, which is why flushing its directory is enough to keep it.
    const FileDescriptor fd(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    return fd.valid() && flushDirectoryOf(file, flush);
}

// The lines bound for one flow file, in the order in which the intents name them.
struct Group {
    std::string flowFile;
    std::vector<std::string> lines;
};

// Collects the lines so that each flow file is opened for appending once per batch. Groups stand
// in order of first appearance: x for A, y for B, z for A gives A with x and z, then B with y.
std::vector<Group> groupByFlowFile(const std::vector<CommitIntent> &intents) {
    std::vector<Group> groups;
    for (const CommitIntent &intent : intents)
        for (const FlowLine &flow : intent.flows) {
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const Group &g) { return g.flowFile == flow.flowFile; });
            // The iterator is taken anew from insert(), since growing the vector invalidates the
            // old one.
            if (group == groups.end()) group = groups.insert(groups.end(), {flow.flowFile, {}});
            group->lines.push_back(flow.line);
        }
    return groups;
}

}  // namespace

// directory_ is declared before work_ and so is initialised first, while `workDirectory` still
// holds its path; swapping the two members would build it from a moved-from path.
FlowDelivery::FlowDelivery(std::filesystem::path workDirectory, HostLog &log, bool flush)
    : directory_(workDirectory / "flow"), work_(std::move(workDirectory)), log_(log), flush_(flush) {}

Status FlowDelivery::deliver(const std::filesystem::path &batchDirectory, std::string_view batch,
                             const std::vector<CommitIntent> &intents) {
    for (const Group &group : groupByFlowFile(intents)) {
        const std::string key = flowKey(group.flowFile);
        const std::filesystem::path done = batchDirectory / ("flowed." + key);
        if (::access(done.c_str(), F_OK) == 0) continue;  // by the run that began the batch
        const FlowAppend append =
            appendFlowLines(group.flowFile, group.lines, flush_, [&] { return note(done, flush_); });
        if (append.outcome == FlowAppend::Outcome::Written) {
            added_ += append.added;
            if (append.added > 0)
                log_.info("listed " + std::to_string(append.added) +
                          (append.added == 1 ? " file in " : " files in ") + group.flowFile);
            faultPoint();
            continue;
        }
        // Only an outright failure is logged as an error. Every other outcome but Written comes
        // this way too and gets just the information line below.
        if (append.outcome == FlowAppend::Outcome::Failed) log_.error(append.reason);
        const std::string name = std::string(batch) + "." + key;
        // The lines are kept before the batch is noted as done with this flow file. A crash
        // between the two makes the next run take the group up again, while the reverse order
        // could lose the lines.
        if (Status status = keep(name, group.flowFile, group.lines); !status.ok()) return status;
        log_.info(group.flowFile + " not written now (" + append.reason +
                  "): its lines wait for the next run");
        if (!note(done, flush_))
            return Status::failed("cannot write " + done.string(), lastError());
        faultPoint();
    }
    return {};
}

Status FlowDelivery::keep(const std::string &name, const std::string &flowFile,
                          const std::vector<std::string> &lines) {
    // The directory is made when first needed; one that exists already is fine.
    if (::mkdir(directory_.c_str(), 0777) != 0 && errno != EEXIST)
        return Status::failed("cannot make " + directory_.string(), lastError());
    // The layout that retryKept() parses: the flow file's path, then the lines, each closed by a
    // newline.
    std::string text = flowFile + "\n";
    for (const std::string &line : lines) text += line + "\n";
    if (const std::error_code error = replaceFile(directory_ / name, text, flush_, work_))
        return Status::failed("cannot keep the flow lines for " + flowFile + " in " +
                                  (directory_ / name).string(),
                              error);
    ++waiting_;
    return {};
}

void FlowDelivery::retryKept() {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory_, error);
    if (error) return;  // nothing kept
    // The names are collected before any file is handled, because the loop below removes files
    // from the same directory. Sorting makes the order independent of how the directory lists
    // them.
    std::vector<std::filesystem::path> kept;
    for (const auto &entry : entries) kept.push_back(entry.path());
    std::sort(kept.begin(), kept.end());
    for (const std::filesystem::path &file : kept) {
        std::string text;
        if (readWholeFile(file, text, kKeptLimit)) continue;
        std::vector<std::string> lines;
        // Only text closed by a newline counts as a line; an unfinished tail is dropped.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1)
            lines.push_back(text.substr(start, end - start));
        // The smallest usable file has two lines: an absolute flow file path and one line to add.
        if (lines.size() < 2 || lines.front().empty() || lines.front().front() != '/') {
            log_.error(file.string() + " is damaged: removed");
            ::unlink(file.c_str());
            continue;
        }
        const std::string flowFile = lines.front();
        lines.erase(lines.begin());
        // Removed while the flag is held: the mailer cannot take the lines
        // before this file is gone, and a crash before that only repeats the
        // check for lines present.
        const FlowAppend append = appendFlowLines(flowFile, lines, flush_, [&] {
            if (::unlink(file.c_str()) != 0 || !flushDirectoryOf(file, flush_)) return false;
            faultPoint();
            return true;
        });
        if (append.outcome == FlowAppend::Outcome::Written) {
            added_ += append.added;
            log_.info("added the waiting lines to " + flowFile);
        } else {
            // The kept file is left as it is, so nothing has to be written for the next try.
            ++waiting_;
            log_.info(flowFile + " not written now (" + append.reason +
                      "): its lines wait for the next run");
        }
    }
}

}  // namespace wexpost::host
