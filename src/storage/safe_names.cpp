#include "storage/safe_names.h"

#include <algorithm>

#include "storage/posix_file.h"
#include "utils/uuid.h"

namespace ferrolume {

std::string plain_file_name(std::string_view name) {
    const auto separator = name.find_last_of("/\\");
    std::string component(separator == std::string_view::npos ? name : name.substr(separator + 1));
    std::erase(component, '\0');
    if (component.empty() || component == "." || component == "..")
        return EXPORT_FALLBACK_NAME;
    return component;
}

std::filesystem::path payload_path_for(const std::filesystem::path& data_dir,
                                       std::string_view file_id) {
    if (!is_canonical_uuid(file_id))
        return {};
    return data_dir / (std::string(file_id) + ".dat");
}

std::filesystem::path free_destination(const std::filesystem::path& folder,
                                       const std::string& name) {
    std::filesystem::path candidate = folder / name;
    if (!names_anything(candidate))
        return candidate;
    const auto dot = name.rfind('.');
    const bool has_suffix = dot != std::string::npos && dot != 0;
    const std::string stem = has_suffix ? name.substr(0, dot) : name;
    const std::string suffix = has_suffix ? name.substr(dot) : std::string();
    for (unsigned long n = 1;; ++n) {
        std::string numbered = stem;
        numbered.append("_").append(std::to_string(n)).append(suffix);
        candidate = folder / numbered;
        if (!names_anything(candidate))
            return candidate;
    }
}

}  // namespace ferrolume
