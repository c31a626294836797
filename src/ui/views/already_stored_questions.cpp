/*
 * Sorts the sources of an import into files to store and names to leave out, in one pass that
 * pairs each source with the flag at its index. Unmarked sources go straight through; marked ones
 * follow the dialog's answer or an earlier one given for all.
 */
#include "ui/views/already_stored_questions.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "ui/components/duplicate_import_dialog.h"

namespace ferrolume {

ImportSelection ask_about_already_stored(QWidget* parent,
                                         const std::vector<std::filesystem::path>& sources,
                                         const std::vector<bool>& already_stored) {
    using Answer = DuplicateImportDialog::Answer;
    ImportSelection selection;
    // The parent may be destroyed while a question is open. The guard then turns null, and marked
    // files still without an answer are skipped, as with a null parent.
    QPointer<QWidget> guard(parent);
    std::optional<Answer> answer_for_all;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string name = sources[i].filename().string();
        // Sources beyond the end of the flags count as not stored.
        if (i >= already_stored.size() || !already_stored[i]) {
            selection.to_import.push_back(sources[i]);
            continue;
        }
        Answer answer = Answer::Skip;
        if (answer_for_all) {
            answer = *answer_for_all;
        } else if (guard) {
            // The count includes the current file: flags {true, false, true, true} give 2 at index
            // 2.
            const auto left = std::count(already_stored.begin() + static_cast<std::ptrdiff_t>(i),
                                         already_stored.end(), true);
            const DuplicateImportDialog::Choice choice = DuplicateImportDialog::ask(
                parent, QString::fromStdString(name), static_cast<int>(left));
            answer = choice.answer;
            if (choice.apply_to_all)
                answer_for_all = answer;
        }
        if (answer == Answer::StoreCopy)
            selection.to_import.push_back(sources[i]);
        else
            selection.skipped.push_back(name);
    }
    return selection;
}

}  // namespace ferrolume
