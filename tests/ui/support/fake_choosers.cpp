/*
 * Each call logs its title and start folder before it looks at its queue, so a question with no
 * scripted answer is recorded too, and takes at most one answer from the front.
 */
#include "ui/support/fake_choosers.h"

#include <memory>

namespace ferrolume::testing {

std::optional<QString> FakeChoosers::choose_folder(QWidget*, const QString& title,
                                                   const QString& start_folder) {
    folder_titles.append(title);
    start_folders.append(start_folder);
    if (folder_answers.empty()) {
        return std::nullopt;
    }
    // An entry can itself be nullopt, a scripted cancel. It is read before pop_front() destroys it
    // and popped either way, so the next question gets the next entry.
    const bool cancelled = !folder_answers.front().has_value();
    const QString folder = folder_answers.front().value_or(QString());
    folder_answers.pop_front();
    if (cancelled) {
        return std::nullopt;
    }
    return folder;
}

QStringList FakeChoosers::choose_files(QWidget*, const QString& title,
                                       const QString& start_folder) {
    file_titles.append(title);
    start_folders.append(start_folder);
    if (file_answers.empty()) {
        return {};
    }
    QStringList answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

ScopedFakeChoosers::ScopedFakeChoosers() {
    auto fake = std::make_unique<FakeChoosers>();
    fake_ = fake.get();
    set_choosers(std::move(fake));
}

ScopedFakeChoosers::~ScopedFakeChoosers() {
    set_choosers(nullptr);
}

}  // namespace ferrolume::testing
