// libFuzzer target: the host's configuration file. Any text reads to a
// configuration and a list of errors, the same verdict as parseConfig gives;
// what reads without error holds what its lines promise, its drive table
// passes to the plug-in unchanged, and its plug-in lines configure the plug-in.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/config/host_config.h"
#include "require.h"
#include "wexpost/host_abi.h"

namespace {

using fuzzing::require;

using namespace wexpost::host;

void ignoreLine(const char *) {}

void configurePlugin(const std::vector<std::string> &line) {
    std::vector<std::string> copies(line);
    std::vector<char *> words;
    for (std::string &word : copies) words.push_back(word.data());
    words.push_back(nullptr);
    ConfigRecord record{};
    record.words = words.data();
    FEATURECONFIG(&record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool initialised = [] {
        InitRecord init{};
        init.logFunction = ignoreLine;
        FEATUREINIT(&init);
        return true;
    }();
    (void)initialised;

    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::filesystem::path file = "/etc/fuzz/wexpost.conf";
    const ConfigReading reading = readConfigText(text, file);
    const auto parsed = parseConfig(text, file);
    require(parsed.ok() == reading.errors.empty(), "parseConfig agrees with the reading");
    for (const ConfigError &error : reading.errors)
        require(error.file == file && error.formatted().starts_with(file.string() + ":"),
                "every error names the file");
    if (!parsed) return 0;

    const HostConfig &config = *parsed;
    require(!config.netmailArea.empty() && config.netmailArea.is_absolute(),
            "the netmail area is an absolute path");
    require(config.lines.netmailArea > 0, "the netmail area came from a line");
    require(config.lines.drives.size() == config.drives.drives().size(), "a line per drive");
    require(config.lines.pluginLines.size() == config.pluginLines.size(),
            "a line per plug-in line");
    require(config.maxMessageSize > 0, "a message size bound");
    // Paths and words go on as C strings: a NUL would cut them unseen.
    for (const auto *path :
         {&config.netmailArea, &config.logFile, &config.plugin, &config.busyFile})
        require(path->string().find('\0') == std::string::npos, "no path holds a NUL");
    for (const auto *command : {&config.tossCommand, &config.scanCommand}) {
        // A command is a program and its arguments, passed on as C strings.
        require(command->empty() || !command->front().empty(), "a command names a program");
        for (const std::string &word : *command)
            require(word.find('\0') == std::string::npos, "no command word holds a NUL");
    }
    require(config.tossCommand.empty() == (config.lines.tossCommand == 0),
            "a toss command came from a line");
    require(config.scanCommand.empty() == (config.lines.scanCommand == 0),
            "a scan command came from a line");
    for (const auto &drive : config.drives.drives())
        require(drive.directory.string().find('\0') == std::string::npos, "no drive holds a NUL");
    for (const auto &words : config.pluginLines) {
        require(!words.empty() && words[0] == "WexPost", "plug-in lines begin with its name");
        for (const std::string &word : words)
            require(word.find('\0') == std::string::npos, "no plug-in word holds a NUL");
        configurePlugin(words);
    }
    // The plug-in receives the drive table in its text form.
    const auto passed = wexpost::DriveTable::parse(config.drives.text());
    require(passed.drives().size() == config.drives.drives().size(), "every drive passes");
    for (std::size_t i = 0; i < passed.drives().size(); ++i)
        require(passed.drives()[i].letter == config.drives.drives()[i].letter &&
                    passed.drives()[i].directory == config.drives.drives()[i].directory,
                "each drive passes unchanged");
    return 0;
}
