// The command loop over the lines of an admitted request mail, and the
// file-request sequence that a get command runs. Both are one switch over
// their codes; every operation returns the code of what comes next.
#include "request/command_loop.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/settings.h"
#include "reply/attached_delivery.h"
#include "reply/byte_limit.h"
#include "reply/encoded_delivery.h"
#include "reply/fixed_replies.h"
#include "reply/help_reply.h"
#include "reply/part_plan.h"
#include "reply/status_reply.h"
#include "request/command_log.h"
#include "request/containment.h"
#include "request/file_exists.h"
#include "request/file_listing.h"
#include "request/file_resolution.h"
#include "request/next_command.h"
#include "request/part_size.h"
#include "request/path_lists.h"
#include "request/permission_file.h"
#include "request/reply_budget.h"

namespace wexpost {
namespace {

// What one request mail works on besides the intake's fields.
struct MailWork {
    explicit MailWork(const RequestState &mail)
        : request(mail), log(mail), replies(settings().maxReplies) {}

    const RequestState &request;
    CommandLog log;
    ReplyBudget replies;           // the reply messages this mail may still cause
    bool stopped = false;          // the mail hit the cap: no further line is carried out
    std::uint64_t delivering = 0;  // messages taken for the current delivery
    Permissions permissions;
    std::int64_t byteTotal = 0;                // bytes of files counted for this mail
    std::string argument;                      // of the command line just decoded
    std::string filePath;                      // of the current get command
    std::string areaDirectory;                 // where a file found through the file index must lie
    std::optional<platform::RealFile> opened;  // the file checked, read by the delivery
};

// `result` when it is one of the codes that the step may lead to, else
// Done: a code outside the sequence ends it rather than running on.
RequestStep expect(RequestStep result, std::initializer_list<RequestStep> allowed) {
    for (const RequestStep step : allowed)
        if (result == step) return result;
    return RequestStep::Done;
}

RequestStep chooseDelivery(RequesterKind kind) {
    return kind == RequesterKind::Gateway ? RequestStep::SendEncoded : RequestStep::SendAttached;
}

// The messages that delivering the opened file writes: none when the byte
// limit refuses it (the refusal is a reply of its own), else one attach or
// every part.
std::uint64_t deliveryMessages(const MailWork &work) {
    const std::uint64_t size = work.opened->file.size();
    if (totalWith(work.byteTotal, size) > work.permissions.byteLimit) return 0;
    if (work.request.requesterKind == RequesterKind::Direct) return 1;
    return planParts(size, settings().partSize).parts;
}

// Sends a one-message reply when it fits the cap (Done), else leaves it
// unsent for the reply that ends the mail (TooManyReplies).
template <typename Reply>
RequestStep replyWithin(MailWork &work, Reply reply) {
    if (!work.replies.take(1)) return RequestStep::TooManyReplies;
    reply();
    return RequestStep::Done;
}

// The reply that ends a mail at its cap; no further line is carried out.
void stopMail(MailWork &work, std::string_view path) {
    replyTooManyReplies(work.request, path, work.replies.cap());
    work.stopped = true;
}

// A delivery's result; what was taken for messages it did not send is given back.
RequestStep afterDelivery(MailWork &work, RequestStep result) {
    if (result != RequestStep::Done) work.replies.giveBack(work.delivering);
    work.delivering = 0;
    return expect(result, {RequestStep::Done, RequestStep::LimitViolation, RequestStep::NotFound});
}

// Where the file of the current get may really lie: under the requester's
// lists, or, for a file found through the file index, in its area.
AccessRules accessRules(const MailWork &work) {
    return work.areaDirectory.empty()
               ? rulesForLists(work.permissions.readList, work.permissions.noReadList)
               : rulesForArea(work.areaDirectory);
}

// The file-request sequence for the argument of a get command. Its steps form
// no cycle and each result is checked against the steps it may lead to, so
// the sequence always reaches Done.
void runFileRequest(MailWork &work) {
    using enum RequestStep;
    const RequestState &request = work.request;
    std::string &path = work.filePath;
    const Permissions &rights = work.permissions;

    RequestStep step = Resolve;
    RequestStep last = step;  // the step that ended the sequence, for the log
    std::string_view why;     // why access was refused, for the log
    const std::int64_t totalBefore = work.byteTotal;
    while (step != Done) {
        last = step;
        switch (step) {
            case Resolve:
                step = expect(resolveRequestPath(work.argument, rights, path, work.areaDirectory),
                              {CheckPrefixes, NotFound, AccessViolation, CheckExists});
                break;
            case CheckPrefixes:
                step = expect(checkPathLists(path, rights.readList, rights.noReadList, why),
                              {AccessViolation, CheckExists});
                break;
            case CheckExists:
                step = expect(openRequestedFile(path, accessRules(work), work.opened, why),
                              {NotFound, AccessViolation, ChooseDelivery});
                break;
            case ChooseDelivery:
                // Only the existence step opens a file; without one nothing is sent.
                if (!work.opened) {
                    step = NotFound;
                    break;
                }
                // Nothing is sent when the whole file would not fit the cap.
                work.delivering = deliveryMessages(work);
                step = work.replies.take(work.delivering) ? chooseDelivery(request.requesterKind)
                                                          : TooManyReplies;
                break;
            case SendEncoded:
                step = afterDelivery(work, sendFileEncoded(request, work.opened->file, path,
                                                           work.byteTotal, rights.byteLimit));
                break;
            case SendAttached:
                step = afterDelivery(work, sendFileAttached(request, work.opened->file, path,
                                                            work.byteTotal, rights.byteLimit));
                break;
            case NotFound:
                step = replyWithin(work, [&] { replyNotFound(request, path); });
                break;
            case AccessViolation:
                step = replyWithin(work, [&] { replyAccessViolation(request, path); });
                break;
            case LimitViolation:
                step = replyWithin(work,
                                   [&] { replyLimitViolation(request, path, rights.byteLimit); });
                break;
            case TooManyReplies:
                stopMail(work, path);
                step = Done;
                break;
            default:
                step = Done;
                break;
        }
    }
    work.log.get(path, last, work.byteTotal - totalBefore, rights.byteLimit, why);
    work.opened.reset();  // the file is closed with its get
}

// A command's result when it is a state that reads on (or ends), else
// NextLine: only nextCommand consumes lines, so every other state must be
// followed by it for the loop to reach the end of the body.
CommandState afterCommand(CommandState result) {
    return result == CommandState::Finished ? result : CommandState::NextLine;
}

// Runs a command that answers with one message when that fits the cap, else
// ends the mail. (A help reply is counted also when no help file can be read.)
template <typename Command>
CommandState commandWithin(MailWork &work, Command command) {
    if (!work.replies.take(1)) {
        stopMail(work, "");
        return CommandState::Finished;
    }
    return afterCommand(command());
}

const char *bodyOf(const RequestState &request) {
    return request.message != nullptr ? request.message->body : nullptr;
}

}  // namespace

void runCommandLoop(RequestState &request) {
    MailWork work(request);
    if (!checkPermissions(request, work.permissions)) {
        // A refused requester gets the denied reply and nothing else; the
        // body is not read and nothing goes to the console.
        replyDenied(request);
        work.log.denied();
        return;
    }

    const char *body = bodyOf(request);
    BodyCursor cursor{body != nullptr ? std::string_view(body) : std::string_view{},
                      body == nullptr};
    using enum CommandState;
    CommandState state = NextLine;
    while (state != Finished) {
        switch (state) {
            case NextLine:
                state = nextCommand(cursor, work.argument);
                break;
            case Get:
                runFileRequest(work);
                state = work.stopped ? Finished : NextLine;
                break;
            case Help:
                state = commandWithin(work, [&] { return replyHelp(request); });
                work.stopped ? work.log.tooManyReplies("help") : work.log.help();
                break;
            case Size:
                state = afterCommand(setPartSize(work.argument));
                work.log.size(work.argument);
                break;
            case Status:
                state = commandWithin(work, [&] { return replyStatus(request, work.permissions); });
                work.stopped ? work.log.tooManyReplies("status") : work.log.status();
                break;
            case List:
            case Find:
                if (!answerListing(state == List ? ListingCommand::List : ListingCommand::Find,
                                   request, work.permissions, work.argument, work.replies,
                                   work.log))
                    stopMail(work, "");
                state = work.stopped ? Finished : NextLine;
                break;
            default:
                state = Finished;
                break;
        }
    }

    work.log.done();
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace wexpost
