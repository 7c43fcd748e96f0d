/*
 * Feeds configuration texts to the parser and compares the settings, or the exact error, that come
 * out. Most tests hand parseConfig() a text and a file name that need not exist: the name appears
 * in errors, and its directory is the base for relative paths. readConfigText() goes on after a
 * bad line and collects the errors, where parseConfig() gives the first one. The last tests go
 * through loadConfig() and real files, for what can go wrong before a line is read.
 */
#include "host/config/host_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string_view>

#include "base/fido_address.h"
#include "support/temp_dir.h"

namespace wexpost::host {
namespace {

TEST(HostConfig, ReadsEverySetting) {
    // Mixes the spellings the reader has to accept: both comment signs, keywords in any case, a
    // quoted path with a blank in it, tabs and blanks around words, and a drive letter with or
    // without a colon.
    const std::string text =
        "# the demo system\n"
        "; a comment in the tosser's style\n"
        "\n"
        "NetmailArea /var/spool/ftn/netmail\n"
        "address 2:240/1 2:240/1.5\n"
        "ADDRESS 1:100/7\n"
        "LogFile   \"/var/log/ftn/wexpost log\"  \n"
        "Plugin /usr/lib/wexpost/wexp32.so\n"
        "BusyFile /etc/crashmail.prefs.busy\n"
        "Drive c /srv/fido\n"
        "Drive D: /mnt/cdrom\n"
        "WexPost Permission c:\\wexpost\\wexpost.prm\n"
        "  WexPost   debug\t \n"
        "wexpost gateway 2:240/99 extra words\n"
        "Flush off\n"
        "MaxMessageSize 16M\n";
    const auto config = parseConfig(text, "/etc/wexpost.conf");
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->netmailArea, "/var/spool/ftn/netmail");
    // Address lines add up, and one line may name several: two from the first and one from the
    // second, in the order of the file.
    ASSERT_EQ(config->addresses.size(), 3u);
    // An address without a point gets point 0.
    EXPECT_EQ(formatAddress(config->addresses[0]), "2:240/1.0");
    EXPECT_EQ(formatAddress(config->addresses[1]), "2:240/1.5");
    EXPECT_EQ(formatAddress(config->addresses[2]), "1:100/7.0");
    EXPECT_EQ(config->logFile, "/var/log/ftn/wexpost log");
    EXPECT_EQ(config->plugin, "/usr/lib/wexpost/wexp32.so");
    EXPECT_EQ(config->busyFile, "/etc/crashmail.prefs.busy");
    EXPECT_FALSE(config->flush);
    EXPECT_EQ(config->maxMessageSize, 16u * 1024 * 1024);
    ASSERT_EQ(config->drives.drives().size(), 2u);
    // Letters are kept in lower case and without the colon, so "D:" is found as d.
    EXPECT_EQ(config->drives.drives()[1].letter, 'd');
    // Drives are joined by semicolons in this form, which is why a directory holding a semicolon
    // is refused in a test further down.
    EXPECT_EQ(config->drives.text(), "c=/srv/fido;d=/mnt/cdrom");
    using Words = std::vector<std::string>;
    // The first word is brought to one spelling, however the line wrote it. The words after it
    // stay as written, including extra ones, because the plug-in judges them and not the host.
    EXPECT_EQ(config->pluginLines,
              (std::vector<Words>{{"WexPost", "Permission", "c:\\wexpost\\wexpost.prm"},
                                  {"WexPost", "debug"},
                                  {"WexPost", "gateway", "2:240/99", "extra", "words"}}));
}

TEST(HostConfig, FlushIsOnAndMessagesUpTo4MiBAreReadByDefault) {
    // NetmailArea is the one setting a configuration must have, so this is the shortest text that
    // parses.
    const auto config = parseConfig("NetmailArea a\n", "my.conf");
    ASSERT_TRUE(config) << config.error();
    EXPECT_TRUE(config->flush);
    EXPECT_EQ(config->maxMessageSize, 4u * 1024 * 1024);
}

TEST(HostConfig, MaxMessageSizeTakesBytesWithAUnit) {
    struct Case {
        const char *value;
        std::uint64_t bytes;
    };
    // Units count in steps of 1024 and may be in either case: 64k is 64 * 1024 = 65536. The value
    // of 2g is one more than a signed 32-bit number holds, so the size has to be kept in a wider
    // type.
    const Case cases[] = {{"1024", 1024}, {"64k", 65536}, {"4M", 4194304}, {"2g", 2147483648u}};
    for (const Case &c : cases) {
        const auto config =
            parseConfig(std::string("NetmailArea a\nMaxMessageSize ") + c.value + "\n", "my.conf");
        ASSERT_TRUE(config) << c.value << ": " << config.error();
        EXPECT_EQ(config->maxMessageSize, c.bytes) << c.value;
    }
}

TEST(HostConfig, TheTossersCommandsAreSplitIntoWordsAsTheyStand) {
    using Words = std::vector<std::string>;
    struct Case {
        const char *value;
        Words words;
    };
    // Only a double quote at the start of a word groups. Single quotes do not, so 'a b' falls into
    // two words, and a double quote in the middle of a"b is an ordinary character. A pair of
    // quotes with nothing between them is an empty argument and must not vanish.
    const Case cases[] = {
        {"crashmail SETTINGS /etc/crashmail/crashmail.prefs TOSS",
         {"crashmail", "SETTINGS", "/etc/crashmail/crashmail.prefs", "TOSS"}},
        {"  crashmail\tTOSS  ", {"crashmail", "TOSS"}},
        // No shell reads the line: its signs are the program's arguments.
        {"toss $HOME *.pkt ; rm -rf / 'a b'",
         {"toss", "$HOME", "*.pkt", ";", "rm", "-rf", "/", "'a", "b'"}},
        {"\"/opt/my tosser/toss\" \"\" \"a  b\"", {"/opt/my tosser/toss", "", "a  b"}},
        {"/bin/sh -c \"crashmail TOSS && touch x\"",
         {"/bin/sh", "-c", "crashmail TOSS && touch x"}},
        {"a\"b c", {"a\"b", "c"}},
    };
    for (const Case &c : cases) {
        // The same value goes to both commands, the second under a keyword in lower case, so the
        // two settings cannot drift apart in how they split words.
        const auto config = parseConfig(std::string("NetmailArea a\nTossCommand ") + c.value +
                                            "\nscancommand " + c.value + "\n",
                                        "my.conf");
        ASSERT_TRUE(config) << c.value << ": " << config.error();
        EXPECT_EQ(config->tossCommand, c.words) << c.value;
        EXPECT_EQ(config->scanCommand, c.words) << c.value;
        // Lines count from 1, with NetmailArea on the first.
        EXPECT_EQ(config->lines.tossCommand, 2);
        EXPECT_EQ(config->lines.scanCommand, 3);
    }
    const auto none = parseConfig("NetmailArea a\n", "my.conf");
    ASSERT_TRUE(none) << none.error();
    // An empty list means that no command was given. It cannot be mistaken for an empty command,
    // since a keyword without a program is an error.
    EXPECT_TRUE(none->tossCommand.empty());
    EXPECT_TRUE(none->scanCommand.empty());
}

TEST(HostConfig, RelativePathsCountFromTheConfigurationsDirectory) {
    // The base is /srv/demo, the directory of the file and not the file itself. The path with ".."
    // is also tidied: /srv/demo/../log/w.log becomes /srv/log/w.log.
    const auto config =
        parseConfig("NetmailArea netmail\nLogFile ../log/w.log\nDrive c files\nPlugin /abs/p.so\n",
                    "/srv/demo/wexpost.conf");
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->netmailArea, "/srv/demo/netmail");
    EXPECT_EQ(config->logFile, "/srv/log/w.log");
    EXPECT_EQ(config->drives.drives().at(0).directory, "/srv/demo/files");
    EXPECT_EQ(config->plugin, "/abs/p.so");
}

