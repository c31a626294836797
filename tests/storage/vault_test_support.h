#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "crypto/cipher.h"
#include "crypto/envelope.h"
#include "crypto/kdf.h"
#include "storage/cheap_vault.h"
#include "storage/storage_test_support.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"

namespace ferrolume::testing_support {

inline constexpr const char* PASSWORD = "correcta-123";

// A suite creates its vaults once and every test works on a copy of one.
class VaultSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        templates_ = new TempDir();
        create_cheap_vault(*templates_ / "vault_a", "Baúl A", PASSWORD);
        create_cheap_vault(*templates_ / "vault_b", "Baúl B", PASSWORD);
    }
    static void TearDownTestSuite() {
        delete templates_;
        templates_ = nullptr;
    }

    // A copy of a template vault, locked.
    std::unique_ptr<VaultManager> copy_of(const std::string& name,
                                          const std::string& as = "vault") {
        const auto destination = dir_ / as;
        std::filesystem::copy(*templates_ / name, destination,
                              std::filesystem::copy_options::recursive);
        return std::make_unique<VaultManager>(destination);
    }

    std::unique_ptr<VaultManager> unlocked_copy(const std::string& name = "vault_a") {
        auto manager = copy_of(name);
        manager->unlock(SecretText::copy_of(PASSWORD));
        return manager;
    }

    static std::filesystem::path template_path(const std::string& name) {
        return *templates_ / name;
    }

    TempDir dir_;

  private:
    static inline TempDir* templates_ = nullptr;
};

// A suite whose every test starts with its own unlocked copy of a template.
class UnlockedVaultSuite : public VaultSuite {
  protected:
    void SetUp() override { vault_ = unlocked_copy(); }

    // Imports a small text file written under the test's folder.
    FileEntry import_text(const std::string& name, const std::string& content) {
        write_file(dir_ / "src" / name, content);
        return vault_->import_file(dir_ / "src" / name);
    }

    std::unique_ptr<VaultManager> vault_;
};

// Decrypts manifest.enc with the manager's DEK, lets `edit` change the
// plaintext JSON, writes it back encrypted and unlocks the manager again, so
// tests can plant manifests that the program itself would never write.
inline void rewrite_manifest(VaultManager& manager, const std::function<void(Json&)>& edit) {
    const SecureBuffer dek = SecureBuffer::copy_of(*VaultManagerTestAccess::dek(manager));
    const std::string associated_data = "MANIFEST:" + manager.vault_id().value();
    const Bytes payload = bytes_of(read_file(manager.manifest_file()));
    const Bytes plaintext = decrypt_aes_gcm(dek, payload, as_bytes(associated_data));
    Json manifest = Json::parse(as_text(plaintext));
    edit(manifest);
    const std::string text = dump_json_line(manifest);
    atomic_write_bytes(manager.manifest_file(),
                       encrypt_aes_gcm(dek, as_bytes(text), as_bytes(associated_data)));
    manager.unlock(SecretText::copy_of(PASSWORD));
}

// Encrypts an arbitrary manifest plaintext for the manager's vault.
inline void write_manifest_plaintext(VaultManager& manager, const std::string& text) {
    const std::string associated_data = "MANIFEST:" + manager.vault_id().value();
    atomic_write_bytes(manager.manifest_file(),
                       encrypt_aes_gcm(*VaultManagerTestAccess::dek(manager), as_bytes(text),
                                       as_bytes(associated_data)));
}

}  // namespace ferrolume::testing_support
