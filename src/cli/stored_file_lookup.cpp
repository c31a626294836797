/*
 * Turns what the user typed into stored files: an id is tried first, then the entries are scanned
 * for an exact name. the_file_named_by and ids_named_by both build on that search, and both list
 * the candidates and return nothing when a name is ambiguous. They differ when nothing matches:
 * the first throws, the second passes the operand on.
 */
#include "cli/stored_file_lookup.h"

#include <iostream>

#include "cli/display_text.h"
#include "storage/stored_file_not_found_error.h"
#include "utils/formatting.h"

namespace ferrolume::cli {

std::vector<FileEntry> files_named_by(const VaultManager& manager, const std::string& operand) {
    // An id match returns at once, so files that merely bear that text as their name are not
    // added.
    if (std::optional<FileEntry> by_id = manager.get_file_entry(operand))
        return {std::move(*by_id)};
    std::vector<FileEntry> named;
    // Matches are collected rather than stopping at the first, because callers need to know
    // whether the name is shared.
    manager.for_each_file([&](const FileEntry& entry) {
        if (entry.original_name == operand)
            named.push_back(entry);
    });
    return named;
}

std::string nothing_named_text(const std::string& operand) {
    return StoredNameNotFoundError(operand).what();
}

void list_ambiguous(const std::string& operand, const std::vector<FileEntry>& files) {
    std::cerr << "Error: hay " << files.size() << " archivos llamados " << printable(operand)
              << "; indica cuál con su ID:\n";
    for (const FileEntry& entry : files) {
        std::cerr << printable(entry.id) << '\t'
                  << format_bytes(static_cast<double>(entry.original_size)) << '\t'
                  << printable(format_iso_date(entry.added_at)) << '\t'
                  << printable(entry.original_name) << '\n';
    }
}

std::optional<FileEntry> the_file_named_by(const VaultManager& manager,
                                           const std::string& operand) {
    std::vector<FileEntry> files = files_named_by(manager, operand);
    if (files.empty())
        throw StoredNameNotFoundError(operand);
    if (files.size() > 1) {
        list_ambiguous(operand, files);
        return std::nullopt;
    }
    return std::move(files.front());
}

std::optional<std::vector<std::string>> ids_named_by(const VaultManager& manager,
                                                     const std::vector<std::string>& operands) {
    std::vector<std::string> ids;
    bool ambiguous = false;
    // The loop goes on after an ambiguous operand, so one run lists the candidates for all of
    // them.
    for (const std::string& operand : operands) {
        const std::vector<FileEntry> files = files_named_by(manager, operand);
        if (files.size() > 1) {
            list_ambiguous(operand, files);
            ambiguous = true;
        }
        // With several matches the operand pushed here goes unused, since the list is dropped
        // below. Two operands naming the same file give its id twice.
        ids.push_back(files.size() == 1 ? files.front().id : operand);
    }
    if (ambiguous)
        return std::nullopt;
    return ids;
}

}  // namespace ferrolume::cli
