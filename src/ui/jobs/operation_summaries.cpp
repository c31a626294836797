/*
 * Turns the outcome of an import, extraction, deletion, health check or list correction into the
 * title, text and kind of a message. Each builder tests its cases in order of precedence and
 * returns at the first that fits, with cancellation ahead of failure; only a deletion can give two
 * messages. An exception that ended the whole job is folded into the per-file failures, so that
 * both are worded by the same code. The builders keep no state and show nothing themselves.
 */
#include "ui/jobs/operation_summaries.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <string>

#include "storage/error_text.h"
#include "ui/jobs/job_control.h"
#include "ui/utf8_text.h"

namespace ferrolume {

namespace {

// An import names its first few errors; the rest would push the message
// off the screen.
constexpr int MAX_REPORTED_IMPORT_ERRORS = 5;

QString failure_reason(const std::exception_ptr& failure) {
    return QString::fromUtf8(error_text(failure));
}

// "name: reason" is made here, at the end, and never read back: names may
// hold ": " themselves. A failure that belongs to no one file has no name.
QString failure_line(const FileFailure& failure) {
    // The two-argument arg below fills both places in one pass, so a name that contains "%2" is
    // left as it is. Chained calls would put the reason inside the name.
    const QString reason = QString::fromUtf8(failure.second);
    return failure.first.empty() ? reason : QStringLiteral("%1: %2").arg(q(failure.first), reason);
}

QStringList failure_lines(const std::vector<FileFailure>& failures) {
    QStringList lines;
    for (const FileFailure& failure : failures)
        lines.append(failure_line(failure));
    return lines;
}

QString path_text(const std::filesystem::path& path) {
    // Uses Qt's own decoding of file names instead of assuming that the path's bytes are UTF-8.
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The count is filled in first and the paths last. A later arg would also replace any "%1" or "%2"
// found inside a path, so text that comes from names has to be the final argument; the other
// messages here keep the same order.
OperationSummary export_cancelled(const QStringList& written) {
    // Nothing half written is left: only whole files have their names.
    return {QStringLiteral("Extracción Cancelada"),
            written.isEmpty()
                ? QStringLiteral("Se canceló la extracción; no se guardó ningún archivo.")
                : QStringLiteral("Se canceló la extracción. Se guardaron %1 archivo(s) completos "
                                 "antes de cancelar:\n%2")
                      .arg(written.size())
                      .arg(written.join(u'\n')),
            SummaryKind::warning};
}

}  // namespace

QString summary_kind_name(SummaryKind kind) {
    switch (kind) {
        case SummaryKind::success:
            return QStringLiteral("success");
        case SummaryKind::info:
            return QStringLiteral("info");
        case SummaryKind::warning:
            return QStringLiteral("warning");
        // Leaves the switch for the final return, which also answers a value outside the
        // enumerators.
        case SummaryKind::error:
            break;
    }
    return QStringLiteral("error");
}

namespace {

// The files left out because the vault holds them already, or an empty text.
// With shredding asked it says that their originals were kept all the same.
QString skipped_note(const std::vector<std::string>& names, bool shred_originals) {
    if (names.empty())
        return {};
    QStringList lines;
    for (const std::string& name : names)
        lines.append(QStringLiteral("• ") + q(name));
    const QString intro =
        shred_originals ? QStringLiteral(
                              "Se omitieron %1 archivo(s) que ya estaban guardados; sus "
                              "originales se conservaron sin triturar:")
                        : QStringLiteral("Se omitieron %1 archivo(s) que ya estaban guardados:");
    // The names are joined on after arg has run, so percent signs in them are never taken for
    // places to fill.
    return intro.arg(names.size()) + u'\n' + lines.join(u'\n');
}

QString skipped_paragraph(const QString& note) {
    // The blank line comes with the note, so a message without skipped files gets no trailing
    // space.
    return note.isEmpty() ? QString() : QStringLiteral("\n\n") + note;
}

}  // namespace

OperationSummary import_summary(const ImportOutcome& outcome, bool shred_originals,
                                const std::exception_ptr& failure) {
    QStringList imported;
    for (const std::string& name : outcome.imported)
        imported.append(QStringLiteral("• ") + q(name));
    // Comes before the error list because a cancellation arrives as an exception too, and would
    // otherwise be listed as an error. This message is built from the imported names alone.
    if (is_cancellation(failure)) {
        // A list that would stay empty is said in words instead.
        return {QStringLiteral("Importación Cancelada"),
                imported.isEmpty()
                    ? QStringLiteral("Se canceló la importación. No se importó ningún archivo.")
                    : QStringLiteral("Se canceló la importación. %1 archivo(s) quedaron "
                                     "importados antes de cancelar:\n%2")
                          .arg(imported.size())
                          .arg(imported.join(u'\n')),
                SummaryKind::warning};
    }
    const QString skipped = skipped_note(outcome.skipped_already_stored, shred_originals);
    // Requires a skipped file, since the text consists of little more than that note. Any file
    // failure or job failure goes on to the warning below instead.
    if (imported.isEmpty() && outcome.failures.empty() && !failure && !skipped.isEmpty()) {
        return {QStringLiteral("Nada que Importar"),
                QStringLiteral("No se importó ningún archivo. ") + skipped, SummaryKind::info};
    }
    // The order decides what is seen, because only the first MAX_REPORTED_IMPORT_ERRORS lines are
    // shown: files that failed, then originals left in place, then the unconfirmed save, then what
    // ended the job. With four failed files and two originals left, the message lists the four and
    // the first original.
    QStringList errors = failure_lines(outcome.failures);
    errors.append(failure_lines(outcome.originals_not_destroyed));
    if (outcome.durability_unconfirmed) {
        errors.append(
            QStringLiteral("Los archivos se guardaron, pero no se pudo "
                           "confirmar que el baúl esté en disco."));
    }
    if (failure)
        errors.append(failure_reason(failure));
    // Files may well have been imported here: any single entry, even just the unconfirmed save,
    // turns the result into a warning that still gives the imported count.
    if (!errors.isEmpty()) {
        return {QStringLiteral("Aviso de Importación"),
                QStringLiteral("Se importaron %1 archivos, pero ocurrieron errores:\n%2")
                        .arg(imported.size())
                        .arg(errors.mid(0, MAX_REPORTED_IMPORT_ERRORS).join(u'\n')) +
                    skipped_paragraph(skipped),
                SummaryKind::warning};
    }
    // Reached only with an empty error list, so when shredding was asked, no imported file's
    // original was reported as left behind. Originals of skipped files are covered by their own
    // note.
    const QString result =
        shred_originals ? QStringLiteral("y sus originales fueron triturados de forma segura.")
                        : QStringLiteral("conservando los originales.");
    return {QStringLiteral("Importación Exitosa"),
            QStringLiteral("Se han cifrado e importado correctamente %1 archivo(s) %2")
                    .arg(imported.size())
                    .arg(result) +
                skipped_paragraph(skipped),
            SummaryKind::success};
}

std::optional<OperationSummary> export_summary(const ExportOutcome& outcome, std::size_t file_count,
                                               const QString& first_name,
                                               const std::exception_ptr& failure) {
    QStringList written;
    for (const std::filesystem::path& path : outcome.written)
        written.append(path_text(path));
    // Whatever was written before the stop is still listed, so the user knows which files exist.
    if (is_cancellation(failure))
        return export_cancelled(written);
    // A copy, as the outcome is const and the job's own failure has to join the list. It goes in
    // last, so a failure recorded for a file stays at the front.
    std::vector<FileFailure> failures = outcome.failures;
    if (failure)
        failures.emplace_back(first_name.toStdString(), error_text(failure));
    // Counts the files asked for, not those written: one success out of three still takes the
    // wording for several.
    const bool single = file_count == 1;
    // Tested before the plain failure, so that a tampered file gets the alert and not the general
    // export error, even when a failure was recorded for it as well.
    if (single && outcome.tampered) {
        // The same words for a failed tag and a differing checksum: either way
        // the stored file can no longer be trusted.
        return OperationSummary{QStringLiteral("Integridad Comprometida"),
                                QStringLiteral("ALERTA: El archivo cifrado en disco ha sido "
                                               "alterado o está corrupto. La autenticación AEAD "
                                               "falló."),
                                SummaryKind::error};
    }
    if (single && !failures.empty()) {
        // Shows the reason without a name, as just one file was asked for.
        return OperationSummary{QStringLiteral("Error al Exportar"),
                                QStringLiteral("No se pudo descifrar o exportar el archivo:\n%1")
                                    .arg(QString::fromUtf8(failures.front().second)),
                                SummaryKind::error};
    }
    // Several files share one message. Tampering in any of them changes its title and raises it
    // from warning to error, while the text still lists every failure.
    if (!failures.empty()) {
        return OperationSummary{
            outcome.tampered ? QStringLiteral("Integridad Comprometida")
                             : QStringLiteral("Aviso de Exportación"),
            QStringLiteral("Se extrajeron %1 archivo(s), pero otros no se pudieron extraer:\n%2")
                .arg(written.size())
                .arg(failure_lines(failures).join(u'\n')),
            outcome.tampered ? SummaryKind::error : SummaryKind::warning};
    }
    if (single && written.size() == 1) {
        // Both values go in with one arg call, since the name and the path may each contain
        // percent signs.
        return OperationSummary{
            QStringLiteral("Extracción Exitosa"),
            QStringLiteral("El archivo '%1' ha sido descifrado y guardado con éxito en:\n%2")
                .arg(first_name, written.front()),
            SummaryKind::success};
    }
    if (!written.isEmpty()) {
        return OperationSummary{QStringLiteral("Extracción Exitosa"),
                                QStringLiteral("Se descifraron y guardaron %1 archivo(s):\n%2")
                                    .arg(written.size())
                                    .arg(written.join(u'\n')),
                                SummaryKind::success};
    }
    // Nothing was written, cancelled or failed, so there is nothing to tell.
    return std::nullopt;
}

// Gives none, one or two messages, in the order they are to be read. The warning about files
// already deleted is added first and does not end the function; cancellation and failure exclude
// each other after it. An empty result means there was nothing to report.
std::vector<OperationSummary> delete_summaries(const DeleteOutcome& outcome,
                                               std::size_t entry_count, const QString& first_name,
                                               const std::exception_ptr& failure) {
    std::vector<OperationSummary> summaries;
    // Deleted all the same: said apart from what could not be deleted.
    QStringList warnings = failure_lines(outcome.payloads_left);
    if (outcome.durability_unconfirmed) {
        warnings.append(
            QStringLiteral("Los archivos se eliminaron, pero no se pudo "
                           "confirmar que el cambio esté en disco."));
    }
    if (!warnings.isEmpty()) {
        summaries.push_back({QStringLiteral("Aviso al Eliminar"),
                             QStringLiteral("Se eliminaron %1 archivo(s) del baúl, pero:\n%2")
                                 .arg(outcome.deleted.size())
                                 .arg(warnings.join(u'\n')),
                             SummaryKind::warning});
    }
    // Added after the warning, so a stopped deletion that also left payloads behind yields both
    // messages.
    if (is_cancellation(failure)) {
        summaries.push_back(
            {QStringLiteral("Eliminación Cancelada"),
             outcome.deleted.empty()
                 ? QStringLiteral("Se canceló la eliminación. No se eliminó ningún archivo.")
                 : QStringLiteral("Se canceló la eliminación; %1 archivo(s) ya habían sido "
                                  "eliminados.")
                       .arg(outcome.deleted.size()),
             SummaryKind::warning});
        return summaries;
    }
    std::vector<FileFailure> failures = outcome.failures;
    if (failure) {
        // The whole batch failed: it belongs to the one file when there is one.
        failures.emplace_back(entry_count == 1 ? first_name.toStdString() : std::string(),
                              error_text(failure));
    }
    // Any warning gathered above is still returned.
    if (failures.empty())
        return summaries;
    if (entry_count == 1) {
        summaries.push_back({QStringLiteral("Error al Eliminar"),
                             QStringLiteral("No se pudo eliminar el archivo:\n%1")
                                 .arg(QString::fromUtf8(failures.front().second)),
                             SummaryKind::error});
        return summaries;
    }
    // Every file not deleted, also those a failed batch never reached.
    const std::size_t not_deleted = entry_count - std::min(entry_count, outcome.deleted.size());
    summaries.push_back({QStringLiteral("Error al Eliminar"),
                         QStringLiteral("No se pudieron eliminar %1 archivo(s):\n%2")
                             .arg(not_deleted)
                             .arg(failure_lines(failures).join(u'\n')),
                         SummaryKind::error});
    return summaries;
}

std::optional<OperationSummary> check_failure_summary(const std::exception_ptr& failure) {
    // The null test covers a check that ran to its end.
    if (!failure || is_cancellation(failure))
        return std::nullopt;
    return OperationSummary{
        QStringLiteral("Error al Verificar"),
        QStringLiteral("No se pudo verificar el baúl:\n%1").arg(failure_reason(failure)),
        SummaryKind::error};
}

OperationSummary missing_removal_summary(std::size_t removed, std::size_t asked,
                                         bool durability_unconfirmed) {
    QString text = QStringLiteral("Se quitaron %1 archivo(s) de la lista.").arg(removed);
    if (removed < asked) {
        text += QStringLiteral(
                    " Los otros %1 se conservaron: su archivo cifrado volvió a "
                    "aparecer o está llegando desde otro equipo.")
                    .arg(asked - removed);
    }
    if (durability_unconfirmed) {
        text += QStringLiteral(
            " El cambio se guardó, pero no se pudo confirmar que esté en "
            "disco.");
    }
    // Success needs both every entry removed and a confirmed save; either sentence added above
    // makes the message a warning.
    const bool clean = removed == asked && !durability_unconfirmed;
    return {QStringLiteral("Lista Corregida"), text,
            clean ? SummaryKind::success : SummaryKind::warning};
}

}  // namespace ferrolume
