#include "storage/vault_manager.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "crypto/cipher.h"
#include "crypto/envelope.h"
#include "crypto/exceptions.h"
#include "crypto/kdf_cost_estimate.h"
#include "storage/atomic_write.h"
#include "storage/creation_undo.h"
#include "storage/data_folder.h"
#include "storage/durability_error.h"
#include "storage/entry_record.h"
#include "storage/file_syncing_error.h"
#include "storage/foreign_header.h"
#include "storage/leftovers.h"
#include "storage/manifest_text_reader.h"
#include "storage/mime_types.h"
#include "storage/original_file.h"
#include "storage/payload_batch.h"
#include "storage/payload_stream.h"
#include "storage/posix_file.h"
#include "storage/safe_names.h"
#include "storage/stored_file_not_found_error.h"
#include "storage/vault_locked_error.h"
#include "utils/errors.h"
#include "utils/hex.h"
#include "utils/shredder.h"
#include "utils/timestamp.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

// Headers are read whole and refused beyond this size instead of exhausting
// memory; real headers are about 1 KiB.
constexpr std::uint64_t MAX_HEADER_FILE_SIZE = std::uint64_t{1} << 20;

constexpr const char* REPLACED_MESSAGE =
    "La carpeta contiene ahora otro baúl; se ha bloqueado. Vuelva a desbloquearlo.";
constexpr const char* MISSING_MANIFEST_MESSAGE = "Falta el archivo de manifiesto manifest.enc";

std::filesystem::path resolve_path(const std::filesystem::path& path) {
    std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path));
    // "/a/vault/" names the folder "vault", not an empty component.
    if (!resolved.has_filename() && resolved.has_parent_path())
        resolved = resolved.parent_path();
    return resolved;
}

bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::filesystem::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

bool path_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The manifest's text is written between room for the nonce and the tag and
// sealed where it lies: a large vault's text is tens of megabytes, and a
// second buffer for the payload set the peak memory of every change.
std::string encrypt_manifest(const VaultManifest& manifest, ByteView dek,
                             const std::string& vault_id) {
    std::string payload(GCM_NONCE_SIZE, '\0');
    manifest.append_json_line(payload);
    payload.append(GCM_TAG_SIZE, '\0');
    const std::string associated_data = "MANIFEST:" + vault_id;
    encrypt_aes_gcm_in_place(
        dek, std::span(reinterpret_cast<std::uint8_t*>(payload.data()), payload.size()),
        as_bytes(associated_data));
    return payload;
}

// Tells one save of the manifest from another: its size, nonce and tag.
// Every save draws a fresh nonce and the tag authenticates the whole
// payload under it, so two saves never share these, and reading them costs
// nothing where a hash of a large manifest is a pass over many megabytes at
// every opening and every change. A file forged to share them with the held
// manifest only keeps the held (authentic) one in use.
std::string fingerprint_of(ByteView ciphertext) {
    if (ciphertext.size() < GCM_OVERHEAD)
        return std::to_string(ciphertext.size()) + ":" + to_hex(ciphertext);
    return std::to_string(ciphertext.size()) + ":" + to_hex(ciphertext.first(GCM_NONCE_SIZE)) +
           to_hex(ciphertext.last(GCM_TAG_SIZE));
}

[[noreturn]] void throw_unreadable_manifest(const std::exception& error) {
    std::throw_with_nested(DataCorruptionError(
        std::string("Fallo al descifrar o interpretar el manifiesto del baúl: ") + error.what()));
}

Bytes read_manifest_bytes(const std::filesystem::path& manifest_file) {
    if (!path_exists(manifest_file))
        throw DataCorruptionError(MISSING_MANIFEST_MESSAGE);
    try {
        return read_small_file(manifest_file, MAX_MANIFEST_FILE_SIZE);
    } catch (const std::exception& error) {
        throw_unreadable_manifest(error);
    }
}

