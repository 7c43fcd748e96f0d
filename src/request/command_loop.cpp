// The command loop over the lines of an admitted request mail, and the
// file-request sequence that a get command runs. Both are one switch over
// their codes; every operation returns the code of what comes next.
#include "request/command_loop.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "core/settings.h"
#include "reply/attached_delivery.h"
#include "reply/byte_limit.h"
#include "reply/encoded_delivery.h"
#include "reply/fixed_replies.h"
#include "reply/help_reply.h"
#include "reply/part_list.h"
#include "reply/part_plan.h"
#include "reply/status_reply.h"
#include "reply/sum_reply.h"
#include "request/command_log.h"
#include "request/containment.h"
#include "request/file_exists.h"
#include "request/file_listing.h"
#include "request/file_resolution.h"
#include "request/mail_quota.h"
#include "request/next_command.h"
#include "request/part_size.h"
#include "request/parts_argument.h"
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
    std::int64_t sumTotal = 0;                 // bytes of files summed for this mail
    std::string argument;                      // of the command line just decoded
    std::string filePath;                      // of the current get or sum command
    std::optional<std::string> partsText;      // the parts list of the current get, as written
    PartList parts;                            // the parts it names; empty: every part
    std::string areaDirectory;                 // where a file found through the file index must lie
    std::optional<platform::RealFile> opened;  // the file checked, read by the delivery
    MailQuota quota;                           // the requester's daily quota
    std::uint64_t charged = 0;                 // bytes the current delivery charged to it
    std::string quotaWhy;                      // the quota that refused the current get
};

// `result` when it is one of the codes that the step may lead to, else
// Done: a code outside the sequence ends it rather than running on.
RequestStep expect(RequestStep result, std::initializer_list<RequestStep> allowed) {
    for (const RequestStep step : allowed)
        if (result == step) return result;
    return RequestStep::Done;
}

// The two commands that run the file-request sequence: they find and check
// a file alike and differ in what they answer with.
enum class FileCommand { Get, Sum };

bool viaGateway(const MailWork &work) {
    return work.request.requesterKind == RequesterKind::Gateway;
}

// The parts of the opened file's delivery: its encoded parts, or the one
// file attach.
std::uint64_t partsOfDelivery(const MailWork &work) {
    return viaGateway(work) ? planParts(work.opened->file.size(), settings().partSize).parts : 1;
}

// The bytes of the opened file that its delivery sends: the whole file, or
// the parts asked for.
std::uint64_t deliveryBytes(const MailWork &work) {
    const std::uint64_t size = work.opened->file.size();
    // A direct requester's file is always whole.
    if (work.parts.empty()) return size;
    return listedBytes(planParts(size, settings().partSize), size, work.parts);
}

// The messages that delivering the opened file writes: none when the byte
// limit refuses it (the refusal is a reply of its own), else one attach or
// every part asked for.
std::uint64_t deliveryMessages(const MailWork &work) {
    const std::uint64_t size = work.opened->file.size();
    const PartPlan plan = planParts(size, settings().partSize);
    const bool whole = work.parts.empty();
    if (totalWith(work.byteTotal, deliveryBytes(work)) > work.permissions.byteLimit) return 0;
    if (!viaGateway(work)) return 1;
    return whole ? plan.parts : partCount(work.parts);
}

// The step that answers with the opened file: its sums, its delivery, or the
// refusal of a parts list that names none of its parts. Takes the messages
// that step writes from the cap (TooManyReplies when they do not fit).
RequestStep chooseDelivery(MailWork &work, FileCommand command) {
    using enum RequestStep;
    if (command == FileCommand::Sum) {
        // A sum is one message, none when the byte limit refuses it.
        const bool refused =
            totalWith(work.sumTotal, work.opened->file.size()) > work.permissions.byteLimit;
        work.delivering = refused ? 0 : 1;
        return work.replies.take(work.delivering) ? SendSums : TooManyReplies;
    }
    work.parts.clear();
    if (work.partsText) {
        std::optional<PartList> parts = readPartList(*work.partsText, partsOfDelivery(work));
        if (!parts) return BadPartList;
        // A direct requester's only part is the whole file, attached.
        if (viaGateway(work)) work.parts = std::move(*parts);
    }
    // Nothing is sent when the whole delivery would not fit the cap.
    work.delivering = deliveryMessages(work);
    // A file the byte limit lets through may still pass the daily quota:
    // refused whole, as the limit refuses.
    if (work.delivering > 0) {
        const std::uint64_t bytes = deliveryBytes(work);
        if (std::optional<std::string> why = refuseBytes(work.quota, bytes)) {
            work.delivering = 0;
            work.quotaWhy = std::move(*why);
            return QuotaExceeded;
        }
        // Charged before the delivery: each of its replies carries the charge.
        work.charged = bytes;
        settings().quota.chargeBytes(static_cast<std::int64_t>(bytes));
    }
    if (!work.replies.take(work.delivering)) {
        settings().quota.chargeBytes(-static_cast<std::int64_t>(std::exchange(work.charged, 0)));
        return TooManyReplies;
    }
    return viaGateway(work) ? SendEncoded : SendAttached;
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
    if (result != RequestStep::Done) {
        work.replies.giveBack(work.delivering);
        // What a reply already written carries stays counted by the host.
        settings().quota.chargeBytes(-static_cast<std::int64_t>(work.charged));
    }
    work.charged = 0;
    work.delivering = 0;
    return expect(result, {RequestStep::Done, RequestStep::LimitViolation, RequestStep::NotFound});
}

