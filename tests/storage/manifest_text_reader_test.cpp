// The direct manifest reader against the general one (parse_json, then
// VaultManifest::from_dict): for every text, the same records or the same
// error, and the direct path really taken for the shapes this program writes.
#include "storage/manifest_text_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "utils/json_text.h"

namespace ferrolume {
namespace {

// ID_A is inserted first and ID_B last. The cases rely on this order, since a replacement changes
// the first match in the text.
constexpr const char* ID_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* ID_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Both entries share their sizes, digest and date, so replacing one of those values hits the entry
// of ID_A and leaves that of ID_B as it was.
FileEntry entry(const std::string& id, std::string name, std::optional<std::string> mime) {
    FileEntry e;
    e.id = id;
    e.original_name = std::move(name);
    e.original_size = 123456;
    e.encrypted_size = 123484;
    e.sha256 = std::string(64, 'c');
    e.added_at = "2026-03-04T05:06:07.000000+00:00";
    e.mime_type = std::move(mime);
    return e;
}

// Names with everything the writer escapes: non-ASCII, beyond U+FFFF, a
// quote, a backslash, a control character, DEL and a byte that is not UTF-8.
VaultManifest sample_manifest() {
    VaultManifest manifest;
    manifest.vault_id = "bd1f5a1e-4c8e-4a5e-9f4b-2b7b3f0c9d11";
    manifest.vault_name = "Baúl \"de\" pruebas";
    manifest.created_at = "2026-01-01T00:00:00.000000+00:00";
    manifest.updated_at = std::nullopt;
    manifest.files.insert_or_assign(
        ID_A, entry(ID_A, "Año ñ \xf0\x9f\x98\x80 \\ \n\x7f \xff.txt", "text/plain"));
    // Being last and without a MIME type, this entry supplies the null that missing_mime_type
    // removes and the closing "}}}" that repeated_entry extends.
    manifest.files.insert_or_assign(ID_B, entry(ID_B, "informe.pdf", std::nullopt));
    return manifest;
}

// The records as text (every field, in order), or the error's kind and message.
std::string outcome(const std::function<VaultManifest()>& read) {
    try {
        const VaultManifest manifest = read();
        // The key and id pairs are added to the JSON text so that an entry filed under a key other
        // than its own id shows up as a difference.
        std::string text = manifest.to_json_line();
        for (const auto& [key, file] : manifest.files)
            text += "|" + key + "=" + file.id;
        return text;
    } catch (const std::exception& error) {
        // The type name need not be readable or portable: both outcomes come from the same program
        // and are just compared with each other.
        return std::string("error ") + typeid(error).name() + ": " + error.what();
    }
}

// Changes the first occurrence alone. A pattern that is not found fails the case, so that a
// changed sample cannot quietly turn it into a test of the unmodified text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The text with one top-level member set to `value`.
std::string with_member(const std::string& text, const char* key, Json value) {
    // Goes through the general parser and writer, so the result keeps the one-line layout and
    // differs from the input in that member.
    Json document = parse_json(text);
    document[key] = std::move(value);
    return dump_json_line(document);
}

struct ReaderCase {
    const char* name;
    // Builds the input from the sample's one-line text. A case may ignore that text, as
    // not_an_object does.
    std::function<std::string(const std::string& written)> text;
    bool usual;  // read directly, without the general path
};

class ManifestTextReader : public ::testing::TestWithParam<ReaderCase> {};

// Each case states no expected records or error: the general reader's outcome is the reference,
// and the table adds just whether the direct reader should accept the text.
TEST_P(ManifestTextReader, ReadsAsTheGeneralReaderDoes) {
    const std::string text = GetParam().text(sample_manifest().to_json_line());
    const std::string general = outcome([&] { return VaultManifest::from_dict(parse_json(text)); });
    EXPECT_EQ(outcome([&] { return read_manifest_text(text); }), general);
    // read_usual_manifest gives no value for a text it leaves to the general reader. Checking this
    // separately matters because the comparison above would also pass if the direct path were
    // never taken.
    EXPECT_EQ(read_usual_manifest(text).has_value(), GetParam().usual) << general;
}

// The start of the first entry, up to where its id value begins. Appending a value to it lets a
// case reach the id inside the record without touching the equal text used as the key.
const std::string A_ENTRY = std::string("\"") + ID_A + "\": {\"id\": ";

INSTANTIATE_TEST_SUITE_P(
    Texts, ManifestTextReader,
    ::testing::Values(
        ReaderCase{"as_written", [](const std::string& t) { return t; }, true},
        ReaderCase{"indented",
                   [](const std::string& t) { return dump_json_indented(parse_json(t)); }, true},
        ReaderCase{"files_first",
                   [](const std::string& t) {
                       Json j = parse_json(t);
                       Json reordered = Json::object();
                       // Inserting "files" first fixes its place at the front. The loop assigns it
                       // again, which replaces the value without moving it, and adds the other
                       // members behind it.
                       reordered["files"] = j["files"];
                       for (const auto& [key, value] : j.items())
                           reordered[key] = value;
                       return dump_json_line(reordered);
                   },
                   true},
        ReaderCase{"no_files",
                   [](const std::string& t) { return with_member(t, "files", Json::object()); },
                   true},
        ReaderCase{"negative_zero_and_long_sizes",
                   [](const std::string& t) {
                       // The inner call turns the first original size into -0, the outer one the
                       // first encrypted size into 10^18, which has 19 digits and still fits a
                       // signed 64-bit integer. Such a text must be left to the general reader.
                       return replaced(replaced(t, "123456", "-0"), "123484",
                                       "1000000000000000000");
                   },
                   false},
        ReaderCase{"negative_size",
                   [](const std::string& t) { return replaced(t, "123456", "-17"); }, true},
        ReaderCase{"size_beyond_64_bits",
                   [](const std::string& t) {
                       // This is 2^63, one more than the largest signed 64-bit integer.
                       return replaced(t, "123456", "9223372036854775808");
                   },
                   false},
        ReaderCase{"fractional_size",
                   [](const std::string& t) { return replaced(t, "123456", "1.5"); }, false},
        ReaderCase{"size_as_text",
                   [](const std::string& t) { return replaced(t, "123456", "\"123456\""); },
                   false},
        ReaderCase{"missing_sha256",
                   [](const std::string& t) {
                       // The comma and space after the value go too, so the text stays valid JSON
                       // and a missing member is its one defect.
                       return replaced(t, "\"sha256\": \"" + std::string(64, 'c') + "\", ", "");
                   },
                   false},
        ReaderCase{"missing_mime_type",
                   [](const std::string& t) { return replaced(t, ", \"mime_type\": null", ""); },
                   true},
        ReaderCase{"repeated_entry",
                   [](const std::string& t) {
                       // The first "}}}" is the end of the text, closing the last entry, the files
                       // and the manifest. The new text closes that entry, adds a second one under
                       // ID_A and closes the rest again. Its name, "otra", would show in the
                       // outcome which of the two was kept.
                       return replaced(t, "}}}", std::string("}, \"") + ID_A +
                                                     "\": {\"id\": \"x\", \"original_name\": "
                                                     "\"otra\", \"original_size\": 1, "
                                                     "\"encrypted_size\": 29, \"sha256\": \"d\", "
                                                     "\"added_at\": \"x\"}}}");
                   },
                   false},
        ReaderCase{"repeated_field",
                   [](const std::string& t) {
                       // The two values differ, so the outcome tells which one the general reader
                       // keeps.
                       return replaced(t, "\"original_name\": \"informe.pdf\"",
                                       "\"original_name\": \"a\", \"original_name\": \"b\"");
                   },
                   false},
        ReaderCase{"unknown_field",
                   [](const std::string& t) {
                       // The unknown value holds an array with an object inside, not a plain
                       // scalar.
                       return replaced(t, "\"original_name\": \"informe.pdf\"",
                                       "\"original_name\": \"informe.pdf\", \"extra\": [1, {}]");
                   },
                   false},
        ReaderCase{"unknown_member",
                   [](const std::string& t) { return replaced(t, "{", "{\"version\": 2, "); },
                   false},
        ReaderCase{"id_differs_from_key",
                   [](const std::string& t) {
                       // Just the id inside the record changes; the map key stays ID_A. This is
                       // still a usual text, so the direct reader has to settle the mismatch
                       // exactly as the general one does.
                       return replaced(t, A_ENTRY + "\"" + ID_A, A_ENTRY + "\"" + ID_B);
                   },
                   true},
        ReaderCase{"id_not_text",
                   [](const std::string& t) {
                       return replaced(t, A_ENTRY + "\"" + ID_A + "\"", A_ENTRY + "7");
                   },
                   false},
        ReaderCase{"entry_not_object",
                   [](const std::string& t) {
                       // ID_A now maps to an array, and its former record moves under the key "z",
                       // which keeps the brackets balanced and the text valid JSON.
                       return replaced(t, A_ENTRY, std::string("\"") + ID_A + "\": [1], \"z\": {\"id\": ");
                   },
                   false},
        ReaderCase{"files_not_object",
                   [](const std::string& t) { return with_member(t, "files", Json::array()); },
                   false},
        ReaderCase{"vault_name_null",
                   [](const std::string& t) { return with_member(t, "vault_name", nullptr); },
                   true},
        ReaderCase{"vault_id_null",
                   [](const std::string& t) { return with_member(t, "vault_id", nullptr); },
                   false},
        ReaderCase{"byte_order_mark",
                   [](const std::string& t) { return "\xef\xbb\xbf" + t; }, false},
        ReaderCase{"cut_short",
                   [](const std::string& t) { return t.substr(0, t.size() / 2); }, false},
        ReaderCase{"trailing_text", [](const std::string& t) { return t + " x"; }, false},
        ReaderCase{"not_an_object", [](const std::string&) { return std::string("[1]"); },
                   false},
        ReaderCase{"not_utf8_inside_a_text",
                   [](const std::string& t) { return replaced(t, "informe", "inf\xc3orme"); },
                   false},
        ReaderCase{"deep_unknown_member",
                   [](const std::string& t) {
                       // The first "{" is the one that opens the manifest, so a hundred nested
                       // arrays become its first member, properly closed and followed by the usual
                       // ones.
                       return replaced(t, "{", "{\"x\": " + std::string(100, '[') +
                                                   std::string(100, ']') + ", ");
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrolume
