#include "host/bridge/plugin_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace wexpost::host {
namespace {

std::string loaderMessage() {
    const char *message = ::dlerror();
    return message != nullptr ? message : "no message from the loader";
}

// The symbol's address as a function pointer, copied bit for bit: C++ only
// conditionally supports casting an object pointer to a function pointer.
template <typename Function>
Function lookUp(void *handle, const char *name) {
    ::dlerror();
    void *address = ::dlsym(handle, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

}  // namespace

Result<Plugin> Plugin::load(const std::filesystem::path &file) {
    ::dlerror();
    // A path without a slash would make the loader search its library path.
    const std::string name = file.has_parent_path() ? file.string() : "./" + file.string();
    void *handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return Result<Plugin>::failure("cannot load the plug-in " + file.string() + ": " +
                                       loaderMessage());
    Plugin plugin;  // from here on, every early return unloads the module
    plugin.handle_ = handle;

    // The host calls four of them; the other three mark the module as a
    // plug-in of this interface and must be there as well.
    const auto missing = [&](const char *symbol) {
        return Result<Plugin>::failure("the plug-in " + file.string() + " has no entry point " +
                                       symbol + ": " + loaderMessage());
    };
    if (!(plugin.init_ = lookUp<FeatureInitFunction>(handle, "FEATUREINIT")))
        return missing("FEATUREINIT");
    if (!(plugin.config_ = lookUp<FeatureConfigFunction>(handle, "FEATURECONFIG")))
        return missing("FEATURECONFIG");
    if (!(plugin.netMessage_ = lookUp<FeatureNetMsgFunction>(handle, "FEATURENETMSG")))
        return missing("FEATURENETMSG");
    if (!lookUp<FeatureHookFunction>(handle, "FEATURETOSSMSG")) return missing("FEATURETOSSMSG");
    if (!lookUp<FeatureHookFunction>(handle, "FEATURESCANMSG")) return missing("FEATURESCANMSG");
    if (!(plugin.term_ = lookUp<FeatureHookFunction>(handle, "FEATURETERM")))
        return missing("FEATURETERM");
    if (!lookUp<Feature32BitFunction>(handle, "FEATURE32BIT")) return missing("FEATURE32BIT");
    return plugin;
}

Plugin::Plugin(Plugin &&other) noexcept
    : handle_(other.handle_),
      init_(other.init_),
      config_(other.config_),
      netMessage_(other.netMessage_),
      term_(other.term_) {
    other.handle_ = nullptr;
}

Plugin::~Plugin() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

std::uint16_t Plugin::configure(std::span<const std::string> words) const {
    std::vector<std::string> copies(words.begin(), words.end());
    std::vector<char *> pointers;
    pointers.reserve(copies.size() + 1);
    for (std::string &word : copies) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    ConfigRecord record{};
    record.words = pointers.data();
    return configure(record);
}

}  // namespace wexpost::host
