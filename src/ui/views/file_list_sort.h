#pragma once

#include <Qt>
#include <optional>
#include <vector>

#include "storage/models.h"

namespace ferrolume {

// The columns a file list can be ordered by.
enum class FileSortColumn { Name, Size, Date };

struct FileSort {
    FileSortColumn column = FileSortColumn::Name;
    Qt::SortOrder order = Qt::AscendingOrder;

    bool operator==(const FileSort&) const = default;
};

// The order the user last chose by a column title. The controller keeps one
// for the whole run, so it holds across locking, unlocking and switching
// vaults; it is never written to disk. Nothing chosen lists files in the
// order they were added.
struct SessionFileSort {
    std::optional<FileSort> chosen;
};

// What a click on `clicked` asks for: ascending on a new column, the other
// direction on the column already in use.
FileSort next_sort(const std::optional<FileSort>& current, FileSortColumn clicked);

// Positions into `files` in the order `sort` asks for. Names compare as a
// Spanish reader expects (case and accents aside, "ñ" after "n", numbers by
// value); equal keys keep the files' own order, so the result is stable.
std::vector<int> sorted_positions(const std::vector<FileEntry>& files, const FileSort& sort);

}  // namespace ferrolume
