#include "plugin/configuration.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/byte_coding.h"
#include "base/decimal.h"
#include "base/fido_address.h"
#include "base/plugin_keywords.h"
#include "core/log.h"
#include "core/settings.h"
#include "request/byte_count.h"

namespace wexpost {
namespace {

constexpr std::size_t kGatewayValueCapacity = 99;

// A whole text of digits in `base` (a serial in hexadecimal as the MSGID
// prints it, a count in decimal) that fits 32 bits; nullopt otherwise.
std::optional<std::uint32_t> parseWhole(const char *text, int base) {
    if (text == nullptr) return std::nullopt;
    const std::string_view digits(text);
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::uint16_t applyConfigurationLine(char *const *words) {
    const char *word = words != nullptr ? words[1] : nullptr;
    const PluginKeyword *keyword = word != nullptr ? findPluginKeyword(word) : nullptr;
    if (keyword == nullptr) {
        logLine("!Unknown keyword: \"WexPost %s\"\n", word != nullptr ? word : "");
        return 1;
    }
    Settings &config = settings();
    // The value, [2], is read only for the keywords that take one: a host
    // may pass a flag's line as the name and the keyword alone.
    const char *value = keyword->value == PluginValue::None ? nullptr : words[2];
    const auto setPath = [&](std::string &field) {
        if (value != nullptr) field = cutToField(value, kPathCapacity);
    };
    switch (keyword->setting) {
        case PluginSetting::Permission:
            setPath(config.permissionPath);
            return 0;
        case PluginSetting::Help:
            setPath(config.helpPath);
            return 0;
        case PluginSetting::FileIndex:
            setPath(config.fileIndexPath);
            return 0;
        case PluginSetting::AreaData:
            setPath(config.areaDataPath);
            return 0;
        case PluginSetting::Gateway:
            if (value != nullptr)
                config.gateway = parseAddressLeniently(cutToField(value, kGatewayValueCapacity));
            return 0;
        case PluginSetting::MaxReplies:
            // Below the least, no reply but the one that says so could be sent.
            if (value != nullptr)
                config.maxReplies = static_cast<std::uint32_t>(
                    std::clamp<std::int64_t>(parseDecimal(value), kLeastMaxReplies,
                                             std::numeric_limits<std::uint32_t>::max()));
            return 0;
        case PluginSetting::Debug:
            config.debug = true;
            return 0;
        case PluginSetting::KillOrig:
            config.killOrig = true;
            return 0;
        case PluginSetting::KillAnswer:
            config.killAnswer = true;
            return 0;
        case PluginSetting::MsgidBase: {
            // "msgidbase HEX COUNT": the serials the host reserved for this
            // process, durably, so that no other run repeats them.
            const std::optional<std::uint32_t> first = parseWhole(value, 16);
            const std::optional<std::uint32_t> count =
                first ? parseWhole(words[3], 10) : std::nullopt;
            if (!count) {
                logLine("!Bad value: \"WexPost msgidbase\": the MSGIDs follow the clock\n");
                return 1;
            }
            config.serials.takeBlock(*first, *count);
            return 0;
        }
        case PluginSetting::GatewayDailyBytes:
            // As the permission file's "dailybytes=": "m" counts megabytes.
            if (value != nullptr)
                config.gatewayDailyBytes =
                    std::max<std::int64_t>(0, byteCount(toLowerAscii(value), 1048576));
            return 0;
        case PluginSetting::GatewayDailyMails:
            if (value != nullptr)
                config.gatewayDailyMails = std::max<std::int64_t>(0, parseDecimal(value));
            return 0;
        case PluginSetting::QuotaLedger:
            // The host keeps the ledger and has counted every committed request in it.
            if (value != nullptr) config.quota.useLedger(value);
            return 0;
    }
    return 1;  // not reached: every setting has its case
}

}  // namespace wexpost
