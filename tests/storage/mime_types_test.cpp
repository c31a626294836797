/*
 * Checks the guess of a MIME type from a file name alone; no file is opened. A table pairs names
 * with expected types, and one parameterised test compares them, covering letter case, several
 * suffixes and the fallback for names without a known extension.
 */
#include "storage/mime_types.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrolume {
namespace {

struct MimeCase {
    const char* name;
    const char* file_name;
    const char* expected;
};

class MimeTypeForName : public ::testing::TestWithParam<MimeCase> {};

TEST_P(MimeTypeForName, LooksUpTheLowerCasedExtension) {
    EXPECT_EQ(mime_type_for_name(GetParam().file_name), GetParam().expected);
}

// In ".pdf" the leading dot starts the name and marks no extension, and "archivo." has nothing
// after its dot; both get application/octet-stream.
INSTANTIATE_TEST_SUITE_P(
    Names, MimeTypeForName,
    ::testing::Values(MimeCase{"pdf", "informe.pdf", "application/pdf"},
                      MimeCase{"upper_case", "FOTO.JPG", "image/jpeg"},
                      MimeCase{"last_suffix_counts", "copia.tar.gz", "application/gzip"},
                      MimeCase{"text", "notas.txt", "text/plain"},
                      MimeCase{"docx", "carta.docx",
                               "application/"
                               "vnd.openxmlformats-officedocument.wordprocessingml.document"},
                      MimeCase{"no_extension", "notas", "application/octet-stream"},
                      MimeCase{"unknown", "datos.xyz123", "application/octet-stream"},
                      MimeCase{"dot_file", ".pdf", "application/octet-stream"},
                      MimeCase{"trailing_dot", "archivo.", "application/octet-stream"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrolume
