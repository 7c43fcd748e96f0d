// `wexpost index`: the robot's file base (the file index and the area data
// file, see file_base_format.h) built from a small text file that describes
// the file areas, so that requesters can ask for a file by its bare name on a
// system without a BBS to write them.
//
// The description: one area a line; blank lines and lines beginning with "#"
// or ";" are comments.
//
//   NUMBER LEVEL DOWNLOAD-PATH [DIRECTORY]
//   1      1     c:\pub\docs\  (the directory that drive c: maps to, docs)
//   9      9     c:\sysop\      /srv/sysop-files
//
// NUMBER is the area's number (0 to 65535), LEVEL the level a requester's
// maxlevel= must reach (-32768 to 32767), DOWNLOAD-PATH the area's directory
// as the robot names it (a drive or "\" first; a "\" is added at its end when
// missing). The files listed are those directly in DIRECTORY (relative to the
// description's directory), or, without it, in the download path mapped
// through the Drive lines. Names longer than the index's 12 characters and
// names beginning with "." are left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/drive_map.h"
#include "host/common/status.h"
#include "host/config/host_config.h"

namespace wexpost::host {

struct AreaDescription {
    std::uint16_t number = 0;
    std::int16_t level = 0;
    std::string downloadPath;         // ends in a separator
    std::filesystem::path directory;  // where its files lie on this system
    int line = 0;
};

// The areas of a description; `file` names it in errors ("FILE:LINE: ...")
// and gives the directory that relative paths count from. Fails on the first
// line that cannot be read, an area described twice, or an area whose
// directory cannot be found.
Result<std::vector<AreaDescription>> parseAreaDescription(std::string_view text,
                                                          const std::filesystem::path &file,
                                                          const DriveTable &drives);

struct FileBase {
    std::string index;     // the bytes of the file index
    std::string areaData;  // the bytes of the area data file
    std::size_t files = 0;
    std::vector<std::string> leftOut;  // why each name that is not in the index is not
};

// Lists the areas' directories and builds both files: the index in the
// order of the description, each area's names in byte order; an area data
// record of file_base::kAreaRecordSize bytes for every number up to the
// highest, those of areas not described empty.
Result<FileBase> buildFileBase(const std::vector<AreaDescription> &areas);

struct IndexOptions {
    std::filesystem::path description;
    std::filesystem::path indexFile;     // empty: the configuration's maxfiles
    std::filesystem::path areaDataFile;  // empty: the configuration's areadat
    bool verbose = false;                // a summary on standard output
};

// Builds the file base and replaces both files, each as one step (the area
// data file first, so that a new index never names an area that is not yet
// there). Names left out are reported on standard error.
Status indexCommand(const HostConfig &config, const IndexOptions &options);

}  // namespace wexpost::host
