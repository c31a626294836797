// A header copied from another vault is named for what it is, not taken for
// a damaged manifest; a damaged manifest beside intact files still is one.
#include "storage/foreign_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "crypto/exceptions.h"
#include "storage/vault_test_support.h"

namespace ferrolume {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class ForeignHeader : public UnlockedVaultSuite {};

TEST_F(ForeignHeader, AnotherVaultsHeaderIsNamedAsSuch) {
    import_text("a.txt", "uno");
    fs::copy_file(template_path("vault_b") / META_FILENAME, vault_->meta_file(),
                  fs::copy_options::overwrite_existing);
    VaultManager again(vault_->vault_path());
    try {
        again.unlock(SecretText::copy_of(PASSWORD));
        FAIL() << "unlocked with another vault's header";
    } catch (const InvalidVaultHeaderError& error) {
        EXPECT_STREQ(error.what(), FOREIGN_HEADER_MESSAGE);
    }
    EXPECT_FALSE(again.is_unlocked());
}

TEST_F(ForeignHeader, ADamagedManifestBesideIntactFilesIsStillDamage) {
    import_text("a.txt", "uno");
    {
        // Flipped, not overwritten: the byte is random and may already be
        // any fixed value.
        std::string sealed = read_file(vault_->manifest_file());
        sealed[20] ^= 0x01;
        write_file(vault_->manifest_file(), sealed);
    }
    VaultManager again(vault_->vault_path());
    EXPECT_THROW(again.unlock(SecretText::copy_of(PASSWORD)), DataCorruptionError);
}

TEST(KeyOpensNoPayload, NeedsPayloadsToJudge) {
    TempDir empty;
    const Bytes key(32, 7);
    EXPECT_FALSE(key_opens_no_payload(empty.path(), key));
    EXPECT_FALSE(key_opens_no_payload(empty / "no-existe", key));
}

}  // namespace
}  // namespace ferrolume