// decrypt_manifest opening the payload in its own buffer: a large vault's
// manifest is tens of megabytes, and holding it sealed and opened at once,
// beside the entries read from it, set the peak memory of every command.
VaultManifest decrypt_manifest_in_place(Bytes& payload, ByteView dek, const std::string& vault_id) {
    const std::string associated_data = "MANIFEST:" + vault_id;
    try {
        const std::span<std::uint8_t> plaintext =
            decrypt_aes_gcm_in_place(dek, payload, as_bytes(associated_data));
        return read_manifest_text(
            std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
    } catch (const DataCorruptionError&) {
        throw;
    } catch (const std::exception& error) {
        throw_unreadable_manifest(error);
    }
}

}  // namespace

VaultManifest decrypt_manifest(ByteView payload, ByteView dek, const std::string& vault_id) {
    const std::string associated_data = "MANIFEST:" + vault_id;
    try {
        const Bytes plaintext = decrypt_aes_gcm(dek, payload, as_bytes(associated_data));
        return read_manifest_text(as_text(plaintext));
    } catch (const DataCorruptionError&) {
        throw;
    } catch (const std::exception& error) {
        throw_unreadable_manifest(error);
    }
}

namespace {

// Blanks around a display name are typing accidents, never part of the name.
std::string trimmed_name(std::string_view name) {
    constexpr std::string_view BLANKS = " \t\r\n\f\v";
    const std::size_t first = name.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = name.find_last_not_of(BLANKS);
    return std::string(name.substr(first, last - first + 1));
}

// A header the reader would refuse must never replace one it accepts: the
// size is checked before anything is written.
void write_header(const std::filesystem::path& meta_file, const Json& header) {
    const std::string text = dump_json_indented(header);
    if (text.size() > MAX_HEADER_FILE_SIZE) {
        throw InvalidVaultHeaderError("La cabecera vault.meta ocuparía " +
                                      std::to_string(text.size()) +
                                      " bytes, más del límite de 1 MiB; no se ha modificado.");
    }
    atomic_write_bytes(meta_file, as_bytes(text));
}

// Creating over an existing vault would replace its header and manifest,
// making every file in it unreadable.
void refuse_existing_vault(const std::filesystem::path& folder) {
    if (names_anything(folder / META_FILENAME)) {
        throw InvalidArgumentError("Ya existe un baúl en la ruta especificada: " + folder.string());
    }
}

[[noreturn]] void throw_integrity_error(const FileEntry& entry) {
    throw DataCorruptionError("Error de integridad en " + entry.original_name +
                              ": El hash SHA-256 no coincide.");
}

}  // namespace

VaultManager::VaultManager(const std::filesystem::path& vault_path)
    : vault_path_(resolve_path(vault_path)),
      meta_file_(vault_path_ / META_FILENAME),
      manifest_file_(vault_path_ / MANIFEST_FILENAME),
      data_dir_(vault_path_ / DATA_DIRNAME) {}

VaultManager::~VaultManager() {
    lock();
}

std::unique_ptr<VaultManager> VaultManager::create_new_vault(
    const std::filesystem::path& vault_path, std::string_view vault_name,
    const SecretText& master_password, std::optional<KdfParams> kdf_params) {
    const std::filesystem::path resolved = resolve_path(vault_path);
    refuse_existing_vault(resolved);
    CreationUndo undo(resolved / DATA_DIRNAME);
    try {
        create_private_directory(resolved);
        // Checked again under the lock, so that two programs creating a vault
        // in the same folder cannot both pass the check.
        const VaultWriteLock hold(resolved, VAULT_LOCK_WAIT);
        refuse_existing_vault(resolved);
        create_private_directory(resolved / DATA_DIRNAME);

        const std::string vault_id = uuid4();
        VaultHeaderWithDek created =
            create_vault_header(master_password, vault_id, std::move(kdf_params));
        undo.wrote(resolved / META_FILENAME);
        write_header(resolved / META_FILENAME, created.header);

        const std::string now = utc_now_iso();
        VaultManifest manifest;
        manifest.vault_id = vault_id;
        manifest.vault_name = std::string(vault_name);
        manifest.created_at = now;
        manifest.updated_at = now;
        undo.wrote(resolved / MANIFEST_FILENAME);
        const std::string ciphertext = encrypt_manifest(manifest, created.dek, vault_id);
        atomic_write_bytes(resolved / MANIFEST_FILENAME, as_bytes(ciphertext));

        auto manager = std::make_unique<VaultManager>(resolved);
        manager->header_ = std::move(created.header);
        manager->dek_ = std::make_unique<SecureBuffer>(std::move(created.dek));
        manager->manifest_ = std::move(manifest);
        manager->manifest_fingerprint_ = fingerprint_of(as_bytes(ciphertext));
        undo.keep();
        return manager;
    } catch (...) {
        undo.run();
        throw;
    }
}

