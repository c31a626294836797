/*
 * Asks the user for files or folders and remembers where the answer was found. The functions
 * taking a purpose look up a start folder, ask the Choosers in use, and store the folder of the
 * answer under that purpose. Both the choosers and the memory sit in function-local statics, so
 * the setters affect every later question. The default choosers run a modal QFileDialog, and a
 * cancelled one leaves the memory as it was.
 */
#include "ui/components/choosers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

namespace ferrolume {

namespace {

// Room for long names and dates at a glance; the desktop's own choosers
// keep their own sizes.
constexpr int CHOOSER_WIDTH = 900;
constexpr int CHOOSER_HEIGHT = 560;
constexpr int NAME_COLUMN_WIDTH = 420;

// Qt's own chooser (used where the desktop offers none) starts with columns
// too narrow to read a name: widened once its widgets exist.
void widen_columns(QFileDialog* dialog) {
    // A zero timer fires once the event loop of exec runs, when the dialog has had the chance to
    // build its views. With the dialog as context the call is dropped if the dialog goes first,
    // and without tree views the loop does nothing.
    QTimer::singleShot(0, dialog, [dialog] {
        for (QTreeView* view : dialog->findChildren<QTreeView*>()) {
            view->header()->setMinimumSectionSize(80);
            view->setColumnWidth(0, NAME_COLUMN_WIDTH);
        }
    });
}

QStringList run_chooser(QWidget* parent, const QString& title, const QString& start_folder,
                        QFileDialog::FileMode mode) {
    QFileDialog dialog(parent, title, start_folder);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(CHOOSER_WIDTH, CHOOSER_HEIGHT);
    widen_columns(&dialog);
    // Cancelling gives an empty list, which the callers turn into their own form of no answer.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

class NativeChoosers : public Choosers {
  public:
    std::optional<QString> choose_folder(QWidget* parent, const QString& title,
                                         const QString& start_folder) override {
        const QStringList chosen = run_chooser(parent, title, start_folder, QFileDialog::Directory);
        if (chosen.isEmpty() || chosen.front().isEmpty()) {
            return std::nullopt;
        }
        return chosen.front();
    }

    QStringList choose_files(QWidget* parent, const QString& title,
                             const QString& start_folder) override {
        return run_chooser(parent, title, start_folder, QFileDialog::ExistingFiles);
    }

    // Overrides the fallback of the base class so that the dialog itself limits the selection to
    // one file.
    std::optional<QString> choose_file(QWidget* parent, const QString& title,
                                       const QString& start_folder) override {
        const QStringList chosen =
            run_chooser(parent, title, start_folder, QFileDialog::ExistingFile);
        if (chosen.size() != 1 || chosen.front().isEmpty())
            return std::nullopt;
        return chosen.front();
    }
};

// Returns a reference to the owning pointer, so set_choosers can swap the object; the native
// choosers are created on first use.
std::unique_ptr<Choosers>& current() {
    static std::unique_ptr<Choosers> choosers_in_use = std::make_unique<NativeChoosers>();
    return choosers_in_use;
}

ChooserMemory*& memory_in_use() {
    static ChooserMemory* memory = nullptr;
    return memory;
}

void remember(ChooserPurpose purpose, const QString& folder) {
    if (ChooserMemory* memory = memory_in_use(); memory != nullptr && !folder.isEmpty())
        memory->remember(purpose, QDir::cleanPath(folder));
}

}  // namespace

std::optional<QString> Choosers::choose_file(QWidget* parent, const QString& title,
                                             const QString& start_folder) {
    const QStringList files = choose_files(parent, title, start_folder);
    // Picking two files counts as no answer, just like cancelling, rather than silently taking the
    // first.
    if (files.size() != 1)
        return std::nullopt;
    return files.front();
}

Choosers& choosers() {
    return *current();
}

void set_choosers(std::unique_ptr<Choosers> replacement) {
    // The previous choosers are destroyed here, so a reference obtained earlier from choosers()
    // must not be kept across this call.
    current() = replacement ? std::move(replacement) : std::make_unique<NativeChoosers>();
}

// The bare pointer is read on each later question, so whoever owns the memory must set null here
// before destroying it.
void set_chooser_memory(ChooserMemory* memory) {
    memory_in_use() = memory;
}

ChooserMemory* chooser_memory() {
    return memory_in_use();
}

QString chooser_start_folder(ChooserPurpose purpose) {
    if (const ChooserMemory* memory = memory_in_use()) {
        const std::optional<QString> last = memory->last_folder(purpose);
        // A remembered folder may have been deleted or be a relative path, which would depend on
        // the working folder; both fall through to the home folder.
        if (last && !last->isEmpty() && QDir::isAbsolutePath(*last) && QFileInfo(*last).isDir())
            return *last;
    }
    return QDir::homePath();
}

std::optional<QString> choose_folder(ChooserPurpose purpose, QWidget* parent,
                                     const QString& title) {
    std::optional<QString> folder =
        choosers().choose_folder(parent, title, chooser_start_folder(purpose));
    // The chosen folder itself is remembered, not its parent, so the next chooser opens inside it.
    if (folder)
        remember(purpose, *folder);
    return folder;
}

QStringList choose_files(ChooserPurpose purpose, QWidget* parent, const QString& title) {
    QStringList files = choosers().choose_files(parent, title, chooser_start_folder(purpose));
    if (!files.isEmpty())
        remember(purpose, QFileInfo(files.front()).absolutePath());
    return files;
}

std::optional<QString> choose_file(ChooserPurpose purpose, QWidget* parent, const QString& title) {
    std::optional<QString> file =
        choosers().choose_file(parent, title, chooser_start_folder(purpose));
    // A cancelled question skips this, so the folder of the last real answer stays remembered.
    if (file)
        remember(purpose, QFileInfo(*file).absolutePath());
    return file;
}

}  // namespace ferrolume
