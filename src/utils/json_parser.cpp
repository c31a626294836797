#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "utils/errors.h"
#include "utils/json_cursor.h"
#include "utils/json_text.h"

namespace ferrolume {
namespace {

// Fills a JSON object member by member in time linear in their number: the
// library's own insertion searches every existing key, which made reading
// an object of n members take n^2 steps. Small objects, the common case, are
// searched directly; larger ones get an index of their keys. The members are
// gathered in a vector of their own and moved into the object at the end:
// the object's members have constant keys, so each time its vector grew
// every member (with everything under it) would be copied.
class ObjectMembers {
  public:
    void put(std::string key, Json value) {
        if (Json* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        items_.emplace_back(std::move(key), std::move(value));
        if (items_.size() == INDEX_FROM_SIZE) {
            for (std::size_t i = 0; i < items_.size(); ++i)
                index_.emplace(items_[i].first, i);
        } else if (items_.size() > INDEX_FROM_SIZE) {
            index_.emplace(items_.back().first, items_.size() - 1);
        }
    }

    Json finish() {
        Json object = Json::object();
        auto& members = object.get_ref<Json::object_t&>();
        members.reserve(items_.size());
        for (auto& [key, value] : items_)
            members.emplace_back(std::move(key), std::move(value));
        return object;
    }

  private:
    static constexpr std::size_t INDEX_FROM_SIZE = 16;

    Json* find(const std::string& key) {
        if (items_.size() < INDEX_FROM_SIZE) {
            for (auto& item : items_) {
                if (item.first == key)
                    return &item.second;
            }
            return nullptr;
        }
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }

    std::vector<std::pair<std::string, Json>> items_;
    std::unordered_map<std::string, std::size_t> index_;
};

// A strict RFC 8259 reader written for the files of this program: the JSON
// library refuses the lone surrogates that other programs write for raw
// bytes, and its own parser accepts any nesting. Numbers are converted by
// the library, so they read exactly as before.
class JsonReader : private JsonCursor {
  public:
    explicit JsonReader(std::string_view text) : JsonCursor(text) {}

    Json read_document() {
        skip_byte_order_mark();
        skip_white_space();
        Json value = read_value(0);
        skip_white_space();
        if (!at_end())
            fail("texto sobrante tras el documento");
        return value;
    }

  private:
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
        if (at_number())
            return number_value(read_number_text());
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
        ObjectMembers members;
        skip_white_space();
        if (take('}')) {
            return members.finish();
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
            if (take('}')) {
                return members.finish();
            }
            expect(',');
        }
    }

    Json read_array(int depth) {
        enter(depth);
        expect('[');
        Json array = Json::array();
        skip_white_space();
        if (take(']')) {
            return array;
        }
        while (true) {
            skip_white_space();
            array.push_back(read_value(depth));
            skip_white_space();
            if (take(']')) {
                return array;
            }
            expect(',');
        }
    }

    Json read_literal(std::string_view word, Json value) {
        expect_word(word);
        return value;
    }
};

}  // namespace

Json parse_json(std::string_view text) {
    return JsonReader(text).read_document();
}

}  // namespace ferrolume