const Json& VaultManager::load_header() {
    if (!path_exists(meta_file_)) {
        throw InvalidVaultHeaderError("No se encontró el archivo vault.meta en " +
                                      vault_path_.string());
    }
    Json header;
    try {
        const Bytes content = read_small_file(meta_file_, MAX_HEADER_FILE_SIZE);
        header = parse_json(as_text(content));
    } catch (const std::exception& error) {
        std::throw_with_nested(InvalidVaultHeaderError(
            std::string("Error al leer la cabecera vault.meta: ") + error.what()));
    }
    header_ = std::move(header);
    return *header_;
}

std::optional<std::string> VaultManager::costly_unlock_notice() {
    const Json& header = load_header();
    try {
        return costly_derivation_notice(read_kdf_parameters(header.at("kdf")));
    } catch (const std::exception&) {
        return std::nullopt;  // unlocking reports what is wrong with the record
    }
}

void VaultManager::unlock(const SecretText& master_password) {
    const Json header = header_for_unlock();
    require_real_data_folder(data_dir_);
    lock();
    dek_ = std::make_unique<SecureBuffer>(unwrap_dek(header, master_password));
    try {
        if (!names_anything(manifest_file_)) {
            manifest_ = index_from_copies();
            reconcile_with_folder();
            sync_work_.index_changed = true;
            merge_sync_work();
            return;
        }
        Bytes payload = read_manifest_bytes(manifest_file_);
        manifest_fingerprint_ = fingerprint_of(payload);
        manifest_ = decrypt_manifest_in_place(payload, *dek_, header_vault_id_text());
        Bytes().swap(payload);  // freed before the folder's listing is held
        reconcile_with_folder();
    } catch (const DataCorruptionError&) {
        const bool foreign = key_opens_no_payload(data_dir_, *dek_);
        lock();
        if (foreign)
            std::throw_with_nested(InvalidVaultHeaderError(FOREIGN_HEADER_MESSAGE));
        throw;
    } catch (...) {
        lock();
        throw;
    }
    merge_sync_work();
}

std::size_t VaultManager::remove_leftovers() noexcept {
    return remove_stale_temporaries(vault_path_);
}

void VaultManager::lock() noexcept {
    if (dek_) {
        wipe_buffer(dek_.get());
        dek_.reset();
    }
    manifest_.reset();
    manifest_fingerprint_.clear();
    unsaved_changes_.clear();
    sync_work_ = {};
    sync_overview_ = {};
    sync_report_ = {};
    payload_states_.clear();
}

void VaultManager::change_password(const SecretText& old_password, const SecretText& new_password,
                                   std::optional<KdfParams> kdf_params) {
    const VaultWriteLock hold(vault_path_, lock_wait_);
    reload_header_for_change();
    Json updated =
        change_vault_password(*header_, old_password, new_password, std::move(kdf_params));
    try {
        write_header(meta_file_, updated);
    } catch (const DurabilityUnconfirmedError&) {
        // The new header is in place: only the new password opens the vault.
        header_ = std::move(updated);
        throw;
    }
    header_ = std::move(updated);
}

void VaultManager::rename_vault(std::string_view new_name) {
    const std::string name = trimmed_name(new_name);
    if (name.empty())
        throw InvalidArgumentError("El nombre del baúl no puede estar vacío.");
    _require_unlocked();
    const VaultWriteLock hold(vault_path_, lock_wait_);
    refresh_from_disk();
    const std::optional<std::string> before = manifest_->vault_name;
    manifest_->vault_name = name;
    try {
        write_manifest();
    } catch (const DurabilityUnconfirmedError&) {
        throw;  // the new name is saved
    } catch (...) {
        manifest_->vault_name = before;
        throw;
    }
    finish_sync_work(true);
}

