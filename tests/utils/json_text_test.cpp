#include "utils/json_text.h"

#include <gtest/gtest.h>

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
                 "{\n  \"files\": {},\n  \"list\": [],\n  \"x\": {\n    \"y\": [\n      1,\n      2\n    ]\n  }\n}",
                 "{\"files\": {}, \"list\": [], \"x\": {\"y\": [1, 2]}}"},
        JsonCase{"accented_letters", Json("Ba\xc3\xba" "l"), "\"Ba\\u00fal\"", "\"Ba\\u00fal\""},
        JsonCase{"emoji_as_surrogate_pair", Json("\xf0\x9f\x94\x92"), "\"\\ud83d\\udd12\"",
                 "\"\\ud83d\\udd12\""},
        JsonCase{"quotes_and_backslashes", Json("a\"b\\c/d"), "\"a\\\"b\\\\c/d\"",
                 "\"a\\\"b\\\\c/d\""},
        JsonCase{"control_characters_and_del", Json(std::string("\n\r\t\b\f\x01\x1f\x7f", 8)),
                 "\"\\n\\r\\t\\b\\f\\u0001\\u001f\\u007f\"",
                 "\"\\n\\r\\t\\b\\f\\u0001\\u001f\\u007f\""},
        JsonCase{"large_integers", Json(std::int64_t{68719476704}), "68719476704", "68719476704"},
        JsonCase{"invalid_utf8_becomes_replacement_character", Json(std::string("a\xff" "b")),
                 "\"a\\ufffdb\"", "\"a\\ufffdb\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonTextRoundTrip, ParsedTextEqualsTheValueWritten) {
    Json original = Json::parse(R"({"name": "caf\u00e9 \ud83d\ude00", "n": 3, "z": null})");
    EXPECT_EQ(parse_json(dump_json_line(original)), original);
    EXPECT_EQ(parse_json(dump_json_indented(original)), original);
}

}  // namespace
}  // namespace ferrolume
