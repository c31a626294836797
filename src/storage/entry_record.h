#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/models.h"
#include "utils/bytes.h"

namespace ferrolume {

// Each stored file has, beside its payload "<id>.dat", one small sealed file
// that says it exists ("<id>.entry", its FileEntry) or that it was deleted
// ("<id>.deleted", a tombstone). Two devices that change different files
// never write the same file, so a sync engine merges their work by itself;
// manifest.enc is only an index of the records. Both are sealed with the DEK
// (AES-256-GCM) and bound to the vault and the file id, so a record cannot
// be moved to another id or vault, and nobody without the key can plant one.
inline constexpr const char* ENTRY_RECORD_EXTENSION = ".entry";
inline constexpr const char* TOMBSTONE_EXTENSION = ".deleted";

// Records are a few hundred bytes; anything larger is refused unread.
inline constexpr std::uint64_t MAX_RECORD_FILE_SIZE = std::uint64_t{64} << 10;

// The record or tombstone file of a stored file, or nothing when `file_id`
// is not the canonical UUID text.
std::filesystem::path entry_record_path_for(const std::filesystem::path& data_dir,
                                            std::string_view file_id);
std::filesystem::path tombstone_path_for(const std::filesystem::path& data_dir,
                                         std::string_view file_id);

Bytes seal_entry_record(const FileEntry& entry, ByteView dek, std::string_view vault_id);
// Raises DataCorruptionError when the record does not authenticate for this
// vault and id, cannot be read as an entry, or names another id.
FileEntry open_entry_record(ByteView sealed, ByteView dek, std::string_view vault_id,
                            std::string_view file_id);

Bytes seal_tombstone(std::string_view file_id, ByteView dek, std::string_view vault_id);
// Raises DataCorruptionError unless the tombstone authenticates for this
// vault and id (a planted or altered one must never delete anything).
void open_tombstone(ByteView sealed, ByteView dek, std::string_view vault_id,
                    std::string_view file_id);

// The same, read from a file (refused beyond MAX_RECORD_FILE_SIZE, or when
// it is a link or not a regular file): every failure is DataCorruptionError.
FileEntry read_entry_record(const std::filesystem::path& path, ByteView dek,
                            std::string_view vault_id, std::string_view file_id);
bool tombstone_authenticates(const std::filesystem::path& path, ByteView dek,
                             std::string_view vault_id, std::string_view file_id) noexcept;

// Writes the records of `entries` (new names: raises when one exists) and
// makes them durable a group at a time (PayloadBatch). On failure the group
// that failed leaves nothing; records of earlier groups stay, for the caller
// to take back if it keeps none of them.
void write_entry_records(const std::filesystem::path& data_dir,
                         const std::vector<FileEntry>& entries, ByteView dek,
                         std::string_view vault_id);
// Writes the record of a listed entry in place of the one there (a rename),
// durable before it returns; DurabilityUnconfirmedError when only the
// folder sync failed (the record is in place).
void replace_entry_record(const std::filesystem::path& data_dir, const FileEntry& entry,
                          ByteView dek, std::string_view vault_id);
// Writes back records as they were, to take back renames whose index could
// not be saved; a record that cannot be written is left for the next
// reconcile to report.
void restore_entry_records(const std::filesystem::path& data_dir,
                           const std::vector<FileEntry>& entries, ByteView dek,
                           std::string_view vault_id) noexcept;
// Writes a tombstone for each id, replacing any there, durable together.
void write_tombstones(const std::filesystem::path& data_dir, const std::vector<std::string>& ids,
                      ByteView dek, std::string_view vault_id);

}  // namespace ferrolume