std::vector<FileEntry> VaultManager::list_files() const {
    _require_unlocked();
    std::vector<FileEntry> entries;
    entries.reserve(manifest_->files.size());
    for (const auto& [file_id, entry] : manifest_->files)
        entries.push_back(entry);
    return entries;
}

void VaultManager::for_each_file(const std::function<void(const FileEntry&)>& visit) const {
    _require_unlocked();
    for (const auto& [file_id, entry] : manifest_->files)
        visit(entry);
}

std::optional<FileEntry> VaultManager::get_file_entry(std::string_view file_id) const {
    _require_unlocked();
    const FileEntry* entry = manifest_->files.find(std::string(file_id));
    if (entry == nullptr)
        return std::nullopt;
    return *entry;
}

VaultStats VaultManager::get_stats() const {
    _require_unlocked();
    VaultStats stats;
    for (const auto& [file_id, entry] : manifest_->files) {
        ++stats.total_files;
        stats.total_original_bytes += entry.original_size;
        stats.total_encrypted_bytes += entry.encrypted_size;
    }
    return stats;
}

FileEntry VaultManager::seal_source(const std::filesystem::path& source_path, PayloadBatch& batch,
                                    const ProgressCallback& progress) {
    // A link is stored under its own name, the one the user chose.
    const std::filesystem::path source = named_source_path(source_path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error)) {
        throw FileNotFoundError("Archivo de origen no encontrado: " + source.string());
    }
    // Storing the vault's own header or payloads (and then, with shredding,
    // destroying them) would make the vault unreadable.
    if (is_inside(source, vault_path_) || is_inside(resolve_path(source), vault_path_)) {
        throw InvalidArgumentError(
            "No se puede guardar en el baúl un archivo de su propia "
            "carpeta: «" +
            source.string() + "».");
    }
    const std::string file_id = uuid4();
    require_real_data_folder(data_dir_);
    create_private_directory(data_dir_);
    const SealedPayloadInfo sealed = seal_file_into_batch(
        source, payload_path_for(data_dir_, file_id), *dek_, file_id, batch, progress);

    FileEntry entry;
    entry.id = file_id;
    entry.original_name = source.filename().string();
    entry.original_size = static_cast<std::int64_t>(sealed.plaintext_size);
    entry.encrypted_size = static_cast<std::int64_t>(sealed.payload_size);
    entry.sha256 = sealed.sha256_hex;
    entry.added_at = utc_now_iso();
    entry.mime_type = mime_type_for_name(entry.original_name);
    return entry;
}

FileEntry VaultManager::import_file(const std::filesystem::path& source_path, bool shred_original,
                                    const ProgressCallback& progress) {
    ImportProgressCallback per_file;
    if (progress) {
        // The batch's call at the start of a file (nothing done yet) has no
        // counterpart for a single file.
        per_file = [&progress](const ImportProgress& step) {
            if (step.done != 0)
                progress(step.done, step.total);
        };
    }
    FileImportResult result = import_files({source_path}, shred_original, per_file).front();
    if (result.status != ImportStatus::stored)
        std::rethrow_exception(result.error);
    return std::move(*result.entry);
}

