/*
 * Writes the log lines of one request mail and keeps the counts for its closing line. The methods
 * for single commands raise the counters first and then build their line through command(), which
 * puts word, requester, object and outcome in a fixed order. done() prints the totals, so it
 * belongs after the last command. Line building runs inside logOrLose, so a failure there costs
 * the line but neither the counts nor the request.
 */
#include "request/command_log.h"

#include "base/byte_coding.h"
#include "base/counted.h"
#include "base/fido_address.h"
#include "base/log_text.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/system_files.h"

namespace wexpost {
namespace {

std::string senderText(const MessageHeader &header) {
    return quoteForLog(loadField(header.fromName)) + ", " + formatAddress(header.origin);
}

// Runs `write`; a line that cannot be built for want of memory is lost, and
// the request goes on without it.
template <typename Write>
void logOrLose(Write write) noexcept {
    // Being noexcept, this function would end the program if an exception left it, so whatever
    // `write` throws stops here. Counters must therefore be raised outside `write`, or a lost line
    // would also lose its count.
    try {
        write();
    } catch (...) {
    }
}

// Shared by fileOutcome and tooManyReplies, so the log words this case alike whether a file
// command or another one met it.
constexpr std::string_view kTooManyReplies = "too many replies, the mail ends here";

}  // namespace

std::string requesterText(const RequestState &request) {
    // Tested before the message is looked at: a gateway requester is described from the request's
    // own fields alone.
    if (request.requesterKind == RequesterKind::Gateway)
        return quoteForLog(request.replyAddress) + " via " + formatAddress(request.replyToAddress) +
               " - " + quoteForLog(request.replyToName);
    // Either pointer may be null; the line then names the requester as "?" instead of being left
    // out.
    const MessageHeader *header = request.message != nullptr ? request.message->header : nullptr;
    return header != nullptr ? senderText(*header) : std::string("?");
}

void CommandLog::command(std::string_view word, std::string_view object, std::string_view outcome) {
    std::string line = " ";
    line += word;
    line += " for ";
    line += requesterText(request_);
    // An empty object drops its separator too, so a status line goes straight from the requester
    // to the outcome.
    if (!object.empty()) {
        line += kLogObjectSeparator;
        line += quoteForLog(object);
    }
    line += kLogOutcomeSeparator;
    line += outcome;
    logText(line);
}

void CommandLog::get(std::string_view path, const FileOutcome &outcome) {
    ++commands_;
    // Only these two steps mean that file content went out; a refused file counts as a command but
    // adds nothing to files_ or bytes_, even though its outcome may carry a byte count.
    if (outcome.step == RequestStep::SendEncoded || outcome.step == RequestStep::SendAttached) {
        ++files_;
        bytes_ += outcome.bytes;
    }
    logOrLose([&] { command("get", path, fileOutcome(outcome)); });
}

void CommandLog::sum(std::string_view path, const FileOutcome &outcome) {
    // Sums send no file content, so neither files_ nor bytes_ changes.
    ++commands_;
    logOrLose([&] { command("sum", path, fileOutcome(outcome)); });
}

std::string CommandLog::fileOutcome(const FileOutcome &outcome) {
    std::string text;
    switch (outcome.step) {
        case RequestStep::SendEncoded:
            text =
                "sent as " + counted(static_cast<std::int64_t>(outcome.partsSent), "part", "parts");
            // Set when a parts list was given: with parts "1,3" and partsTotal 5 the text gains "
            // (1,3 of 5)".
            if (!outcome.parts.empty())
                text += " (" + std::string(outcome.parts) + " of " +
                        std::to_string(outcome.partsTotal) + ")";
            text += ", " + counted(outcome.bytes, "byte", "bytes");
            break;
        case RequestStep::SendAttached:
            text = "attached, " + counted(outcome.bytes, "byte", "bytes");
            break;
        case RequestStep::SendSums:
            text = "sent";
            break;
        case RequestStep::NotFound:
            text = "not found";
            break;
        case RequestStep::AccessViolation:
            text = "access violation";
            if (!outcome.why.empty()) text += " (" + std::string(outcome.why) + ")";
            break;
        case RequestStep::TooManyReplies:
            text = kTooManyReplies;
            break;
        case RequestStep::LimitViolation:
            text = "limit violation, " + counted(outcome.bytes, "byte", "bytes") + " (limit " +
                   counted(outcome.limit, "byte", "bytes") + " per mail)";
            break;
        case RequestStep::QuotaExceeded:
            text = "quota exceeded, " + counted(outcome.bytes, "byte", "bytes") + " (" +
                   std::string(outcome.quota) + ")";
            break;
        case RequestStep::BadPartList:
            text = "bad parts list " + std::string(outcome.parts);
            // A part size of 0 marks a file that goes out as an attachment, so there is no number
            // of parts to report.
            if (outcome.partSize == 0)
                text += " (the file is attached whole)";
            else
                text += " (the file has " +
                        counted(static_cast<std::int64_t>(outcome.partsTotal), "part", "parts") +
                        " at part size " + std::to_string(outcome.partSize) + ")";
            break;
        // Steps without a wording of their own end here, so a newly added RequestStep is logged as
        // "not answered" until it gets a case.
        default:
            text = "not answered";
            break;
    }
    return text;
}

void CommandLog::help() {
    ++commands_;
    logOrLose([&] {
        const std::string &path = settings().helpPath;
        if (path.empty())
            command("help", "", "not answered (no help file configured)");
        else if (!platform::openFile(path))
            command("help", path, "not answered (cannot read the help file)");
        else
            command("help", "", "sent");
    });
}

void CommandLog::tooManyReplies(std::string_view word) {
    // The command that hits the reply limit is still counted, under the word it was given with.
    ++commands_;
    logOrLose([&] { command(word, "", kTooManyReplies); });
}

void CommandLog::status() {
    ++commands_;
    logOrLose([&] { command("status", "", "sent"); });
}

void CommandLog::size(std::string_view argument) {
    ++commands_;
    logOrLose([&] {
        // Logs the argument as written beside the part size now in the settings, so the line shows
        // what the command led to; the size must be stored before this call.
        command("size", argument, "parts of " + counted(settings().partSize, "byte", "bytes"));
    });
}

void CommandLog::listing(std::string_view word, std::string_view argument,
                         std::string_view outcome) {
    ++commands_;
    logOrLose([&] { command(word, argument, outcome); });
}

void CommandLog::denied() {
    // Concerns the mail as a whole, so no command is counted; quotaExceeded does the same.
    logOrLose([&] { logText(" request from " + requesterText(request_) + " -> denied"); });
}

void CommandLog::quotaExceeded(std::string_view why) {
    logOrLose([&] {
        logText(" request from " + requesterText(request_) + " -> quota exceeded (" +
                std::string(why) + ")");
    });
}

void CommandLog::done(int notUnderstood) {
    logOrLose([&] {
        std::string line = " request from " + requesterText(request_) + " -> done, " +
                           counted(commands_, "command", "commands") + ", " +
                           counted(files_, "file sent", "files sent") + ", " +
                           counted(bytes_, "byte", "bytes");
        // Only where there were such lines: the line of an ordinary mail
        // stays as it always was.
        if (notUnderstood > 0)
            line += ", " + counted(notUnderstood, "line not understood", "lines not understood");
        logText(line);
    });
}

void logNotAnswered(const MessageHeader &header, std::string_view why, char mark) {
    logOrLose([&] {
        // The parentheses matter: they make the text a std::string before the mark is put in
        // front. Without them, mark + "request from " would add a number to a pointer. The mark
        // takes the place of the blank that starts the other lines.
        logText(mark + ("request from " + senderText(header) + " -> not answered (" +
                        std::string(why) + ")"));
    });
}

}  // namespace wexpost
