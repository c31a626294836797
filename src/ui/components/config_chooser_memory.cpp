/*
 * Supplies the choosers with their last folders from a map in the configuration, and saves that
 * map when a folder changes. The object registers itself while it exists; the configuration, held
 * by reference, must outlive it.
 */
#include "ui/components/config_chooser_memory.h"

#include <exception>
#include <string>

#include "storage/app_config.h"

namespace ferrolume {

namespace {

// The names the configuration file keeps them under.
std::string purpose_key(ChooserPurpose purpose) {
    switch (purpose) {
        case ChooserPurpose::import_files:
            return "import";
        case ChooserPurpose::export_folder:
            return "export";
        case ChooserPurpose::vault_folder:
            return "vault";
    }
    return "other";
}

}  // namespace

ConfigChooserMemory::ConfigChooserMemory(AppConfig& config) : config_(config) {
    set_chooser_memory(this);
}

ConfigChooserMemory::~ConfigChooserMemory() {
    // Another memory may have been installed since, and that one must stay registered.
    if (chooser_memory() == this)
        set_chooser_memory(nullptr);
}

std::optional<QString> ConfigChooserMemory::last_folder(ChooserPurpose purpose) const {
    const auto found = config_.last_folders.find(purpose_key(purpose));
    if (found == config_.last_folders.end())
        return std::nullopt;
    return QString::fromStdString(found->second);
}

void ConfigChooserMemory::remember(ChooserPurpose purpose, const QString& folder) {
    // A purpose met for the first time gets an empty entry here, so an empty folder then counts as
    // unchanged.
    std::string& kept = config_.last_folders[purpose_key(purpose)];
    const std::string chosen = folder.toStdString();
    if (kept == chosen)
        return;
    kept = chosen;
    try {
        config_.save();
    } catch (const std::exception&) {
    }
}

}  // namespace ferrolume
