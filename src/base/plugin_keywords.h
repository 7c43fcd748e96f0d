// The plug-in's configuration keywords: one table, read by the plug-in to
// apply a configuration line and by the host program to resolve the paths
// among the values and to check them. A new keyword is one more row here
// and one more case where the plug-in applies it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace wexpost {

// What a keyword sets in the plug-in.
enum class PluginSetting {
    Permission,
    Help,
    FileIndex,
    AreaData,
    Gateway,
    MaxReplies,
    Debug,
    KillOrig,
    KillAnswer,
    MsgidBase,
    GatewayDailyBytes,
    GatewayDailyMails,
    QuotaLedger,
};

// What value a keyword takes.
enum class PluginValue {
    File,     // a path of the robot's (c:\wexpost\wexpost.prm or a POSIX path)
    Address,  // a FidoNet address, zone:net/node.point
    Number,   // a decimal number
    None,     // a flag: a value behind it is ignored
    Serials,  // two values: the first MSGID serial in hex, a count in decimal
    Size,     // a number of bytes, with an optional unit k or m ("50m")
};

struct PluginKeyword {
    std::string_view name;  // as the manual spells it; matched in any case
    PluginSetting setting;
    PluginValue value;
    std::string_view what;  // what the value is, for messages: "the permission file"
    bool fromSysop;         // written in the configuration file (else the host's own)
};

// The reply messages one request mail may cause when "maxreplies" is not
// given, and the least it may be set to: one reply, and the one that says
// "enough".
inline constexpr std::uint32_t kDefaultMaxReplies = 200;
inline constexpr std::uint32_t kLeastMaxReplies = 2;

// Every keyword, in the manual's order; the host's own ones last.
std::span<const PluginKeyword> pluginKeywords();

// The row of a keyword, in any case; null for one the plug-in does not know.
const PluginKeyword *findPluginKeyword(std::string_view word);

}  // namespace wexpost
