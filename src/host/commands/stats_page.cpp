/*
 * Turns summed-up log statistics into one HTML string and touches no file itself. statsPage works
 * out the dates covered and the totals, then appends in order a heading, two bar charts, the
 * requester table and the file table. Both charts come from one template, which takes a function
 * for a day's value and another for its label. Names and paths pass through escaped() on their way
 * into the markup, while counts are written as plain digits.
 */
#include "host/commands/stats_page.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "base/counted.h"
#include "base/log_text.h"
#include "host/common/byte_text.h"

namespace wexpost::host {
namespace {

// Text for an element or an attribute value.
std::string escaped(std::string_view text) {
    std::string out;
    // Unprintable bytes are dealt with first, so whatever that step puts in also passes through
    // the switch. Each character is looked at once, so the & of an entity added here is not
    // escaped again.
    for (const char c : escapeUnprintable(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// One bar a day, the tallest as high as the chart; each bar's title tells
// its day and value.
template <typename Value, typename Label>
std::string chart(const std::string &title, const std::map<CivilDate, LogStatistics::Day> &days,
                  Value value, Label label) {
    // The drawing is made one unit taller than kHeight because the base line lies at y = 120 and
    // half its stroke falls below that.
    constexpr double kWidth = 600, kHeight = 120, kGap = 1;
    double largest = 0;
    // Each chart is scaled to its own largest value, so heights cannot be compared between the two
    // charts.
    for (const auto &[date, day] : days) largest = std::max(largest, double(value(day)));
    std::string svg = "<h2>" + escaped(title) +
                      "</h2>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) +
                      "\" height=\"" + number(kHeight + 1) + "\" role=\"img\" aria-label=\"" +
                      escaped(title) + "\">\n";
    svg += "<line x1=\"0\" y1=\"" + number(kHeight) + "\" x2=\"" + number(kWidth) + "\" y2=\"" +
           number(kHeight) + "\" stroke=\"#888\"/>\n";
    // The width is shared among the entries of the map, not calendar days: a date without an entry
    // leaves no gap.
    const double slot = days.empty() ? kWidth : kWidth / static_cast<double>(days.size());
    double x = 0;
    for (const auto &[date, day] : days) {
        // SVG counts y downwards, so a bar starts at kHeight minus its height: with a largest
        // value of 8, a day of 2 is 30 high and starts at y = 90. If every value is 0, the test
        // avoids dividing by zero.
        const double height = largest > 0 ? kHeight * double(value(day)) / largest : 0;
        svg += "<rect x=\"" + number(x) + "\" y=\"" + number(kHeight - height) + "\" width=\"" +
               number(std::max(slot - kGap, 1.0)) + "\" height=\"" + number(height) +
               "\" fill=\"#4a7ab5\"><title>" + formatCivilDate(date) + ": " + escaped(label(day)) +
               "</title></rect>\n";
        // x adds up the unrounded slot; only the printed text is rounded, so rounding errors do
        // not build up across the chart.
        x += slot;
    }
    return svg + "</svg>\n";
}

}  // namespace

std::string statsPage(const LogStatistics &statistics) {
    std::string span = "none dated";
    // firstDay and lastDay are both empty only when no day was counted, so lastDay may be
    // dereferenced inside this branch. A single day is shown as one date, without "to".
    if (const auto first = statistics.firstDay()) {
        span = formatCivilDate(*first);
        if (*statistics.lastDay() != *first)
            span += " to " + formatCivilDate(*statistics.lastDay());
    }
    int mails = 0, files = 0;
    long long bytes = 0;
    // The totals are summed from the same rows as the requester table, so the two agree.
    for (const auto &who : statistics.requesters()) {
        mails += who.mails;
        files += who.files;
        bytes += who.bytes;
    }
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>WexPost: requests " + span +
        "</title>\n<style>body{font-family:sans-serif}td,th{padding:0 .6em}"
        "td.n{text-align:right}</style></head><body>\n<h1>Requests " +
        span + "</h1>\n<p>" + counted(mails, "request mail", "request mails") + " from " +
        counted(static_cast<long long>(statistics.requesters().size()), "requester", "requesters") +
        ", " + counted(files, "file sent", "files sent") + ", " + escaped(readableBytes(bytes)) +
        "</p>\n";
    page += chart(
        "Request mails per day", statistics.days(),
        [](const LogStatistics::Day &day) { return day.mails; },
        [](const LogStatistics::Day &day) { return counted(day.mails, "mail", "mails"); });
    page += chart(
        "Bytes sent per day", statistics.days(),
        [](const LogStatistics::Day &day) { return day.bytes; },
        [](const LogStatistics::Day &day) { return readableBytes(day.bytes); });
    page +=
        "<h2>Requesters</h2>\n<table>\n<tr><th>Requester</th><th>Mails</th><th>Denied</th>"
        "<th>Unanswered</th><th>Files</th><th>Bytes</th><th>Refused</th></tr>\n";
    for (const auto &who : statistics.requesters())
        page += "<tr><td>" + escaped(who.name) + "</td><td class=\"n\">" +
                std::to_string(who.mails) + "</td><td class=\"n\">" + std::to_string(who.denied) +
                "</td><td class=\"n\">" + std::to_string(who.notAnswered) +
                "</td><td class=\"n\">" + std::to_string(who.files) + "</td><td class=\"n\">" +
                escaped(readableBytes(who.bytes)) + "</td><td class=\"n\">" +
                std::to_string(who.refused) + "</td></tr>\n";
    page +=
        "</table>\n<h2>Files sent</h2>\n<table>\n<tr><th>File</th><th>Times</th>"
        "<th>Bytes</th></tr>\n";
    for (const auto &file : statistics.files())
        page += "<tr><td>" + escaped(file.path) + "</td><td class=\"n\">" +
                std::to_string(file.times) + "</td><td class=\"n\">" +
                escaped(readableBytes(file.bytes)) + "</td></tr>\n";
    return page + "</table>\n</body></html>\n";
}

}  // namespace wexpost::host
