/*
 * Turns a text description of file areas, and the directories it names, into two binary files: an
 * index of file names with their area numbers, and a table of area records. indexCommand() settles
 * where both go, has parseAreaDescription() check the text, and gives the areas to
 * buildFileBase(), which lists the directories and builds both files in memory. Writing starts
 * when all of that has succeeded. A file that doesn't fit the index, or whose name is taken, is
 * reported and left out; an error in the description or a directory that can't be listed ends the
 * command.
 */
#include "host/commands/file_base_index.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <span>

#include "base/ascii.h"
#include "base/byte_coding.h"
#include "base/decimal.h"
#include "base/file_base_format.h"
#include "base/files.h"
#include "base/system_path.h"
#include "base/text_lines.h"
#include "host/common/exit_status.h"

namespace wexpost::host {
namespace fs = std::filesystem;
namespace {

// With the carriage return among the blanks, a description with CR LF line ends leaves none on a
// line's last word.
constexpr std::string_view kBlanks = " \t\r";

// Five digits at most keep the number under 100000, so it cannot overflow before the range check.
// "-32768" passes, "32768" fails the range, and "-", "+5" and "000001" fail the test of the
// digits.
std::optional<std::int16_t> parseLevel(std::string_view text) {
    const bool negative = text.starts_with('-');
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const std::int64_t value = negative ? -parseDecimal(digits) : parseDecimal(digits);
    if (value < -32768 || value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

// Where a configured path of the robot lies on this system.
fs::path robotFile(const HostConfig &config, std::string_view keyword) {
    // The last matching line decides: when its path cannot be mapped the result is empty, even if
    // an earlier line had a usable one. indexCommand() treats empty as not configured.
    fs::path found;
    for (const std::vector<std::string> &words : config.pluginLines)
        if (words.size() > 2 && equalsIgnoreCase(words[1], keyword))
            found = mapPath(words[2], config.drives).value_or(fs::path());
    return found;
}

}  // namespace

Result<std::vector<AreaDescription>> parseAreaDescription(std::string_view text,
                                                          const fs::path &file,
                                                          const DriveTable &drives) {
    std::error_code failure;
    const fs::path absolute = fs::absolute(file, failure);
    // Relative directories count from the description's own directory, not from where the command
    // was started.
    const fs::path base = (failure ? file : absolute).parent_path();
    std::vector<AreaDescription> areas;
    for (const TextLine &read : TextLines(text)) {
        const int number = static_cast<int>(read.number);
        const std::string_view line = trim(read.text, kBlanks);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        const auto fail = [&](const std::string &why) {
            return Status::failed(file.string() + ":" + std::to_string(number) + ": " + why);
        };

        const std::vector<std::string_view> words = splitWords(line, kBlanks);
        if (words.size() < 3)
            return fail(
                "an area needs its number, level and download path, such as: 1 0 c:\\pub\\");
        AreaDescription area;
        area.line = number;
        const std::optional<std::uint16_t> areaNumber = parseWord(words[0]);
        if (!areaNumber)
            return fail("\"" + std::string(words[0]) + "\" is not an area number (0 to 65535)");
        area.number = *areaNumber;
        const std::optional<std::int16_t> level = parseLevel(words[1]);
        if (!level)
            return fail("\"" + std::string(words[1]) + "\" is not a level (-32768 to 32767)");
        area.level = *level;
        // The area number is the record's place in the area table, so a second description of it
        // would overwrite the first.
        for (const AreaDescription &earlier : areas)
            if (earlier.number == area.number)
                return fail("area " + std::to_string(area.number) + " is described on line " +
                            std::to_string(earlier.line) + " already");

        area.downloadPath = std::string(words[2]);
        if (!hasDrive(area.downloadPath) && !isPathSeparator(area.downloadPath.front()))
            return fail("the download path " + area.downloadPath +
                        " must begin with a drive (c:\\pub\\) or \\");
        // File names are appended to this path directly, so it must end in a separator: c:\pub
        // becomes c:\pub\.
        if (!isPathSeparator(area.downloadPath.back())) area.downloadPath += '\\';
        // Tested after the separator is added, which counts too. The >= leaves one byte of the
        // field for a closing NUL.
        if (area.downloadPath.size() >= file_base::kAreaPathWidth)
            return fail("the download path is longer than " +
                        std::to_string(file_base::kAreaPathWidth - 1) + " characters");

        // The directory: the rest of the line behind the download path.
        const std::size_t pathEnd =
            static_cast<std::size_t>(words[2].data() - line.data()) + words[2].size();
        const std::string_view directory = trim(line.substr(pathEnd), kBlanks);
        if (!directory.empty()) {
            const fs::path given{std::string(directory)};
            // The ".." parts are resolved in the text alone, without following links: ../pub in a
            // description under /etc/bbs gives /etc/pub.
            area.directory = given.is_absolute() ? given : (base / given).lexically_normal();
        } else if (auto mapped = mapPath(area.downloadPath, drives)) {
            area.directory = std::move(*mapped);
        } else {
            return fail("drive " + std::string(1, lowerAscii(area.downloadPath[0])) +
                        ": of the download path has no Drive line; name the directory behind it");
        }
        // An error in looking at the path also gives false, so a directory that cannot be reached
        // is reported as missing.
        if (!fs::is_directory(area.directory, failure))
            return fail("the directory " + area.directory.string() + " of area " +
                        std::to_string(area.number) + " does not exist");
        areas.push_back(std::move(area));
    }
    // Failing here keeps indexCommand() from replacing both files with ones that describe nothing.
    if (areas.empty()) return Status::failed(file.string() + ": describes no area");
    return areas;
}

// Expects areas as parseAreaDescription() leaves them: numbers unique, download paths short enough
// for their field. The order of `areas` matters, because the first area listed keeps a name that
// several have.
Result<FileBase> buildFileBase(const std::vector<AreaDescription> &areas) {
    using namespace file_base;
    FileBase base;
    std::map<std::string, std::uint16_t> indexed;  // lower-case name -> its area
    for (const AreaDescription &area : areas) {
        std::vector<std::string> names;
        std::error_code failure;
        // A failure while opening or stepping ends the loop and is reported behind it, so a partly
        // read directory does not pass for a complete one.
        for (fs::directory_iterator it(area.directory, failure), end; !failure && it != end;
             it.increment(failure)) {
            // Kept apart from `failure`: an entry that cannot be examined, such as a link to
            // nothing, is skipped without ending the listing.
            std::error_code statFailure;
            if (!it->is_regular_file(statFailure)) continue;  // links are followed
            std::string name = it->path().filename().string();
            // Names with a leading dot are passed over silently and don't appear in leftOut.
            if (!name.starts_with('.')) names.push_back(std::move(name));
        }
        if (failure) return Status::failed("cannot list " + area.directory.string(), failure);
        // A directory lists its entries in no set order. Sorting makes the index repeatable and
        // settles which of two names differing in case wins: A.ZIP sorts before a.zip.
        std::sort(names.begin(), names.end());

        for (const std::string &name : names) {
            const std::string where = area.directory.string() + "/" + name;
            if (name.size() > kIndexNameWidth) {
                base.leftOut.push_back(where + ": longer than " + std::to_string(kIndexNameWidth) +
                                       " characters, the index cannot hold it");
                continue;
            }
            // Both length checks come before the name is entered in `indexed`. A file left out
            // here therefore doesn't claim its name, and a later area with a shorter download path
            // can still supply it.
            if (area.downloadPath.size() + name.size() > kPathCapacity) {
                base.leftOut.push_back(where + ": with the download path longer than " +
                                       std::to_string(kPathCapacity) + " characters");
                continue;
            }
            // The robot takes the first record of a name, in any case.
            const auto [first, added] = indexed.emplace(toLowerAscii(name), area.number);
            if (!added) {
                base.leftOut.push_back(where + ": area " + std::to_string(first->second) +
                                       " has a file of that name already");
                continue;
            }
            std::string record(kIndexRecordSize, '\0');  // NUL-padded; no NUL at 12 characters
            name.copy(record.data(), name.size());
            storeLe16(std::span(record), kIndexAreaOffset, area.number);
            base.index += record;
            ++base.files;
        }
    }

    std::uint16_t highest = 0;
    for (const AreaDescription &area : areas) highest = std::max(highest, area.number);
    // Records are found by area number, so the table runs from 0 to the highest one: areas 1 and 5
    // give six records. Those of the unused numbers stay zero except for their length field.
    base.areaData.assign((std::size_t{highest} + 1) * kAreaRecordSize, '\0');
    // The span points into areaData, so the string must not be resized from here on.
    const std::span<char> bytes(base.areaData);
    // The counter is wider than an area number on purpose: with 16 bits and a highest area of
    // 65535 it would wrap to 0 and the loop would not end.
    for (std::size_t n = 0; n <= highest; ++n)
        storeLe16(bytes, n * kAreaRecordSize + kAreaLengthOffset,
                  static_cast<std::uint16_t>(kAreaRecordSize));
    for (const AreaDescription &area : areas) {
        const std::size_t at = std::size_t{area.number} * kAreaRecordSize;
        storeField(bytes, at + kAreaPathOffset, kAreaPathWidth, area.downloadPath);
        // The cast keeps the bits of a negative level: -1 is stored as FF FF.
        storeLe16(bytes, at + kAreaLevelOffset, static_cast<std::uint16_t>(area.level));
    }
    return base;
}

Status indexCommand(const HostConfig &config, const IndexOptions &options) {
    const auto fail = [](std::string why) { return Status::failed(std::move(why)); };
    // A path given as an option wins over the configured one and is used as it stands, without
    // mapping through the drives.
    const fs::path indexFile =
        !options.indexFile.empty() ? options.indexFile : robotFile(config, "maxfiles");
    const fs::path areaDataFile =
        !options.areaDataFile.empty() ? options.areaDataFile : robotFile(config, "areadat");
    if (indexFile.empty())
        return fail("no file index to write: give --maxfiles FILE or a WexPost maxfiles line");
    if (areaDataFile.empty())
        return fail("no area data file to write: give --areadat FILE or a WexPost areadat line");

    std::string text;
    if (const std::error_code failure = readWholeFile(options.description, text))
        return fail("cannot read " + options.description.string() + ": " + failure.message());
    const auto areas = parseAreaDescription(text, options.description, config.drives);
    if (!areas) return areas.status();
    const auto base = buildFileBase(*areas);
    if (!base) return base.status();
    // Files left out are reported with or without `verbose`, and don't make the command fail.
    for (const std::string &why : base->leftOut) std::cerr << "wexpost: left out " << why << "\n";

    // The area data goes first. If this write fails the index is untouched; if the next one fails,
    // the new area data already lies beside the old index.
    if (const std::error_code failure = replaceFile(areaDataFile, base->areaData))
        return fail("cannot write " + areaDataFile.string() + ": " + failure.message());
    if (const std::error_code failure = replaceFile(indexFile, base->index))
        return fail("cannot write " + indexFile.string() + ": " + failure.message());
    if (options.verbose)
        std::cout << "wexpost: " << base->files << (base->files == 1 ? " file" : " files") << " in "
                  << areas->size() << (areas->size() == 1 ? " area" : " areas") << " written to "
                  << indexFile.string() << " and " << areaDataFile.string() << "\n";
    return {};
}

}  // namespace wexpost::host
