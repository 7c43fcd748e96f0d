// `wexpost stats --html FILE`: the statistics as one small web page with
// nothing to fetch: the days covered and the totals, an inline SVG chart of
// the request mails and the bytes sent each day, and the tables of
// requesters and files. Every text of the log is escaped for HTML.
#pragma once

#include <string>

#include "host/commands/stats.h"

namespace wexpost::host {

std::string statsPage(const LogStatistics &statistics);

}  // namespace wexpost::host
