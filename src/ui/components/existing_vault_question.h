#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace ferrolume {

// A folder for a message line: the whole path when short, else its first
// folders and its last one with "…" between, so that the folder that matters
// (the last) is always there whole.
QString middle_elided_folder(const std::filesystem::path& folder);

// "La carpeta «…» ya contiene el baúl «…»", or without the vault's name when
// it is not known (a vault's name is sealed in its manifest).
QString existing_vault_text(const std::filesystem::path& folder,
                            const std::optional<std::string>& vault_name);

// Says that `folder` holds a vault already, and offers "Abrir baúl"; the
// message closes itself when the offer is taken, and then calls `open`.
void offer_existing_vault(QWidget* parent, const std::filesystem::path& folder,
                          const std::optional<std::string>& vault_name, std::function<void()> open);

}  // namespace ferrolume
