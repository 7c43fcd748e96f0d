/*
 * Keeps the plug-in's configuration keywords in one constant table and gives access to it in two
 * ways: as a whole, for walking the rows in order, or by looking up a single word without regard
 * to case. Both hand out views of the same table, which has static storage, so a row's address
 * stays valid for the whole program and no caller owns or frees it.
 */
#include "base/plugin_keywords.h"

#include "base/ascii.h"

namespace wexpost {
namespace {

// Lookup takes the first row whose name matches, so a name repeated in another case would leave
// the later row unreachable.
constexpr PluginKeyword kKeywords[] = {
    {"Permission", PluginSetting::Permission, PluginValue::File, "the permission file", true},
    {"help", PluginSetting::Help, PluginValue::File, "the help file", true},
    {"maxfiles", PluginSetting::FileIndex, PluginValue::File, "the file index", true},
    {"areadat", PluginSetting::AreaData, PluginValue::File, "the area data file", true},
    {"gateway", PluginSetting::Gateway, PluginValue::Address, "the gateway's address", true},
    {"maxreplies", PluginSetting::MaxReplies, PluginValue::Number,
     "the most reply messages one request mail gets", true},
    {"debug", PluginSetting::Debug, PluginValue::None, "the debug flag", true},
    {"KillOrig", PluginSetting::KillOrig, PluginValue::None, "the flag that deletes requests",
     true},
    {"KillAnswer", PluginSetting::KillAnswer, PluginValue::None,
     "the flag that marks replies kill-when-sent", true},
    {"gatewaydailybytes", PluginSetting::GatewayDailyBytes, PluginValue::Size,
     "the bytes of files the gateway's requesters get a day", true},
    {"gatewaydailymails", PluginSetting::GatewayDailyMails, PluginValue::Number,
     "the request mails answered to the gateway's requesters a day", true},
    {"msgidbase", PluginSetting::MsgidBase, PluginValue::Serials,
     "the MSGID serials the host reserved", false},
    {"quotaledger", PluginSetting::QuotaLedger, PluginValue::File,
     "the daily quota ledger the host keeps", false},
};

}  // namespace

std::span<const PluginKeyword> pluginKeywords() { return kKeywords; }

const PluginKeyword *findPluginKeyword(std::string_view word) {
    for (const PluginKeyword &keyword : kKeywords)
        if (equalsIgnoreCase(word, keyword.name)) return &keyword;
    return nullptr;
}

}  // namespace wexpost
