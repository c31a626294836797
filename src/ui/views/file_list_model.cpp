/*
 * Keeps the vault's files as display rows and maps the rows of the view onto them through two
 * lists of positions. files_ and rows_ run in parallel in load order; ordered_ is a permutation of
 * their positions, and visible_ is the part of it that matches the query. A load rebuilds all
 * four, a new sort recomputes ordered_ and visible_, and a new query only visible_, so ordering
 * always comes before filtering. Reads go from a view row through visible_ to the file or its row.
 */
#include "ui/views/file_list_model.h"

#include <array>
#include <initializer_list>
#include <numeric>

#include "ui/theme.h"
#include "utils/formatting.h"

namespace ferrolume {

namespace {

// An initializer_list does not own its elements. They live as long as the static table whose
// braces create them, so a group copied out of a temporary one would be left pointing at nothing.
struct IconGroup {
    const char* icon = nullptr;
    std::initializer_list<const char*> extensions;
};

// Tested in order; the first group holding the extension gives the icon.
const std::array<IconGroup, 7>& icon_groups() {
    // Extensions are written in lower case with their dot, the form extension_of returns; an entry
    // such as "JPG" would never match. The array size has to follow the number of groups, as a
    // spare slot would hold a null icon.
    static const std::array<IconGroup, 7> groups{{
        {"🖼", {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".svg"}},
        {"📄", {".pdf", ".doc", ".docx", ".txt", ".rtf", ".odt"}},
        {"📊", {".xls", ".xlsx", ".csv", ".tsv"}},
        {"📦", {".zip", ".rar", ".7z", ".tar", ".gz"}},
        {"🎵", {".mp3", ".wav", ".flac", ".ogg"}},
        {"🎬", {".mp4", ".mkv", ".avi", ".mov"}},
        {"💻", {".py", ".js", ".html", ".css", ".cpp", ".json", ".xml"}},
    }};
    return groups;
}

// The last dot-led part of the name; a leading dot alone (".bashrc") is no extension.
QString extension_of(const QString& filename) {
    // "Foto.Final.JPG" has its last dot at 10 and gives ".jpg"; "copia.tar.gz" gives ".gz".
    // Without a dot the position is -1, which the test below catches together with 0.
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return {};
    }
    return filename.mid(dot).toLower();
}

QString display_date(const std::string& added_at) {
    return QString::fromStdString(format_iso_date(std::string_view(added_at)));
}

QString display_size(std::int64_t bytes) {
    return QString::fromStdString(format_bytes(static_cast<double>(bytes)));
}

}  // namespace

QString icon_for_filename(const QString& filename) {
    const QString extension = extension_of(filename);
    if (!extension.isEmpty()) {
        for (const IconGroup& group : icon_groups()) {
            for (const char* candidate : group.extensions) {
                if (extension == QLatin1String(candidate)) {
                    return QString::fromUtf8(group.icon);
                }
            }
        }
    }
    // A stored file is never a folder: a name the table does not know (a
    // recovered "recuperado-…" file has no extension at all) gets the plain
    // page, so that nobody takes it for something that opens into a list.
    return QStringLiteral("📃");
}

FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent) {}

// Has to lower-case the same way as name_lower in set_files, or matching names would be missed. "
// INFORME 9 " becomes "informe 9": spaces inside the query stay.
QString FileListModel::normalise_query(const QString& query) {
    return query.trimmed().toLower();
}

// Each text begins with a symbol of one UTF-16 unit and a space, and data() cuts exactly those two
// off for screen readers. A symbol that takes two units, as many emoji do, would leave the space
// in the spoken text.
QString file_state_text(FileState state) {
    switch (state) {
        case FileState::syncing:
            return QStringLiteral("⏳ Sincronizando…");
        case FileState::missing:
            return QStringLiteral("⚠ Falta el contenido");
        case FileState::available:
            break;
    }
    return {};
}

void FileListModel::set_files(std::vector<FileEntry> files,
                              const std::unordered_map<std::string, FileState>& states) {
    // A reset makes views drop their selection and current row, which suits a load, where
    // positions may now mean other files.
    beginResetModel();
    files_ = std::move(files);
    rows_.clear();
    rows_.reserve(files_.size());
    // Walks files_, since `files` has been moved from. One row is added per file in the same
    // order, which keeps rows_[i] and files_[i] about the same file.
    for (const FileEntry& entry : files_) {
        const QString name = QString::fromStdString(entry.original_name);
        rows_.push_back(DisplayRow{icon_for_filename(name), name, name.toLower(),
                                   display_size(entry.original_size),
                                   display_size(entry.encrypted_size), display_date(entry.added_at),
                                   QString::fromStdString(entry.id)});
        // A file that `states` does not name keeps the row's default, available.
        if (const auto found = states.find(entry.id); found != states.end())
            rows_.back().state = found->second;
    }
    _order_rows();
    _filter_rows();
    endResetModel();
}

