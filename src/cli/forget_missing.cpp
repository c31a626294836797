/*
 * Asks the manager which listed files lack their encrypted copy, gets consent, removes those
 * entries and prints what the returned report says was removed.
 */
#include "cli/forget_missing.h"

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/confirmation.h"
#include "cli/display_text.h"
#include "storage/vault_manager.h"

namespace ferrolume::cli {

bool forget_missing(VaultManager& manager, const CommandLine& line) {
    const std::vector<std::string> missing = manager.sync_overview().missing_ids;
    // Nothing missing already satisfies the true result, so no question is asked.
    if (missing.empty())
        return true;
    const std::string question =
        "¿Quitar " + std::to_string(missing.size()) +
        " archivos de la lista? Su archivo cifrado ya no está en el baúl; no se borra nada más.";
    // The option is tested first, so confirm is not called at all when --yes was given.
    if (!line.has_option("--yes") && !confirm(question)) {
        std::cout << "No se quitó ningún archivo de la lista.\n";
        return false;
    }
    // Their names, read before they go from the list.
    std::map<std::string, std::string> names;
    // An id with no entry is skipped here; names[file_id] below then yields an empty name, and the
    // id is still printed.
    for (const std::string& file_id : missing) {
        if (const std::optional<FileEntry> entry = manager.get_file_entry(file_id))
            names.emplace(file_id, entry->original_name);
    }
    const DeletionReport report = manager.remove_missing_entries(missing);
    for (const std::string& file_id : report.removed)
        std::cout << "QUITADO\t" << file_id << '\t' << printable(names[file_id]) << '\n';
    std::cout << "Quitados " << report.removed.size() << " archivos de la lista.\n";
    if (report.durability_unconfirmed)
        std::cerr << "El cambio se guardó, pero no se pudo confirmar que esté en disco.\n";
    // A partial removal gives false, for example 3 missing and 2 removed. An unconfirmed write to
    // disk does not change the result.
    return report.removed.size() == missing.size();
}

}  // namespace ferrolume::cli
