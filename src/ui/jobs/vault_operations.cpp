/*
 * Drives batches of vault work for a worker thread: import, export, deletion and health check.
 * Each sets its totals first, reports file starts and finishes to the JobControl, and writes into
 * an outcome the caller owns, which keeps its contents when an exception ends the call. Export and
 * the health check loop over the files here and can stop between them. Import and deletion make
 * one vault call for the batch and sort its per-file results afterwards.
 */
#include "ui/jobs/vault_operations.h"

#include <map>
#include <numeric>
#include <set>
#include <system_error>

#include "crypto/exceptions.h"
#include "storage/error_text.h"
#include "storage/file_syncing_error.h"
#include "storage/health_words.h"
#include "utils/errors.h"

namespace ferrolume {

namespace {

// An unreadable size counts as 0: it only feeds the progress, and the import itself decides
// whether the source can be stored.
std::uint64_t size_on_disk(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// Clamped before the cast, since a recorded -1 would turn into the largest 64-bit number and ruin
// the total.
std::uint64_t plaintext_size(const FileEntry& entry) {
    return entry.original_size > 0 ? static_cast<std::uint64_t>(entry.original_size) : 0;
}

template <class Item, class SizeOf>
std::uint64_t total_size(const std::vector<Item>& items, SizeOf size_of) {
    std::uint64_t total = 0;
    for (const Item& item : items)
        total += size_of(item);
    return total;
}

// Files the failure under the state that failed_check_state gives it. `missing` and `missing_ids`
// are filled together, so the same index means the same file in both. The reason is dropped for
// syncing and missing files. A state without its own case counts as damaged, so no failure goes
// unreported.
void note_failed_check(const FileEntry& entry, const std::exception_ptr& failure,
                       std::string reason, HealthReport& report) {
    switch (failed_check_state(failure)) {
        case HealthState::syncing:
            report.syncing.push_back(entry.original_name);
            break;
        case HealthState::missing:
            report.missing.push_back(entry.original_name);
            report.missing_ids.push_back(entry.id);
            break;
        case HealthState::unreadable:
            report.unreadable.emplace_back(entry.original_name, std::move(reason));
            break;
        default:
            report.damaged.emplace_back(entry.original_name, std::move(reason));
            break;
    }
}

}  // namespace

void import_files_job(VaultManager& vault, const std::vector<std::filesystem::path>& sources,
                      bool shred_originals, JobControl& control, ImportOutcome& outcome) {
    // Measured before the import and kept, because the originals may already be shredded when
    // their sizes are needed to finish them.
    std::vector<std::uint64_t> sizes;
    sizes.reserve(sources.size());
    for (const std::filesystem::path& source : sources)
        sizes.push_back(size_on_disk(source));
    // The typed zero makes the sum run in 64 bits; a plain 0 would add the sizes up in an int.
    control.set_totals(static_cast<int>(sources.size()),
                       std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0}));
    control.throw_if_cancelled();
    // The batch reports each file's start (nothing done yet) before its
    // bytes; the files before it, stored or skipped, are then over.
    std::size_t started = 0;
    const ProgressCallback bytes = control.file_progress();
    // Finishes the files before `index` that are not finished yet. `started` lives across calls,
    // so none is finished twice. With sizes 5, 7 and 9, a first call with index 2 finishes files 0
    // and 1 with 5 and 7, and a later call with 3 finishes only the last with 9.
    const auto finish_files_before = [&](std::size_t index) {
        for (; started < index; ++started)
            control.finish_file(sizes[started]);
    };
    const std::vector<FileImportResult> results =
        vault.import_files(sources, shred_originals, [&](const ImportProgress& step) {
            if (step.done == 0) {
                finish_files_before(step.index);
                control.begin_file(static_cast<int>(step.index), step.file_name);
            }
            bytes(step.done, step.total);
        });
    // A stop is only noted in the loop and raised after it, so that files stored before the stop
    // still reach the outcome.
    bool cancelled = false;
    for (const FileImportResult& result : results) {
        const std::string name = result.source.filename().string();
        switch (result.status) {
            case ImportStatus::stored:
                outcome.imported.push_back(name);
                // Once one stored file sets this, later files cannot clear it.
                outcome.durability_unconfirmed =
                    outcome.durability_unconfirmed || result.durability_unconfirmed;
                if (!result.original_note.empty())
                    outcome.originals_not_destroyed.emplace_back(name, result.original_note);
                break;
            case ImportStatus::failed:
                outcome.failures.emplace_back(name, error_text(result.error));
                break;
            case ImportStatus::cancelled:
                cancelled = true;
                break;
        }
    }
    if (cancelled)
        throw OperationCancelledError("Operación cancelada por el usuario.");
    // The last file has no successor whose start would finish it, so what remains is finished
    // here.
    finish_files_before(sources.size());
}

