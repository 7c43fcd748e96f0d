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
#include "core/log.h"
#include "core/settings.h"

namespace wexpost {
namespace {

constexpr std::size_t kGatewayValueCapacity = 99;

struct PathKeyword {
    const char *keyword;
    std::string Settings::*field;
};

constexpr PathKeyword kPathKeywords[] = {
    {"Permission", &Settings::permissionPath},
    {"help", &Settings::helpPath},
    {"maxfiles", &Settings::fileIndexPath},
    {"areadat", &Settings::areaDataPath},
};

struct FlagKeyword {
    const char *keyword;
    bool Settings::*flag;
};

constexpr FlagKeyword kFlagKeywords[] = {
    {"debug", &Settings::debug},
    {"KillOrig", &Settings::killOrig},
    {"KillAnswer", &Settings::killAnswer},
};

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
    const char *keyword = words != nullptr ? words[1] : nullptr;
    if (keyword == nullptr) {
        logLine("!Unknown keyword: \"WexPost %s\"\n", "");
        return 1;
    }
    Settings &config = settings();
    // The value, [2], is read only for the keywords that take one.
    for (const PathKeyword &entry : kPathKeywords) {
        if (!equalsIgnoreCase(keyword, entry.keyword)) continue;
        if (const char *value = words[2]; value != nullptr)
            config.*entry.field = cutToField(value, kPathCapacity);
        return 0;
    }
    for (const FlagKeyword &entry : kFlagKeywords) {
        if (!equalsIgnoreCase(keyword, entry.keyword)) continue;
        config.*entry.flag = true;
        return 0;
    }
    if (equalsIgnoreCase(keyword, "maxreplies")) {
        if (const char *value = words[2]; value != nullptr) {
            // Below the least, no reply but the one that says so could be sent.
            config.maxReplies = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                parseDecimal(value), kLeastMaxReplies, std::numeric_limits<std::uint32_t>::max()));
        }
        return 0;
    }
    if (equalsIgnoreCase(keyword, "gateway")) {
        if (const char *value = words[2]; value != nullptr)
            config.gateway = parseAddressLeniently(cutToField(value, kGatewayValueCapacity));
        return 0;
    }
    if (equalsIgnoreCase(keyword, "msgidbase")) {
        // "msgidbase HEX COUNT": the serials the host reserved for this
        // process, durably, so that no other run repeats them.
        const std::optional<std::uint32_t> first = parseWhole(words[2], 16);
        const std::optional<std::uint32_t> count = first ? parseWhole(words[3], 10) : std::nullopt;
        if (!count) {
            logLine("!Bad value: \"WexPost msgidbase\": the MSGIDs follow the clock\n");
            return 1;
        }
        config.serials.takeBlock(*first, *count);
        return 0;
    }
    logLine("!Unknown keyword: \"WexPost %s\"\n", keyword);
    return 1;
}

}  // namespace wexpost
