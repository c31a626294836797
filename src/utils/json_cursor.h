#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json_text.h"

namespace ferrolume {

// The pieces of the strict JSON reader (parse_json), for readers that build
// their own records straight from the text instead of through a Json value:
// they read strings and numbers exactly as parse_json does and fail with the
// same InvalidArgumentError.
class JsonCursor {
  public:
    explicit JsonCursor(std::string_view text) : text_(text) {}

    [[noreturn]] void fail(const std::string& what) const;

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    // Moves past `c` when it is next; false (and nothing consumed) otherwise.
    bool take(char c) {
        if (peek() != c)
            return false;
        ++pos_;
        return true;
    }
    bool at_number() const { return peek() == '-' || (peek() >= '0' && peek() <= '9'); }
    void expect(char c);
    void skip_white_space();
    // A UTF-8 byte-order mark at the very start is skipped.
    void skip_byte_order_mark();
    // Consumes `word` (true, false, null) or fails.
    void expect_word(std::string_view word);

    std::string read_string();
    // The text of one number, checked against the JSON grammar.
    std::string_view read_number_text();
    // The value the JSON library gives a number's text.
    Json number_value(std::string_view number) const;

  private:
    void skip_digits();
    unsigned read_hex_unit();
    std::optional<unsigned> read_low_half();
    void read_unicode_escape(std::string& out);
    void read_escape(std::string& out);
    void append_plain_run(std::string& out);

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace ferrolume
