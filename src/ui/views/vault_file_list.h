#pragma once

#include <QStackedWidget>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/models.h"
#include "ui/views/file_list_model.h"
#include "ui/views/file_list_sort.h"

class QLabel;
class QListView;

namespace ferrolume {

class FileRowDelegate;

// The stored files of an unlocked vault: the list with its painted rows, or,
// when no row is left to show, the empty state saying whether the vault is
// empty or the search hides everything. Keys, clicks and the rows' own
// buttons are reported; nothing is done here.
class VaultFileList : public QStackedWidget {
    Q_OBJECT
  public:
    VaultFileList(QWidget* parent, const std::optional<FileSort>& sort);

    void show_files(std::vector<FileEntry> files,
                    const std::unordered_map<std::string, FileState>& states);
    void show_query(const QString& query);
    // Ordered again; the current row stays in sight wherever it went.
    void show_sort(const std::optional<FileSort>& sort);

    // The vault's files as last shown, and those the search lets through.
    const std::vector<FileEntry>& files() const;
    std::vector<FileEntry> visible_files() const;
    std::vector<std::string> visible_file_ids() const;
    // The selected rows' files (the current row when nothing is selected).
    std::vector<std::string> selected_file_ids() const;
    // The current row's file, or empty.
    std::string current_file_id() const;
    bool has_rows() const;

    // The first row becomes current (unless one is) and takes the focus.
    void focus_rows();
    // The first row that shows one of `file_ids`, or -1.
    int first_row_of(const std::vector<std::string>& file_ids) const;
    // After rows went away: the row now at `row`, or the last one, becomes
    // current and takes the focus. False when no row is left.
    bool focus_row_near(int row);
    // Runs `reload`, then selects, makes current and scrolls back to what
    // was there before, by file rather than by row.
    void keeping_place(const std::function<void()>& reload);

    QListView* list() const { return list_; }
    FileListModel* model() const { return model_; }

  signals:
    void exportRequested(const std::string& file_id);
    void deleteRequested(const std::string& file_id, const std::string& filename);
    void deleteSelectedRequested();
    // Enter or a double-click on a row; F2; right-click, the Menu key or
    // Shift+F10 (at the current row, where the menu is to open).
    void previewRequested(const std::string& file_id);
    void renameRequested(const std::string& file_id);
    void rowMenuRequested(const QPoint& global_position);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_empty_state();
    // Reports `signal` for the current row once the key's event is over:
    // what it starts may rebuild the list.
    void report_current(void (VaultFileList::*signal)(const std::string&));
    void request_menu_at_current_row();
    void show_empty_state_if_needed();

    FileListModel* model_ = nullptr;
    FileRowDelegate* delegate_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* empty_state_ = nullptr;
    QLabel* empty_state_line_ = nullptr;
    QLabel* empty_state_hint_ = nullptr;
    QString query_;  // as the user typed it, for the empty state to quote
};

}  // namespace ferrolume
