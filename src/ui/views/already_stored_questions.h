#pragma once

#include <filesystem>
#include <string>
#include <vector>

class QWidget;

namespace ferrolume {

// Which of the chosen files an import stores, after the user was asked about
// each one the vault already holds.
struct ImportSelection {
    std::vector<std::filesystem::path> to_import;
    // Names left out because they are stored already; their originals are
    // never touched, shredding asked or not.
    std::vector<std::string> skipped;
};

// Asks, in order, about each source that `already_stored` marks ("Omitir" /
// "Guardar otra copia", with "Aplicar a todos" for the rest of them). A
// question closed without an answer skips its file.
ImportSelection ask_about_already_stored(QWidget* parent,
                                         const std::vector<std::filesystem::path>& sources,
                                         const std::vector<bool>& already_stored);

}  // namespace ferrolume
