#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "utils/json_text.h"

// One real Syncthing (the system's `syncthing` program) for a test: its own
// home folder, listening on 127.0.0.1 only, with every feature that would
// reach beyond this machine turned off, driven through its REST API.
namespace ferrolume::cli_test {

// The id both instances give the folder they share.
inline constexpr const char* SHARED_FOLDER_ID = "ferrolume-vault";

class SyncthingInstance {
  public:
    // Creates `home` and the identity in it (certificate and key); raises
    // std::runtime_error when syncthing cannot do so within the bound.
    SyncthingInstance(std::string name, std::filesystem::path home, std::filesystem::path folder);
    ~SyncthingInstance();  // stops the process, if running
    SyncthingInstance(const SyncthingInstance&) = delete;
    SyncthingInstance& operator=(const SyncthingInstance&) = delete;

    // Writes the whole configuration: the shared folder, this device and
    // `peer` at its static loopback address.
    void write_config(const SyncthingInstance& peer);
    // Starts `syncthing serve` and waits until its REST API answers; raises
    // (with the end of its log) when it exits or stays silent.
    void start(std::chrono::seconds bound);
    // Sends SIGTERM and returns at once.
    void request_stop() noexcept;
    // SIGTERM, then SIGKILL when it has not exited within a bound; waits.
    void stop() noexcept;

    Json get(const std::string& target) const;
    Json post(const std::string& target, const std::string& body = {}) const;
    Json patch(const std::string& target, const std::string& body) const;

    const std::string& name() const { return name_; }
    const std::string& device_id() const { return device_id_; }
    const std::filesystem::path& folder() const { return folder_; }
    int listen_port() const { return listen_port_; }
    std::string log_tail() const;

  private:
    Json call(const std::string& method, const std::string& target, const std::string& body,
              std::chrono::milliseconds timeout) const;
    bool answers_ping() const;
    bool has_exited();

    std::string name_;
    std::filesystem::path home_;
    std::filesystem::path folder_;
    std::string device_id_;
    std::string api_key_;
    int gui_port_ = 0;
    int listen_port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace ferrolume::cli_test
