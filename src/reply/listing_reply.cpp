#include "reply/listing_reply.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include "base/counted.h"
#include "base/files_bbs.h"
#include "reply/reply_texts.h"
#include "reply/reply_writer.h"

namespace wexpost {
namespace {

constexpr std::string_view kListSubject = "your list request";
constexpr std::string_view kFindSubject = "your find request";
constexpr std::size_t kNameColumn = 12;         // the longest name the file index holds
constexpr std::size_t kSizeColumn = 10;         // up to 9,999,999,999 bytes
constexpr std::size_t kAreaColumn = 5;          // up to 65535
constexpr std::size_t kShownDescription = 200;  // characters of a description line shown

std::string padRight(std::string_view text, std::size_t width) {
    std::string padded(text);
    if (padded.size() < width) padded.append(width - padded.size(), ' ');
    return padded;
}

std::string padLeft(std::string_view text, std::size_t width) {
    std::string padded = text.size() < width ? std::string(width - text.size(), ' ') : "";
    return padded += text;
}

// The local date of a time, "YYYY-MM-DD".
std::string dateOf(std::int64_t ns) {
    const auto seconds = static_cast<std::time_t>(ns / 1'000'000'000);
    std::tm local{};
    char text[11];
    if (localtime_r(&seconds, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d", &local) != 10)
        return "----------";
    return text;
}

// The texts one after the other. Replies are built by appending: GCC 12
// warns, wrongly, of an overlap where a text is put in front of a temporary
// string ("a" + f()).
template <typename... Texts>
std::string joined(const Texts &...texts) {
    std::string text;
    (text += ... += texts);
    return text;
}

// Text that came from a request or from a file, fit for a line of a reply.
std::string shown(std::string_view text) { return withoutControlCharacters(text); }

// Text in double quotes, fit for a line of a reply.
std::string quote(std::string_view text) { return joined("\"", shown(text), "\""); }

// The last lines of a listing of files: how many, and when some were left
// out, how many and how to narrow it.
std::string filesClosing(std::uint64_t total, std::uint64_t leftOut, std::string_view found,
                         std::string_view narrow) {
    if (leftOut == 0)
        return joined("\r", counted(total, "file", "files"), found,
                      "; send \"get NAME\" for one of them.\r\r");
    return joined("\r", counted(total, "file", "files"), found, ", ", std::to_string(leftOut),
                  " of them left out here:\r", narrow, ".\r\r");
}

std::string fileColumns() {
    return joined(padRight("Name", kNameColumn), "  ", padLeft("Size", kSizeColumn), "  ",
                  padRight("Date", 10), "  Description\r");
}

std::string fileLine(const ListedFile &file) {
    std::string line =
        joined(padRight(shown(file.name), kNameColumn), "  ",
               padLeft(std::to_string(file.size), kSizeColumn), "  ", dateOf(file.modifiedNs));
    if (!file.description.empty())
        line +=
            joined("  ", shown(std::string_view(file.description).substr(0, kShownDescription)));
    return line;
}

std::string areaPrefix(std::uint16_t area) {
    return joined(padLeft(std::to_string(area), kAreaColumn), "  ");
}

// A listing: a heading, one line per entry, and a closing that depends on
// how many entries were left out.
struct Listing {
    std::string_view subject;
    std::string heading;                                        // lines ended by a carriage return
    std::vector<std::string> entries;                           // without their line ends
    std::function<std::string(std::uint64_t leftOut)> closing;  // lines ended by a carriage return
};

// The entries of one message.
struct Page {
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t bytes = 0;  // of its body without the closing: heading, entries, tear line
};

// Cuts the entries into at most `bounds.messages` pages of at most the part
// size, the last one with room for the closing; what does not fit is left
// out from the end.
std::vector<Page> cutIntoPages(const Listing &listing, ListingBounds bounds) {
    const std::size_t partSize = bounds.partSize;
    std::vector<Page> pages{{0, 0, listing.heading.size() + kTearLine.size()}};
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        const std::size_t line = listing.entries[i].size() + 1;
        if (pages.back().count > 0 && pages.back().bytes + line > partSize) {
            if (pages.size() == bounds.messages) break;  // the rest is left out
            pages.push_back({i, 0, kTearLine.size()});
        }
        pages.back().count++;
        pages.back().bytes += line;
    }
    // The closing goes into the last page; when it does not fit there, into a
    // page of its own, or else in place of the last entries.
    const auto closingSize = [&] {
        const Page &last = pages.back();
        return listing.closing(listing.entries.size() - (last.first + last.count)).size();
    };
    if (pages.back().count > 0 && pages.back().bytes + closingSize() > partSize) {
        if (pages.size() < bounds.messages) {
            const Page &last = pages.back();
            pages.push_back({last.first + last.count, 0, kTearLine.size()});
        } else {
            while (pages.back().count > 1 && pages.back().bytes + closingSize() > partSize) {
                Page &last = pages.back();
                last.bytes -= listing.entries[last.first + last.count - 1].size() + 1;
                last.count--;
            }
        }
    }
    return pages;
}

ListingSent send(const RequestState &request, const Listing &listing, ListingBounds bounds) {
    ListingSent sent;
    if (bounds.messages == 0) return sent;
    dropReplyOnOutOfMemory([&] {
        const std::vector<Page> pages = cutIntoPages(listing, bounds);
        const Page &last = pages.back();
        sent.shown = last.first + last.count;
        for (std::size_t k = 0; k < pages.size(); ++k) {
            std::string body = k == 0 ? listing.heading : std::string();
            for (std::size_t i = 0; i < pages[k].count; ++i) {
                body += listing.entries[pages[k].first + i];
                body += '\r';
            }
            if (k + 1 == pages.size()) body += listing.closing(listing.entries.size() - sent.shown);
            body += kTearLine;
            std::string subject(listing.subject);
            if (pages.size() > 1)
                subject +=
                    joined(" part ", std::to_string(k + 1), "/", std::to_string(pages.size()));
            WriteReply(request, subject, body, 0);
            ++sent.messages;
        }
    });
    return sent;
}

ListingSent sendText(const RequestState &request, std::string_view subject, std::string text) {
    Listing listing{subject, std::move(text), {}, [](std::uint64_t) { return std::string(); }};
    return send(request, listing, {0, 1});
}

}  // namespace

ListingSent replyAreas(const RequestState &request, const std::vector<ListedArea> &areas,
                       ListingBounds bounds) {
    if (areas.empty())
        return sendText(request, kListSubject,
                        "You may take no files from the file areas of this system.\r\r");
    Listing listing{
        kListSubject,
        joined("The file areas you may take files from:\r\r", padLeft("Area", kAreaColumn), "  ",
               padLeft("Files", 7), "  Download path\r"),
        {},
        [](std::uint64_t leftOut) {
            return joined("\r",
                          leftOut == 0 ? std::string()
                                       : joined(counted(leftOut, "more area", "more areas"),
                                                " left out here.\r"),
                          "Send \"list N\" for the files of area N, or \"find WORDS\" "
                          "to search\rthe names and descriptions of all of them.\r\r");
        }};
    for (const ListedArea &area : areas)
        listing.entries.push_back(joined(areaPrefix(area.number),
                                         padLeft(std::to_string(area.files), 7), "  ",
                                         shown(area.downloadPath)));
    return send(request, listing, bounds);
}

ListingSent replyAreaFiles(const RequestState &request, std::uint16_t area,
                           std::string_view downloadPath, const std::vector<ListedFile> &files,
                           ListingBounds bounds) {
    const std::string number = std::to_string(area);
    if (files.empty())
        return sendText(request, kListSubject,
                        joined("Area ", number,
                               " holds no files that you may take.\rSend \"list\" for the areas "
                               "you may take files from.\r\r"));
    Listing listing{kListSubject,
                    joined("The files of area ", number, " (", shown(downloadPath),
                           ") that you may take:\r\r", fileColumns()),
                    {},
                    [total = files.size()](std::uint64_t leftOut) {
                        return filesClosing(total, leftOut, "",
                                            "send \"find WORDS\" to look for the ones you want");
                    }};
    for (const ListedFile &file : files) listing.entries.push_back(fileLine(file));
    return send(request, listing, bounds);
}

ListingSent replyFound(const RequestState &request, std::string_view words,
                       const std::vector<ListedFile> &files, ListingBounds bounds) {
    const std::string quoted = quote(words);
    if (files.empty())
        return sendText(request, kFindSubject,
                        joined("No file that you may take holds every word of ", quoted,
                               ".\rSend \"list\" for the areas you may take files from.\r\r"));
    Listing listing{
        kFindSubject,
        joined("The files that hold every word of ", quoted, " in their name\ror description:\r\r",
               padLeft("Area", kAreaColumn), "  ", fileColumns()),
        {},
        [total = files.size()](std::uint64_t leftOut) {
            return filesClosing(total, leftOut, " found",
                                "add words to your find to narrow the search");
        }};
    for (const ListedFile &file : files)
        listing.entries.push_back(joined(areaPrefix(file.area), fileLine(file)));
    return send(request, listing, bounds);
}

ListingSent replyNotAnArea(const RequestState &request, std::string_view argument) {
    return sendText(request, kListSubject,
                    joined(quote(argument),
                           " is not the number of a file area.\rSend \"list\" for the areas you "
                           "may take files from, \"list N\" for the files\rof area N.\r\r"));
}

ListingSent replyNoWords(const RequestState &request) {
    return sendText(request, kFindSubject,
                    "Your find request holds no words: write them behind \"find\",\re.g. "
                    "find nodelist\r\r");
}

}  // namespace wexpost
