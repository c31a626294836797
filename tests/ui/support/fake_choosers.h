#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "ui/components/choosers.h"

namespace ferrolume::testing {

// Answers the native choosers from a script and records the titles asked.
// Unscripted questions are answered as if the user cancelled.
class FakeChoosers : public Choosers {
  public:
    std::deque<std::optional<QString>> folder_answers;
    std::deque<QStringList> file_answers;
    QStringList folder_titles;
    QStringList file_titles;
    // Where each chooser opened, in order.
    QStringList start_folders;

    std::optional<QString> choose_folder(QWidget* parent, const QString& title,
                                         const QString& start_folder) override;
    QStringList choose_files(QWidget* parent, const QString& title,
                             const QString& start_folder) override;
};

// Installs a FakeChoosers for the lifetime of this object and restores the
// native choosers afterwards.
class ScopedFakeChoosers {
  public:
    ScopedFakeChoosers();
    ~ScopedFakeChoosers();
    ScopedFakeChoosers(const ScopedFakeChoosers&) = delete;
    ScopedFakeChoosers& operator=(const ScopedFakeChoosers&) = delete;

    FakeChoosers& fake() { return *fake_; }
    FakeChoosers* operator->() { return fake_; }

  private:
    FakeChoosers* fake_;  // owned by the chooser registry
};

}  // namespace ferrolume::testing
