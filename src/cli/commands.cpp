/*
 * Carries out one parsed command: run_command looks the command name up in a table and returns the
 * handler's exit status. Handlers that work on the vault's contents start with open_unlocked,
 * which reads the header, asks for the password, unlocks and reports what was merged, in that
 * order. The info command stops at the header, while create and passwd ask for their passwords
 * themselves. Results go to standard output and side notices mostly to standard error. Batch
 * handlers fold the outcomes of several files into one status, and errors that end a whole command
 * leave as exceptions.
 */
#include "cli/commands.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "cli/cat_command.h"
#include "cli/confirmation.h"
#include "cli/display_text.h"
#include "cli/exit_status.h"
#include "cli/extract_all_command.h"
#include "cli/extract_destination.h"
#include "cli/forget_missing.h"
#include "cli/help_text.h"
#include "cli/password_input.h"
#include "cli/rename_command.h"
#include "cli/stored_file_lookup.h"
#include "cli/terminal_progress.h"
#include "cli/usage_error.h"
#include "crypto/envelope.h"
#include "crypto/exceptions.h"
#include "crypto/kdf.h"
#include "crypto/password_rule.h"
#include "storage/durability_error.h"
#include "storage/error_text.h"
#include "storage/file_syncing_error.h"
#include "storage/health_words.h"
#include "storage/vault_manager.h"
#include "utils/errors.h"
#include "utils/formatting.h"

namespace ferrolume::cli {
namespace {

namespace fs = std::filesystem;

// Smaller files are done before a progress line would be worth drawing.
constexpr std::uint64_t LARGE_FILE_BYTES = std::uint64_t{8} << 20;
constexpr const char* WHITE_SPACE = " \t\n\r\f\v";

constexpr const char* PROMPT_PASSWORD = "Contraseña maestra: ";
constexpr const char* PROMPT_NEW_PASSWORD = "Nueva contraseña maestra: ";
constexpr const char* PROMPT_REPEAT_PASSWORD = "Repita la nueva contraseña: ";
constexpr const char* PROMPT_OLD_PASSWORD = "Contraseña maestra actual: ";

// For "  Fotos \n", first is 2 and last is 6, so substr(2, 5) gives "Fotos".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(WHITE_SPACE);
    // Text made up of white space, or empty, has to leave here: substr with npos as its start
    // would throw std::out_of_range.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(WHITE_SPACE);
    return text.substr(first, last - first + 1);
}

// The path is made absolute first because weakly_canonical can leave a relative path relative when
// no part of it exists. The last parts may be missing, which is the usual case for a vault about
// to be created.
fs::path resolved(const fs::path& path) {
    return fs::weakly_canonical(fs::absolute(path));
}

// Applied when a password is being set, by create and passwd, and not when a vault is opened. Both
// callers run it after the new password was typed twice and before anything is written with it.
void require_master_password_length(const SecretText& password) {
    if (!meets_master_password_minimum(password)) {
        throw InvalidArgumentError("La contraseña maestra debe tener al menos 6 caracteres.");
    }
}

// Reads the header and, before any password is asked, says so when its key
// derivation will keep the program busy for long.
void warn_of_costly_derivation(VaultManager& manager) {
    if (const auto notice = manager.costly_unlock_notice())
        std::cerr << *notice << '\n';
}

// What opening the vault merged from other devices, on standard error so
// that listings stay clean for scripts.
void tell_sync_outcome(VaultManager& manager) {
    const SyncReport report = manager.take_sync_report();
    if (!report.merged.empty()) {
        std::cerr << "Se incorporaron " << report.merged.size()
                  << " archivos cambiados en otro equipo.\n";
    }
    if (report.removed != 0) {
        std::cerr << "Se quitaron " << report.removed << " archivos borrados en otro equipo.\n";
    }
    // Binding to a const reference works whether the call returns a stored optional or a
    // temporary, whose life it extends to the end of the if. Just the file name is shown, since
    // the folder is the vault the user gave.
    if (const auto& copy = manager.unlocked_with_header_copy()) {
        std::cerr << "Esta contraseña viene de un cambio hecho en otro equipo (copia "
                  << printable(copy->filename().string()) << " de la cabecera).\n";
    }
}

// A command's manager: the program exits once the command is done, so its
// key is wiped but a large vault's entries are not freed one by one.
struct LockForExit {
    // Runs when a CommandManager goes out of scope, also while an exception unwinds a handler. The
    // locking must come before the delete, and since the operator is noexcept, an exception
    // escaping from either would end the program.
    void operator()(VaultManager* manager) const noexcept {
        manager->lock_for_exit();
        delete manager;
    }
};
using CommandManager = std::unique_ptr<VaultManager, LockForExit>;

// The header is read before the password is asked, so a folder that holds
// no vault is refused without making the user type anything.
CommandManager open_unlocked(const std::string& vault_dir) {
    // Owned from the start, so a refused password or a header that cannot be read still goes
    // through LockForExit.
    CommandManager manager(new VaultManager(vault_dir));
    warn_of_costly_derivation(*manager);
    PasswordInput input;
    const SecretText password = input.read(PROMPT_PASSWORD);
    manager->unlock(password);
    // Has to follow unlock: the report describes what opening the vault merged.
    tell_sync_outcome(*manager);
    return manager;
}

// The callback keeps a reference to progress, so the TerminalProgress must outlive the operation
// it is passed to. An empty callback means there is no line to draw. The limit is 8,388,608 bytes:
// a file one byte shorter goes through without a single update.
ProgressCallback progress_for(TerminalProgress& progress) {
    if (!TerminalProgress::is_shown())
        return {};
    return [&progress](std::uint64_t done, std::uint64_t total) {
        if (total >= LARGE_FILE_BYTES)
            progress.update(done, total);
    };
}

// Gives "-" for a member that is absent or null, and also when the header part is not an object.
// Strings are printed without their quotes and other values as JSON, so a number 3 shows as 3. The
// result is already escaped for the terminal, so callers print it as it is.
std::string json_text_member(const Json& object, const char* key) {
    if (!object.is_object())
        return "-";
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return "-";
    return printable(it->is_string() ? it->get<std::string>() : it->dump());
}

// Turns unreadable parameters into a line of text instead of throwing, so that info can still show
// the rest of the header.
std::string kdf_summary(const Json& kdf) {
    try {
        const KdfParameters parameters = read_kdf_parameters(kdf);
        if (parameters.algorithm == KdfAlgorithm::Pbkdf2Sha256) {
            return "pbkdf2-sha256 (iterations=" + std::to_string(parameters.iterations) +
                   ", length=" + std::to_string(parameters.length) + ")";
        }
        // Whatever is not PBKDF2 is described as Argon2id, so a further KdfAlgorithm needs its own
        // branch above this line.
        return "argon2id (time_cost=" + std::to_string(parameters.time_cost) +
               ", memory_cost=" + std::to_string(parameters.memory_cost) +
               " KiB, parallelism=" + std::to_string(parameters.parallelism) +
               ", length=" + std::to_string(parameters.length) + ")";
    } catch (const KeyNotFoundError& error) {
        return "no válido: falta " + printable(error.what());
    } catch (const std::exception& error) {
        return "no válido: " + printable(error_text(error));
    }
}

int run_create(const CommandLine& line) {
    const fs::path vault_dir = resolved(line.operands[0]);
    const std::string name = trimmed(line.operands[1]);
    if (name.empty())
        throw UsageError("El nombre del baúl no puede estar vacío.");
    std::error_code ignored;
    // symlink_status does not follow links, so even a dangling link under the header's name counts
    // as an existing vault. The test is for "not found" rather than for "exists": if the lookup
    // fails for another reason, the type is not not_found either and creation is refused. It comes
    // before the prompt, so no password is typed in vain.
    if (fs::symlink_status(vault_dir / META_FILENAME, ignored).type() != fs::file_type::not_found) {
        throw InvalidArgumentError("Ya existe un baúl en la ruta especificada: " +
                                   vault_dir.string());
    }
    PasswordInput input;
    const SecretText password = input.read_new(PROMPT_NEW_PASSWORD, PROMPT_REPEAT_PASSWORD);
    require_master_password_length(password);
    const auto manager = VaultManager::create_new_vault(vault_dir, name, password);
    std::cout << "Baúl creado en " << printable(manager->vault_path().string()) << '\n'
              << "ID del baúl: " << printable(manager->vault_id().value_or("-")) << '\n';
    return STATUS_SUCCESS;
}

int run_info(const CommandLine& line) {
    // A plain VaultManager on the stack is enough: info asks for no password and unlocks nothing,
    // so it has no need of LockForExit.
    VaultManager manager(line.operands[0]);
    const Json& header = manager.load_header();
    // Nothing here is authenticated yet; at least refuse what is not a header.
    if (!header.is_object() || header.value("format", Json()) != Json(HEADER_MAGIC)) {
        throw InvalidVaultHeaderError("Formato de cabecera de baúl inválido o corrupto.");
    }
    // Past the format check, the members may still be missing or of the wrong type; the two
    // helpers turn that into "-" or a "no válido" text. They escape their own results, which is
    // why just the folder goes through printable here.
    std::cout << "Carpeta: " << printable(manager.vault_path().string()) << '\n'
              << "ID del baúl: " << json_text_member(header, "vault_id") << '\n'
              << "Formato: " << json_text_member(header, "format") << '\n'
              << "Creado: " << json_text_member(header, "created_at") << '\n'
              << "Actualizado: " << json_text_member(header, "updated_at") << '\n'
              << "KDF: " << kdf_summary(header.value("kdf", Json())) << '\n';
    for (const fs::path& copy : manager.header_copies())
        std::cout << "Copia de la cabecera: " << printable(copy.string()) << '\n';
    if (const auto notice = manager.costly_unlock_notice())
        std::cout << *notice << '\n';
    return STATUS_SUCCESS;
}

int run_ls(const CommandLine& line) {
    const auto manager = open_unlocked(line.operands[0]);
    if (line.has_option("--json")) {
        Json entries = Json::array();
        // The array is gathered whole because printable_json formats one complete value; an empty
        // vault prints an empty array.
        manager->for_each_file([&](const FileEntry& entry) { entries.push_back(entry.to_dict()); });
        std::cout << printable_json(entries) << '\n';
        return STATUS_SUCCESS;
    }
    // Lines are gathered and written a block at a time: a large vault lists
    // tens of thousands, and the stream's work per insertion added up.
    constexpr std::size_t BLOCK_SIZE = std::size_t{64} << 10;
    std::string block;
    // A block is flushed after the line that takes it past the limit, so the extra 1024 bytes hold
    // that last line: at 65,535 bytes one more full line is still added. A longer line merely
    // makes the string grow.
    block.reserve(BLOCK_SIZE + 1024);
    manager->for_each_file([&](const FileEntry& entry) {
        // printable also escapes tabs and line breaks, so a stored name containing them cannot add
        // a column or split the entry in two. Scripts can rely on five tab-separated fields: id,
        // original size, encrypted size, date and name.
        block += printable(entry.id);
        block += '\t';
        block += format_bytes(static_cast<double>(entry.original_size));
        block += '\t';
        block += format_bytes(static_cast<double>(entry.encrypted_size));
        block += '\t';
        block += printable(format_iso_date(entry.added_at));
        block += '\t';
        block += printable(entry.original_name);
        block += '\n';
        if (block.size() >= BLOCK_SIZE) {
            std::cout.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    });
    // Writes what the last flush left behind; a vault with a short listing is written entirely
    // here.
    std::cout.write(block.data(), static_cast<std::streamsize>(block.size()));
    return STATUS_SUCCESS;
}

// The terminal's progress line for a batch import: the name of the file
// being sealed, and its percentage once it is large.
ImportProgressCallback import_progress_for(TerminalProgress& progress) {
    // The size limit of progress_for applies here too. The inner callback is copied into the
    // lambda, but both still refer to the caller's progress object.
    const ProgressCallback bytes = progress_for(progress);
    if (!bytes)
        return {};
    return [&progress, bytes](const ImportProgress& step) {
        // A step with done at 0 is taken as the start of a file, so it changes the label and draws
        // no percentage. A 3 MiB file thus changes the label, and its later steps are dropped by
        // the size limit.
        if (step.done == 0)
            progress.set_label("Cifrando " + step.file_name);
        else
            bytes(step.done, step.total);
    };
}

// All sources in one batch: one manifest save however many files there are.
int run_add(const CommandLine& line) {
    const auto manager = open_unlocked(line.operands[0]);
    const bool shred = line.has_option("--shred");
    // The first operand is the vault folder; the sources follow it.
    const std::vector<fs::path> sources(line.operands.begin() + 1, line.operands.end());
    TerminalProgress progress("Cifrando");
    const std::vector<FileImportResult> results =
        manager->import_files(sources, shred, import_progress_for(progress));
    // The progress line is removed before results are printed, so they do not end up on the same
    // terminal line.
    progress.clear();
    int status = STATUS_SUCCESS;
    // The first failure decides the exit status and later ones are just reported. If the first
    // source ends in STATUS_UNCONFIRMED and the second in STATUS_FAILURE, the command returns
    // STATUS_UNCONFIRMED.
    const auto note_failure = [&status](int failure) {
        if (status == STATUS_SUCCESS)
            status = failure;
    };
    bool unconfirmed = false;
    for (const FileImportResult& result : results) {
        const std::string source = result.source.string();
        if (result.status != ImportStatus::stored) {
            note_failure(report_error(result.error, source));
            // The lines below dereference result.entry, which is relied on just for a stored
            // result.
            continue;
        }
        std::cout << printable(result.entry->id) << '\t' << printable(result.entry->original_name)
                  << '\n';
        unconfirmed = unconfirmed || result.durability_unconfirmed;
        // The file is in the vault and its id has been printed; the note concerns the source file.
        // It still makes the command fail, so a script does not take the original for dealt with.
        if (!result.original_note.empty()) {
            std::cerr << "Error en " << printable(source) << ": " << printable(result.original_note)
                      << '\n';
            note_failure(result.original == OriginalFate::kept_unconfirmed ? STATUS_UNCONFIRMED
                                                                           : STATUS_FAILURE);
        }
    }
    if (unconfirmed) {
        std::cerr << "Los archivos se guardaron, pero no se pudo confirmar que el baúl esté en "
                     "disco.\n";
        // Noted after the loop, so the warning appears once for the batch and its status counts
        // only if no file reported a failure before.
        note_failure(STATUS_UNCONFIRMED);
    }
    return status;
}

int run_extract(const CommandLine& line) {
    const bool all = line.has_option("--all");
    // With --all the operands are vault and destination; without it a stored file's name stands
    // between them. In both forms the destination is the last one, which the code below relies on.
    if (line.operands.size() != (all ? 2u : 3u)) {
        throw UsageError(all ? "Con --all, extract recibe la carpeta del baúl y la de destino."
                             : "Faltan argumentos para la orden extract.");
    }
    const std::string& destination = line.operands.back();
    // Checked before the vault is opened, so an unusable destination is reported before the
    // password prompt and the key derivation.
    require_destination_folder(destination);
    const auto manager = open_unlocked(line.operands[0]);
    const bool overwrite = !line.has_option("--keep-both");
    TerminalProgress progress("Descifrando");
    if (all)
        return extract_every_file(*manager, destination, overwrite, progress_for(progress));
    const std::optional<FileEntry> file = the_file_named_by(*manager, line.operands[1]);
    if (!file)
        return STATUS_USAGE;
    fs::path written;
    try {
        // The id found by the lookup is used, not the operand the user typed. The name argument is
        // left as nullopt, and a file already at the destination may be replaced unless
        // --keep-both was given.
        written = manager->export_file(file->id, destination, std::nullopt, overwrite,
                                       progress_for(progress));
    } catch (const FileNotFoundError& missing) {
        // Only the encrypted copy can be missing here: the vault is damaged.
        throw DataCorruptionError(missing.what());
    }
    progress.clear();
    std::cout << printable(written.string()) << '\n';
    return STATUS_SUCCESS;
}

// All ids in one batch: one manifest save however many files there are.
int run_rm(const CommandLine& line) {
    const auto manager = open_unlocked(line.operands[0]);
    const std::vector<std::string> operands(line.operands.begin() + 1, line.operands.end());
    // The loop below pairs file_ids[i] with operands[i], so the lookup must give one id per
    // operand in the same order. An empty result ends the command before anything is deleted.
    std::optional<std::vector<std::string>> file_ids = ids_named_by(*manager, operands);
    if (!file_ids)
        return STATUS_USAGE;
    const DeletionReport report = manager->delete_files_reporting(*file_ids);
    // Ids are taken out of this set as they are reported. If two operands lead to the same id, the
    // first erase returns 1 and prints "Eliminado"; the second returns 0, prints an error and
    // makes the status STATUS_FAILURE.
    std::unordered_set<std::string> unreported(report.removed.begin(), report.removed.end());
    int status = STATUS_SUCCESS;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        // A file given twice is removed once; the second mention finds nothing.
        if (unreported.erase((*file_ids)[i]) != 0) {
            std::cout << "Eliminado " << printable(operands[i]) << '\n';
            continue;
        }
        std::cerr << "Error: " << printable(nothing_named_text(operands[i])) << '\n';
        status = STATUS_FAILURE;
    }
    // The entries are gone either way; what is left of them is said.
    for (const auto& [file_id, what_is_left] : report.payloads_left) {
        std::cerr << "Error en " << printable(file_id) << ": se eliminó del baúl; "
                  << printable(what_is_left) << '\n';
        status = STATUS_FAILURE;
    }
    if (report.durability_unconfirmed) {
        std::cerr << "Los archivos se eliminaron, pero no se pudo confirmar que el cambio esté "
                     "en disco.\n";
        // A failure already noted outranks missing confirmation, so it is not overwritten.
        if (status == STATUS_SUCCESS)
            status = STATUS_UNCONFIRMED;
    }
    return status;
}

int run_rename(const CommandLine& line) {
    const auto manager = open_unlocked(line.operands[0]);
    return rename_stored_file(*manager, line.operands[1], line.operands[2]);
}

int run_cat(const CommandLine& line) {
    const auto manager = open_unlocked(line.operands[0]);
    return write_stored_file(*manager, line.operands[1]);
}

int run_passwd(const CommandLine& line) {
    // The vault is not opened first: change_password receives both passwords, so a wrong old one
    // comes to light after the new one has been typed twice.
    VaultManager manager(line.operands[0]);
    warn_of_costly_derivation(manager);
    PasswordInput input;
    const SecretText old_password = input.read(PROMPT_OLD_PASSWORD);
    const SecretText new_password = input.read_new(PROMPT_NEW_PASSWORD, PROMPT_REPEAT_PASSWORD);
    // Must stay ahead of change_password, so that a password that is too short leaves the vault as
    // it was.
    require_master_password_length(new_password);
    try {
        manager.change_password(old_password, new_password);
    } catch (const DurabilityUnconfirmedError&) {
        // Only the new password opens the vault now: saying it failed would
        // send the user back to the old one.
        std::cerr << "La contraseña se cambió, pero no se pudo confirmar que esté en disco.\n";
        return STATUS_UNCONFIRMED;
    }
    std::cout << "Contraseña maestra cambiada.\n";
    return STATUS_SUCCESS;
}

// The word that starts a verify line for a file that failed its check.
const char* damage_kind(const std::exception_ptr& error) {
    return health_word(failed_check_state(error));
}

int run_verify(const CommandLine& line) {
    const auto manager = open_unlocked(line.operands[0]);
    const std::vector<FileEntry> files = manager->list_files();
    TerminalProgress progress("Verificando");
    // Unlike progress_for, this sets no minimum size, so small files update the line as well.
    const ProgressCallback report =
        TerminalProgress::is_shown()
            ? ProgressCallback([&progress](auto done, auto total) { progress.update(done, total); })
            : ProgressCallback();
    std::size_t damaged = 0;
    std::size_t missing = 0;  // of the damaged: listed, their payload gone
    std::size_t syncing = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileEntry& entry = files[i];
        progress.set_label("Verificando " + std::to_string(i + 1) + "/" +
                           std::to_string(files.size()));
        try {
            // Failure is signalled by an exception. Both handlers stay inside the loop, so one bad
            // file does not keep the rest from being checked.
            manager->verify_file(entry.id, report);
        } catch (const FileStillSyncingError&) {
            progress.clear();
            std::cout << health_word(HealthState::syncing) << '\t' << printable(entry.id) << '\t'
                      << printable(entry.original_name) << '\n';
            ++syncing;
        } catch (...) {
            progress.clear();
            // Kept as an exception_ptr because the same error is examined three times: for the
            // word, for the message and for the missing count. message_of escapes its own text.
            const std::exception_ptr error = std::current_exception();
            std::cout << damage_kind(error) << '\t' << printable(entry.id) << '\t'
                      << printable(entry.original_name) << '\t' << message_of(error) << '\n';
            ++damaged;
            // A missing payload is counted in both totals: one altered file and two missing ones
            // give damaged 3 and missing 2.
            missing += failed_check_state(error) == HealthState::missing ? 1 : 0;
        }
    }
    progress.clear();
    // A payload without an entry is not damage: nothing listed is lost.
    // Recover can list again those that authenticate; the others can only go.
    const std::vector<OrphanPayload> orphans = manager->find_orphans();
    // Reasons are indexed by id so that each orphan below can be matched to its damage; an orphan
    // with no match is one that can be listed again.
    std::map<std::string, std::string> damaged_orphans;
    for (DamagedOrphan& orphan : manager->find_damaged_orphans())
        damaged_orphans.emplace(std::move(orphan.id), std::move(orphan.reason));
    for (const OrphanPayload& orphan : orphans) {
        const auto damage = damaged_orphans.find(orphan.id);
        if (damage == damaged_orphans.end()) {
            std::cout << health_word(HealthState::orphan) << '\t' << orphan.id << '\t'
                      << orphan.payload_size << '\n';
        } else {
            std::cout << health_word(HealthState::damaged_orphan) << '\t' << orphan.id << '\t'
                      << orphan.payload_size << '\t' << printable(damage->second) << '\n';
        }
    }
    const SyncOverview& overview = manager->sync_overview();
    for (const fs::path& copy : overview.unmerged_copies)
        std::cout << health_word(HealthState::unmerged_copy) << '\t' << printable(copy.string())
                  << '\n';
    for (const fs::path& copy : overview.header_copies)
        std::cout << health_word(HealthState::header_copy) << '\t' << printable(copy.string())
                  << '\n';
    // Header copies are printed above but do not count as unsettled, so on their own they leave
    // the status at success.
    const bool unsettled = syncing != 0 || !overview.unmerged_copies.empty();
    std::cout << "Verificados " << files.size() << " archivos: ";
    if (damaged != 0)
        std::cout << damaged << " dañados o ausentes.\n";
    else if (unsettled)
        std::cout << "ninguno dañado, pero la sincronización no ha terminado.\n";
    else
        std::cout << "todos están íntegros.\n";
    if (syncing != 0)
        std::cout << syncing << " archivos todavía se están sincronizando.\n";
    if (!overview.unmerged_copies.empty()) {
        std::cout << overview.unmerged_copies.size()
                  << " copias en conflicto sin fusionar; se fusionan solas cuando llegan los "
                     "archivos que nombran.\n";
    }
    // Damaged orphans are also among the orphans: with 5 in total and 2 damaged, 3 are offered for
    // recovery. Comparing the sizes first keeps the unsigned subtraction from wrapping round.
    if (orphans.size() > damaged_orphans.size()) {
        std::cout << orphans.size() - damaged_orphans.size()
                  << " archivos cifrados sin entrada en el manifiesto; 'ferrolume-cli recover' "
                     "los vuelve a listar.\n";
    }
    if (missing != 0) {
        std::cout << missing
                  << " archivos listados ya no tienen su archivo cifrado; 'ferrolume-cli recover "
                     "--forget-missing' los quita de la lista.\n";
    }
    if (!damaged_orphans.empty()) {
        std::cout << damaged_orphans.size()
                  << " archivos cifrados sin entrada están dañados y no se pueden recuperar; "
                     "'ferrolume-cli recover --discard-damaged' los elimina.\n";
    }
    // Damage outranks unfinished syncing. Orphans alone, damaged or not, do not change the exit
    // status, since no listed file is lost.
    if (damaged != 0)
        return STATUS_DAMAGED_VAULT;
    return unsettled ? STATUS_STILL_SYNCING : STATUS_SUCCESS;
}

