#include "ui/views/file_list_sort.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>

namespace ferrolume {

namespace {

QCollator spanish_name_collator() {
    QCollator collator(QLocale(QLocale::Spanish, QLocale::Spain));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // "informe 9" before "informe 10".
    collator.setNumericMode(true);
    return collator;
}

// -1, 0 or 1 as `a` sorts before, with or after `b` in ascending order.
template <typename Key>
int three_way(const Key& a, const Key& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <typename Compare>
std::vector<int> stable_order(std::size_t count, Qt::SortOrder order, Compare compare) {
    std::vector<int> positions(count);
    std::iota(positions.begin(), positions.end(), 0);
    const int direction = order == Qt::AscendingOrder ? 1 : -1;
    std::stable_sort(positions.begin(), positions.end(),
                     [&](int a, int b) { return direction * compare(a, b) < 0; });
    return positions;
}

}  // namespace

FileSort next_sort(const std::optional<FileSort>& current, FileSortColumn clicked) {
    if (current && current->column == clicked) {
        const Qt::SortOrder flipped =
            current->order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        return FileSort{clicked, flipped};
    }
    return FileSort{clicked, Qt::AscendingOrder};
}

std::vector<int> sorted_positions(const std::vector<FileEntry>& files, const FileSort& sort) {
    switch (sort.column) {
        case FileSortColumn::Name: {
            // Sort keys are built once per name; comparing keys is far cheaper
            // than collating the two texts again on every comparison.
            const QCollator collator = spanish_name_collator();
            std::vector<QCollatorSortKey> keys;
            keys.reserve(files.size());
            for (const FileEntry& entry : files) {
                keys.push_back(collator.sortKey(QString::fromStdString(entry.original_name)));
            }
            return stable_order(files.size(), sort.order,
                                [&](int a, int b) { return keys[a].compare(keys[b]); });
        }
        case FileSortColumn::Size:
            return stable_order(files.size(), sort.order, [&](int a, int b) {
                return three_way(files[a].original_size, files[b].original_size);
            });
        case FileSortColumn::Date:
            // The stored timestamps share one UTC form that sorts in time order.
            return stable_order(files.size(), sort.order, [&](int a, int b) {
                return three_way(files[a].added_at, files[b].added_at);
            });
    }
    return {};
}

}  // namespace ferrolume
