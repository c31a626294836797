/*
 * Turns entries and deletions into small sealed files, and back. The seal functions dump JSON to
 * one line and encrypt it under the DEK, with a label, the vault id and the file id as associated
 * data; the open functions rebuild the same text, so a file sealed for another id, vault or
 * purpose does not decrypt. Paths come from one helper that returns an empty path for a malformed
 * id, and the writers test for that before they write. Failures to read or open end as
 * DataCorruptionError or false.
 */
#include "storage/entry_record.h"

#include <exception>
#include <memory>

#include "crypto/cipher.h"
#include "crypto/exceptions.h"
#include "storage/atomic_write.h"
#include "storage/durability_error.h"
#include "storage/payload_batch.h"
#include "storage/pending_file.h"
#include "storage/posix_file.h"
#include "utils/json_text.h"
#include "utils/timestamp.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

std::filesystem::path id_path(const std::filesystem::path& data_dir, std::string_view file_id,
                              const char* extension) {
    // The id becomes part of a file name, so text such as "../x" gives an empty path here instead
    // of one that leads out of data_dir.
    if (!is_canonical_uuid(file_id))
        return {};
    return data_dir / (std::string(file_id) + extension);
}

// For vault V and file F this gives "ENTRY:V:F". The prefix differs from the tombstone's, so an
// entry renamed to ".deleted" does not pass as a deletion even though key, vault and id all match.
// Changing the format makes records already on disk impossible to open.
std::string record_associated_data(std::string_view vault_id, std::string_view file_id) {
    return "ENTRY:" + std::string(vault_id) + ":" + std::string(file_id);
}

std::string tombstone_associated_data(std::string_view vault_id, std::string_view file_id) {
    return "DELETED:" + std::string(vault_id) + ":" + std::string(file_id);
}

// Throws a fresh error without nesting the cause, so the message tells which file is bad but not
// whether reading, decryption, parsing or the id check failed.
[[noreturn]] void throw_bad_record(std::string_view what, std::string_view file_id) {
    throw DataCorruptionError(std::string(what) + " " + std::string(file_id) +
                              " no es válido o no es de este baúl.");
}

// Decryption comes first, so the JSON parser only sees bytes that authenticated. Whatever either
// step throws is caught by the two open functions.
Json parse_sealed_json(ByteView sealed, ByteView dek, const std::string& associated_data) {
    const Bytes plaintext = decrypt_aes_gcm(dek, sealed, as_bytes(associated_data));
    return parse_json(as_text(plaintext));
}

Bytes read_record_file(const std::filesystem::path& path) {
    return read_small_file(path, MAX_RECORD_FILE_SIZE, LinkPolicy::refuse);
}

}  // namespace

std::filesystem::path entry_record_path_for(const std::filesystem::path& data_dir,
                                            std::string_view file_id) {
    return id_path(data_dir, file_id, ENTRY_RECORD_EXTENSION);
}

std::filesystem::path tombstone_path_for(const std::filesystem::path& data_dir,
                                         std::string_view file_id) {
    return id_path(data_dir, file_id, TOMBSTONE_EXTENSION);
}

Bytes seal_entry_record(const FileEntry& entry, ByteView dek, std::string_view vault_id) {
    const std::string plaintext = dump_json_line(entry.to_dict());
    return encrypt_aes_gcm(dek, as_bytes(plaintext),
                           as_bytes(record_associated_data(vault_id, entry.id)));
}

FileEntry open_entry_record(ByteView sealed, ByteView dek, std::string_view vault_id,
                            std::string_view file_id) {
    FileEntry entry;
    try {
        entry = FileEntry::from_dict(
            parse_sealed_json(sealed, dek, record_associated_data(vault_id, file_id)));
    } catch (const std::exception&) {
        throw_bad_record("El registro del archivo", file_id);
    }
    // The associated data proves which id the record was sealed for, not which id its JSON holds.
    // Both must agree, or the entry would be listed under a name its record does not have.
    if (entry.id != file_id)
        throw_bad_record("El registro del archivo", file_id);
    return entry;
}

Bytes seal_tombstone(std::string_view file_id, ByteView dek, std::string_view vault_id) {
    // The time is sealed for information: open_tombstone checks only "id".
    const Json tombstone = {{"id", std::string(file_id)}, {"deleted_at", utc_now_iso()}};
    const std::string plaintext = dump_json_line(tombstone);
    return encrypt_aes_gcm(dek, as_bytes(plaintext),
                           as_bytes(tombstone_associated_data(vault_id, file_id)));
}

