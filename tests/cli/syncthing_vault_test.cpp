#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_process.h"
#include "cli/syncthing_pair.h"
#include "storage/cheap_vault.h"
#include "utils/json_text.h"

// Two devices keep one vault in a folder that a real Syncthing pair shares;
// each device runs ferrolume-cli on its own copy. Whatever the order in which
// Syncthing delivers the files, after the sync and one unlock on each side
// both devices list the same files: every file added anywhere and deleted
// nowhere, under its own name, and nothing is called damaged.
namespace ferrolume::cli_test {
namespace {

namespace fs = std::filesystem;

const std::string PASSWORD = "clave del baul compartido";
const std::string RECOVERED_PREFIX = "recuperado-";
const std::string SYNCING_TEXT =
    "El archivo todav\xc3\xad"
    "a se est\xc3\xa1 sincronizando; int\xc3\xa9ntelo de nuevo cuando "
    "termine.";
const std::string FROM_ANOTHER_DEVICE_TEXT =
    "Esta contrase\xc3\xb1"
    "a viene de un cambio hecho en otro equipo";
// Nothing damaged: a file still arriving (see ferrolume-cli --help).
constexpr int STATUS_STILL_SYNCING = 5;

enum class Device { a, b };

using Names = std::set<std::string>;

// The names in `names` that `others` lacks, for a failure message that says
// what went missing however long the lists are.
std::string listed_apart(const Names& names, const Names& others) {
    std::string text;
    for (const std::string& name : names) {
        if (others.count(name) == 0)
            text += " " + name;
    }
    return text;
}

class SyncthingVaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = make_temp_dir();
        for (const char* side : {"a", "b"}) {
            fs::create_directories(root_ / (std::string("scratch-") + side));
            fs::create_directories(root_ / (std::string("sources-") + side));
        }
        pair_ = std::make_unique<SyncthingPair>(root_);
        // The vault is made on one device and reaches the other through
        // Syncthing, as a person would set it up.
        testing_support::create_cheap_vault(pair_->a().folder(), "Compartido", PASSWORD);
        pair_->wait_until_in_sync();
    }

    void TearDown() override {
        if (HasFailure() && pair_) {
            std::cerr << "device A's Syncthing:\n" << pair_->a().log_tail() << "\n";
            std::cerr << "device B's Syncthing:\n" << pair_->b().log_tail() << "\n";
        }
        pair_.reset();
        fs::remove_all(root_);
    }

    SyncthingInstance& instance(Device device) {
        return device == Device::a ? pair_->a() : pair_->b();
    }
    fs::path vault(Device device) { return instance(device).folder(); }
    fs::path side_folder(const std::string& kind, Device device) const {
        return root_ / (kind + (device == Device::a ? "-a" : "-b"));
    }

    CliResult cli(Device device, std::vector<std::string> arguments,
                  const std::string& input = PASSWORD + "\n") {
        arguments.insert(arguments.begin() + 1, vault(device).string());
        return run_cli(std::move(arguments), input, side_folder("scratch", device));
    }

    // Adds one small file; returns its id, or "" when the add failed.
    std::string add(Device device, const std::string& name) {
        const fs::path source = side_folder("sources", device) / name;
        write_file_text(source, "contenido de " + name + "\n");
        const CliResult added = cli(device, {"add", source.string()});
        EXPECT_EQ(added.status, 0) << name << ": " << added.err;
        return added.out.substr(0, added.out.find('\t'));
    }

    // Adds `names` one command at a time, each followed by a scan of the
    // device's folder, so the other side sees every step while it works.
    void add_each_and_scan(Device device, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            add(device, name);
            SyncthingPair::scan(instance(device));
        }
    }

    Json listing(Device device) {
        const CliResult listed = cli(device, {"ls", "--json"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        return listed.status == 0 ? parse_json(listed.out) : Json::array();
    }

    Names listed_names(Device device) {
        Names names;
        for (const Json& entry : listing(device))
            names.insert(entry["original_name"].get<std::string>());
        return names;
    }

    std::string id_of(Device device, const std::string& name) {
        for (const Json& entry : listing(device)) {
            if (entry["original_name"] == name)
                return entry["id"].get<std::string>();
        }
        return {};
    }

    // The sync, one unlock on each side (which merges what the engine left),
    // and the sync of what those unlocks wrote.
    void sync_and_unlock_each_side() {
        pair_->wait_until_in_sync();
        for (Device device : {Device::a, Device::b}) {
            const CliResult listed = cli(device, {"ls"});
            EXPECT_EQ(listed.status, 0) << listed.err;
        }
        pair_->wait_until_in_sync();
    }

    void expect_both_devices_list(const Names& expected) {
        for (Device device : {Device::a, Device::b}) {
            const char* side = device == Device::a ? "device A" : "device B";
            const Names names = listed_names(device);
            EXPECT_EQ(names, expected) << side << "\n  missing:" << listed_apart(expected, names)
                                       << "\n  not expected:" << listed_apart(names, expected);
            for (const std::string& name : names)
                EXPECT_NE(name.rfind(RECOVERED_PREFIX, 0), 0u) << side << " lists " << name;
            expect_nothing_called_damaged(device, side);
        }
    }

    void expect_nothing_called_damaged(Device device, const char* side) {
        const CliResult verified = cli(device, {"verify"});
        EXPECT_EQ(verified.status, 0) << side << "\n" << verified.out << verified.err;
        for (const char* damage : {"DA\xc3\x91"
                                   "ADO",
                                   "FALTA", "ILEGIBLE"})
            EXPECT_EQ(verified.out.find(damage), std::string::npos) << side << "\n" << verified.out;
    }

    static std::vector<std::string> numbered(const std::string& prefix, int count) {
        std::vector<std::string> names;
        for (int i = 1; i <= count; ++i)
            names.push_back(prefix + std::to_string(i) + ".txt");
        return names;
    }

    static Names with(Names names, const std::vector<std::string>& more) {
        names.insert(more.begin(), more.end());
        return names;
    }

    fs::path root_;
    std::unique_ptr<SyncthingPair> pair_;
};

TEST_F(SyncthingVaultTest, AddsMadeOfflineOnBothDevicesReachBoth) {
    add(Device::a, "comun.txt");
    pair_->wait_until_in_sync();
    pair_->disconnect();
    const auto from_a = numbered("a-", 10);
    const auto from_b = numbered("b-", 10);
    add_each_and_scan(Device::a, from_a);
    add_each_and_scan(Device::b, from_b);
    pair_->reconnect();
    sync_and_unlock_each_side();
    expect_both_devices_list(with(with({"comun.txt"}, from_a), from_b));
}

TEST_F(SyncthingVaultTest, ThirtyAddsPerDeviceWhileConnectedKeepEveryName) {
    add(Device::a, "comun.txt");
    pair_->wait_until_in_sync();
    const auto from_a = numbered("a-", 30);
    const auto from_b = numbered("b-", 30);
    std::thread device_b([&] { add_each_and_scan(Device::b, from_b); });
    add_each_and_scan(Device::a, from_a);
    device_b.join();
    sync_and_unlock_each_side();
    expect_both_devices_list(with(with({"comun.txt"}, from_a), from_b));
}

TEST_F(SyncthingVaultTest, DeleteOnOneDeviceAndAddOnTheOtherBothHold) {
    const auto first = numbered("base-", 4);
    add_each_and_scan(Device::a, first);
    pair_->wait_until_in_sync();
    pair_->disconnect();
    EXPECT_EQ(cli(Device::a, {"rm", id_of(Device::a, "base-1.txt")}).status, 0);
    add(Device::b, "b-nuevo.txt");
    pair_->reconnect();
    sync_and_unlock_each_side();
    expect_both_devices_list({"base-2.txt", "base-3.txt", "base-4.txt", "b-nuevo.txt"});
}

TEST_F(SyncthingVaultTest, FilesDeletedOfflineStayDeletedWhenTheOtherDeviceWritesLast) {
    add_each_and_scan(Device::a, numbered("base-", 4));
    pair_->wait_until_in_sync();
    pair_->disconnect();
    const CliResult removed =
        cli(Device::b, {"rm", id_of(Device::b, "base-1.txt"), id_of(Device::b, "base-2.txt")});
    EXPECT_EQ(removed.status, 0) << removed.err;
    // Device A, which still lists both, writes its index after B did.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    add(Device::a, "a-nuevo.txt");
    pair_->reconnect();
    sync_and_unlock_each_side();
    expect_both_devices_list({"base-3.txt", "base-4.txt", "a-nuevo.txt"});
}

TEST_F(SyncthingVaultTest, PasswordsChangedOnBothDevicesBothOpenTheVault) {
    add_each_and_scan(Device::a, {"uno.txt", "dos.txt"});
    pair_->wait_until_in_sync();
    pair_->disconnect();
    const std::string password_a = "nueva clave de A";
    const std::string password_b = "nueva clave de B";
    for (const auto& [device, password] :
         {std::pair{Device::a, password_a}, {Device::b, password_b}}) {
        const CliResult changed = cli(device, {"passwd"}, PASSWORD + "\n" + password + "\n");
        ASSERT_EQ(changed.status, 0) << changed.err;
    }
    pair_->reconnect();
    pair_->wait_until_in_sync();
    // Neither person's new password may be lost: each opens the vault, with
    // every file, on either device; the one whose header lost the conflict
    // is said to come from the other device, and the header copy is listed.
    for (Device device : {Device::a, Device::b}) {
        const char* side = device == Device::a ? "device A" : "device B";
        int from_other_device = 0;
        for (const std::string& password : {password_a, password_b}) {
            const CliResult listed = cli(device, {"ls", "--json"}, password + "\n");
            ASSERT_EQ(listed.status, 0) << side << ", " << password << ": " << listed.err;
            EXPECT_EQ(parse_json(listed.out).size(), 2u) << listed.out;
            if (listed.err.find(FROM_ANOTHER_DEVICE_TEXT) != std::string::npos)
                ++from_other_device;
        }
        EXPECT_EQ(from_other_device, 1) << side;
        const CliResult info = cli(device, {"info"}, "");
        EXPECT_NE(info.out.find("Copia de la cabecera: "), std::string::npos) << side << info.out;
    }
}

// Compares two files a block at a time (the large file does not fit twice in
// memory on a small machine).
bool same_bytes(const fs::path& left, const fs::path& right) {
    std::ifstream a(left, std::ios::binary);
    std::ifstream b(right, std::ios::binary);
    std::vector<char> block_a(1 << 20);
    std::vector<char> block_b(1 << 20);
    while (a && b) {
        a.read(block_a.data(), static_cast<std::streamsize>(block_a.size()));
        b.read(block_b.data(), static_cast<std::streamsize>(block_b.size()));
        if (a.gcount() != b.gcount() ||
            !std::equal(block_a.begin(), block_a.begin() + a.gcount(), block_b.begin()))
            return false;
    }
    return !a && !b;
}

void write_pseudo_random_file(const fs::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    unsigned state = 2024;
    for (std::size_t written = 0; written < size; written += block.size()) {
        for (char& c : block) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 16);
        }
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
}

bool has_syncthing_temporary(const fs::path& folder) {
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        if (item.path().filename().string().rfind(".syncthing.", 0) == 0)
            return true;
    }
    return false;
}

TEST_F(SyncthingVaultTest, LargeFileReadWhileStillArrivingIsSyncingNotDamaged) {
    constexpr std::size_t LARGE_SIZE = std::size_t{200} << 20;
    const fs::path source = side_folder("sources", Device::a) / "grande.bin";
    write_pseudo_random_file(source, LARGE_SIZE);
    // About ten seconds in transit: long enough to read it on B meanwhile.
    SyncthingPair::limit_receive_rate(pair_->b(), 20 * 1024);
    const CliResult added = cli(Device::a, {"add", source.string()});
    ASSERT_EQ(added.status, 0) << added.err;
    const std::string id = added.out.substr(0, added.out.find('\t'));
    SyncthingPair::scan(pair_->a());

    const fs::path data_b = vault(Device::b) / "data";
    const auto deadline = std::chrono::steady_clock::now() + SYNCTHING_WAIT;
    while (!(has_syncthing_temporary(data_b) && id_of(Device::b, "grande.bin") == id)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the large file never showed up as arriving on device B";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    const fs::path out_b = side_folder("scratch", Device::b) / "salida";
    const CliResult early = cli(Device::b, {"extract", id, out_b.string()});
    const CliResult verified = cli(Device::b, {"verify"});
    ASSERT_TRUE(has_syncthing_temporary(data_b))
        << "the transfer ended before the reads; nothing was observed in transit";
    EXPECT_EQ(early.status, STATUS_STILL_SYNCING) << early.err;
    EXPECT_NE(early.err.find(SYNCING_TEXT), std::string::npos) << early.err;
    // Counted apart: neither damaged nor intact while a file is arriving.
    EXPECT_EQ(verified.status, STATUS_STILL_SYNCING) << verified.out << verified.err;
    EXPECT_EQ(verified.out.find("todos est\xc3\xa1n \xc3\xadntegros"), std::string::npos)
        << verified.out;
    for (const char* damage : {"DA\xc3\x91"
                               "ADO",
                               "FALTA", "ILEGIBLE"})
        EXPECT_EQ(verified.out.find(damage), std::string::npos) << verified.out;

    SyncthingPair::limit_receive_rate(pair_->b(), 0);
    pair_->wait_until_in_sync();
    const CliResult late = cli(Device::b, {"extract", id, out_b.string()});
    ASSERT_EQ(late.status, 0) << late.err;
    EXPECT_TRUE(same_bytes(out_b / "grande.bin", source));
}

}  // namespace
}  // namespace ferrolume::cli_test