std::vector<FileImportResult> VaultManager::import_files(
    const std::vector<std::filesystem::path>& sources, bool shred_originals,
    const ImportProgressCallback& progress) {
    _require_unlocked();
    std::vector<FileImportResult> results(sources.size());
    ManifestChange change;
    // Sealed payloads wait, unsynced and unnamed, until a group of them is
    // made durable at once; only then do their entries join the change.
    PayloadBatch batch;
    std::vector<std::size_t> waiting;
    // Each original as it was before it was read, to shred only that.
    std::vector<NamedOriginal> originals(shred_originals ? sources.size() : 0);
    const auto commit_waiting = [&] {
        std::exception_ptr failure;
        try {
            batch.commit();
        } catch (...) {
            failure = std::current_exception();
        }
        for (const std::size_t i : waiting) {
            FileImportResult& result = results[i];
            if (failure) {
                result.status = ImportStatus::failed;
                result.error = failure;
                result.entry.reset();
            } else {
                result.status = ImportStatus::stored;
                change.added.push_back(*result.entry);
            }
        }
        waiting.clear();
    };
    for (std::size_t i = 0; i < sources.size(); ++i) {
        FileImportResult& result = results[i];
        result.source = sources[i];
        bool cancelled = false;
        const auto report = [&](std::uint64_t done, std::uint64_t total) {
            if (!progress)
                return;
            try {
                progress({i, sources.size(), sources[i].filename().string(), done, total});
            } catch (...) {
                cancelled = true;
                throw;
            }
        };
        try {
            std::error_code unknown_size;
            const std::uintmax_t size = std::filesystem::file_size(sources[i], unknown_size);
            report(0, unknown_size ? 0 : size);
            if (shred_originals)
                originals[i] = note_original(sources[i]);
            result.entry = seal_source(sources[i], batch, report);
            waiting.push_back(i);
        } catch (...) {
            result.error = std::current_exception();
            if (cancelled)
                break;
            result.status = ImportStatus::failed;
        }
        if (batch.size() >= PayloadBatch::MAX_WAITING)
            commit_waiting();
    }
    commit_waiting();
    if (change.added.empty())
        return results;
    const std::vector<FileEntry> added = change.added;
    bool confirmed = true;
    try {
        commit_change(std::move(change), confirmed);
    } catch (...) {
        // Nothing lists these payloads, and every original is still there:
        // left behind they would only come back as nameless orphans.
        for (const FileEntry& entry : added) {
            // The record first: a record without its payload would list the
            // file as missing on every device.
            std::error_code ignored;
            std::filesystem::remove(entry_record_path_for(data_dir_, entry.id), ignored);
            std::filesystem::remove(payload_path_for(data_dir_, entry.id), ignored);
        }
        throw;
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        FileImportResult& result = results[i];
        if (result.status != ImportStatus::stored)
            continue;
        result.durability_unconfirmed = !confirmed;
        if (!shred_originals)
            continue;
        // Only now are the encrypted copies and the manifest listing them on
        // disk; a save that might not survive a power cut keeps the original.
        result.original = confirmed ? shred_original(originals[i]) : OriginalFate::kept_unconfirmed;
        result.original_note = original_fate_text(result.original, originals[i]);
    }
    return results;
}

std::filesystem::path VaultManager::export_file(std::string_view file_id,
                                                const std::filesystem::path& destination_dir,
                                                std::optional<std::string> custom_name,
                                                bool overwrite, const ProgressCallback& progress) {
    _require_unlocked();
    const FileEntry entry = require_entry(file_id);
    const std::filesystem::path payload = existing_payload_path(file_id);

    const std::filesystem::path folder = resolve_path(destination_dir);
    // A stored file named "vault.meta" must never replace the live header.
    if (folder == vault_path_ || is_inside(folder, vault_path_)) {
        throw InvalidArgumentError(
            "No se puede extraer un archivo dentro de la carpeta del "
            "baúl: «" +
            folder.string() + "».");
    }
    const std::string name =
        plain_file_name(custom_name && !custom_name->empty() ? *custom_name : entry.original_name);
    // The unnamed file needs its folder; a failed export takes back the
    // folders it created, so that it leaves no trace at all.
    CreationUndo undo(folder);
    try {
        std::filesystem::create_directories(folder);
        // One pass: the plaintext has no name until the whole payload has
        // proven authentic and its checksum matches the manifest.
        std::filesystem::path written = open_payload_to_file(
            payload, *dek_, file_id, folder / name,
            [&](const std::string& sha256_hex) {
                if (sha256_hex != entry.sha256)
                    throw_integrity_error(entry);
            },
            progress, overwrite ? ExistingDestination::replace : ExistingDestination::keep);
        undo.keep();
        return written;
    } catch (...) {
        undo.run();
        throw;
    }
}

void VaultManager::verify_file(std::string_view file_id, const ProgressCallback& progress) const {
    _require_unlocked();
    const FileEntry entry = require_entry(file_id);
    check_payload(entry, existing_payload_path(file_id), file_id, progress);
}

void VaultManager::read_verified(std::string_view file_id,
                                 const std::function<void(ByteView plaintext_chunk)>& sink) const {
    _require_unlocked();
    const FileEntry entry = require_entry(file_id);
    open_payload_to_sink(
        existing_payload_path(file_id), *dek_, file_id,
        [&entry](const std::string& sha256_hex) {
            if (sha256_hex != entry.sha256)
                throw_integrity_error(entry);
        },
        sink);
}

