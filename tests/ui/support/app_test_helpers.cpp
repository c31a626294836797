/*
 * Helpers with which interface tests script file choosers, find and close dialogs, drive widgets
 * and handle small files. Several of them run the event loop or send posted events themselves, so
 * that a lookup sees the state after pending work.
 */
#include "app_test_helpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace ferrolume::testing {

std::optional<QString> ScriptedChoosers::choose_folder(QWidget*, const QString& title,
                                                       const QString& start_folder) {
    // The request is recorded before the queue is checked, so a call without a scripted answer
    // still shows up in the lists.
    titles_asked << title;
    start_folders << start_folder;
    if (folders.empty())
        return std::nullopt;
    std::optional<QString> answer = folders.front();
    folders.pop_front();
    return answer;
}

QStringList ScriptedChoosers::choose_files(QWidget*, const QString& title,
                                           const QString& start_folder) {
    titles_asked << title;
    start_folders << start_folder;
    if (files.empty())
        return {};
    QStringList answer = files.front();
    files.pop_front();
    return answer;
}

ScopedChoosers::ScopedChoosers() {
    auto script = std::make_unique<ScriptedChoosers>();
    // The raw pointer is taken before the move, which leaves the unique_ptr null.
    script_ = script.get();
    set_choosers(std::move(script));
}

ScopedChoosers::~ScopedChoosers() {
    set_choosers(nullptr);
}

QList<FerrolumeDialog*> visible_dialogs() {
    QList<FerrolumeDialog*> result;
    for (const QPointer<FerrolumeDialog>& dialog : FerrolumeDialog::registered_dialogs()) {
        // A QPointer becomes null once its dialog is destroyed, so entries of deleted dialogs are
        // skipped.
        if (dialog && dialog->isVisible())
            result << dialog.data();
    }
    return result;
}

FerrolumeDialog* visible_dialog(const QString& title) {
    for (FerrolumeDialog* dialog : visible_dialogs()) {
        if (dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

void close_all_dialogs() {
    // Iterates over a separate list, so the registry may change while dialogs close.
    for (FerrolumeDialog* dialog : visible_dialogs())
        dialog->close_with_negative_answer();
    QCoreApplication::processEvents();
}

QPushButton* button_with_text(const QWidget* root, const QString& text) {
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QLabel* label_with_text(const QWidget* root, const QString& text) {
    // Widgets added to a shown window become visible from the event loop.
    QCoreApplication::processEvents();
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // Visibility is judged relative to the window, so a label counts even when the window
        // itself is not shown, unless it or a parent in between is hidden.
        if (label->text() == text && label->isVisibleTo(root->window()))
            return label;
    }
    return nullptr;
}

bool has_label(const QWidget* root, const QString& text) {
    return label_with_text(root, text) != nullptr;
}

void type_into(QLineEdit* entry, const QString& text) {
    entry->setFocus();
    QTest::keyClicks(entry, text);
}

bool overwritten(const QString& holder) {
    // The empty check is needed because all_of is true for an empty range. Two null characters
    // give true, a null followed by "a" gives false.
    return !holder.isEmpty() &&
           std::all_of(holder.cbegin(), holder.cend(), [](QChar c) { return c.isNull(); });
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

void advance_wizard(QWidget* root, int step) {
    const auto press = [root](const char* name) {
        auto* button = root->findChild<QPushButton*>(QString::fromLatin1(name));
        QVERIFY2(button != nullptr, name);
        click(button);
        // Deletes widgets already queued with deleteLater, so the next lookup by name can't find
        // one that is about to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The steps add up: 1 presses nothing, 2 presses btn_start, 3 presses btn_start and then
    // btn_skip.
    if (step >= 2)
        press("btn_start");
    if (step >= 3)
        press("btn_skip");
}

void when(std::function<bool()> ready, std::function<void()> action, int timeout_ms) {
    // Owned by the application, so a timer still pending at the end is not leaked.
    auto* timer = new QTimer(QCoreApplication::instance());
    // Shared with the lambda, which runs after this function has returned.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(20);
    QObject::connect(
        timer, &QTimer::timeout,
        [timer, elapsed, ready = std::move(ready), action = std::move(action), timeout_ms] {
            // Checked before the time limit, so a condition met late still runs the action. Past
            // the limit the timer ends without running it.
            if (ready()) {
                // Stopped before the action, which may run an event loop of its own where the
                // timer would otherwise fire again.
                timer->stop();
                timer->deleteLater();
                action();
            } else if (elapsed->elapsed() > timeout_ms) {
                timer->stop();
                timer->deleteLater();
            }
        });
    timer->start();
}

void write_file(const std::filesystem::path& path, const QByteArray& content) {
    std::filesystem::create_directories(path.parent_path());
    QFile file(QString::fromStdString(path.string()));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QByteArray read_file(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    // A file that can't be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace ferrolume::testing
