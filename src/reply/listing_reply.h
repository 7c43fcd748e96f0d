// The replies of the list and find commands: what a requester may take from
// the file base, laid out one entry a line and cut into as many messages as
// it needs, each of at most the part size, the last one saying how many
// entries did not fit into the messages the mail may still have.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/request_state.h"

namespace wexpost {

// A file that a listing shows.
struct ListedFile {
    std::uint16_t area = 0;
    std::string name;  // as the requester writes it behind "get"
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // since 1970, shown as the local date
    std::string description;      // its first line; empty when there is none
};

// A file area that a listing shows.
struct ListedArea {
    std::uint16_t number = 0;
    std::string downloadPath;
    std::uint64_t files = 0;  // that the requester may take
};

// What a listing may take of the mail: the longest body of a message (the
// part size; a message holds at least one entry, however long) and the
// number of messages (at least 1).
struct ListingBounds {
    std::uint32_t partSize = 0;
    std::uint64_t messages = 1;
};

// What a listing sent: messages written (counted whether or not the host
// took them) and entries shown.
struct ListingSent {
    std::uint64_t messages = 0;
    std::uint64_t shown = 0;
};

// "your list request": the areas, each with its download path and how many
// files the requester may take from it.
ListingSent replyAreas(const RequestState &request, const std::vector<ListedArea> &areas,
                       ListingBounds bounds);

// "your list request": the files of one area. `downloadPath` is shown only
// when there are files.
ListingSent replyAreaFiles(const RequestState &request, std::uint16_t area,
                           std::string_view downloadPath, const std::vector<ListedFile> &files,
                           ListingBounds bounds);

// "your find request": the files found for the words, each with its area.
ListingSent replyFound(const RequestState &request, std::string_view words,
                       const std::vector<ListedFile> &files, ListingBounds bounds);

// One message each: a list argument that is not an area number, and a find
// without words.
ListingSent replyNotAnArea(const RequestState &request, std::string_view argument);
ListingSent replyNoWords(const RequestState &request);

}  // namespace wexpost
