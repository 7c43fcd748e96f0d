/*
 * Loads plug-ins through Plugin::load and checks both ways it can end: an error text that names
 * what is wrong, or a plug-in whose init and terminate can be called. The failing loads use a path
 * with no file, a text file and a module that lacks one entry point. The last test takes the real
 * plug-in through its life in order: load, init with a filled-in record, a look at what it wrote
 * there, then terminate.
 */
#include "host/bridge/plugin_loader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/stored_messages.h"

namespace wexpost::host {
namespace {

// Gives the plug-in a function it can call, so nothing depends on how it treats a null one.
void ignoreLog(const char *) {}

TEST(PluginLoader, AMissingFileIsAnErrorNamingIt) {
    testing::TempDir dir;
    const auto plugin = Plugin::load(dir.path() / "nothing.so");
    ASSERT_FALSE(plugin);
    EXPECT_NE(
        plugin.error().find("cannot load the plug-in " + (dir.path() / "nothing.so").string()),
        std::string::npos)
        << plugin.error();
    EXPECT_NE(plugin.error().find("No such file"), std::string::npos) << plugin.error();
}

TEST(PluginLoader, AFileThatIsNoModuleIsAnErrorNamingIt) {
    testing::TempDir dir;
    const auto file = dir.write("text.so", "not a shared object\n");
    const auto plugin = Plugin::load(file);
    ASSERT_FALSE(plugin);
    EXPECT_NE(plugin.error().find(file.string()), std::string::npos) << plugin.error();
}

TEST(PluginLoader, AMissingEntryPointIsAnErrorNamingFileAndSymbol) {
    const auto plugin = Plugin::load(PARTIAL_PLUGIN);
    ASSERT_FALSE(plugin);
    EXPECT_NE(plugin.error().find(std::string("the plug-in ") + PARTIAL_PLUGIN +
                                  " has no entry point FEATURECONFIG: "),
              std::string::npos)
        << plugin.error();
    EXPECT_NE(plugin.error().find("undefined symbol: FEATURECONFIG"), std::string::npos)
        << plugin.error();
}

TEST(PluginLoader, LoadsTheRealPluginAndRegistersIt) {
    const auto plugin = Plugin::load(REAL_PLUGIN);
    ASSERT_TRUE(plugin) << plugin.error();
    // Zeroed first, so the name and flags checked below can only come from init.
    InitRecord record{};
    record.logFunction = &ignoreLog;
    EXPECT_EQ(plugin->init(record), 0);
    EXPECT_STREQ(record.registrationName, "wexp32");
    const std::uint32_t flags = record.pluginFlags;  // a copy: the field is packed
    EXPECT_EQ(flags, 6u);
    EXPECT_EQ(plugin->terminate(), 0);
}

}  // namespace
}  // namespace wexpost::host
