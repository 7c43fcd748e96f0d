// The lines of a text, for the formats of both programs that are lines
// ending in a line feed: a last line without one counts too, an empty text
// has none.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace wexpost {

// One line: its characters without the line feed, where it stands and
// whether a line feed ends it (false only for a last line).
struct TextLine {
    std::string_view text;
    std::size_t number = 1;  // counted from 1
    std::size_t offset = 0;  // of its first character in the text
    bool ended = false;

    // The text without the carriage return before its line feed, if any. A
    // last line without a line feed keeps its: it may be torn there.
    std::string_view withoutCarriageReturn() const {
        return ended && text.ends_with('\r') ? text.substr(0, text.size() - 1) : text;
    }
};

// The lines in order: for (const TextLine &line : TextLines(text)).
class TextLines {
public:
    explicit TextLines(std::string_view text) : text_(text) {}

    class Iterator {
    public:
        using value_type = TextLine;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        explicit Iterator(std::string_view text) : text_(text) { take(0, 1); }

        const TextLine &operator*() const { return line_; }
        const TextLine *operator->() const { return &line_; }
        Iterator &operator++() {
            take(line_.offset + line_.text.size() + 1, line_.number + 1);
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return line_.offset >= text_.size(); }

    private:
        void take(std::size_t offset, std::size_t number) {
            line_.offset = offset;
            line_.number = number;
            if (offset >= text_.size()) return;
            const std::size_t end = text_.find('\n', offset);
            line_.ended = end != std::string_view::npos;
            line_.text = text_.substr(offset, line_.ended ? end - offset : std::string_view::npos);
        }

        std::string_view text_;
        TextLine line_;
    };

    Iterator begin() const { return Iterator(text_); }
    std::default_sentinel_t end() const { return {}; }

private:
    std::string_view text_;
};

}  // namespace wexpost