// The plug-in gets its paths as the host's own lines are read: a relative
// POSIX path from the configuration's directory, never from wherever the
// program runs (from cron: /). Paths with a drive, absolute paths and the
// values of other keywords stay as written.
TEST(HostConfig, RelativePathsOfThePluginCountFromTheConfigurationsDirectory) {
    // The keyword decides whether a value is a path, and its case does not matter, as PERMISSION
    // shows. A leading backslash counts as absolute just as a drive does. An unknown keyword is
    // passed on without an error, its value untouched.
    const auto config = parseConfig(
        "NetmailArea netmail\n"
        "WexPost help files/help.txt\n"
        "WexPost PERMISSION wexpost.prm\n"
        "WexPost maxfiles c:\\filebase\\files.idx\n"
        "WexPost areadat /srv/filebase/area.dat\n"
        "WexPost maxfiles \\filebase\\files.idx\n"
        "WexPost gateway 2:240/99\n"
        "WexPost unknown relative/value\n",
        "/etc/wexpost/wexpost.conf");
    ASSERT_TRUE(config) << config.error();
    using Words = std::vector<std::string>;
    EXPECT_EQ(config->pluginLines,
              (std::vector<Words>{{"WexPost", "help", "/etc/wexpost/files/help.txt"},
                                  {"WexPost", "PERMISSION", "/etc/wexpost/wexpost.prm"},
                                  {"WexPost", "maxfiles", "c:\\filebase\\files.idx"},
                                  {"WexPost", "areadat", "/srv/filebase/area.dat"},
                                  {"WexPost", "maxfiles", "\\filebase\\files.idx"},
                                  {"WexPost", "gateway", "2:240/99"},
                                  {"WexPost", "unknown", "relative/value"}}));
}