// The existence step of the current get: its file opened and judged where it
// may really lie, under the requester's lists, or, for a file found through
// the file index, in its area (whose download path begins its path).
RequestStep openFoundFile(MailWork &work, std::string_view &why) {
    if (work.areaDirectory.empty())
        return openRequestedFile(
            work.filePath, rulesForLists(work.permissions.readList, work.permissions.noReadList),
            work.opened, why);
    const std::string_view name = std::string_view(work.filePath).substr(work.areaDirectory.size());
    return openAreaFile(work.areaDirectory, name, work.opened, why);
}

// The steps that find the file `name` names and check that the requester
// may have it: ChooseDelivery with work.opened holding the file, else the
// refusal (NotFound or AccessViolation, `why` saying why for the log). The
// steps form no cycle and each result is checked against the steps it may
// lead to, so a refusal or ChooseDelivery is always reached.
RequestStep findFile(MailWork &work, std::string_view name, std::string_view &why) {
    using enum RequestStep;
    const Permissions &rights = work.permissions;
    std::string &path = work.filePath;
    RequestStep step = Resolve;
    while (true) {
        switch (step) {
            case Resolve:
                step = expect(resolveRequestPath(name, rights, path, work.areaDirectory),
                              {CheckPrefixes, NotFound, AccessViolation, CheckExists});
                break;
            case CheckPrefixes:
                step = expect(checkPathLists(path, rights.readList, rights.noReadList, why),
                              {AccessViolation, CheckExists});
                break;
            case CheckExists:
                step =
                    expect(openFoundFile(work, why), {NotFound, AccessViolation, ChooseDelivery});
                break;
            default:
                return step == ChooseDelivery && !work.opened ? NotFound : step;
        }
    }
}

// A get whose whole argument names no file, read again as a name and a list
// of parts: ChooseDelivery with work.partsText holding the list when the
// name gives a file the requester may have. Else NotFound, the refusal of the
// first reading, which names its path; a path with blanks thus keeps its
// meaning whenever it names a file.
RequestStep findFileAndParts(MailWork &work) {
    const std::optional<PartsReading> reading = readNameAndParts(work.argument);
    if (!reading) return RequestStep::NotFound;
    const std::string wholePath = work.filePath;
    std::string_view why;
    if (findFile(work, reading->name, why) == RequestStep::ChooseDelivery) {
        work.partsText = std::string(reading->list);
        return RequestStep::ChooseDelivery;
    }
    work.filePath = wholePath;
    return RequestStep::NotFound;
}

// The refusal of the parts list of the current get.
void replyBadParts(const MailWork &work) {
    const std::optional<std::uint32_t> partSize =
        viaGateway(work) ? std::optional(settings().partSize) : std::nullopt;
    replyBadPartList(work.request, work.filePath, *work.partsText, partsOfDelivery(work), partSize);
}

