#include <string>
#include <unordered_map>
#include <utility>

#include "utils/errors.h"
#include "utils/json_text.h"
#include "utils/utf8.h"

namespace ferrolume {
namespace {

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xef\xbb\xbf";
constexpr char32_t REPLACEMENT_CHARACTER = 0xfffd;

bool is_high_surrogate(unsigned unit) {
    return unit >= 0xd800 && unit <= 0xdbff;
}
bool is_low_surrogate(unsigned unit) {
    return unit >= 0xdc00 && unit <= 0xdfff;
}
bool stands_for_raw_byte(unsigned unit) {
    return unit >= RAW_BYTE_SURROGATE_BASE + 0x80 && unit <= RAW_BYTE_SURROGATE_BASE + 0xff;
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Fills a JSON object member by member in time linear in their number: the
// library's own insertion searches every existing key, which made reading
// an object of n members take n^2 steps. Small objects, the common case, are
// searched directly; larger ones get an index of their keys.
class ObjectMembers {
  public:
    explicit ObjectMembers(Json& object) : members_(object.get_ref<Json::object_t&>()) {}

    void put(std::string key, Json value) {
        if (Json* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        members_.emplace_back(std::move(key), std::move(value));
        if (members_.size() == INDEX_FROM_SIZE) {
            for (std::size_t i = 0; i < members_.size(); ++i)
                index_.emplace(members_.begin()[static_cast<std::ptrdiff_t>(i)].first, i);
        } else if (members_.size() > INDEX_FROM_SIZE) {
            index_.emplace(members_.back().first, members_.size() - 1);
        }
    }

  private:
    static constexpr std::size_t INDEX_FROM_SIZE = 16;

    Json* find(const std::string& key) {
        if (members_.size() < INDEX_FROM_SIZE) {
            for (auto& member : members_) {
                if (member.first == key)
                    return &member.second;
            }
            return nullptr;
        }
        const auto it = index_.find(key);
        return it == index_.end()
                   ? nullptr
                   : &members_.begin()[static_cast<std::ptrdiff_t>(it->second)].second;
    }

    Json::object_t& members_;
    std::unordered_map<std::string, std::size_t> index_;
};

// A strict RFC 8259 reader written for the files of this program: the JSON
// library refuses the lone surrogates that other programs write for raw
// bytes, and its own parser accepts any nesting. Numbers are converted by
// the library, so they read exactly as before.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    Json read_document() {
        if (text_.starts_with(UTF8_BYTE_ORDER_MARK))
            pos_ = UTF8_BYTE_ORDER_MARK.size();
        skip_white_space();
        Json value = read_value(0);
        skip_white_space();
        if (pos_ != text_.size())
            fail("texto sobrante tras el documento");
        return value;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw InvalidArgumentError("JSON no válido en la posición " + std::to_string(pos_) + ": " +
                                   what + ".");
    }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }

    void expect(char c) {
        if (peek() != c)
            fail(std::string("se esperaba '") + c + "'");
        ++pos_;
    }

    void skip_white_space() {
        while (!at_end()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++pos_;
        }
    }

    Json read_value(int depth) {
        switch (peek()) {
            case '{':
                return read_object(depth + 1);
            case '[':
                return read_array(depth + 1);
            case '"':
                return Json(read_string());
            case 't':
                return read_literal("true", Json(true));
            case 'f':
                return read_literal("false", Json(false));
            case 'n':
                return read_literal("null", Json(nullptr));
            default:
                break;
        }
        if (peek() == '-' || is_digit(peek()))
            return read_number();
        fail(at_end() ? "fin inesperado del texto" : "valor no reconocido");
    }

    void enter(int depth) const {
        if (depth > MAX_JSON_NESTING_DEPTH) {
            fail("anidamiento de más de " + std::to_string(MAX_JSON_NESTING_DEPTH) + " niveles");
        }
    }

    Json read_object(int depth) {
        enter(depth);
        expect('{');
        Json object = Json::object();
        ObjectMembers members(object);
        skip_white_space();
        if (peek() == '}') {
            ++pos_;
            return object;
        }
        while (true) {
            skip_white_space();
            if (peek() != '"')
                fail("se esperaba una clave entre comillas");
            std::string key = read_string();
            skip_white_space();
            expect(':');
            skip_white_space();
            // A repeated key keeps its first place and takes the last value,
            // as the JSON library's own reader does.
            members.put(std::move(key), read_value(depth));
            skip_white_space();
            if (peek() == '}') {
                ++pos_;
                return object;
            }
            expect(',');
        }
    }

