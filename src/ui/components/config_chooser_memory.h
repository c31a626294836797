#pragma once

#include "ui/components/choosers.h"

namespace ferrolume {

class AppConfig;

// The choosers' last folders kept in the configuration, so that they are
// still known after a restart. Installed as the chooser memory for as long
// as it exists.
class ConfigChooserMemory : public ChooserMemory {
  public:
    explicit ConfigChooserMemory(AppConfig& config);
    ~ConfigChooserMemory() override;
    ConfigChooserMemory(const ConfigChooserMemory&) = delete;
    ConfigChooserMemory& operator=(const ConfigChooserMemory&) = delete;

    std::optional<QString> last_folder(ChooserPurpose purpose) const override;
    // Saves at once; a folder not kept is no reason to trouble the user.
    void remember(ChooserPurpose purpose, const QString& folder) override;

  private:
    AppConfig& config_;
};

}  // namespace ferrolume
