#include "host/commit/reply_serials.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/serial_number.h"
#include "host/area/message_text.h"
#include "host/area/msg_format.h"

namespace wexpost::host {
namespace {

bool isRobotReply(const StoredMessage &header, const std::vector<NetAddress> &addresses) {
    if (header.fromName != WEXPOST_REPLY_SENDER || !(header.attribute & WEXPOST_ATTR_LOCAL))
        return false;
    for (const NetAddress &own : addresses)
        if (header.origNet == own.net && header.origNode == own.node) return true;
    return false;
}

// The control lines at the top of a text, each without its 0x01 and CR; a
// line not ended within `text` ends them.
std::vector<std::string> leadingControl(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t end; (end = text.find('\r')) != std::string_view::npos;
         text.remove_prefix(end + 1)) {
        std::string_view line = text.substr(0, end);
        if (line.starts_with('\n')) line.remove_prefix(1);  // of a CR LF pair
        if (!line.starts_with('\x01')) break;
        lines.emplace_back(line.substr(1));
    }
    return lines;
}

}  // namespace

std::optional<std::uint32_t> replySerial(std::string_view start,
                                         const std::vector<NetAddress> &addresses) {
    const auto header = decodeHeader(start);
    if (!header || !isRobotReply(*header, addresses)) return std::nullopt;
    std::string_view text = start.substr(msg::kHeaderSize);
    text = text.substr(0, text.find('\0'));
    const auto serial = msgidSerial(leadingControl(text));
    if (!serial || *serial == 0) return std::nullopt;
    return serial;
}

std::uint32_t serialAfterReplies(const NetmailArea &area, std::span<const std::uint32_t> numbers,
                                 const std::vector<NetAddress> &addresses, std::uint32_t clock) {
    if (clock == 0) clock = 1;
    std::optional<std::uint32_t> last;  // the last serial at or ahead of the clock
    std::string start(msg::kHeaderSize + kControlWindow, '\0');
    for (const std::uint32_t number : numbers) {
        MessageFile file;
        if (area.open(number, O_RDONLY, file)) continue;
        // The header first: only the robot's replies are read further.
        const ssize_t header = ::pread(file.fd.get(), start.data(), msg::kHeaderSize, 0);
        if (header != static_cast<ssize_t>(msg::kHeaderSize)) continue;
        const auto decoded = decodeHeader(std::string_view(start.data(), msg::kHeaderSize));
        if (!decoded || !isRobotReply(*decoded, addresses)) continue;
        const ssize_t text = ::pread(file.fd.get(), start.data() + msg::kHeaderSize, kControlWindow,
                                     static_cast<off_t>(msg::kHeaderSize));
        if (text < 0) continue;
        const auto serial = replySerial(
            std::string_view(start.data(), msg::kHeaderSize + static_cast<std::size_t>(text)),
            addresses);
        // Serials behind the clock are passed by: the clock is ahead of them
        // already. Among those ahead, within half the range, the order holds.
        if (!serial || !serialFollows(serialAfter(*serial), clock)) continue;
        if (!last || serialFollows(*serial, *last)) last = serial;
    }
    return last ? serialAfter(*last) : clock;
}

}  // namespace wexpost::host