    Json read_array(int depth) {
        enter(depth);
        expect('[');
        Json array = Json::array();
        skip_white_space();
        if (peek() == ']') {
            ++pos_;
            return array;
        }
        while (true) {
            skip_white_space();
            array.push_back(read_value(depth));
            skip_white_space();
            if (peek() == ']') {
                ++pos_;
                return array;
            }
            expect(',');
        }
    }

    Json read_literal(std::string_view word, Json value) {
        if (text_.substr(pos_, word.size()) != word)
            fail("valor no reconocido");
        pos_ += word.size();
        return value;
    }

    void skip_digits() {
        while (is_digit(peek()))
            ++pos_;
    }

    Json read_number() {
        const std::size_t start = pos_;
        if (peek() == '-')
            ++pos_;
        if (peek() == '0') {
            ++pos_;
        } else if (is_digit(peek())) {
            skip_digits();
        } else {
            fail("número mal formado");
        }
        if (peek() == '.') {
            ++pos_;
            if (!is_digit(peek()))
                fail("número mal formado");
            skip_digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-')
                ++pos_;
            if (!is_digit(peek()))
                fail("número mal formado");
            skip_digits();
        }
        try {
            return Json::parse(text_.substr(start, pos_ - start));
        } catch (const Json::exception& error) {
            fail(std::string("número fuera de rango (") + error.what() + ")");
        }
    }

    unsigned read_hex_unit() {
        if (pos_ + 4 > text_.size())
            fail("escape \\u incompleto");
        unsigned unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text_[pos_++];
            unit <<= 4;
            if (c >= '0' && c <= '9') {
                unit |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                unit |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                unit |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                fail("escape \\u con dígitos no hexadecimales");
            }
        }
        return unit;
    }

    // After "\u" and a high surrogate: the low half, when "\uDC00".."\uDFFF"
    // follows; otherwise nothing is consumed.
    std::optional<unsigned> read_low_half() {
        if (text_.substr(pos_, 2) != "\\u")
            return std::nullopt;
        const std::size_t mark = pos_;
        pos_ += 2;
        const unsigned unit = read_hex_unit();
        if (is_low_surrogate(unit))
            return unit;
        pos_ = mark;
        return std::nullopt;
    }

    void read_unicode_escape(std::string& out) {
        const unsigned unit = read_hex_unit();
        if (is_high_surrogate(unit)) {
            if (const auto low = read_low_half()) {
                append_utf8(out, 0x10000 + ((unit - 0xd800) << 10) + (*low - 0xdc00));
            } else {
                append_utf8(out, REPLACEMENT_CHARACTER);
            }
        } else if (stands_for_raw_byte(unit)) {
            out.push_back(static_cast<char>(unit - RAW_BYTE_SURROGATE_BASE));
        } else if (is_low_surrogate(unit)) {
            append_utf8(out, REPLACEMENT_CHARACTER);
        } else {
            append_utf8(out, unit);
        }
    }

    void read_escape(std::string& out) {
        if (at_end())
            fail("escape incompleto");
        const char c = text_[pos_++];
        switch (c) {
            case '"':
                out.push_back('"');
                return;
            case '\\':
                out.push_back('\\');
                return;
            case '/':
                out.push_back('/');
                return;
            case 'b':
                out.push_back('\b');
                return;
            case 'f':
                out.push_back('\f');
                return;
            case 'n':
                out.push_back('\n');
                return;
            case 'r':
                out.push_back('\r');
                return;
            case 't':
                out.push_back('\t');
                return;
            case 'u':
                read_unicode_escape(out);
                return;
            default:
                --pos_;
                fail("escape desconocido");
        }
    }

    std::string read_string() {
        expect('"');
        std::string out;
        while (true) {
            if (at_end())
                fail("texto sin cerrar");
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c == '\\') {
                ++pos_;
                read_escape(out);
            } else if (c < 0x20) {
                fail("carácter de control sin escapar en un texto");
            } else {
                const std::size_t start = pos_;
                if (!decode_utf8(text_, pos_))
                    fail("texto que no es UTF-8");
                out.append(text_.substr(start, pos_ - start));
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

Json parse_json(std::string_view text) {
    return JsonReader(text).read_document();
}

}  // namespace ferrolume
