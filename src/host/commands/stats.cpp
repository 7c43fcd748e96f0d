#include "host/commands/stats.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>

#include "base/decimal.h"
#include "base/fido_date.h"
#include "base/log_text.h"
#include "host/common/exit_status.h"
#include "host/common/request_outcome.h"

namespace wexpost::host {
namespace {

// "M DD Mon HH:MM:SS WEXP  ": the mark, the date and time, the tag.
constexpr std::size_t kStampLength = 24;
constexpr std::string_view kTag = " WEXP  ";

constexpr std::string_view kGetPrefix = "get for ";

// The month (1 to 12) of a month name of the log, 0 for none.
int monthNumber(std::string_view name) {
    for (int month = 0; month < 12; ++month)
        if (name == monthName(month)) return month + 1;
    return 0;
}

// The number in front of `unit` at the end of a text ("..., 9000 bytes").
long long bytesOf(std::string_view outcome) {
    const std::size_t comma = outcome.rfind(", ");
    if (comma == std::string_view::npos) return 0;
    return parseDecimal(outcome.substr(comma + 2));
}

std::string formatDate(const CivilDate &date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year % 10000, date.month % 100,
                  date.day % 100);
    return text;
}

}  // namespace

std::optional<CivilDate> parseCivilDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (const std::size_t at : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
    const CivilDate date{static_cast<int>(parseDecimal(text.substr(0, 4))),
                         static_cast<int>(parseDecimal(text.substr(5, 2))),
                         static_cast<int>(parseDecimal(text.substr(8, 2)))};
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
    return date;
}

LogStatistics::LogStatistics(std::optional<CivilDate> since, CivilDate today)
    : since_(since), today_(today) {}

void LogStatistics::read(std::istream &log) {
    std::string text;
    while (std::getline(log, text)) line(text);
}

LogStatistics::Requester &LogStatistics::requester(std::string_view name) {
    for (Requester &known : requesters_)
        if (known.name == name) return known;
    requesters_.push_back({std::string(name)});
    return requesters_.back();
}

void LogStatistics::line(std::string_view line) {
    if (line.size() < kStampLength || line.substr(kStampLength - kTag.size(), kTag.size()) != kTag)
        return;
    if (since_) {
        const int month = monthNumber(line.substr(5, 3));
        const int day = static_cast<int>(parseDecimal(line.substr(2, 2)));
        if (month == 0) return;
        const bool lastYear = month > today_.month || (month == today_.month && day > today_.day);
        const CivilDate date{today_.year - (lastYear ? 1 : 0), month, day};
        if (date < *since_) return;
    }
    // The separators count only outside the texts the log quotes.
    const std::string_view text = line.substr(kStampLength);
    const std::size_t arrow = findLastOutsideQuotes(text, kLogOutcomeSeparator);
    if (arrow == std::string_view::npos) return;
    const std::string_view outcome = text.substr(arrow + kLogOutcomeSeparator.size());

    if (const std::optional<RequestOutcome> mail = readRequestOutcome(text)) {
        Requester &who = requester(mail->requester);
        ++who.mails;
        if (mail->outcome == "denied") ++who.denied;
        if (const std::optional<std::string_view> why = notAnsweredReason(mail->outcome)) {
            ++who.notAnswered;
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
    if (!outcome.starts_with("sent as ") && !outcome.starts_with("attached")) {
        ++who.refused;
        return;
    }
    const long long bytes = bytesOf(outcome);
    ++who.files;
    who.bytes += bytes;
    auto file = std::find_if(files_.begin(), files_.end(),
                             [&](const File &known) { return known.path == path; });
    if (file == files_.end()) file = files_.insert(files_.end(), {std::string(path)});
    ++file->times;
    file->bytes += bytes;
}

void LogStatistics::print(std::ostream &out) const {
    // Names and paths as the log holds them, quoted where they came so; a
    // line this program did not write may hold anything, which is escaped.
    std::vector<std::string> names, paths, reasons;
    for (const Requester &who : requesters_) names.push_back(escapeUnprintable(who.name));
    for (const File &file : files_) paths.push_back(escapeUnprintable(file.path));
    for (const Reason &reason : unanswered_)
        reasons.push_back(reason.why.empty() ? "(no reason given)" : escapeUnprintable(reason.why));
    std::size_t width = std::string_view("Requester").size();
    for (const std::string &name : names) width = std::max(width, name.size());
    for (const std::string &path : paths) width = std::max(width, path.size());
    if (!unanswered_.empty())
        width = std::max(width, std::string_view("Not answered because").size());
    for (const std::string &why : reasons) width = std::max(width, why.size());
    const auto column = [&](std::string_view text) {
        out << text << std::string(width + 2 - text.size(), ' ');
    };

    out << "Requests" << (since_ ? " since " + formatDate(*since_) : std::string()) << "\n\n";
    column("Requester");
    out << " Mails Denied Unanswered  Files        Bytes Refused\n";
    int mails = 0, files = 0;
    long long bytes = 0;
    for (std::size_t at = 0; at < requesters_.size(); ++at) {
        const Requester &who = requesters_[at];
        column(names[at]);
        out << std::setw(6) << who.mails << std::setw(7) << who.denied << std::setw(11)
            << who.notAnswered << std::setw(7) << who.files << std::setw(13) << who.bytes
            << std::setw(8) << who.refused << "\n";
        mails += who.mails;
        files += who.files;
        bytes += who.bytes;
    }
    out << "\n";
    column("File sent");
    out << " Times        Bytes\n";
    for (std::size_t at = 0; at < files_.size(); ++at) {
        const File &file = files_[at];
        column(paths[at]);
        out << std::setw(6) << file.times << std::setw(13) << file.bytes << "\n";
    }
    if (!unanswered_.empty()) {
        out << "\n";
        column("Not answered because");
        out << " Mails\n";
        for (std::size_t at = 0; at < unanswered_.size(); ++at) {
            column(reasons[at]);
            out << std::setw(6) << unanswered_[at].mails << "\n";
        }
    }
    out << "\n"
        << mails << (mails == 1 ? " request mail from " : " request mails from ")
        << requesters_.size() << (requesters_.size() == 1 ? " requester, " : " requesters, ")
        << files << (files == 1 ? " file sent, " : " files sent, ") << bytes
        << (bytes == 1 ? " byte\n" : " bytes\n");
}

Status statsCommand(const HostConfig &config, const StatsOptions &options) {
    std::vector<std::filesystem::path> logs = options.logs;
    if (logs.empty()) {
        if (config.logFile.empty())
            return Status::failed("the configuration has no LogFile: name the log to read");
        logs.push_back(config.logFile);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    LogStatistics statistics(options.since,
                             {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
    for (const std::filesystem::path &log : logs) {
        if (log == "-") {
            statistics.read(std::cin);
            continue;
        }
        std::ifstream in(log);
        if (!in) return Status::failed("cannot read the log " + log.string());
        statistics.read(in);
    }
    statistics.print(std::cout);
    return {};
}

}  // namespace wexpost::host
