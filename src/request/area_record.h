// The area data file of the file base ("areadat"): where an area's files lie
// and which level it asks of a requester.
// Its layout is in base/file_base_format.h; of each record only the bytes up to
// the level are read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/input_file.h"
#include "core/steps.h"

namespace wexpost {

// The download path of an area and, in `code`, CheckExists or AccessViolation
// by its level. nullopt, with `code` NotFound, when the area data file cannot
// be opened, the area's record does not lie wholly within it, or the path is
// empty.
std::optional<std::string> lookupAreaRecord(std::uint16_t area, std::int32_t maxLevel,
                                            RequestStep &code);

// The area data file taken once for the lookups of many areas (a listing
// judges every area of the file index). Its bytes are kept between request
// mails while the file stays as it was read (core/file_cache.h), like the
// permission file: a mail then only looks at the file, with one stat. A file
// too large or too freshly changed to be kept is opened and its records read
// one by one.
class AreaDataFile {
public:
    AreaDataFile();  // the configured file, taken now
    // As lookupAreaRecord.
    std::optional<std::string> lookup(std::uint16_t area, std::int32_t maxLevel, RequestStep &code);

private:
    std::shared_ptr<const std::string> bytes_;  // the whole file, when kept
    std::optional<InputFile> file_;             // else the file, open
    std::uint16_t recordLength_ = 0;            // the first record's; 0 when it cannot be read
};

}  // namespace wexpost