void export_files_job(VaultManager& vault, const std::vector<ExportOrder>& orders,
                      const std::filesystem::path& folder, JobControl& control,
                      ExportOutcome& outcome) {
    control.set_totals(
        static_cast<int>(orders.size()),
        total_size(orders, [](const ExportOrder& order) { return plaintext_size(order.entry); }));
    for (std::size_t i = 0; i < orders.size(); ++i) {
        control.throw_if_cancelled();
        const FileEntry& entry = orders[i].entry;
        control.begin_file(static_cast<int>(i), entry.original_name);
        // The first matching handler wins, so the stop comes before the general one: it must leave
        // the loop and not be listed as this file's failure.
        try {
            outcome.written.push_back(vault.export_file(entry.id, folder, std::nullopt,
                                                        orders[i].replace_existing,
                                                        control.file_progress()));
        } catch (const OperationCancelledError&) {
            throw;
        } catch (const DataCorruptionError&) {
            // Speaks for the whole batch: it stays set even if every later file is written.
            outcome.tampered = true;
            outcome.failures.emplace_back(entry.original_name,
                                          "el archivo cifrado fue alterado o está corrupto.");
        } catch (const std::exception& error) {
            outcome.failures.emplace_back(entry.original_name, error_text(error));
        }
        // Reached by failed files too, so the sizes finished add up to the total set at the start.
        control.finish_file(plaintext_size(entry));
    }
}

void delete_files_job(VaultManager& vault, const std::vector<FileEntry>& entries,
                      JobControl& control, DeleteOutcome& outcome) {
    control.set_totals(static_cast<int>(entries.size()), total_size(entries, plaintext_size));
    control.throw_if_cancelled();
    // Needed before `entries.front()`, which is undefined on an empty list.
    if (entries.empty())
        return;
    // One manifest save for the whole batch: there is no point between files
    // where a stop could be honoured, so the request is only seen before.
    control.begin_file(0, entries.front().original_name);
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (const FileEntry& entry : entries)
        ids.push_back(entry.id);
    const DeletionReport report = vault.delete_files_reporting(ids);
    // The report speaks in ids, while the outcome lists names, so both parts are indexed by id for
    // the walk over the entries below.
    const std::set<std::string> removed_ids(report.removed.begin(), report.removed.end());
    std::map<std::string, std::string> left;
    for (const auto& [id, what_is_left] : report.payloads_left)
        left.emplace(id, what_is_left);
    for (const FileEntry& entry : entries) {
        // With entries a and b, `removed` holding a, and a note left for a: a goes into `deleted`
        // and `payloads_left`, b only into `failures`.
        if (removed_ids.count(entry.id) == 0) {
            outcome.failures.emplace_back(entry.original_name, "El archivo ya no está en el baúl.");
            continue;
        }
        outcome.deleted.push_back(entry.original_name);
        if (const auto it = left.find(entry.id); it != left.end())
            outcome.payloads_left.emplace_back(entry.original_name, it->second);
    }
    outcome.durability_unconfirmed = report.durability_unconfirmed;
    // The batch was begun as one file, so it is finished once, with the sum of all sizes.
    control.finish_file(total_size(entries, plaintext_size));
}

void check_health_job(VaultManager& vault, JobControl& control, HealthReport& report) {
    const std::vector<FileEntry> entries = vault.list_files();
    control.set_totals(static_cast<int>(entries.size()), total_size(entries, plaintext_size));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        control.throw_if_cancelled();
        const FileEntry& entry = entries[i];
        control.begin_file(static_cast<int>(i), entry.original_name);
        try {
            vault.verify_file(entry.id, control.file_progress());
        } catch (const OperationCancelledError&) {
            throw;
        } catch (const std::exception& error) {
            // The exception pointer keeps the failure's real type for sorting, while the text
            // comes from the caught reference.
            note_failed_check(entry, std::current_exception(), error_text(error), report);
        }
        // Counts files that failed as well: three files with one damaged give 3.
        ++report.checked;
        control.finish_file(plaintext_size(entry));
    }
    // Last point where a stop is seen; the searches below are not given the control.
    control.throw_if_cancelled();
    report.orphans = vault.find_orphans();
    // Damaged orphans are a part of the orphans, so without orphans the second search is skipped.
    if (!report.orphans.empty())
        report.damaged_orphans = vault.find_damaged_orphans();
    report.unmerged_copies = vault.sync_overview().unmerged_copies;
    report.header_copies = vault.sync_overview().header_copies;
}

}  // namespace ferrolume
