#pragma once

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>

#include "ui/components/choosers.h"
#include "ui/components/modal_base.h"

// Runs `call`, a helper that checks with QVERIFY/QCOMPARE, and ends the
// calling test case when one of its checks failed.
#define STEP(call)                      \
    do {                                \
        call;                           \
        if (QTest::currentTestFailed()) \
            return;                     \
    } while (0)

namespace ferrolume::testing {

// Native choosers answered from a script, in order; an empty script, or a
// null QString among the folders, answers "cancelled".
class ScriptedChoosers : public Choosers {
  public:
    std::optional<QString> choose_folder(QWidget* parent, const QString& title,
                                         const QString& start_folder) override;
    QStringList choose_files(QWidget* parent, const QString& title,
                             const QString& start_folder) override;

    std::deque<QString> folders;
    std::deque<QStringList> files;
    QStringList titles_asked;
    QStringList start_folders;
};

class ScopedChoosers {
  public:
    ScopedChoosers();
    ~ScopedChoosers();
    ScopedChoosers(const ScopedChoosers&) = delete;
    ScopedChoosers& operator=(const ScopedChoosers&) = delete;

    ScriptedChoosers& script() { return *script_; }

  private:
    ScriptedChoosers* script_;
};

// The visible Ferrolume dialog titled `title`, or null.
FerrolumeDialog* visible_dialog(const QString& title);
// Every visible Ferrolume dialog.
QList<FerrolumeDialog*> visible_dialogs();
// Closes every open message so the next test starts clean.
void close_all_dialogs();

// A push button under `root` showing exactly `text`, or null.
QPushButton* button_with_text(const QWidget* root, const QString& text);
// Whether a visible label under `root` shows exactly `text`.
bool has_label(const QWidget* root, const QString& text);
QLabel* label_with_text(const QWidget* root, const QString& text);

// Types `text` into `entry` key by key, as a person would.
void type_into(QLineEdit* entry, const QString& text);
void click(QWidget* widget);
// Moves the first-run wizard under `root`, still on its first step, on to
// `step` through its buttons (the PIN step skipped); the steps left behind
// are gone on return.
void advance_wizard(QWidget* root, int step);

// Runs `action` from the event loop as soon as `ready` holds (polled), for
// answering a question that blocks the caller in a nested wait.
void when(std::function<bool()> ready, std::function<void()> action, int timeout_ms = 10000);

// True when `holder`, a copy taken of a typed secret (sharing the entry's
// storage), has had every character overwritten in place.
bool overwritten(const QString& holder);

// Writes `content` to `path` (creating folders).
void write_file(const std::filesystem::path& path, const QByteArray& content);
QByteArray read_file(const std::filesystem::path& path);

}  // namespace ferrolume::testing