void open_tombstone(ByteView sealed, ByteView dek, std::string_view vault_id,
                    std::string_view file_id) {
    // Stays false when decryption or parsing throws, so a failed seal and a wrong id both reach
    // the single throw at the end.
    bool names_the_file = false;
    try {
        const Json tombstone =
            parse_sealed_json(sealed, dek, tombstone_associated_data(vault_id, file_id));
        const auto id = tombstone.find("id");
        // The order matters: the iterator is tested before it is dereferenced, and the value must
        // be a string before it is compared.
        names_the_file = id != tombstone.end() && id->is_string() && *id == std::string(file_id);
    } catch (const std::exception&) {
    }
    if (!names_the_file)
        throw_bad_record("La marca de borrado del archivo", file_id);
}

FileEntry read_entry_record(const std::filesystem::path& path, ByteView dek,
                            std::string_view vault_id, std::string_view file_id) {
    Bytes sealed;
    try {
        sealed = read_record_file(path);
    } catch (const std::exception&) {
        // A file that is absent or cannot be read gives the same error as a damaged one, so a
        // caller that must tell them apart has to look before calling.
        throw_bad_record("El registro del archivo", file_id);
    }
    return open_entry_record(sealed, dek, vault_id, file_id);
}

// False covers a missing, oversized or unreadable file as well as one that fails to authenticate,
// so it means "do not act on this deletion", not "this file was altered".
bool tombstone_authenticates(const std::filesystem::path& path, ByteView dek,
                             std::string_view vault_id, std::string_view file_id) noexcept {
    try {
        open_tombstone(read_record_file(path), dek, vault_id, file_id);
        return true;
    } catch (...) {
        return false;
    }
}

void write_entry_records(const std::filesystem::path& data_dir,
                         const std::vector<FileEntry>& entries, ByteView dek,
                         std::string_view vault_id) {
    PayloadBatch batch;
    for (const FileEntry& entry : entries) {
        const std::filesystem::path path = entry_record_path_for(data_dir, entry.id);
        if (path.empty())
            continue;
        auto pending = std::make_unique<PendingFile>(path);
        pending->file().write_all(seal_entry_record(entry, dek, vault_id));
        // The batch takes ownership here, so `pending` must not be used afterwards.
        batch.add(std::move(pending), path);
        // Commits as soon as a group is full, which limits how many pending files wait at once.
        if (batch.size() >= PayloadBatch::MAX_WAITING)
            batch.commit();
    }
    // Commits the last, partly filled group. Without it those records would never be committed;
    // with no entries, it runs on an empty batch.
    batch.commit();
}

void replace_entry_record(const std::filesystem::path& data_dir, const FileEntry& entry,
                          ByteView dek, std::string_view vault_id) {
    const std::filesystem::path path = entry_record_path_for(data_dir, entry.id);
    // An entry whose id is malformed is skipped without an error, so a normal return does not by
    // itself prove that a record was written.
    if (!path.empty())
        atomic_write_bytes(path, seal_entry_record(entry, dek, vault_id));
}

void restore_entry_records(const std::filesystem::path& data_dir,
                           const std::vector<FileEntry>& entries, ByteView dek,
                           std::string_view vault_id) noexcept {
    for (const FileEntry& entry : entries) {
        // The try sits inside the loop so that one record that cannot be written does not keep the
        // later ones from being restored.
        try {
            replace_entry_record(data_dir, entry, dek, vault_id);
        } catch (...) {
        }
    }
}

void write_tombstones(const std::filesystem::path& data_dir, const std::vector<std::string>& ids,
                      ByteView dek, std::string_view vault_id) {
    // A tombstone whose folder sync failed is in place all the same: the
    // others are still written, and the caller hears of it at the end.
    std::exception_ptr unconfirmed;
    for (const std::string& file_id : ids) {
        const std::filesystem::path path = tombstone_path_for(data_dir, file_id);
        if (path.empty())
            continue;
        // Any other error leaves the loop at once: the ids before it keep their tombstones and the
        // later ones get none.
        try {
            atomic_write_bytes(path, seal_tombstone(file_id, dek, vault_id));
        } catch (const DurabilityUnconfirmedError&) {
            // Only the latest such failure is kept. If A and B of A, B, C are unconfirmed, all
            // three are written and B's error is rethrown.
            unconfirmed = std::current_exception();
        }
    }
    if (unconfirmed)
        std::rethrow_exception(unconfirmed);
}

}  // namespace ferrolume
