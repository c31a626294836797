/*
 * Finds a MIME type from a file name alone: the extension is cut out, put in lower case and looked
 * up in a constant table. A name without an extension and one with an unknown extension both end
 * at the default type, so there is no error for a caller to handle. The file itself is never
 * opened, so the result says nothing about its content.
 */
#include "storage/mime_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace ferrolume {
namespace {

// Keys are in lower case and without the dot, because the lookup compares them for equality; "JPG"
// or ".jpg" as a key would never match. The size is part of the type, so a new row needs a higher
// number, and a number set too high would leave empty pairs at the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 56> MIME_TABLE{{
    {"7z", "application/x-7z-compressed"},
    {"aac", "audio/aac"},
    {"avi", "video/x-msvideo"},
    {"bmp", "image/bmp"},
    {"bz2", "application/x-bzip2"},
    {"c", "text/x-c"},
    {"cpp", "text/x-c++src"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"epub", "application/epub+zip"},
    {"flac", "audio/flac"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"h", "text/x-c"},
    {"heic", "image/heic"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"key", "application/pgp-keys"},
    {"m4a", "audio/mp4"},
    {"md", "text/markdown"},
    {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"py", "text/x-python"},
    {"rar", "application/vnd.rar"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"txt", "text/plain"},
    {"wav", "audio/x-wav"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"zip", "application/zip"},
}};

// The part after the last dot; a name whose only dot is its first character
// (".bashrc") has no extension.
std::string lower_case_extension(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    // "archive.tar.gz" gives "gz". A name that ends in a dot gives an empty text, as substr may
    // start at the very end.
    std::string extension(file_name.substr(dot + 1));
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which non-ASCII bytes can be where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

std::string mime_type_for_name(std::string_view file_name) {
    const std::string extension = lower_case_extension(file_name);
    if (extension.empty())
        return DEFAULT_MIME_TYPE;
    // The search stops at the first equal key, so the rows need no sorting.
    const auto it = std::find_if(MIME_TABLE.begin(), MIME_TABLE.end(),
                                 [&](const auto& row) { return row.first == extension; });
    if (it != MIME_TABLE.end())
        return std::string(it->second);
    return DEFAULT_MIME_TYPE;
}

}  // namespace ferrolume