// wexpost check reports every bad line at once, and knows the line of each
// setting.
TEST(HostConfig, ReadingToTheEndGivesEveryErrorAndTheLinesOfTheSettings) {
    const ConfigReading reading = readConfigText(
        "Address 2:240\n"
        "Drive c /srv/fido\n"
        "HelpFile x\n"
        "\n"
        "WexPost help h.txt\n"
        "LogFile\n"
        "Drive d /mnt\n",
        "/etc/w.conf");
    std::vector<std::string> errors;
    for (const ConfigError &error : reading.errors) errors.push_back(error.formatted());
    // Errors come in the order of the lines. The missing NetmailArea is known only at the end of
    // the text, so it stands last and has no line number.
    EXPECT_EQ(errors, (std::vector<std::string>{"/etc/w.conf:1: \"2:240\" is not an address",
                                                "/etc/w.conf:3: unknown keyword \"HelpFile\"",
                                                "/etc/w.conf:6: LogFile needs a path",
                                                "/etc/w.conf: no NetmailArea line"}));
    EXPECT_EQ(reading.config.lines.drives, (std::vector<int>{2, 7}));
    EXPECT_EQ(reading.config.lines.pluginLines, (std::vector<int>{5}));
    EXPECT_EQ(reading.config.directory, "/etc");
    const auto first = parseConfig("Address 2:240\nHelpFile x\n", "/etc/w.conf");
    EXPECT_EQ(first.error(), "/etc/w.conf:1: \"2:240\" is not an address");
}

