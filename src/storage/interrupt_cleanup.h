#pragma once

#include <cstddef>
#include <filesystem>

namespace ferrolume {

// Named temporary files that must not outlive an interrupted program (they
// may hold plaintext). Writers register the name while the file exists; a
// program that wants them gone on Ctrl-C or SIGTERM installs the handlers
// below. Registration uses fixed slots, so the handler reads them without
// allocating or locking; when every slot is taken a name is simply not
// registered (the leftover cleaner still finds it later).
class InterruptCleanupEntry {
  public:
    explicit InterruptCleanupEntry(const std::filesystem::path& path) noexcept;
    ~InterruptCleanupEntry();
    InterruptCleanupEntry(const InterruptCleanupEntry&) = delete;
    InterruptCleanupEntry& operator=(const InterruptCleanupEntry&) = delete;

  private:
    int slot_ = -1;
};

// Removes every registered file; async-signal-safe.
void remove_registered_files() noexcept;

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the registered
// files, then end the program by the same signal as before.
void remove_registered_files_on_interrupt();

// How many names are registered now (for tests).
std::size_t registered_file_count() noexcept;

}  // namespace ferrolume
