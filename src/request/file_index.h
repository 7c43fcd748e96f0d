// The file index of the file base ("maxfiles"): which area holds a file.
// Its layout is in base/file_base_format.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_identity.h"
#include "request/trigram_index.h"

namespace wexpost {

// The area number of the first index record whose name equals `name` (in any
// case); nullopt when none does or the index cannot be read.
std::optional<std::uint16_t> lookupFileIndex(std::string_view name);

// A name of the file index with the area that a lookup of it gives.
struct IndexedName {
    std::string_view name;  // as the record holds it
    std::string_view key;   // the name in lower case
    std::uint16_t area = 0;
};

// The names of the file index as a listing reads them: each name once, with
// the area of its first record (each file that lookupFileIndex can find,
// where it finds it), numbered in the order of the lower-cased names as
// strings compare them.
class IndexedNames {
public:
    // `names` in that order; their texts are copied.
    IndexedNames(const std::vector<IndexedName> &names, std::optional<FileIdentity> keptAs);

    std::size_t size() const { return names_.size(); }
    const IndexedName &at(std::size_t number) const { return names_[number]; }
    // The number of the name whose lower-case form is `key`.
    std::optional<std::size_t> numberOf(std::string_view key) const;
    // The areas the names are placed in, each once, ascending.
    const std::vector<std::uint16_t> &areas() const { return areas_; }
    // The names' lower-case forms, indexed for a find (built at its first use).
    const TrigramIndex &keys() const;
    // The identity of the index file these names stay true for, when they are
    // kept between mails; nullopt when they were read for one use only.
    const std::optional<FileIdentity> &keptAs() const { return keptAs_; }

private:
    std::string text_;                // every name and key, one after the other
    std::vector<IndexedName> names_;  // views into text_
    std::vector<std::uint16_t> areas_;
    std::optional<FileIdentity> keptAs_;
    mutable std::unique_ptr<TrigramIndex> keys_;
};

// The names of the file index, kept with it while the index file is
// unchanged. Null when the index cannot be read or is too large to be taken
// in.
std::shared_ptr<const IndexedNames> indexedNames();

}  // namespace wexpost
