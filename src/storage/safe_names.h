#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ferrolume {

inline constexpr const char* EXPORT_FALLBACK_NAME = "archivo_exportado";

// Names inside a vault may come from someone else's manifest. Before one is
// joined to a folder it is reduced to a single plain component: the text
// after the last '/', without NUL characters; an empty result, "." or ".."
// becomes EXPORT_FALLBACK_NAME. A crafted name can then never leave the
// export folder. A backslash is an ordinary character of a Linux file name
// and stays.
std::string plain_file_name(std::string_view name);

// The payload file of a stored file, or nothing when `file_id` is not the
// canonical UUID text (a crafted id such as "../x" never becomes a path).
std::filesystem::path payload_path_for(const std::filesystem::path& data_dir,
                                       std::string_view file_id);

// The longest start of `text` of at most `size` bytes that ends between two
// UTF-8 characters.
std::string utf8_prefix(const std::string& text, std::size_t size);

// How many numbered names free_destination tries before giving up.
inline constexpr unsigned long MAX_NUMBERED_NAMES = 10000;

// "<stem>_<n><suffix>" for `name`. The suffix runs from the last dot (none
// when there is no dot or the only dot is the first character):
// copia.tar.gz -> copia.tar_1.gz, notas -> notas_1, .env -> .env_1. When the
// result would pass the file-name limit (NAME_MAX bytes), the stem is cut at
// a UTF-8 character boundary to make room; a suffix too long to keep any
// stem is treated as part of the stem.
std::string numbered_name(const std::string& name, unsigned long n);

// Called before each numbered name is tried; throwing from it stops the search.
using NameSearchStep = std::function<void()>;

// A destination in `folder` for `name` that does not exist yet: `name`
// itself when free, else numbered_name(name, n) for n = 1, 2, ... up to
// MAX_NUMBERED_NAMES; raises FileSystemError (EEXIST) when none of them is
// free.
std::filesystem::path free_destination(const std::filesystem::path& folder, const std::string& name,
                                       const NameSearchStep& before_each_try = {});

}  // namespace ferrolume
