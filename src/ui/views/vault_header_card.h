#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace ferrolume {

class ElidedLabel;

// The card above an unlocked vault's files: its name with the rename pencil
// and the "DESBLOQUEADO" badge, the statistics line, and the vault's actions
// (lock, change password, health check). It only shows and reports: what
// the buttons ask for is done by whoever listens.
class VaultHeaderCard : public QFrame {
    Q_OBJECT
  public:
    VaultHeaderCard(QWidget* parent, const QString& vault_name);

    void show_name(const QString& vault_name);
    void show_stats(const QString& stats);
    // How many of the vault's files are decrypted for other programs; none hides it.
    void show_opened_count(int count);
    // The vault's folder under the statistics, elided in the middle (the
    // whole path in its tooltip), with "Abrir carpeta".
    void show_folder(const QString& folder);

  signals:
    void renameRequested();
    void changePasswordRequested();
    void checkRequested();
    void lockRequested();
    void openFolderRequested();

  private:
    QLayout* title_row();
    QPushButton* action_button(const QString& text, const QString& object_name,
                               const QString& accessible_name);
    QPushButton* check_button();
    QPushButton* lock_button();
    QLayout* actions_column();
    QLayout* folder_row();

    ElidedLabel* lbl_title_ = nullptr;
    QLabel* lbl_stats_ = nullptr;
    QLabel* lbl_opened_ = nullptr;
    ElidedLabel* lbl_folder_ = nullptr;
};

}  // namespace ferrolume
