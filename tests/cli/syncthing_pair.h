#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "cli/syncthing_instance.h"

// Two real Syncthing instances on 127.0.0.1 that share one folder each,
// standing for two devices of one person. Every wait is bounded and raises
// std::runtime_error, with what both instances report, when the bound passes.
namespace ferrolume::cli_test {

using namespace std::chrono_literals;

// Generous for a loaded two-core machine, but bounded.
inline constexpr std::chrono::seconds SYNCTHING_WAIT = 120s;

class SyncthingPair {
  public:
    // Creates homes and shared folders under `root` ("device-a", "device-b",
    // both empty), starts both instances and waits until they are connected.
    explicit SyncthingPair(const std::filesystem::path& root);
    ~SyncthingPair();  // stops both
    SyncthingPair(const SyncthingPair&) = delete;
    SyncthingPair& operator=(const SyncthingPair&) = delete;

    SyncthingInstance& a() { return *a_; }
    SyncthingInstance& b() { return *b_; }

    // Scans both folders, then waits until both are idle, need nothing, and
    // hold the same files (names, sizes and modification times).
    void wait_until_in_sync(std::chrono::seconds bound = SYNCTHING_WAIT);
    // Asks the instance to scan the shared folder now (returns when done).
    static void scan(SyncthingInstance& instance);

    // Each side pauses the other, as when one device is offline.
    void disconnect();
    void reconnect();
    // Limits what `receiver` accepts, so a large file stays in transit for
    // a while; on loopback only when limits also apply on the LAN.
    static void limit_receive_rate(SyncthingInstance& receiver, int kibibytes_per_second);

  private:
    void wait_until_connected(bool connected, std::chrono::seconds bound);
    std::string state_report();

    std::unique_ptr<SyncthingInstance> a_;
    std::unique_ptr<SyncthingInstance> b_;
};

}  // namespace ferrolume::cli_test
