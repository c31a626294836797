#pragma once

#include <QString>
#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

#include "ui/jobs/vault_operations.h"

namespace ferrolume {

// How a summary is shown: the message dialog's colour and symbol.
enum class SummaryKind { success, info, warning, error };

// What the user is told once an operation of the vault view has ended. Built
// from the job's outcome alone, so that every wording can be checked without
// a window; the view only shows it.
struct OperationSummary {
    QString title;
    QString text;
    SummaryKind kind = SummaryKind::success;
};

// The message dialog's name for `kind`: "success", "warning" or "error".
QString summary_kind_name(SummaryKind kind);

// After an import: success, cancelled (what was imported before) or a
// warning listing what went wrong. `failure` is what ended the job, or null.
OperationSummary import_summary(const ImportOutcome& outcome, bool shred_originals,
                                const std::exception_ptr& failure);

// After an extraction asked for `file_count` files, the first named
// `first_name` (the one a failure of the whole job is put down to). Nothing when nothing
// was written, nothing failed and nothing was cancelled.
std::optional<OperationSummary> export_summary(const ExportOutcome& outcome, std::size_t file_count,
                                               const QString& first_name,
                                               const std::exception_ptr& failure);

// After a deletion of `entry_count` files, the first named `first_name`:
// first what was deleted but not wholly (payloads left, unconfirmed save),
// then cancelled or failed. Nothing at all when every file went cleanly.
std::vector<OperationSummary> delete_summaries(const DeleteOutcome& outcome,
                                               std::size_t entry_count, const QString& first_name,
                                               const std::exception_ptr& failure);

// The health check could not run (a stop is no failure: nothing then).
std::optional<OperationSummary> check_failure_summary(const std::exception_ptr& failure);

// After "Quitar de la lista": `removed` of the `asked` entries left the list
// (the others got their payload back meanwhile, or it is on its way).
OperationSummary missing_removal_summary(std::size_t removed, std::size_t asked,
                                         bool durability_unconfirmed);

}  // namespace ferrolume
