/*
 * Reads the log lines written for request mails and file requests and adds them up by requester,
 * day, file sent and reason for failure. statsCommand() feeds each chosen log through read() into
 * one LogStatistics, so several logs give common totals. line() drops what lacks the tag or falls
 * before the start date, then books the rest as either a mail or a single file request. The output
 * methods only read these tables, so they have to come after the last read(). Days are kept in
 * date order, the other tables in the order in which their entries first appeared.
 */
#include "host/commands/stats.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iomanip>
#include <iostream>

#include "base/decimal.h"
#include "base/fido_date.h"
#include "base/files.h"
#include "base/log_text.h"
#include "host/commands/stats_page.h"
#include "host/common/byte_text.h"
#include "host/common/exit_status.h"
#include "host/common/request_outcome.h"

namespace wexpost::host {
namespace {

// "M DD Mon HH:MM:SS WEXP  ": the mark, the date and time, the tag.
constexpr std::size_t kStampLength = 24;
// Compared at the end of the stamp: 24 - 7 = 17, right after the mark, the day, the month and the
// time.
constexpr std::string_view kTag = " WEXP  ";

constexpr std::string_view kGetPrefix = "get for ";

// The month (1 to 12) of a month name of the log, 0 for none.
int monthNumber(std::string_view name) {
    // monthName() is asked with 0 to 11, while the result counts from 1, which leaves 0 free to
    // mean no month.
    for (int month = 0; month < 12; ++month)
        if (name == monthName(month)) return month + 1;
    return 0;
}

// The number in front of `unit` at the end of a text ("..., 9000 bytes").
long long bytesOf(std::string_view outcome) {
    // The last comma is the one before the size, so a ", " earlier in the outcome, as in a file
    // name, does no harm. An outcome without one gives 0: the file is still counted, with no
    // bytes.
    const std::size_t comma = outcome.rfind(", ");
    if (comma == std::string_view::npos) return 0;
    return parseDecimal(outcome.substr(comma + 2));
}

// The reason of a refusal without its figures: "limit violation, 5000 bytes
// (...)" is a "limit violation", "bad parts list 5-3 (...)" a "bad parts
// list"; "access violation (outside the read list)" stays whole.
std::string_view refusalReason(std::string_view outcome) {
    constexpr std::string_view kBadParts = "bad parts list";
    // Tested first because the figures of this reason follow a space, not a comma; cutting at ", "
    // would make a separate row of each different list.
    if (outcome.starts_with(kBadParts)) return kBadParts;
    // Without a ", " find() gives npos, and substr() then keeps the whole outcome.
    return outcome.substr(0, outcome.find(", "));
}

void count(std::vector<LogStatistics::Count> &counts, std::string_view what) {
    auto known = std::find_if(counts.begin(), counts.end(),
                              [&](const LogStatistics::Count &c) { return c.what == what; });
    // insert() returns the position of the new entry, so the increment below serves old and new
    // entries alike.
    if (known == counts.end()) known = counts.insert(counts.end(), {std::string(what)});
    ++known->times;
}

// A field of comma-separated values: quoted where it holds a comma, a
// quote or a line end, quotes doubled.
std::string csvField(std::string_view text) {
    // For example, a "b", c becomes "a ""b"", c", while plain text passes unchanged.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + '"';
}

}  // namespace

LogStatistics::LogStatistics(std::optional<CivilDate> since, CivilDate today)
    : since_(since), today_(today) {}

// May be called once for each log; nothing is reset in between, so the counts add up.
void LogStatistics::read(std::istream &log) {
    std::string text;
    while (std::getline(log, text)) line(text);
}

// Finds the entry by exact spelling or appends a new one, so that the mails and the file requests
// of one name share a row. line() asks once for each log line and is done with the reference
// before the next call, which may append and move the entries.
LogStatistics::Requester &LogStatistics::requester(std::string_view name) {
    for (Requester &known : requesters_)
        if (known.name == name) return known;
    requesters_.push_back({std::string(name)});
    return requesters_.back();
}

// Takes the day and month from their fixed columns; line() has checked the length before, as
// substr() throws when it starts past the end.
std::optional<CivilDate> LogStatistics::dateOf(std::string_view line) const {
    const int month = monthNumber(line.substr(5, 3));
    const int day = static_cast<int>(parseDecimal(line.substr(2, 2)));
    if (month == 0 || day < 1 || day > 31) return std::nullopt;
    // The log holds no year, so a day later in the calendar than today is taken as last year's.
    // With today 2 January 2025, "31 Dec" becomes 2024 and " 2 Jan" stays in 2025.
    const bool lastYear = month > today_.month || (month == today_.month && day > today_.day);
    return CivilDate{today_.year - (lastYear ? 1 : 0), month, day};
}

// Empty when no dated line was taken in; print() checks days_ before it dereferences this or
// lastDay().
std::optional<CivilDate> LogStatistics::firstDay() const {
    return days_.empty() ? std::nullopt : std::optional(days_.begin()->first);
}

std::optional<CivilDate> LogStatistics::lastDay() const {
    return days_.empty() ? std::nullopt : std::optional(days_.rbegin()->first);
}

void LogStatistics::line(std::string_view line) {
    if (line.size() < kStampLength || line.substr(kStampLength - kTag.size(), kTag.size()) != kTag)
        return;
    const std::optional<CivilDate> date = dateOf(line);
    // With a start date a line without a readable date is left out, since it cannot be shown to be
    // recent enough.
    if (since_ && (!date || *date < *since_)) return;
    // A line without a date counts in every table but the days'.
    Day unplaced;
    // The entry is made before the line is known to be a request, so a day with other tagged lines
    // only still widens the period and appears in the daily table with zeros.
    Day &day = date ? days_[*date] : unplaced;
    // The separators count only outside the texts the log quotes.
    const std::string_view text = line.substr(kStampLength);
    // The last separator is taken, as a path may contain the same characters.
    const std::size_t arrow = findLastOutsideQuotes(text, kLogOutcomeSeparator);
    if (arrow == std::string_view::npos) return;
    const std::string_view outcome = text.substr(arrow + kLogOutcomeSeparator.size());

    // Mail lines are tried first and return at the end of this block, so no line is counted both
    // as a mail and as a file request.
    if (const std::optional<RequestOutcome> mail = readRequestOutcome(text)) {
        Requester &who = requester(mail->requester);
        ++who.mails;
        ++day.mails;
        who.notUnderstood += linesNotUnderstood(mail->outcome);
        if (mail->outcome == "denied") {
            ++who.denied;
            ++day.denied;
        }
        // The reason may be an empty text, which is still a reason to count; print() puts a
        // placeholder in its row.
        if (const std::optional<std::string_view> why = notAnsweredReason(mail->outcome)) {
            ++who.notAnswered;
            ++day.notAnswered;
            auto reason = std::find_if(unanswered_.begin(), unanswered_.end(),
                                       [&](const Reason &known) { return known.why == *why; });
            if (reason == unanswered_.end())
                reason = unanswered_.insert(unanswered_.end(), {std::string(*why)});
            ++reason->mails;
        }
        return;
    }
    if (!text.starts_with(kGetPrefix)) return;
    // "get for REQUESTER: PATH -> OUTCOME": the requester ends at the first
    // ": ", the path runs up to the last arrow.
    const std::string_view command = text.substr(kGetPrefix.size(), arrow - kGetPrefix.size());
    const std::size_t colon = findOutsideQuotes(command, kLogObjectSeparator);
    if (colon == std::string_view::npos) return;
    Requester &who = requester(command.substr(0, colon));
    const std::string_view path = command.substr(colon + kLogObjectSeparator.size());
    // Only these two beginnings mean a delivery; any other outcome is booked as a refusal, so a
    // new wording for a delivered file has to be added here.
    if (!outcome.starts_with("sent as ") && !outcome.starts_with("attached")) {
        ++who.refused;
        ++day.refused;
        count(refusals_, refusalReason(outcome));
        // A missing file is counted twice on purpose of the tables: as a refusal by reason, and by
        // its path.
        if (outcome == "not found") count(notFound_, path);
        return;
    }
    const long long bytes = bytesOf(outcome);
    ++who.files;
    who.bytes += bytes;
    ++day.files;
    day.bytes += bytes;
    auto file = std::find_if(files_.begin(), files_.end(),
                             [&](const File &known) { return known.path == path; });
    if (file == files_.end()) file = files_.insert(files_.end(), {std::string(path)});
    ++file->times;
    file->bytes += bytes;
}

void LogStatistics::print(std::ostream &out, bool daily) const {
    // Names and paths as the log holds them, quoted where they came so; a
    // line this program did not write may hold anything, which is escaped.
    const auto shown = [](std::string_view text, std::string_view ifEmpty = {}) {
        return text.empty() && !ifEmpty.empty() ? std::string(ifEmpty) : escapeUnprintable(text);
    };
    // The texts are escaped before the widths are measured, because escaping can lengthen them.
    // Each list keeps the order of its table, so the same index serves both.
    std::vector<std::string> names, paths, missing, refusals, reasons;
    for (const Requester &who : requesters_) names.push_back(shown(who.name));
    for (const File &file : files_) paths.push_back(shown(file.path));
    for (const Count &path : notFound_) missing.push_back(shown(path.what));
    for (const Count &refusal : refusals_) refusals.push_back(shown(refusal.what));
    for (const Reason &reason : unanswered_)
        reasons.push_back(shown(reason.why, "(no reason given)"));
    // The longest heading, 20 characters, is the least width. As every text printed in the first
    // column is measured too, the unsigned subtraction in column() cannot wrap around.
    std::size_t width = std::string_view("Not answered because").size();
    for (const auto *texts : {&names, &paths, &missing, &refusals, &reasons})
        for (const std::string &text : *texts) width = std::max(width, text.size());
    const auto column = [&](std::string_view text) {
        out << text << std::string(width + 2 - text.size(), ' ');
    };
    const auto bytesColumn = [&](long long bytes) { out << std::setw(11) << readableBytes(bytes); };

    out << "Requests" << (since_ ? " since " + formatCivilDate(*since_) : std::string()) << ": ";
    if (days_.empty())
        out << "none dated";
    else if (*firstDay() == *lastDay())
        out << formatCivilDate(*firstDay());
    else
        out << formatCivilDate(*firstDay()) << " to " << formatCivilDate(*lastDay());
    out << "\n\n";
    if (daily) printDaily(out);

    column("Requester");
    // The number widths below follow this heading, each with its leading spaces: 6, 7, 11, 7, 11
    // and 8.
    out << " Mails Denied Unanswered  Files      Bytes Refused\n";
    int mails = 0, files = 0, notUnderstood = 0;
    long long bytes = 0;
    for (std::size_t at = 0; at < requesters_.size(); ++at) {
        const Requester &who = requesters_[at];
        column(names[at]);
        out << std::setw(6) << who.mails << std::setw(7) << who.denied << std::setw(11)
            << who.notAnswered << std::setw(7) << who.files;
        bytesColumn(who.bytes);
        out << std::setw(8) << who.refused << "\n";
        mails += who.mails;
        files += who.files;
        bytes += who.bytes;
        notUnderstood += who.notUnderstood;
    }
    out << "\n";
    column("File sent");
    out << " Times      Bytes\n";
    for (std::size_t at = 0; at < files_.size(); ++at) {
        const File &file = files_[at];
        column(paths[at]);
        out << std::setw(6) << file.times;
        bytesColumn(file.bytes);
        out << "\n";
    }
    // The tables of what went wrong, each only when there is something in it.
    const auto counts = [&](std::string_view heading, std::string_view unit,
                            const std::vector<Count> &rows, const std::vector<std::string> &texts) {
        if (rows.empty()) return;
        out << "\n";
        column(heading);
        out << " " << unit << "\n";
        for (std::size_t at = 0; at < rows.size(); ++at) {
            column(texts[at]);
            // One more than the unit's length, for the space before it in the heading: 6 for
            // "Times", 9 for "Commands".
            out << std::setw(static_cast<int>(unit.size()) + 1) << rows[at].times << "\n";
        }
    };
    counts("Not found", "Times", notFound_, missing);
    counts("Refused because", "Commands", refusals_, refusals);
    if (!unanswered_.empty()) {
        // Copied into the row type that counts() takes; the text printed comes from `reasons`,
        // with its placeholder.
        std::vector<Count> rows;
        for (const Reason &reason : unanswered_) rows.push_back({reason.why, reason.mails});
        counts("Not answered because", "Mails", rows, reasons);
    }
    out << "\n"
        << mails << (mails == 1 ? " request mail from " : " request mails from ")
        << requesters_.size() << (requesters_.size() == 1 ? " requester, " : " requesters, ")
        << files << (files == 1 ? " file sent, " : " files sent, ") << bytes
        << (bytes == 1 ? " byte" : " bytes");
    // Below 1024 the exact number already says it all.
    if (bytes >= 1024) out << " (" << readableBytes(bytes) << ")";
    if (notUnderstood > 0)
        out << ", " << notUnderstood
            << (notUnderstood == 1 ? " line not understood" : " lines not understood");
    out << "\n";
}

// Lines without a date are in no day, so these rows can add up to less than the requester table.
void LogStatistics::printDaily(std::ostream &out) const {
    out << "Day         Mails Denied Unanswered  Files      Bytes Refused\n";
    for (const auto &[date, day] : days_) {
        out << formatCivilDate(date) << std::setw(8) << day.mails << std::setw(7) << day.denied
            << std::setw(11) << day.notAnswered << std::setw(7) << day.files << std::setw(11)
            << readableBytes(day.bytes) << std::setw(8) << day.refused << "\n";
    }
    out << "\n";
}

// Writes one table, by day or by requester, with bytes as plain numbers for other programs to
// calculate with.
void LogStatistics::printCsv(std::ostream &out, bool daily) const {
    if (daily) {
        out << "date,mails,denied,unanswered,files,bytes,refused\n";
        for (const auto &[date, day] : days_)
            out << formatCivilDate(date) << ',' << day.mails << ',' << day.denied << ','
                << day.notAnswered << ',' << day.files << ',' << day.bytes << ',' << day.refused
                << "\n";
        return;
    }
    out << "requester,mails,denied,unanswered,files,bytes,refused\n";
    for (const Requester &who : requesters_)
        out << csvField(escapeUnprintable(who.name)) << ',' << who.mails << ',' << who.denied << ','
            << who.notAnswered << ',' << who.files << ',' << who.bytes << ',' << who.refused
            << "\n";
}

Status statsCommand(const HostConfig &config, const StatsOptions &options) {
    // Logs named in the options replace the configured one; they are not added to it.
    std::vector<std::filesystem::path> logs = options.logs;
    if (logs.empty()) {
        if (config.logFile.empty())
            return Status::failed("the configuration has no LogFile: name the log to read");
        logs.push_back(config.logFile);
    }
    LogStatistics statistics(options.since, localToday());
    for (const std::filesystem::path &log : logs) {
        if (log == "-") {
            statistics.read(std::cin);
            continue;
        }
        // Cleared so that a failed open does not report the error of some earlier call; if it
        // stays 0, the message goes without a reason.
        errno = 0;
        std::ifstream in(log);
        if (!in) {
            // The system's reason, such as a log of a group the user is not in.
            const int error = errno;
            // One unreadable log ends the command before anything is printed, even when others
            // were already read, so partial totals never appear.
            return Status::failed(
                "cannot read the log " + log.string() +
                (error != 0 ? ": " + std::generic_category().message(error) : std::string()));
        }
        statistics.read(in);
    }
    // The page takes precedence over CSV, and the daily option has no effect on it.
    if (!options.html.empty()) {
        // Replaced whole: a web server never serves half a page.
        if (const std::error_code error = replaceFile(options.html, statsPage(statistics), false))
            return Status::failed("cannot write " + options.html.string(), error);
    } else if (options.csv)
        statistics.printCsv(std::cout, options.daily);
    else
        statistics.print(std::cout, options.daily);
    return {};
}

}  // namespace wexpost::host