TEST(HostConfig, ABadLineIsAnErrorNamingFileAndLine) {
    using namespace std::string_view_literals;
    struct Case {
        // A string_view and not a C string, because some texts hold a NUL and would end there.
        // Those literals carry the sv suffix for the same reason.
        std::string_view text;
        const char *error;
    };
    // Some limits follow from cases accepted elsewhere: 512 is too small a size while 1024 is
    // read, and 99999999999999G would overflow 64 bits once multiplied out. Drives c and C are the
    // same letter, so the second mapping is refused. An empty word in quotes does not count as a
    // program.
    const Case cases[] = {
        {"NetmailArea a\nHelp me\n", "my.conf:2: unknown keyword \"Help\""},
        {"NetmailArea a\n\nAddress 2:240\n", "my.conf:3: \"2:240\" is not an address"},
        {"Address\nNetmailArea a\n", "my.conf:1: Address needs an address"},
        {"NetmailArea a\nNetmailArea b\n", "my.conf:2: NetmailArea is given twice"},
        {"NetmailArea\n", "my.conf:1: NetmailArea needs a path"},
        {"NetmailArea a\nDrive c\n", "my.conf:2: Drive needs a drive letter and a directory"},
        {"NetmailArea a\nDrive cd /x\n", "my.conf:2: Drive needs a drive letter"},
        {"NetmailArea a\nDrive 1 /x\n", "my.conf:2: Drive needs a drive letter"},
        {"NetmailArea a\nDrive c /x\nDrive C /y\n", "my.conf:3: drive c is mapped twice"},
        {"NetmailArea a\nDrive c /x;y\n", "my.conf:2: a drive directory cannot hold a semicolon"},
        {"NetmailArea a\nWexPost\n", "my.conf:2: WexPost needs a keyword of the plug-in"},
        {"Address 2:240/1\n", "my.conf: no NetmailArea line"},
        {"NetmailArea a\nFlush sometimes\n", "my.conf:2: Flush needs on or off"},
        {"NetmailArea a\nMaxMessageSize\n", "my.conf:2: MaxMessageSize needs a size"},
        {"NetmailArea a\nMaxMessageSize 4X\n", "my.conf:2: MaxMessageSize needs a size"},
        {"NetmailArea a\nMaxMessageSize 512\n", "my.conf:2: MaxMessageSize needs a size"},
        {"NetmailArea a\nMaxMessageSize -1M\n", "my.conf:2: MaxMessageSize needs a size"},
        {"NetmailArea a\nMaxMessageSize 99999999999999G\n",
         "my.conf:2: MaxMessageSize needs a size"},
        {"NetmailArea a\nTossCommand\n",
         "my.conf:2: TossCommand needs a program and its arguments"},
        {"NetmailArea a\nScanCommand \"\" SCAN\n",
         "my.conf:2: ScanCommand needs a program and its arguments"},
        {"NetmailArea a\nTossCommand \"crashmail TOSS\n",
         "my.conf:2: TossCommand: a word in double quotes must end with its quote"},
        {"NetmailArea a\nTossCommand \"crash\"mail TOSS\n",
         "my.conf:2: TossCommand: a word in double quotes must end with its quote"},
        {"NetmailArea a\nScanCommand s\nScanCommand t\n", "my.conf:3: ScanCommand is given twice"},
        // A NUL would cut a path or a word of the plug-in where the system reads it.
        {"NetmailArea /a\0b\n"sv, "my.conf:1: the line holds a NUL byte"},
        {"NetmailArea a\nDrive c /x\0y\n"sv, "my.conf:2: the line holds a NUL byte"},
        {"NetmailArea a\nWexPost help h\0lp\n"sv, "my.conf:2: the line holds a NUL byte"},
    };
    for (const Case &c : cases) {
        const auto config = parseConfig(c.text, "my.conf");
        ASSERT_FALSE(config) << c.text;
        // Compares just the beginning, so a message may go on with an example or a hint after the
        // part listed in the table.
        EXPECT_EQ(config.error().substr(0, std::string(c.error).size()), c.error) << c.text;
    }
}

TEST(HostConfig, AMissingFileIsAnErrorNamingIt) {
    wexpost::testing::TempDir dir;
    // Nothing is created at this path, so the failure comes from opening the file and not from its
    // content.
    const auto config = loadConfig(dir.path() / "none.conf");
    ASSERT_FALSE(config);
    EXPECT_NE(config.error().find("none.conf"), std::string::npos) << config.error();
}

TEST(HostConfig, AFifoIsNoConfigurationAndIsNotWaitedOn) {
    wexpost::testing::TempDir dir;
    const auto file = dir.path() / "fifo.conf";
    // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
    // does here, so a loader that opened it plainly would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    const auto config = loadConfig(file);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(),
              "cannot read the configuration " + file.string() + ": not a regular file");
}

TEST(HostConfig, LoadedFileIsNamedAsGivenInErrors) {
    wexpost::testing::TempDir dir;
    const auto file = dir.write("w.conf", "NetmailArea x\nbogus\n");
    const auto config = loadConfig(file);
    ASSERT_FALSE(config);
    // The full path as it was passed in, so that the message leads to the file whatever directory
    // the program runs in.
    EXPECT_EQ(config.error(), file.string() + ":2: unknown keyword \"bogus\"");
}

}  // namespace
}  // namespace wexpost::host