// Removes the orphans that fail authentication, once the user has said yes
// (or gave --yes).
void discard_damaged(VaultManager& manager, const CommandLine& line) {
    const std::vector<DamagedOrphan> damaged = manager.find_damaged_orphans();
    if (damaged.empty())
        return;
    const std::string question = "¿Eliminar " + std::to_string(damaged.size()) +
                                 " archivos cifrados dañados? Su contenido no se puede recuperar.";
    // With --yes the question is skipped altogether and standard input is not read.
    if (!line.has_option("--yes") && !confirm(question)) {
        std::cout << "No se descartó ningún archivo.\n";
        return;
    }
    // The lines and the total below come from what this call returns, not from the earlier search,
    // which served for the question.
    const std::vector<DamagedOrphan> discarded = manager.discard_damaged_orphans();
    for (const DamagedOrphan& orphan : discarded)
        std::cout << "DESCARTADO\t" << orphan.id << '\t' << printable(orphan.reason) << '\n';
    std::cout << "Descartados " << discarded.size() << " archivos cifrados dañados.\n";
}

int run_recover(const CommandLine& line) {
    const bool discard = line.has_option("--discard-damaged");
    const bool forget = line.has_option("--forget-missing");
    // Refused before the vault is opened, so a mistaken command line costs neither a password nor
    // a recovery.
    if (line.has_option("--yes") && !discard && !forget)
        throw UsageError("La opción --yes solo acompaña a --discard-damaged o a --forget-missing.");
    const auto manager = open_unlocked(line.operands[0]);
    const RecoveryReport report = manager->recover_orphans();
    for (const FileEntry& entry : report.merged)
        std::cout << "FUSIONADO\t" << entry.id << '\t' << printable(entry.original_name) << '\n';
    for (const FileEntry& entry : report.recovered)
        std::cout << "RECUPERADO\t" << entry.id << '\t' << printable(entry.original_name) << '\n';
    for (const auto& [file_id, reason] : report.refused)
        std::cout << "RECHAZADO\t" << file_id << '\t' << printable(reason) << '\n';
    for (const fs::path& copy : report.moved_copies)
        std::cout << "COPIA APARTADA\t" << printable(copy.string()) << '\n';
    for (const fs::path& copy : report.foreign_copies)
        std::cout << health_word(HealthState::unmerged_copy) << '\t' << printable(copy.string())
                  << '\n';
    std::cout << "Recuperados " << report.merged.size() + report.recovered.size() << " archivos; "
              << report.refused.size() << " no se pudieron autenticar.\n";
    // Without --forget-missing the call is skipped and the answer counts as true. A false answer
    // returns at once, so with both options given nothing damaged is discarded in that case.
    const bool none_missing = !forget || forget_missing(*manager, line);
    if (!none_missing)
        return STATUS_DAMAGED_VAULT;
    if (report.refused.empty())
        return STATUS_SUCCESS;
    if (!discard)
        return STATUS_DAMAGED_VAULT;
    // The user may still say no here, so the outcome is read from a new search for orphans: if one
    // remains, the status is STATUS_DAMAGED_VAULT.
    discard_damaged(*manager, line);
    // What recovery refused and is still there: kept, or unreadable for now.
    return manager->find_orphans().empty() ? STATUS_SUCCESS : STATUS_DAMAGED_VAULT;
}

}  // namespace

// Handlers index line.operands without checking bounds, apart from the count made in run_extract,
// so the number of operands has to be settled before this call.
int run_command(const CommandLine& line) {
    static const std::map<std::string, std::function<int(const CommandLine&)>> commands = {
        {"create", run_create}, {"info", run_info},       {"ls", run_ls},
        {"add", run_add},       {"extract", run_extract}, {"rm", run_rm},
        {"passwd", run_passwd}, {"verify", run_verify},   {"recover", run_recover},
        {"rename", run_rename}, {"cat", run_cat},
    };
    // Help and version are answered before the table is searched and need no vault.
    if (line.command == "--help") {
        std::cout << help_text();
        return STATUS_SUCCESS;
    }
    if (line.command == "--version") {
        std::cout << version_text() << '\n';
        return STATUS_SUCCESS;
    }
    const auto it = commands.find(line.command);
    if (it == commands.end())
        throw UsageError("Orden desconocida: " + line.command);
    return it->second(line);
}

}  // namespace ferrolume::cli
