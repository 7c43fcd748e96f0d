// The plug-in's configuration, filled by FEATURECONFIG and read by every
// subsystem. One instance per process that loads the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/permission_grammar.h"  // kPermissionDriveCapacity
#include "base/plugin_keywords.h"     // kDefaultMaxReplies
#include "base/serial_number.h"
#include "base/system_path.h"  // kPathCapacity
#include "core/area_counts.h"
#include "core/file_cache.h"
#include "core/known_directories.h"
#include "core/quota_book.h"
#include "platform/path_watch.h"
#include "wexpost/host_abi.h"

namespace wexpost {

inline constexpr std::size_t kDrivePrefixCapacity = kPermissionDriveCapacity;
inline constexpr std::uint32_t kDefaultPartSize = 61440;
inline constexpr std::uint32_t kMaxPartSize = 245760;

struct Settings {
    std::string permissionPath;                     // "Permission"
    std::string helpPath;                           // "help"
    std::uint32_t partSize = kDefaultPartSize;      // changed by the size command; carries over
    NetAddress gateway{};                           // "gateway"; 0:0/0.0 when not configured
    std::string drivePrefix;                        // "drive=" of the permission file; carries over
    std::string fileIndexPath;                      // "maxfiles"
    std::string areaDataPath;                       // "areadat"
    std::uint32_t maxReplies = kDefaultMaxReplies;  // "maxreplies"
    bool debug = false;
    bool killOrig = false;
    bool killAnswer = false;
    SerialSource serials;  // of the MSGIDs; a block from "msgidbase"; carries over
    // The daily quota of the gateway's requesters (each reply address, unless
    // its permission line gives its own, and the gateway in total); -1: none.
    std::int64_t gatewayDailyBytes = -1;  // "gatewaydailybytes"
    std::int64_t gatewayDailyMails = -1;  // "gatewaydailymails"
    QuotaBook quota;                      // the ledger from "quotaledger"; carries over
    // What is kept of the permission file, the file index, the area data
    // file, the areas' directories, FILES.BBS and counts between request
    // mails (never a setting: rebuilt from the files).
    FileCache permissionCache;
    FileCache fileIndexCache;
    FileCache areaDataCache;
    KnownDirectories areaDirectories;                    // by download path
    std::map<std::string, FileCache> descriptionCaches;  // FILES.BBS, by system path
    platform::PathWatch descriptionWatch;                // vouches for kept FILES.BBS
    AreaCounts areaCounts;                               // of the list without an area number
};

// The one Settings of this process.
Settings &settings();

}  // namespace wexpost