void FileListModel::set_sort(const std::optional<FileSort>& sort) {
    if (sort == sort_) {
        return;
    }
    // Sent before the persistent indexes are collected, because selection models create theirs in
    // answer to this signal; collected earlier, the list would lack them.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes (selection, current row) follow their files.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> files_before;
    files_before.reserve(before.size());
    for (const QModelIndex& index : before) {
        // A row number means nothing after the reordering, so the file's position is remembered
        // instead.
        files_before.push_back(visible_.at(index.row()));
    }
    sort_ = sort;
    _order_rows();
    _filter_rows();
    // The inverse of visible_: if it goes from {0, 1, 2} to {2, 0, 1}, this becomes {1, 2, 0}, and
    // a selection on file 2 moves from row 2 to row 0. Files hidden by the search keep -1, but
    // none of those is looked up below: the query has not changed, so a file that had a row still
    // has one.
    std::vector<int> row_of_file(rows_.size(), -1);
    for (int row = 0; row < static_cast<int>(visible_.size()); ++row) {
        row_of_file[visible_[row]] = row;
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (int file : files_before) {
        after.append(index(row_of_file[file], 0));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::_order_rows() {
    if (sort_) {
        // The positions are worked out on files_ and hold for rows_ too, as both share one order.
        ordered_ = sorted_positions(files_, *sort_);
        return;
    }
    // Without a sort the positions are simply 0, 1, 2 and so on, overwriting whatever an earlier
    // sort left.
    ordered_.resize(files_.size());
    std::iota(ordered_.begin(), ordered_.end(), 0);
}

void FileListModel::set_query(const QString& query) {
    const QString normalised = normalise_query(query);
    // Typing a space at the end, or changing only the case, gives the same query and spares the
    // view a reset that would lose the selection.
    if (normalised == query_) {
        return;
    }
    beginResetModel();
    query_ = normalised;
    _filter_rows();
    endResetModel();
}

void FileListModel::_filter_rows() {
    visible_.clear();
    visible_.reserve(rows_.size());
    // Walking ordered_ keeps the sort: with {2, 0, 1} and a query that matches files 0 and 2, the
    // visible rows are {2, 0}.
    for (int i : ordered_) {
        if (query_.isEmpty() || rows_[i].name_lower.contains(query_)) {
            visible_.push_back(i);
        }
    }
}

// Copies, in the order shown, so the result stays usable after the model is reloaded.
std::vector<FileEntry> FileListModel::visible_files() const {
    std::vector<FileEntry> result;
    result.reserve(visible_.size());
    for (int index : visible_) {
        result.push_back(files_[index]);
    }
    return result;
}

const FileEntry& FileListModel::visible_entry(int row) const {
    // A row out of range, negative ones included, throws std::out_of_range instead of reading past
    // the end.
    return files_.at(visible_.at(row));
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has rows, and any valid index has no children.
    return parent.isValid() ? 0 : static_cast<int>(visible_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(visible_.size())) {
        return {};
    }
    const DisplayRow& row = rows_[visible_[index.row()]];
    switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return row.name;
        case IconRole:
            return row.icon;
        case OriginalSizeRole:
            return row.original_size;
        case EncryptedSizeRole:
            return row.encrypted_size;
        case DateRole:
            return row.date;
        case FileIdRole:
            return row.file_id;
        case Qt::ToolTipRole:
            // Names that differ only where the row elides them are told apart here.
            return Theme::plain_tooltip(row.name);
        case StateRole:
            return static_cast<int>(row.state);
        case StateTextRole:
            return file_state_text(row.state);
        case Qt::AccessibleTextRole: {
            const QString text =
                QStringLiteral("%1, %2, cifrado %3, añadido %4")
                    .arg(row.name, row.original_size, row.encrypted_size, row.date);
            const QString state = file_state_text(row.state);
            // Screen readers hear the state without its symbol.
            return state.isEmpty() ? text : text + QStringLiteral(", ") + state.mid(2);
        }
        default:
            return {};
    }
}

}  // namespace ferrolume
