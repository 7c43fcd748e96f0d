// Loading the plug-in module and reaching its entry points.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "host/common/status.h"
#include "wexpost/host_abi.h"

namespace wexpost::host {

// A loaded plug-in; unloaded when the object goes away.
class Plugin {
public:
    // Loads the module and looks up its seven entry points. Every failure
    // names the file, the symbol where one is missing, and the loader's own
    // message; the module is unloaded again.
    static Result<Plugin> load(const std::filesystem::path &file);

    Plugin(Plugin &&other) noexcept;
    Plugin &operator=(Plugin &&) = delete;
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;
    ~Plugin();

    std::uint16_t init(InitRecord &record) const { return init_(&record); }
    std::uint16_t configure(ConfigRecord &record) const { return config_(&record); }
    // One configuration line, given as its words ("WexPost", keyword, value
    // ...): the plug-in gets copies it may change, ended by a null pointer.
    std::uint16_t configure(std::span<const std::string> words) const;
    std::uint16_t netMessage(NetMessageRecord &record) const { return netMessage_(&record); }
    std::uint16_t terminate() const { return term_(nullptr); }

private:
    Plugin() = default;
    void *handle_ = nullptr;
    FeatureInitFunction init_ = nullptr;
    FeatureConfigFunction config_ = nullptr;
    FeatureNetMsgFunction netMessage_ = nullptr;
    FeatureHookFunction term_ = nullptr;
};

}  // namespace wexpost::host
