// Two devices change the password before they meet: one header stays
// vault.meta, the other arrives as a sync engine's conflict copy.
#include <gtest/gtest.h>

#include "crypto/cipher.h"
#include "crypto/envelope.h"
#include "crypto/exceptions.h"
#include "crypto/kdf.h"
#include "storage/vault_manager_test_access.h"
#include "utils/errors.h"
#include "utils/hex.h"
#include "vault_test_support.h"

namespace ferrolume {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr const char* PASSWORD_A = "cambiada-en-a";
constexpr const char* PASSWORD_B = "cambiada-en-b";
// The conflict tag stands between the stem and the extension, so the copy still ends in .meta.
constexpr const char* COPY_NAME = "vault.sync-conflict-20240131-120501-ABCDEF7.meta";

// After SetUp the original password opens neither header: vault.meta answers to PASSWORD_A and the
// copy to PASSWORD_B, and both wrap the same DEK.
class VaultHeaderCopyTest : public VaultSuite {
  protected:
    // Each device's change: the same DEK wrapped under its own password
    // (with cheap derivation costs, as every test not about them).
    void SetUp() override {
        vault_ = copy_of("vault_a");
        vault_->unlock(SecretText::copy_of(PASSWORD));
        // The DEK is reachable only while the vault is unlocked, so it is copied before lock().
        const SecureBuffer dek = SecureBuffer::copy_of(*VaultManagerTestAccess::dek(*vault_));
        const Json header = vault_->load_header();
        vault_->lock();
        write_file(vault_->vault_path() / COPY_NAME, rewrapped(header, dek, PASSWORD_B));
        write_file(vault_->meta_file(), rewrapped(header, dek, PASSWORD_A));
    }

    // The header comes by value, so both calls start from the same original and the first does not
    // alter what the second wraps.
    static std::string rewrapped(Json header, const SecureBuffer& dek, const char* password) {
        header["kdf"] = cheap_kdf_params();
        const SecureBuffer kek = derive_kek(password, header["kdf"]);
        // The associated data ties the wrapped key to this vault's id: with another id in the
        // header, GCM authentication fails even under the right password.
        const std::string associated_data =
            std::string(HEADER_MAGIC) + ":" + header["vault_id"].get<std::string>();
        const GcmComponents wrapped = encrypt_components(kek, dek, as_bytes(associated_data));
        header["wrapped_dek"] = {{"nonce", to_hex(wrapped.nonce)},
                                 {"ciphertext", to_hex(wrapped.ciphertext)},
                                 {"tag", to_hex(wrapped.tag)}};
        return dump_json_indented(header);
    }

    std::unique_ptr<VaultManager> vault_;
};

TEST_F(VaultHeaderCopyTest, ThePasswordOfEitherChangeOpensTheVault) {
    vault_->unlock(SecretText::copy_of(PASSWORD_A));
    EXPECT_FALSE(vault_->unlocked_with_header_copy().has_value());

    // Unlocking an open vault again starts over. PASSWORD_B does not fit vault.meta, so the copy
    // is used and its path reported.
    vault_->unlock(SecretText::copy_of(PASSWORD_B));
    ASSERT_TRUE(vault_->unlocked_with_header_copy().has_value());
    EXPECT_EQ(vault_->unlocked_with_header_copy()->filename(), COPY_NAME);
    EXPECT_EQ(vault_->header_copies(), std::vector<fs::path>{vault_->vault_path() / COPY_NAME});

    EXPECT_THROW(vault_->unlock(SecretText::copy_of("ninguna-de-las-dos")), InvalidPasswordError);
}

TEST_F(VaultHeaderCopyTest, KeepingTheCopysPasswordSetsTheOtherHeaderAside) {
    vault_->unlock(SecretText::copy_of(PASSWORD_B));
    // A file stored while the vault is open through the copy must survive the change of header,
    // which the reopened manager confirms below.
    const FileEntry entry = [&] {
        write_file(dir_ / "src" / "a.txt", "a");
        return vault_->import_file(dir_ / "src" / "a.txt");
    }();
    vault_->keep_header_copy_password();

    EXPECT_FALSE(vault_->unlocked_with_header_copy().has_value());
    EXPECT_TRUE(vault_->header_copies().empty());
    // The header that lost is moved aside under its own name, not deleted.
    EXPECT_TRUE(fs::exists(vault_->vault_path() / MERGED_CONFLICTS_DIRNAME / META_FILENAME));
    VaultManager reopened(vault_->vault_path());
    reopened.unlock(SecretText::copy_of(PASSWORD_B));
    EXPECT_FALSE(reopened.unlocked_with_header_copy().has_value());
    EXPECT_TRUE(reopened.get_file_entry(entry.id).has_value());
    // PASSWORD_A is refused although its header still exists in the set-aside folder, so headers
    // there do not open the vault.
    EXPECT_THROW(reopened.unlock(SecretText::copy_of(PASSWORD_A)), InvalidPasswordError);
}

// Opened with PASSWORD_A there is no copy in use to keep, and the refusal leaves the unused one in
// place.
TEST_F(VaultHeaderCopyTest, KeepingIsRefusedWhenTheVaultWasOpenedWithItsOwnHeader) {
    vault_->unlock(SecretText::copy_of(PASSWORD_A));
    EXPECT_THROW(vault_->keep_header_copy_password(), InvalidArgumentError);
    EXPECT_TRUE(fs::exists(vault_->vault_path() / COPY_NAME));
}

TEST_F(VaultHeaderCopyTest, AHeaderCopyOfAnotherVaultIsNeverUsed) {
    // Vault B's header, with the original password, planted as a copy.
    fs::remove(vault_->vault_path() / COPY_NAME);
    // copy_file fails when the target exists, hence the removal first. Since SetUp the original
    // password fits only this planted header, so a successful unlock could come from nowhere else.
    fs::copy_file(template_path("vault_b") / META_FILENAME, vault_->vault_path() / COPY_NAME);
    EXPECT_THROW(vault_->unlock(SecretText::copy_of(PASSWORD)), InvalidPasswordError);
}

TEST_F(VaultHeaderCopyTest, OnlyCopiesOfTheHeaderOpenTheVaultWhenRcloneRenamedBoth) {
    fs::rename(vault_->meta_file(), vault_->vault_path() / "vault.meta..path1");
    fs::rename(vault_->vault_path() / COPY_NAME, vault_->vault_path() / "vault.meta..path2");
    // There is no vault.meta at this point, so unlocking has to work from the copies alone.
    vault_->unlock(SecretText::copy_of(PASSWORD_B));
    EXPECT_TRUE(vault_->is_unlocked());
    vault_->keep_header_copy_password();
    // Keeping the copy's password also puts a vault.meta back where none was left.
    EXPECT_TRUE(fs::exists(vault_->meta_file()));
}

}  // namespace
}  // namespace ferrolume
