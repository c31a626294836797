/*
 * Records what a source file is before it is read and later destroys it only if it still matches
 * that record. note_original fills link_target for a symbolic link, or asks for an identity for
 * anything else; shred_original decides from those two fields before it touches the disk. Its
 * result then goes to original_fate_text, which words it in Spanish for the user.
 */
#include "storage/original_file.h"

#include <system_error>

#include "utils/shredder.h"

namespace ferrolume {
namespace {

std::string quoted(const std::filesystem::path& path) {
    return "«" + path.string() + "»";
}

// Looks at the name itself, not at what it reaches. A path that cannot be examined counts as no
// link, since the error only yields another file type.
bool names_symlink(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() ==
           std::filesystem::file_type::symlink;
}

}  // namespace

std::filesystem::path named_source_path(const std::filesystem::path& path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    const std::filesystem::path name = absolute.filename();
    // "dir/", "." and ".." name folders, which are refused later; only a
    // real last component can be a link worth keeping.
    if (name.empty() || name == "." || name == "..")
        return std::filesystem::weakly_canonical(absolute);
    // If /a/docs is a link to /b, then /a/docs/x becomes /b/x, even when x is itself a link.
    return std::filesystem::weakly_canonical(absolute.parent_path()) / name;
}

NamedOriginal note_original(const std::filesystem::path& source) {
    NamedOriginal original;
    original.path = named_source_path(source);
    if (names_symlink(original.path)) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::canonical(original.path, error);
        // A dangling or looping link cannot be resolved; its own path is stored instead, so that
        // link_target is still set and shred_original still sees a link.
        original.link_target = error ? original.path : target;
    } else {
        original.identity = regular_file_identity(original.path);
    }
    return original;
}

OriginalFate shred_original(const NamedOriginal& original) noexcept {
    // Tested before the identity, which note_original leaves empty for links: in the other order a
    // link would be reported as kept_changed.
    if (original.link_target)
        return OriginalFate::kept_link;
    // Without an identity there is nothing to compare with: never guess.
    if (!original.identity)
        return OriginalFate::kept_changed;
    switch (shred_named_file(original.path, original.identity)) {
        case ShredOutcome::destroyed:
            return OriginalFate::shredded;
        case ShredOutcome::left_untouched:
            return OriginalFate::kept_changed;
        case ShredOutcome::name_removed:
            return OriginalFate::other_links;
        case ShredOutcome::emptied_kept:
        case ShredOutcome::not_destroyed:
            break;
    }
    return OriginalFate::not_destroyed;
}

std::string original_fate_text(OriginalFate fate, const NamedOriginal& original) {
    switch (fate) {
        case OriginalFate::not_asked:
        case OriginalFate::shredded:
            return {};
        case OriginalFate::kept_link:
            // The fallback to the path matters only if a caller pairs this fate with a record that
            // has no link target.
            return "se guardó, pero es un enlace simbólico: no se destruyó nada y el contenido "
                   "sigue en " +
                   quoted(original.link_target.value_or(original.path)) + ".";
        case OriginalFate::kept_changed:
            return "se guardó, pero el original cambió o se reemplazó después de leerlo: no se "
                   "destruyó y sigue en " +
                   quoted(original.path) + ".";
        case OriginalFate::other_links:
            return "se guardó y se quitó su nombre, pero existen otras copias del original "
                   "(enlaces duros) que conservan su contenido.";
        case OriginalFate::not_destroyed:
            return "se guardó, pero no se pudo destruir de forma segura " + quoted(original.path) +
                   ".";
        case OriginalFate::kept_unconfirmed:
            return "se guardó, pero no se pudo confirmar que el baúl esté en disco: el original "
                   "se conserva en " +
                   quoted(original.path) + ".";
    }
    return {};
}

}  // namespace ferrolume
