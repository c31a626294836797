#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace ferrolume {

// Native choosers go through this one interface, so tests can answer them.
class Choosers {
  public:
    virtual ~Choosers() = default;
    // A folder, or nullopt when cancelled; the chooser opens in `start_folder`.
    virtual std::optional<QString> choose_folder(QWidget* parent, const QString& title,
                                                 const QString& start_folder) = 0;
    // Files (empty when cancelled); the chooser opens in `start_folder`.
    virtual QStringList choose_files(QWidget* parent, const QString& title,
                                     const QString& start_folder) = 0;
    // One file, or nullopt when cancelled. Unless a chooser offers a
    // one-file question of its own, the answer of choose_files counts when
    // it names exactly one file.
    virtual std::optional<QString> choose_file(QWidget* parent, const QString& title,
                                               const QString& start_folder);
};

// The choosers in use (QFileDialog-backed unless replaced).
Choosers& choosers();

// Replaces the choosers (tests install a scripted fake); null restores the native ones.
void set_choosers(std::unique_ptr<Choosers> replacement);

// What a chooser is for: each purpose remembers its own last folder.
enum class ChooserPurpose { import_files, export_folder, vault_folder };

// The folders last used for each purpose, kept by whoever keeps the
// configuration (which outlives a restart).
class ChooserMemory {
  public:
    virtual ~ChooserMemory() = default;
    virtual std::optional<QString> last_folder(ChooserPurpose purpose) const = 0;
    virtual void remember(ChooserPurpose purpose, const QString& folder) = 0;
};

// The memory in use; null (the default) remembers nothing. Not owned.
void set_chooser_memory(ChooserMemory* memory);
ChooserMemory* chooser_memory();

// Where a chooser for `purpose` opens: the folder last used for it while it
// still exists, else the home folder; never the program's working folder,
// which means nothing to the user.
QString chooser_start_folder(ChooserPurpose purpose);

// The choosers in use, opened where `purpose` last found its answer; the
// folder of the answer is remembered for the next time.
std::optional<QString> choose_folder(ChooserPurpose purpose, QWidget* parent, const QString& title);
QStringList choose_files(ChooserPurpose purpose, QWidget* parent, const QString& title);
std::optional<QString> choose_file(ChooserPurpose purpose, QWidget* parent, const QString& title);

}  // namespace ferrolume
