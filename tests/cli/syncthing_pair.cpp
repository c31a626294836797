/*
 * Joins two Syncthing instances into a connected pair and lets a test wait for definite states of
 * it. Commands are sent to one or both instances over REST, and then wait_until polls until both
 * sides confirm the effect. Being in sync is judged from Syncthing's own status and from a
 * comparison of the two folders on disk. On a timeout, state_report gathers what both sides say
 * into the exception.
 */
#include "cli/syncthing_pair.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

namespace ferrolume::cli_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto POLL_INTERVAL = 250ms;

// Name → (size, modification time) of every file in a shared folder, except
// Syncthing's own marker and its temporaries of files still arriving.
using FolderSnapshot = std::map<std::string, std::tuple<std::uintmax_t, fs::file_time_type>>;

// `relative` must not be empty, since its first component is read. The marker and version folders
// count only at the top level, while temporaries are recognised by file name at any depth, as in
// data/.syncthing.x.tmp.
bool belongs_to_syncthing(const fs::path& relative) {
    const std::string first = relative.begin()->string();
    const std::string name = relative.filename().string();
    return first == ".stfolder" || first == ".stversions" || name.rfind(".syncthing.", 0) == 0;
}

FolderSnapshot snapshot_of(const fs::path& folder) {
    FolderSnapshot snapshot;
    std::error_code error;
    // Syncthing may change the folder during the walk, so errors go to `error` instead of being
    // thrown. A successful increment clears it, so a file that vanishes after being listed does
    // not end the loop. A folder that cannot be opened gives an empty snapshot.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path relative = fs::relative(it->path(), folder);
        if (belongs_to_syncthing(relative) || !it->is_regular_file(error))
            continue;
        snapshot[relative.string()] = {it->file_size(error), it->last_write_time(error)};
    }
    return snapshot;
}

std::string folder_query() {
    return std::string("?folder=") + SHARED_FOLDER_ID;
}

// Asks `self` for two things: what it still needs, and how complete it believes `peer` to be. Idle
// alone is not enough, as a folder can be idle with items outstanding. The defaults make a missing
// field count as not done.
bool is_idle_and_complete(SyncthingInstance& self, const SyncthingInstance& peer) {
    const Json status = self.get("/rest/db/status" + folder_query());
    const Json completion =
        self.get("/rest/db/completion" + folder_query() + "&device=" + peer.device_id());
    return status.value("state", "") == "idle" && status.value("needTotalItems", -1) == 0 &&
           completion.value("needItems", -1) == 0 && completion.value("completion", 0.0) >= 100.0;
}

bool is_connected_to(SyncthingInstance& self, const SyncthingInstance& peer) {
    const Json connections = self.get("/rest/system/connections")["connections"];
    // A peer missing from the answer counts as not connected.
    return connections.contains(peer.device_id()) &&
           connections[peer.device_id()].value("connected", false);
}

// The condition is tested before the deadline, so it runs at least once. The report is built only
// on a timeout, and an exception from `done` ends the wait at once.
void wait_until(const std::function<bool()>& done, std::chrono::seconds bound,
                const std::function<std::string()>& report, const std::string& what) {
    const auto deadline = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > deadline)
            throw std::runtime_error("timed out waiting until " + what + "\n" + report());
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

}  // namespace

SyncthingPair::SyncthingPair(const fs::path& root)
    : a_(std::make_unique<SyncthingInstance>("device-a", root / "syncthing-a", root / "device-a")),
      b_(std::make_unique<SyncthingInstance>("device-b", root / "syncthing-b", root / "device-b")) {
    // Each file names the other's device id and port, so both instances must exist first. If a
    // step here throws, the unique_ptr members still destroy the instances, which stops their
    // processes.
    a_->write_config(*b_);
    b_->write_config(*a_);
    a_->start(SYNCTHING_WAIT);
    b_->start(SYNCTHING_WAIT);
    wait_until_connected(true, SYNCTHING_WAIT);
}

SyncthingPair::~SyncthingPair() {
    // Both are asked first, so they shut down side by side.
    a_->request_stop();
    b_->request_stop();
    a_->stop();
    b_->stop();
}

void SyncthingPair::scan(SyncthingInstance& instance) {
    instance.post("/rest/db/scan" + folder_query());
}

void SyncthingPair::wait_until_in_sync(std::chrono::seconds bound) {
    // These requests return when the scans are done, so changes already on disk are known before
    // the first poll. Otherwise both sides could report idle without having noticed them.
    scan(*a_);
    scan(*b_);
    wait_until(
        [this] {
            // Both directions are asked because each side knows only its own view. The folders are
            // walked last, and only once all the REST checks pass.
            return is_idle_and_complete(*a_, *b_) && is_idle_and_complete(*b_, *a_) &&
                   snapshot_of(a_->folder()) == snapshot_of(b_->folder());
        },
        bound, [this] { return state_report(); }, "both folders are in sync");
}

void SyncthingPair::disconnect() {
    a_->post("/rest/system/pause?device=" + b_->device_id());
    b_->post("/rest/system/pause?device=" + a_->device_id());
    wait_until_connected(false, SYNCTHING_WAIT);
}

void SyncthingPair::reconnect() {
    a_->post("/rest/system/resume?device=" + b_->device_id());
    b_->post("/rest/system/resume?device=" + a_->device_id());
    wait_until_connected(true, SYNCTHING_WAIT);
}

void SyncthingPair::limit_receive_rate(SyncthingInstance& receiver, int kibibytes_per_second) {
    // The patch changes only these two options. With 20 * 1024 = 20480 KiB/s, a file of 200 MiB
    // (204800 KiB) takes about 10 seconds; 0 lifts the limit.
    receiver.patch("/rest/config/options",
                   "{\"maxRecvKbps\": " + std::to_string(kibibytes_per_second) +
                       ", \"limitBandwidthInLan\": true}");
}

void SyncthingPair::wait_until_connected(bool connected, std::chrono::seconds bound) {
    wait_until(
        [this, connected] {
            // Both sides must agree, since one may notice a change of connection later than the
            // other.
            return is_connected_to(*a_, *b_) == connected && is_connected_to(*b_, *a_) == connected;
        },
        bound, [this] { return state_report(); },
        connected ? "both devices are connected" : "both devices are disconnected");
}

std::string SyncthingPair::state_report() {
    std::string report;
    for (SyncthingInstance* self : {a_.get(), b_.get()}) {
        report += self->name() + ":\n";
        // Caught for each instance, so that one that no longer answers neither replaces the
        // timeout message nor hides the other's state.
        try {
            report += "  status " + self->get("/rest/db/status" + folder_query()).dump() + "\n";
            report += "  errors " + self->get("/rest/folder/errors" + folder_query()).dump() + "\n";
        } catch (const std::exception& error) {
            report += std::string("  no answer: ") + error.what() + "\n";
        }
        // Only sizes are printed, so folders that differ just in modification times look alike
        // here.
        for (const auto& [name, details] : snapshot_of(self->folder()))
            report += "  " + name + " " + std::to_string(std::get<0>(details)) + "\n";
        report += "  log: " + self->log_tail() + "\n";
    }
    return report;
}

}  // namespace ferrolume::cli_test
