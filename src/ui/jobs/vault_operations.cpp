#include "ui/jobs/vault_operations.h"

#include <system_error>

#include "crypto/exceptions.h"
#include "utils/errors.h"
#include "utils/file_error_text.h"

namespace ferrolume {

namespace {

std::uint64_t size_on_disk(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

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

// Runs one file's step: a stop request passes through, any other failure is
// recorded for the summary and the batch goes on.
template <class Step>
bool run_file_step(const std::string& name, std::vector<FileFailure>& failures, Step step) {
    try {
        step();
        return true;
    } catch (const OperationCancelledError&) {
        throw;
    } catch (const std::exception& error) {
        failures.emplace_back(name, user_error_text(error));
        return false;
    }
}

}  // namespace

void import_files_job(VaultManager& vault, const std::vector<std::filesystem::path>& sources,
                      bool shred_originals, JobControl& control, ImportOutcome& outcome) {
    control.set_totals(static_cast<int>(sources.size()), total_size(sources, size_on_disk));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        control.throw_if_cancelled();
        const std::filesystem::path& source = sources[i];
        const std::string name = source.filename().string();
        const std::uint64_t size = size_on_disk(source);
        control.begin_file(static_cast<int>(i), name);
        if (run_file_step(name, outcome.failures, [&] {
                vault.import_file(source, shred_originals, control.file_progress());
            })) {
            outcome.imported.push_back(name);
        }
        control.finish_file(size);
    }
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
        try {
            outcome.written.push_back(vault.export_file(entry.id, folder, std::nullopt,
                                                        orders[i].replace_existing,
                                                        control.file_progress()));
        } catch (const OperationCancelledError&) {
            throw;
        } catch (const DataCorruptionError&) {
            outcome.tampered = true;
            outcome.failures.emplace_back(entry.original_name,
                                          "el archivo cifrado fue alterado o está corrupto.");
        } catch (const std::exception& error) {
            outcome.failures.emplace_back(entry.original_name, user_error_text(error));
        }
        control.finish_file(plaintext_size(entry));
    }
}

void delete_files_job(VaultManager& vault, const std::vector<FileEntry>& entries,
                      JobControl& control, DeleteOutcome& outcome) {
    control.set_totals(static_cast<int>(entries.size()), total_size(entries, plaintext_size));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        control.throw_if_cancelled();
        const FileEntry& entry = entries[i];
        control.begin_file(static_cast<int>(i), entry.original_name);
        run_file_step(entry.original_name, outcome.failures, [&] {
            if (!vault.delete_file(entry.id))
                throw KeyNotFoundError("El archivo ya no está en el baúl.");
            outcome.deleted.push_back(entry.original_name);
        });
        control.finish_file(plaintext_size(entry));
    }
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
        } catch (const FileNotFoundError&) {
            report.missing.push_back(entry.original_name);
        } catch (const std::exception& error) {
            report.damaged.emplace_back(entry.original_name, user_error_text(error));
        }
        ++report.checked;
        control.finish_file(plaintext_size(entry));
    }
    control.throw_if_cancelled();
    report.orphans = vault.find_orphans();
}

}  // namespace ferrolume