bool VaultManager::delete_file(std::string_view file_id) {
    return !delete_files({std::string(file_id)}).empty();
}

std::vector<std::string> VaultManager::delete_files(const std::vector<std::string>& file_ids) {
    return delete_files_reporting(file_ids).removed;
}

DeletionReport VaultManager::delete_files_reporting(const std::vector<std::string>& file_ids) {
    _require_unlocked();
    require_real_data_folder(data_dir_);
    DeletionReport report;
    bool confirmed = true;
    report.removed = commit_change({{}, file_ids, {}}, confirmed);
    report.durability_unconfirmed = !confirmed;
    if (report.removed.empty())
        return report;
    // The entries are gone from disk first: a failure or a kill from here on
    // leaves at most unlisted payloads, which recovery can list again, never
    // a listed file whose payload is half gone. An id that is not a plain
    // UUID never becomes a path: nothing on disk is touched for it.
    before_write_step("shred");
    for (const std::string& file_id : report.removed) {
        const std::filesystem::path payload = payload_path_for(data_dir_, file_id);
        if (payload.empty())
            continue;
        if (std::optional<std::string> left = remove_payload(payload))
            report.payloads_left.emplace_back(file_id, std::move(*left));
    }
    return report;
}

bool VaultManager::is_unlocked() const noexcept {
    return dek_ != nullptr && dek_->size() == AES_KEY_SIZE;
}