// What the log says of the current get or sum, ended by `last`.
FileOutcome outcomeOf(const MailWork &work, RequestStep last, std::int64_t bytes,
                      std::string_view why, std::string &partsShown) {
    FileOutcome outcome;
    outcome.step = last;
    outcome.bytes = bytes;
    outcome.limit = work.permissions.byteLimit;
    outcome.why = why;
    outcome.quota = work.quotaWhy;
    if (!work.opened) return outcome;
    outcome.partsTotal = partsOfDelivery(work);
    outcome.partsSent = work.parts.empty() ? outcome.partsTotal : partCount(work.parts);
    outcome.partSize = viaGateway(work) ? settings().partSize : 0;
    if (last == RequestStep::BadPartList) {
        // Blanks stand only beside its commas: the list is shown without them.
        for (const char c : *work.partsText)
            if (c != ' ') partsShown += c;
        outcome.parts = partsShown;
    } else if (!work.parts.empty()) {
        partsShown = formatPartList(work.parts);
        outcome.parts = partsShown;
    }
    return outcome;
}

// The file-request sequence for the argument of a get or sum command: the
// file found and checked, then its delivery, its sums or the reply that
// refuses it. Each result is checked against the steps it may lead to, and
// the steps form no cycle, so the sequence always reaches Done.
void runFileRequest(MailWork &work, FileCommand command) {
    using enum RequestStep;
    const RequestState &request = work.request;
    std::string &path = work.filePath;
    const Permissions &rights = work.permissions;

    std::string_view why;  // why access was refused, for the log
    work.partsText.reset();
    work.parts.clear();
    work.quotaWhy.clear();
    const std::int64_t totalBefore = work.byteTotal;
    const std::int64_t sumBefore = work.sumTotal;
    RequestStep step = findFile(work, work.argument, why);
    if (step == NotFound && command == FileCommand::Get) step = findFileAndParts(work);
    RequestStep last = step;  // the step that ended the sequence, for the log
    while (step != Done) {
        last = step;
        switch (step) {
            case ChooseDelivery:
                step = chooseDelivery(work, command);
                break;
            case SendEncoded:
                step = afterDelivery(
                    work, work.parts.empty()
                              ? sendFileEncoded(request, work.opened->file, path, work.byteTotal,
                                                rights.byteLimit)
                              : sendPartsEncoded(request, work.opened->file, path, work.byteTotal,
                                                 rights.byteLimit, work.parts));
                break;
            case SendAttached:
                step = afterDelivery(work, sendFileAttached(request, work.opened->file, path,
                                                            work.opened->spelledPath,
                                                            work.byteTotal, rights.byteLimit));
                break;
            case SendSums:
                step = afterDelivery(work, sendFileSums(request, work.opened->file, path,
                                                        work.sumTotal, rights.byteLimit));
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
            case BadPartList:
                step = replyWithin(work, [&] { replyBadParts(work); });
                break;
            case QuotaExceeded:
                step = replyWithin(work, [&] { replyQuotaExceeded(request, path, work.quotaWhy); });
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
    std::string partsShown;
    if (command == FileCommand::Get)
        work.log.get(
            path, outcomeOf(work, last,
                            last == QuotaExceeded ? static_cast<std::int64_t>(deliveryBytes(work))
                                                  : work.byteTotal - totalBefore,
                            why, partsShown));
    else
        work.log.sum(path, outcomeOf(work, last, work.sumTotal - sumBefore, why, partsShown));
    work.opened.reset();  // the file is closed with its command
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
    // However the mail ends, the replies of the next carry none of its charges.
    struct MailEnd {
        ~MailEnd() { settings().quota.endMail(); }
    } mailEnd;
    settings().quota.endMail();
    MailWork work(request);
    if (!checkPermissions(request, work.permissions)) {
        // A refused requester gets the denied reply and nothing else; the
        // body is not read and nothing goes to the console.
        replyDenied(request);
        work.log.denied();
        return;
    }
    // A mail past the daily quota gets its refusal and nothing else.
    work.quota = quotaOf(request, work.permissions, quotaDay(std::time(nullptr)));
    if (const std::optional<std::string> why = refuseMail(work.quota)) {
        replyQuotaExceeded(request, {}, *why);
        work.log.quotaExceeded(*why);
        return;
    }

    const char *body = bodyOf(request);
    BodyCursor cursor{body != nullptr ? std::string_view(body) : std::string_view{},
                      body == nullptr};
    cursor.headerLines = viaGateway(work);
    using enum CommandState;
    CommandState state = NextLine;
    while (state != Finished) {
        switch (state) {
            case NextLine:
                state = nextCommand(cursor, work.argument);
                break;
            case Get:
                runFileRequest(work, FileCommand::Get);
                state = work.stopped ? Finished : NextLine;
                break;
            case Sum:
                runFileRequest(work, FileCommand::Sum);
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

    work.log.done(cursor.notUnderstood);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace wexpost
