/*
 * Takes the plug-in's replies through C callbacks and stages them as stored messages. Between
 * beginRequest() and endRequest() the plug-in opens a reply, writes it in one or more pieces,
 * which gather in memory, and closes it; closing builds the message and hands it to the staging
 * area. Replies, flow lines and quota charges add up in outcome_, which endRequest() returns. A
 * request is answered whole or not at all: one failed reply makes endRequest() discard those
 * already staged. Exceptions are stopped inside the callbacks and become error returns.
 */
#include "host/bridge/message_base.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/byte_coding.h"
#include "base/drive_map.h"
#include "base/fido_address.h"
#include "base/fido_date.h"
#include "base/file_descriptor.h"
#include "base/log_text.h"
#include "host/area/message_text.h"
#include "host/bridge/c_boundary.h"
#include "host/outbound/flow_line.h"
#include "host/outbound/outbound.h"

namespace wexpost::host {
namespace {

// One less than the field's width. attachPath() spells the limit out as 71 in its refusal, so the
// two must change together.
constexpr std::size_t kSubjectCapacity = msg::kSubjectWidth - 1;
// The plug-in's control line (without its 0x01) that names an attached file
// whose path does not fit the subject.
constexpr std::string_view kAttachTag = WEXPOST_ATTACH_CONTROL;
constexpr std::string_view kChargeTag = WEXPOST_CHARGE_CONTROL;
// The most a reply's text buffer takes beforehand on the plug-in's word.
constexpr std::size_t kLargestReserve = 16 * 1024 * 1024;

// "Name, zone:net/node.point" of a reply's addressee, for the log (the name
// comes from a mail: quoted).
std::string addressee(const MessageHeader &header) {
    const NetAddress address = header.destination;  // a copy: the field is packed
    return quoteForLog(loadField(header.toName)) + ", " + formatAddress(address);
}

}  // namespace

// Maps the plug-in's path to a local one, makes it absolute and normal, and refuses what its
// destination cannot carry. With `inSubject` false the length, blank and comma limits do not
// apply, since the path then goes into a flow line.
Result<std::string> attachPath(std::string_view systemPath, const DriveTable &drives,
                               bool inSubject) {
    // The reasons name the path as the log quotes a text of a mail.
    const auto mapped = mapPath(systemPath, drives);
    if (!mapped)
        return Result<std::string>::failure("no drive mapping for " + quoteForLog(systemPath));
    std::error_code error;
    // A mapped path may be relative; it is resolved against the current directory, so that the
    // stored path does not depend on where its reader runs.
    const std::filesystem::path absolute = std::filesystem::absolute(*mapped, error);
    if (error || !std::filesystem::is_regular_file(absolute, error))
        return Result<std::string>::failure(quoteForLog(mapped->string()) + " is not a file");
    std::string path = absolute.lexically_normal().string();
    // A flow line, like a subject, ends at a line end.
    if (std::any_of(path.begin(), path.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return Result<std::string>::failure(quoteForLog(path) + " holds a control character");
    if (!inSubject) return path;
    if (path.size() > kSubjectCapacity)
        return Result<std::string>::failure(quoteForLog(path) + " is longer than 71 characters");
    if (path.find_first_of(" ,") != std::string::npos)
        return Result<std::string>::failure(quoteForLog(path) + " holds a blank or a comma");
    return path;
}

// Keeps one entry for each day and key. Mails and bytes are compared separately and never summed:
// 3 mails and 1000 bytes, then 2 mails and 5000 bytes, leave 3 mails and 5000 bytes.
void keepLargestCharge(std::vector<QuotaCharge> &charges, const QuotaCharge &charge) {
    for (QuotaCharge &kept : charges) {
        if (kept.day != charge.day || kept.key != charge.key) continue;
        kept.use.mails = std::max(kept.use.mails, charge.use.mails);
        kept.use.bytes = std::max(kept.use.bytes, charge.use.bytes);
        return;
    }
    charges.push_back(charge);
}

// Turns what the plug-in wrote into a message ready to stage, plus the flow line and charges that
// go with it. Nothing is stored here, so a failure leaves nothing to undo.
Result<BuiltReply> buildReply(const MessageHeader &header, std::string_view control,
                              std::string_view text, const DriveTable &drives,
                              const Outbound &outbound) {
    BuiltReply reply;
    StoredMessage &message = reply.message;
    message.fromName = loadField(header.fromName);
    message.toName = loadField(header.toName);
    message.subject = loadField(header.subject);
    // The stored attribute word has 16 bits; higher bits of the plug-in's word are dropped.
    message.attribute = static_cast<std::uint16_t>(header.attributes & 0xFFFF);
    const Addressing addressing{header.origin, header.destination};

    // The attach control line is the plug-in's word to this program alone.
    std::vector<std::string> lines = splitControl(control);
    std::optional<std::string> attached;
    // The predicate also collects: charge and attach lines are read here and erased, so
    // composeControl() never sees them and they do not reach the stored message. With several
    // attach lines the last one wins; an unreadable charge is erased too, and only counted.
    std::erase_if(lines, [&](const std::string &line) {
        if (line.starts_with(kChargeTag)) {
            if (const auto charge =
                    parseQuotaCharge(std::string_view(line).substr(kChargeTag.size())))
                keepLargestCharge(reply.charges, *charge);
            else
                ++reply.badCharges;
            return true;
        }
        if (!line.starts_with(kAttachTag)) return false;
        attached = line.substr(kAttachTag.size());
        return true;
    });
    if (message.attribute & WEXPOST_ATTR_FILE_ATTACHED) {
        // An empty outbound directory means there are no flow files, so the path itself has to
        // travel in the subject and meet its limits.
        const bool flowLines = !outbound.directory.empty();
        auto path = attachPath(attached.value_or(message.subject), drives, !flowLines);
        if (!path) return Result<BuiltReply>::failure(path.error());
        if (flowLines) {
            // What the file is now: the line is added only while it still is.
            auto file = identifyFile(*path);
            if (!file) return file.status();
            reply.flow =
                FlowLine{addressing.destination, flowFlavour(message.attribute), std::move(*file)};
            // The flow line now carries the file, so the message must no longer claim it: the bit
            // goes, and the subject keeps only the name, as /srv/files/list.zip becomes list.zip.
            message.attribute &= static_cast<std::uint16_t>(~WEXPOST_ATTR_FILE_ATTACHED);
            message.subject = path->substr(path->rfind('/') + 1);
        } else {
            message.subject = std::move(*path);
        }
    }
    // A written date that cannot be formatted is replaced by the current time, not treated as a
    // failure.
    message.dateText = formatDateText(header.written).value_or("");
    if (message.dateText.empty()) message.dateText = *formatDateText(currentDateStamp());

    setHeaderAddresses(message, addressing);
    reply.control = composeControl(addressing, lines);
    // The body ends at the first NUL; without one, find() gives npos and substr() takes the whole
    // text.
    reply.body = text.substr(0, text.find('\0'));
    return reply;
}

// Lists the parts of the stored file in the order they are written, closed by a single NUL. They
// are views, so `reply` and `header` must outlive the result.
std::array<std::string_view, 5> storedPieces(const BuiltReply &reply,
                                             const std::array<char, msg::kHeaderSize> &header) {
    // The control lines hold no NUL: the plug-in's end at their first.
    return {std::string_view(header.data(), header.size()), reply.control, reply.body,
            bodyEnding(reply.body), std::string_view("\0", 1)};
}

// The record holds this object's address, and the callbacks find their way back through it, so the
// object must stay in place while the plug-in has the area.
MessageBase::MessageBase(StagingArea &staging, HostLog &log, DriveTable drives, Outbound outbound)
    : staging_(staging), log_(log), drives_(std::move(drives)), outbound_(std::move(outbound)) {
    operations_.OpenMessage = &MessageBase::openMessage;
    operations_.WriteMessage = &MessageBase::writeMessage;
    operations_.CloseMessage = &MessageBase::closeMessage;
    record_.area.operations = &operations_;
    record_.owner = this;
}

void MessageBase::beginRequest(const HandledMessage &request) {
    request_ = request;
    outcome_ = Outcome{};
}

MessageBase::Outcome MessageBase::endRequest() {
    // A reply the plug-in left open was never finished.
    for (const auto &reply : open_) notWritten(*reply, "it was never closed");
    // Reporting the open replies comes first because notWritten() marks the request failed, which
    // the tests below depend on. If two replies are staged and a third was left open,
    // discardReplies() is told to drop 2. The failure's reason stays in the outcome for the
    // caller.
    open_.clear();
    if (outcome_.failed && outcome_.replies > 0 && request_) {
        staging_.discardReplies(staging_.batch(), *request_, outcome_.replies);
        outcome_.replies = 0;
        outcome_.bytes = 0;
    }
    if (outcome_.failed) {
        outcome_.flows.clear();
        outcome_.charges.clear();  // nothing of the request is sent
    }
    // From here until the next beginRequest(), openMessage() refuses to open a reply.
    request_.reset();
    return std::exchange(outcome_, Outcome{});
}

MessageBase *MessageBase::ownerOf(MessageArea *area) {
    // The plug-in hands back the pointer it was given: the first member of a
    // Record, which has standard layout.
    return area == nullptr ? nullptr : reinterpret_cast<Record *>(area)->owner;
}

// Compares addresses only; a handle that is not among the open replies gives nullptr, which the
// callbacks answer with -1.
MessageBase::OpenReply *MessageBase::find(MessageHandle *handle) {
    for (const auto &reply : open_)
        if (&reply->handle == handle) return reply.get();
    return nullptr;
}

MessageHandle *MessageBase::openMessage(MessageArea *area, std::uint32_t mode,
                                        std::uint32_t number) noexcept {
    MessageBase *self = ownerOf(area);
    // Only new messages are written here.
    if (self == nullptr || mode != 0 || number != 0) return nullptr;
    // failures_ counts on across requests, while what failRequest() records is cleared by the next
    // beginRequest().
    if (!self->request_) {
        ++self->failures_;
        self->failRequest("cannot open a reply", {});
        return nullptr;
    }
    // An area that cannot take a new file fails now, so the plug-in reports
    // it; the request cannot be answered whole. Looked at once a batch: a
    // batch's commit finds out if the area changed since.
    if (self->writableIn_.empty() || self->writableIn_ != self->staging_.batch()) {
        if (::access(self->staging_.area().c_str(), W_OK) != 0) {
            ++self->failures_;
            self->failRequest("cannot open a reply", lastError());
            return nullptr;
        }
        // Copying the batch name may throw. The name is then left empty, which only means that the
        // next open looks at the area again.
        if (!ranWithoutThrowing([&] { self->writableIn_ = self->staging_.batch(); }))
            self->writableIn_.clear();
    }
    MessageHandle *handle = nullptr;
    // Each reply is allocated on its own, so its handle keeps its address when open_ grows.
    // `handle` is set last and stays null if anything before it throws.
    const bool opened = ranWithoutThrowing([&] {
        auto reply = std::make_unique<OpenReply>();
        reply->handle.area = area;
        self->open_.push_back(std::move(reply));
        handle = &self->open_.back()->handle;
    });
    if (!opened) {
        ++self->failures_;
        self->failRequest("cannot open a reply: out of memory", {});
    }
    return handle;
}

// The first write of a reply must have `append` 0 and each later one nonzero; a call out of that
// order gets -1 and does not spoil the reply. Header and control lines are taken from the first
// write alone, though `header` must not be null in later ones either.
std::int32_t MessageBase::writeMessage(MessageHandle *handle, std::uint32_t append,
                                       MessageHeader *header, const char *text,
                                       std::uint32_t textLength, std::uint32_t totalLength,
                                       std::uint32_t controlLength, const char *control) noexcept {
    MessageBase *self = handle == nullptr ? nullptr : ownerOf(handle->area);
    OpenReply *reply = self == nullptr ? nullptr : self->find(handle);
    if (reply == nullptr || header == nullptr || reply->failed || (append != 0) != reply->started)
        return -1;
    const bool written = ranWithoutThrowing([&] {
        if (append == 0) {
            reply->started = true;
            // The header is copied, as the reply is built from it only at close, after this call
            // has returned.
            reply->header = *header;
            // The whole text at once where the plug-in says how long it is.
            reply->text = std::exchange(self->spareText_, std::string());
            // clear() empties the text but in practice keeps the buffer taken over from an earlier
            // reply, which saves allocating it again.
            reply->text.clear();
            // The length is only a hint: a claim of 1 GB reserves 16 MB, and the text still grows
            // past that if the pieces really come.
            reply->text.reserve(std::min<std::size_t>(totalLength, kLargestReserve));
            // A control length of 0 means the text is NUL-terminated; otherwise it ends at the
            // first NUL or at that length, whichever comes first.
            if (control != nullptr)
                reply->control.assign(control, controlLength != 0
                                                   ? ::strnlen(control, controlLength)
                                                   : std::strlen(control));
        }
        if (text != nullptr) reply->text.append(text, ::strnlen(text, textLength));
    });
    // A piece may be missing now, so further writes are refused and closeMessage() reports the
    // reply as not written.
    if (!written) reply->failed = true;
    return written ? 0 : -1;
}

std::int32_t MessageBase::closeMessage(MessageHandle *handle) noexcept {
    MessageBase *self = handle == nullptr ? nullptr : ownerOf(handle->area);
    OpenReply *reply = self == nullptr ? nullptr : self->find(handle);
    if (reply == nullptr) return -1;
    // A reply opened and closed without a write counts as success, and nothing is staged for it.
    bool stored = true;
    if (reply->failed) {
        stored = false;
        self->notWritten(*reply, "a write to it failed");
    } else if (reply->started) {
        bool staged = false;
        // Only a throw is reported here. When stage() returns false it has already called
        // notWritten(), and a second call would count the failure twice.
        if (!ranWithoutThrowing([&] { staged = self->stage(*reply); })) {
            self->notWritten(*reply, "an error while storing it");
        }
        stored = staged;
    }
    // Released in any case: the handle is the plug-in's no longer.
    if (reply->text.capacity() > self->spareText_.capacity()) self->spareText_.swap(reply->text);
    // This destroys the reply and its handle, so neither may be used after it; the text buffer had
    // to be saved before.
    std::erase_if(self->open_, [&](const auto &open) { return open.get() == reply; });
    return stored ? 0 : -1;
}

bool MessageBase::stage(const OpenReply &reply) {
    auto built = buildReply(reply.header, reply.control, reply.text, drives_, outbound_);
    if (!built) {
        notWritten(reply, built.error());
        return false;
    }
    const auto header = encodeHeader(built->message);
    const auto pieces = storedPieces(*built, header);
    // Replies are numbered from 1 within the request. request_ is set here, because openMessage()
    // gives no handle without it and endRequest() drops the open replies before resetting it.
    if (Status staged = staging_.addReply(*request_, outcome_.replies + 1, pieces); !staged.ok()) {
        notWritten(reply, "cannot stage it in " + staging_.workDirectory().string(), staged);
        return false;
    }
    // Counted straight after staging: if a later step throws, closeMessage() fails the request and
    // endRequest() still knows to discard this reply.
    ++outcome_.replies;
    for (const std::string_view piece : pieces) outcome_.bytes += piece.size();
    // The last staged reply whose control lines give a serial decides; one without leaves the
    // earlier value.
    if (const auto serial = msgidSerial(splitControl(reply.control))) outcome_.lastSerial = serial;
    if (built->flow) outcome_.flows.push_back(std::move(*built->flow));
    for (const QuotaCharge &charge : built->charges) keepLargestCharge(outcome_.charges, charge);
    // An unreadable charge is logged but does not fail the reply, which is staged by now.
    if (built->badCharges > 0)
        log_.error("reply to " + addressee(reply.header) +
                   ": a daily quota charge of the plug-in cannot be read: not counted");
    return true;
}

// The first failure gives the reason, such as "cannot open a reply: Permission denied"; later ones
// leave it alone. hitsEveryRequest is different: any failure can set it, so it is tested before
// the early return.
void MessageBase::failRequest(std::string_view why, std::error_code error) noexcept {
    const bool first = !outcome_.failed;
    outcome_.failed = true;
    if (hitsEveryRequest(error)) outcome_.hitsEveryRequest = true;
    if (!first) return;
    // Only the text can run out of memory. The failed flag is set before it, so the request still
    // counts as failed without a reason.
    ranWithoutThrowing([&] {
        outcome_.reason = std::string(why);
        if (error) outcome_.reason += ": " + error.message();
    });
}

// Counts the failure, fails the whole request and logs the reply's addressee. The count and the
// flag come before the log text is built, since building it may throw.
void MessageBase::notWritten(const OpenReply &reply, std::string_view why,
                             const Status &failure) noexcept {
    ++failures_;
    failRequest(why, failure.cause());
    // Out of memory even this line may be lost; the count stays.
    ranWithoutThrowing([&] {
        std::string text =
            "reply to " + addressee(reply.header) + " not written: " + std::string(why);
        if (!failure.ok()) text += ": " + failure.message();
        log_.error(text);
    });
}

}  // namespace wexpost::host
