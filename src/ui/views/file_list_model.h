#pragma once

#include <QAbstractListModel>
#include <QString>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/models.h"
#include "storage/vault_sync_state.h"
#include "ui/views/file_list_sort.h"

namespace ferrolume {

// The vault's files with their display texts, filtered in place by a search
// query and ordered by a chosen column. Display texts and lower-cased names
// are computed once per load, so a keystroke only walks the names and resets
// the rows the view shows.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        IconRole = Qt::UserRole + 1,
        NameRole,
        OriginalSizeRole,
        EncryptedSizeRole,
        DateRole,
        FileIdRole,
        // The payload's FileState (as an int): here, arriving from another
        // device, or missing.
        StateRole,
        // "Sincronizando…", "Falta el contenido", or empty while available.
        StateTextRole,
    };

    explicit FileListModel(QObject* parent = nullptr);

    // Replaces the files (in manifest order) and applies the current query.
    // `states` names the files whose payload is not here (syncing or
    // missing); every other file is available.
    void set_files(std::vector<FileEntry> files,
                   const std::unordered_map<std::string, FileState>& states = {});
    // Trimmed and lower-cased here; empty lists every file.
    void set_query(const QString& query);
    // Reorders the rows; nothing keeps the manifest order. The selection and
    // the current row stay on the same files.
    void set_sort(const std::optional<FileSort>& sort);

    const std::vector<FileEntry>& files() const { return files_; }
    std::vector<FileEntry> visible_files() const;
    const FileEntry& visible_entry(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    static QString normalise_query(const QString& query);

  private:
    struct DisplayRow {
        QString icon;
        QString name;
        QString name_lower;
        QString original_size;
        QString encrypted_size;
        QString date;
        QString file_id;
        FileState state = FileState::available;
    };

    void _order_rows();
    void _filter_rows();

    std::vector<FileEntry> files_;
    std::vector<DisplayRow> rows_;
    // Positions into rows_ in display order, before and after the search.
    std::vector<int> ordered_;
    std::vector<int> visible_;
    QString query_;
    std::optional<FileSort> sort_;
};

// What a row says about a payload that is not here; empty while available.
QString file_state_text(FileState state);

// The icon for a stored file's name, by its extension; the generic file
// icon for any other name.
QString icon_for_filename(const QString& filename);

}  // namespace ferrolume
