/*
 * Checks the JSON writer and reader both separately and against each other. Tables pin the
 * indented and one-line output, the values read from accepted texts, and the texts refused with
 * InvalidArgumentError. The round-trip tests feed the writer's output back to parse_json,
 * including strings that are not valid UTF-8, and compare a large object with the JSON library's
 * own reader. Two helpers build nested input for the depth bound, which the reading and refusing
 * tables approach from either side.
 */
#include "utils/json_text.h"

#include <gtest/gtest.h>

#include "utils/errors.h"

namespace ferrolume {
namespace {

struct JsonCase {
    const char* name;
    Json value;
    const char* indented;
    const char* line;
};

class JsonTextTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonTextTest, WritesTheExactTextualForms) {
    const JsonCase& c = GetParam();
    EXPECT_EQ(dump_json_indented(c.value), c.indented);
    EXPECT_EQ(dump_json_line(c.value), c.line);
}

// The keys go in as b, a, c, so a container or writer that sorted them would put "a" first and
// fail the row.
Json object_in_order() {
    Json j = Json::object();
    j["b"] = 1;
    j["a"] = nullptr;
    j["c"] = true;
    return j;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, JsonTextTest,
    ::testing::Values(
        JsonCase{"keys_keep_insertion_order", object_in_order(),
                 "{\n  \"b\": 1,\n  \"a\": null,\n  \"c\": true\n}",
                 "{\"b\": 1, \"a\": null, \"c\": true}"},
        JsonCase{"nested_and_empty",
                 Json::parse(R"({"files": {}, "list": [], "x": {"y": [1, 2]}})"),
                 "{\n  \"files\": {},\n  \"list\": [],\n  \"x\": {\n    \"y\": [\n      1,\n      "
                 "2\n    ]\n  }\n}",
                 "{\"files\": {}, \"list\": [], \"x\": {\"y\": [1, 2]}}"},
        JsonCase{"accented_letters",
                 Json("Ba\xc3\xba"
                      "l"),
                 "\"Ba\\u00fal\"", "\"Ba\\u00fal\""},
        JsonCase{"emoji_as_surrogate_pair", Json("\xf0\x9f\x94\x92"), "\"\\ud83d\\udd12\"",
                 "\"\\ud83d\\udd12\""},
        JsonCase{"quotes_and_backslashes", Json("a\"b\\c/d"), "\"a\\\"b\\\\c/d\"",
                 "\"a\\\"b\\\\c/d\""},
        JsonCase{"control_characters_and_del", Json(std::string("\n\r\t\b\f\x01\x1f\x7f", 8)),
                 "\"\\n\\r\\t\\b\\f\\u0001\\u001f\\u007f\"",
                 "\"\\n\\r\\t\\b\\f\\u0001\\u001f\\u007f\""},
        JsonCase{"large_integers", Json(std::int64_t{68719476704}), "68719476704", "68719476704"},
        JsonCase{"bytes_not_utf8_become_raw_byte_escapes",
                 Json(std::string("caf\xe9.txt \xe2\x82 \xed\xb2\x80 \xc0\xaf")),
                 "\"caf\\udce9.txt \\udce2\\udc82 \\udced\\udcb2\\udc80 \\udcc0\\udcaf\"",
                 "\"caf\\udce9.txt \\udce2\\udc82 \\udced\\udcb2\\udc80 \\udcc0\\udcaf\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonTextRoundTrip, EveryByteStringReadsBackByteExactly) {
    std::string all_bytes;
    // The counter is an int because an eight-bit one would wrap before reaching 256 and the loop
    // would not end.
    for (int byte = 0; byte < 256; ++byte)
        all_bytes.push_back(static_cast<char>(byte));
    const std::string mixed = "caf\xe9 \xc3\xa9 \xf0\x9f\x94\x92 \xff\xfe \xe2\x82";
    for (const std::string& text : {all_bytes, mixed}) {
        // The library turns a list of pairs that start with strings into an object, so the text is
        // tried both as a value and as a key.
        const Json value = {{"name", text}, {text, 1}};
        const Json read = parse_json(dump_json_line(value));
        EXPECT_EQ(read.at("name").get<std::string>(), text);
        EXPECT_EQ(read.begin().key(), "name");
        EXPECT_TRUE(read.contains(text));
    }
}

TEST(JsonTextRoundTrip, ParsedTextEqualsTheValueWritten) {
    Json original = Json::parse(R"({"name": "caf\u00e9 \ud83d\ude00", "n": 3, "z": null})");
    EXPECT_EQ(parse_json(dump_json_line(original)), original);
    EXPECT_EQ(parse_json(dump_json_indented(original)), original);
}

// Objects with thousands of members (a manifest's files) read in order,
// with a repeated key keeping its first place and its last value, exactly
// as the JSON library's own reader gives them.
TEST(JsonTextRoundTrip, LargeObjectsReadAsTheLibraryReadsThem) {
    std::string text = "{";
    for (int i = 0; i < 5000; ++i) {
        // 7919 shares no factor with 4000, so the first 4000 steps visit each key once in
        // scattered order, and steps 4000 to 4999 repeat the keys of steps 0 to 999. Key 0, for
        // example, comes at steps 0 and 4000, so it stays first and ends as [4000].
        const int key = (i * 7919) % 4000;  // 1000 keys come twice
        text += (i == 0 ? "\"" : ", \"") + std::to_string(key) + "\": [" + std::to_string(i) + "]";
    }
    text += "}";
    const Json read = parse_json(text);
    const Json expected = Json::parse(text);
    ASSERT_EQ(read.size(), 4000u);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(dump_json_line(read), dump_json_line(expected));
}

struct ReadCase {
    const char* name;
    std::string text;
    Json expected;
};

class JsonReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonReadTest, ReadsTheValue) {
    const ReadCase& c = GetParam();
    const Json read = parse_json(c.text);
    // The library treats 1 and 1.0 as equal, so this comparison alone would let a wrong number
    // type through.
    EXPECT_EQ(read, c.expected);
    EXPECT_EQ(dump_json_line(read), dump_json_line(c.expected));  // same types, same key order
}

// Depth counts the innermost empty array as level one: a depth of 3 gives [[[]]]. A depth below 1
// still gives [].
Json nested_arrays(int depth) {
    Json value = Json::array();
    for (int level = 1; level < depth; ++level)
        value = Json::array({std::move(value)});
    return value;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonReadTest,
    ::testing::Values(
        ReadCase{"lone_low_surrogate_is_the_raw_byte", R"(["caf\udce9.txt", "\uDC80\udcff"])",
                 Json::array({std::string("caf\xe9.txt"), std::string("\x80\xff")})},
        ReadCase{"raw_byte_in_a_key", R"({"caf\udce9": 1})",
                 Json::object({{std::string("caf\xe9"), 1}})},
        ReadCase{"surrogate_pair_is_one_character", R"("\ud83d\udd12")", Json("\xf0\x9f\x94\x92")},
        ReadCase{"pair_ending_in_dc80_is_a_character", R"("\udbff\udc80")",
                 Json("\xf4\x8f\xb2\x80")},
        ReadCase{
            "other_lone_surrogates_are_replaced",
            R"(["\ud800", "\udc00", "\udc7f", "\udd00", "\udfff", "\ud800\u0041", "\ud800\ud800"])",
            Json::array({"\xef\xbf\xbd", "\xef\xbf\xbd", "\xef\xbf\xbd", "\xef\xbf\xbd",
                         "\xef\xbf\xbd",
                         "\xef\xbf\xbd"
                         "A",
                         "\xef\xbf\xbd\xef\xbf\xbd"})},
        ReadCase{"escapes_and_raw_utf8", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\xc3\xba\\u0000\"",
                 Json(std::string("\"\\/\b\f\n\r\t\xc3\xa9\xc3\xba\0", 13))},
        ReadCase{"byte_order_mark_at_the_start_is_skipped", "\xef\xbb\xbf {\"a\": [1]}",
                 Json::object({{"a", Json::array({1})}})},
        ReadCase{"repeated_key_keeps_first_place_and_last_value", R"({"a": 1, "b": 2, "a": 3})",
                 Json::object({{"a", 3}, {"b", 2}})},
        ReadCase{
            "numbers_as_the_library_reads_them",
            R"([0, -0, 12, -7, 18446744073709551615, 9223372036854775808, -9223372036854775808, 1.5, -2e3, 1E+2, 18446744073709551616])",
            Json::parse(
                R"([0, -0, 12, -7, 18446744073709551615, 9223372036854775808, -9223372036854775808, 1.5, -2e3, 1E+2, 18446744073709551616])")},
        ReadCase{"nesting_at_the_bound", nested_arrays(MAX_JSON_NESTING_DEPTH).dump(),
                 nested_arrays(MAX_JSON_NESTING_DEPTH)}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds the text directly, without a value that deep in memory. A depth of 2 gives {"a":{"a":1}}.
std::string deep_objects(int depth) {
    std::string text;
    for (int level = 0; level < depth; ++level)
        text += "{\"a\":";
    text += "1";
    text.append(static_cast<std::size_t>(depth), '}');
    return text;
}

struct RefusedCase {
    const char* name;
    std::string text;
};

class JsonRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

// Excessive depth has to end in this exception too; a reader that recursed without a bound could
// run out of stack on the 100000-level rows.
TEST_P(JsonRefusedTest, RaisesInvalidArgument) {
    EXPECT_THROW(parse_json(GetParam().text), InvalidArgumentError);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonRefusedTest,
    ::testing::Values(
        RefusedCase{"one_level_too_deep", nested_arrays(MAX_JSON_NESTING_DEPTH + 1).dump()},
        RefusedCase{"objects_100000_deep", deep_objects(100000)},
        RefusedCase{"arrays_100000_deep", std::string(100000, '[') + std::string(100000, ']')},
        RefusedCase{"unclosed_arrays_100000_deep", std::string(100000, '[')},
        RefusedCase{"brackets_inside_texts_do_not_hide_depth",
                    "[\"]]]\"," + nested_arrays(MAX_JSON_NESTING_DEPTH).dump() + "]"},
        RefusedCase{"raw_byte_not_utf8", "\"caf\xe9\""},
        RefusedCase{"encoded_surrogate", "\"\xed\xb2\x80\""},
        RefusedCase{"overlong_encoding", "\"\xc0\xaf\""},
        RefusedCase{"raw_control_character", "\"a\nb\""},
        RefusedCase{"unknown_escape", R"("\x41")"},
        RefusedCase{"short_unicode_escape", R"("\u12")"}, RefusedCase{"trailing_comma", "[1, 2,]"},
        RefusedCase{"trailing_text", "{} {}"},
        RefusedCase{"second_byte_order_mark", "\xef\xbb\xbf\xef\xbb\xbf{}"},
        RefusedCase{"leading_zero", "012"}, RefusedCase{"bare_fraction", "1."},
        RefusedCase{"single_quotes", "{'a': 1}"}, RefusedCase{"empty_text", ""},
        RefusedCase{"unclosed_text", "\"abc"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrolume
