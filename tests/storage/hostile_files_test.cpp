// Files planted in place of the ones the program reads: none may block the
// program, crash it or be taken for a good file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "crypto/exceptions.h"
#include "storage/app_config.h"
#include "storage/vault_manager.h"
#include "storage/vault_test_support.h"
#include "utils/errors.h"

namespace ferrolume {
namespace {

using testing_support::PASSWORD;
using testing_support::write_file;

enum class Hostile { fifo, folder, link_loop, oversize };

struct HostileCase {
    const char* name;
    Hostile kind;
};

void plant(const std::filesystem::path& path, Hostile kind) {
    std::filesystem::remove(path);
    switch (kind) {
        case Hostile::fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Hostile::folder:
            std::filesystem::create_directory(path);
            break;
        case Hostile::link_loop:
            std::filesystem::create_symlink(path.filename(), path);
            break;
        case Hostile::oversize:
            // Sparse: a size far beyond any real file, without using the disk.
            write_file(path, "");
            std::filesystem::resize_file(path, std::uint64_t{600} << 20);
            break;
    }
}

// Runs `action` on another thread and fails instead of hanging the suite
// when it blocks (a blocked reader can only be abandoned, so the process
// then ends on purpose).
void finishes(const std::function<void()>& action) {
    auto done = std::async(std::launch::async, action);
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked";
        std::_Exit(1);
    }
    done.get();
}

class HostileFile : public testing_support::VaultSuite,
                    public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFile, InPlaceOfTheHeaderIsADamagedOrMissingHeader) {
    auto vault = copy_of("vault_a");
    plant(vault->meta_file(), GetParam().kind);
    finishes([&] { EXPECT_THROW(vault->load_header(), InvalidVaultHeaderError); });
    finishes([&] {
        EXPECT_THROW(vault->unlock(SecretText::copy_of(PASSWORD)), InvalidVaultHeaderError);
    });
    EXPECT_FALSE(vault->is_unlocked());
}

TEST_P(HostileFile, InPlaceOfTheManifestIsADamagedVault) {
    auto vault = copy_of("vault_a");
    plant(vault->manifest_file(), GetParam().kind);
    finishes(
        [&] { EXPECT_THROW(vault->unlock(SecretText::copy_of(PASSWORD)), DataCorruptionError); });
    EXPECT_FALSE(vault->is_unlocked());
}

// A payload has no size limit (a big one is simply read), so only the
// other kinds apply.
class HostilePayload : public HostileFile {};

TEST_P(HostilePayload, InPlaceOfAPayloadIsADamagedOrMissingFile) {
    auto vault = unlocked_copy();
    write_file(dir_ / "src/a.txt", "contenido");
    const FileEntry entry = vault->import_file(dir_ / "src/a.txt");
    plant(vault->data_dir() / (entry.id + ".dat"), GetParam().kind);
    const auto refused = [&](const std::function<void()>& action) {
        try {
            action();
            ADD_FAILURE() << "accepted";
        } catch (const DataCorruptionError&) {
        } catch (const FileNotFoundError&) {
        }
    };
    finishes([&] { refused([&] { vault->verify_file(entry.id); }); });
    finishes([&] { refused([&] { vault->export_file(entry.id, dir_ / "out"); }); });
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

TEST_P(HostileFile, InPlaceOfTheConfigurationFallsBackToDefaults) {
    const auto config_dir = dir_ / "config";
    {
        AppConfig config(config_dir);
        config.theme = "light";
        config.save();
    }
    plant(config_dir / "config.json", GetParam().kind);
    finishes([&] {
        AppConfig config(config_dir);
        EXPECT_EQ(config.theme, std::optional<std::string>("dark"));
        EXPECT_TRUE(config.registered_vaults.empty());
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileFile,
                         ::testing::Values(HostileCase{"fifo", Hostile::fifo},
                                           HostileCase{"folder", Hostile::folder},
                                           HostileCase{"link_loop", Hostile::link_loop},
                                           HostileCase{"oversize", Hostile::oversize}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Kinds, HostilePayload,
                         ::testing::Values(HostileCase{"fifo", Hostile::fifo},
                                           HostileCase{"folder", Hostile::folder},
                                           HostileCase{"link_loop", Hostile::link_loop}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrolume
