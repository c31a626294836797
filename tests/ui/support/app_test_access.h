#pragma once

#include <string>
#include <string_view>

#include "storage/app_config.h"
#include "ui/app.h"

namespace ferrolume {

// The few internals of the main window that interface tests reach without a
// control to drive: the configuration kept in memory, a render or a lock
// asked for directly, and an unlock waited for to its end.
class FerrolumeAppTestAccess {
  public:
    // The configuration the window works with (changes stay in memory).
    static AppConfig& config(FerrolumeApp& app) { return app.config_; }
    static void initialize(FerrolumeApp& app) { app._initialize_app_state(); }
    static void render_workspace(FerrolumeApp& app) { app._render_workspace(); }
    static void lock_vault(FerrolumeApp& app, const std::string& vault_id) {
        app._lock_vault(vault_id);
    }
    // Unlocks as the locked view does, in the background, and waits (bounded)
    // until the unlock has ended; raises what the unlock raised, and fails
    // when it never ends.
    static void unlock(FerrolumeApp& app, const std::string& vault_id, std::string_view password);
    static void unlock(FerrolumeApp& app, const std::string& vault_id, const SecretText& password);
};

}  // namespace ferrolume