std::optional<std::string> VaultManager::vault_id() const {
    if (!header_ || !header_->is_object() || header_->empty())
        return std::nullopt;
    const auto it = header_->find("vault_id");
    if (it == header_->end() || it->is_null())
        return std::nullopt;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string VaultManager::vault_name() const {
    if (manifest_ && manifest_->vault_name)
        return *manifest_->vault_name;
    return vault_path_.filename().string();
}

void VaultManager::_require_unlocked() const {
    if (!is_unlocked())
        throw VaultLockedError();
}

void VaultManager::_save_manifest() {
    _require_unlocked();
    const VaultWriteLock hold(vault_path_, lock_wait_);
    refresh_from_disk();
    write_manifest();
    finish_sync_work(true);
}

bool VaultManager::reload_if_changed() {
    _require_unlocked();
    const std::string before = manifest_fingerprint_;
    const std::vector<std::string> syncing_before = sync_overview_.syncing_ids;
    refresh_from_disk();
    const bool merged = sync_work_.has_merges();
    merge_sync_work();
    return merged || manifest_fingerprint_ != before ||
           sync_overview_.syncing_ids != syncing_before;
}

// A password change by another program rewrites the header but keeps the
// DEK, so the held key stays good; another vault moved into the folder does
// not, and the manager locks rather than mix two vaults.
void VaultManager::reload_header_for_change() {
    // Where a sync engine left only conflict copies of the header, the held
    // one stays (it opened the vault).
    if (header_ && !names_anything(meta_file_) && !header_copies().empty())
        return;
    const std::optional<std::string> held_id = vault_id();
    const bool was_unlocked = is_unlocked();
    load_header();
    if (was_unlocked && vault_id() != held_id) {
        lock();
        throw InvalidVaultHeaderError(REPLACED_MESSAGE);
    }
}

void VaultManager::refresh_from_disk() {
    reload_header_for_change();
    // An index rebuilt from conflict copies is kept until it is saved.
    if (manifest_ && manifest_fingerprint_.empty() && !names_anything(manifest_file_)) {
        reconcile_with_folder();
        sync_work_.index_changed = true;
        return;
    }
    Bytes payload = read_manifest_bytes(manifest_file_);
    std::string fingerprint = fingerprint_of(payload);
    if (fingerprint == manifest_fingerprint_) {
        Bytes().swap(payload);
        reconcile_with_folder();
        return;
    }
    VaultManifest fresh = decrypt_manifest_in_place(payload, *dek_, header_vault_id_text());
    Bytes().swap(payload);
    manifest_ = std::move(fresh);
    manifest_fingerprint_ = std::move(fingerprint);
    // What earlier reconciles changed in the held index is gone with it.
    sync_work_ = {};
    // Changes of this manager that no save has carried yet still count.
    const std::vector<ManifestChange> unsaved = std::move(unsaved_changes_);
    unsaved_changes_.clear();
    for (const ManifestChange& change : unsaved)
        stage_change(change);
    reconcile_with_folder();
}

void VaultManager::stage_change(ManifestChange change) {
    for (const FileEntry& entry : change.added)
        manifest_->files.insert_or_assign(entry.id, entry);
    manifest_->files.erase_all(change.removed_ids);
    // A rename of an entry deleted meanwhile has nothing left to rename.
    for (const FileEntry& entry : change.renamed) {
        if (FileEntry* listed = manifest_->files.find(entry.id))
            *listed = entry;
    }
    unsaved_changes_.push_back(std::move(change));
}

// One operation's change, made to the freshest manifest under the write
// lock. Removals of entries not listed (or named twice) are dropped; returns
// the ids it removed. Nothing is written when nothing is left to change.
// When only the folder sync after the save fails, the change stands and
// `durability_confirmed` turns false.
std::vector<std::string> VaultManager::commit_change(ManifestChange change,
                                                     bool& durability_confirmed) {
    const VaultWriteLock hold(vault_path_, lock_wait_);
    refresh_from_disk();
    // Cleaning is a write: it happens under the lock, with a change, never
    // when a command only reads the vault.
    remove_leftovers();
    return commit_locked_change(std::move(change), durability_confirmed);
}

// The same, for a caller that holds the write lock and has just refreshed
// (to decide its change on the freshest manifest).
std::vector<std::string> VaultManager::commit_locked_change(ManifestChange change,
                                                            bool& durability_confirmed) {
    std::vector<std::string> removed;
    std::unordered_set<std::string> seen;
    for (std::string& file_id : change.removed_ids) {
        if (manifest_->files.contains(file_id) && seen.insert(file_id).second)
            removed.push_back(std::move(file_id));
    }
    change.removed_ids = removed;
    keep_listed_renames(change.renamed);
    if (removed.empty() && change.added.empty() && change.renamed.empty()) {
        finish_sync_work(false);
        return removed;
    }
    // A payload is durable before its record, and its record before the
    // index lists it.
    if (!change.added.empty())
        write_entry_records(data_dir_, change.added, *dek_, header_vault_id_text());
    // The record is what carries a rename to other devices; the index
    // follows it.
    std::vector<FileEntry> names_before;
    for (const FileEntry& entry : change.renamed) {
        names_before.push_back(*manifest_->files.find(entry.id));
        try {
            replace_entry_record(data_dir_, entry, *dek_, header_vault_id_text());
        } catch (const DurabilityUnconfirmedError&) {
            durability_confirmed = false;  // in place, so the rename goes on
        } catch (...) {
            names_before.pop_back();
            restore_entry_records(data_dir_, names_before, *dek_, header_vault_id_text());
            throw;
        }
    }
    // The tombstones are the deletion: once they are durable no device lists
    // these files again, whatever index wins a sync conflict.
    if (!removed.empty()) {
        try {
            write_removal_tombstones(removed);
        } catch (const DurabilityUnconfirmedError&) {
            durability_confirmed = false;  // in place, so the deletion goes on
        }
    }
    // A change that could not be saved is taken back: the held list stays
    // what is on disk (removals with their tombstones). New ids are simply
    // dropped again; removed entries keep their places to go back to, so no
    // copy of a large list is needed.
    OrderedMap<FileEntry>::Taken taken = manifest_->files.take_all(removed);
    const std::optional<std::string> updated_before = manifest_->updated_at;
    std::vector<std::string> added_ids;
    for (const FileEntry& entry : change.added)
        added_ids.push_back(entry.id);
    stage_change(std::move(change));
    try {
        write_manifest();
    } catch (const DurabilityUnconfirmedError&) {
        durability_confirmed = false;
    } catch (...) {
        manifest_->files.erase_all(added_ids);
        manifest_->files.put_back(std::move(taken));
        for (const FileEntry& entry : names_before) {
            if (FileEntry* listed = manifest_->files.find(entry.id))
                *listed = entry;
        }
        manifest_->updated_at = updated_before;
        unsaved_changes_.pop_back();
        remove_tombstones(removed);
        restore_entry_records(data_dir_, names_before, *dek_, header_vault_id_text());
        throw;
    }
    for (const std::string& file_id : removed) {
        std::error_code ignored;
        std::filesystem::remove(entry_record_path_for(data_dir_, file_id), ignored);
    }
    finish_sync_work(true);
    return removed;
}

void VaultManager::write_removal_tombstones(const std::vector<std::string>& file_ids) {
    try {
        write_tombstones(data_dir_, file_ids, *dek_, header_vault_id_text());
    } catch (const DurabilityUnconfirmedError&) {
        throw;  // every tombstone is in place; only its folder sync failed
    } catch (...) {
        remove_tombstones(file_ids);
        throw;
    }
}

void VaultManager::remove_tombstones(const std::vector<std::string>& file_ids) const {
    for (const std::string& file_id : file_ids) {
        std::error_code ignored;
        std::filesystem::remove(tombstone_path_for(data_dir_, file_id), ignored);
    }
}

// Only with the write lock held.
void VaultManager::write_manifest() {
    manifest_->updated_at = utc_now_iso();
    const std::string ciphertext = encrypt_manifest(*manifest_, *dek_, header_vault_id_text());
    std::exception_ptr unconfirmed;
    try {
        atomic_write_bytes(manifest_file_, as_bytes(ciphertext));
    } catch (const DurabilityUnconfirmedError&) {
        unconfirmed = std::current_exception();  // it is in place all the same
    }
    manifest_fingerprint_ = fingerprint_of(as_bytes(ciphertext));
    unsaved_changes_.clear();
    if (unconfirmed)
        std::rethrow_exception(unconfirmed);
}

std::string VaultManager::header_vault_id_text() const {
    return vault_id().value_or("");
}

FileEntry VaultManager::require_entry(std::string_view file_id) const {
    const FileEntry* entry = manifest_->files.find(std::string(file_id));
    if (entry == nullptr)
        throw StoredFileNotFoundError(file_id);
    return *entry;
}

std::filesystem::path VaultManager::existing_payload_path(std::string_view file_id) const {
    std::filesystem::path payload = payload_path_for(data_dir_, file_id);
    if (payload.empty()) {
        throw DataCorruptionError(
            "El manifiesto del baúl contiene un identificador de archivo no válido: " +
            std::string(file_id));
    }
    if (!path_exists(payload)) {
        // Something else under the name (a planted link) is no transfer.
        if (!names_anything(payload) && payload_arriving(file_id))
            throw FileStillSyncingError();
        throw FileNotFoundError("Archivo cifrado no existe en disco: " + payload.string());
    }
    return payload;
}

void VaultManager::check_payload(const FileEntry& entry, const std::filesystem::path& payload,
                                 std::string_view file_id, const ProgressCallback& progress) const {
    if (authenticate_payload(payload, *dek_, file_id, progress) != entry.sha256) {
        throw_integrity_error(entry);
    }
}

// Nothing when the payload's name is gone from the vault (destroyed, or
// only unlinked because another hard link keeps it for someone's snapshot);
// otherwise what is left under it, for the user.
std::optional<std::string> VaultManager::remove_payload(const std::filesystem::path& payload) {
    const std::string quoted = "«" + payload.string() + "»";
    std::error_code error;
    const auto status = std::filesystem::symlink_status(payload, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    if (status.type() == std::filesystem::file_type::symlink) {
        // A link planted in someone else's vault must not make us overwrite
        // its target: only the link itself goes.
        std::filesystem::remove(payload, error);
    } else if (shred_named_file(payload) == ShredOutcome::emptied_kept) {
        return "su contenido se sobrescribió, pero no se pudo quitar el archivo vacío " + quoted +
               ".";
    }
    // Only ciphertext was ever under this name: once the name is gone, what
    // is left on the device reveals nothing.
    if (!names_anything(payload))
        return std::nullopt;
    return "no se pudo destruir de forma segura " + quoted + ".";
}

}  // namespace ferrolume
