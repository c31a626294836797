/*
 * Keeps a list of the dialogs that exist and gives them common window, keyboard and closing
 * behaviour. The constructor adds each dialog to the list and the destructor removes it, which is
 * how close_all_modal_dialogs() reaches them. Both Escape and that function go through the virtual
 * close_with_negative_answer(), so a dialog that overrides it answers the same way in either case.
 * A caller that needs the answer can block in wait_until_closed() while events go on being
 * handled.
 */
#include "ui/components/modal_base.h"

#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "ui/components/dialogs.h"
#include "ui/components/return_key.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int CARD_MARGIN = 16;
constexpr int CARD_RADIUS = 12;

// Created on first use, so the list exists by the time the first dialog registers. The raw
// pointers in it stay valid because each dialog removes its own on destruction.
std::vector<FerrolumeDialog*>& registry() {
    static std::vector<FerrolumeDialog*> dialogs;
    return dialogs;
}

}  // namespace

FerrolumeDialog::FerrolumeDialog(QWidget* parent) : QDialog(parent) {
    registry().push_back(this);
    setAttribute(Qt::WA_DeleteOnClose);
}

FerrolumeDialog::~FerrolumeDialog() {
    auto& dialogs = registry();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
}

void FerrolumeDialog::close_with_negative_answer() {
    close();
}

QList<QPointer<FerrolumeDialog>> FerrolumeDialog::registered_dialogs() {
    QList<QPointer<FerrolumeDialog>> result;
    for (FerrolumeDialog* dialog : registry()) {
        result.append(QPointer<FerrolumeDialog>(dialog));
    }
    return result;
}

void FerrolumeDialog::wait_until_closed(QDialog* dialog) {
    QPointer<QDialog> guard(dialog);
    // A dialog that is already hidden may never emit finished again, and waiting for it would not
    // end.
    if (!guard || !guard->isVisible()) {
        return;
    }
    QEventLoop loop;
    connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // Covers a dialog that is deleted without being closed, which emits no finished signal. Both
    // connections go away with the loop when this function returns.
    connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

void FerrolumeDialog::keyPressEvent(QKeyEvent* event) {
    // Handled before QDialog sees the key, as its own Escape handling calls reject() and would
    // pass over an overridden close_with_negative_answer().
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close_with_negative_answer();
        return;
    }
    if (is_plain_return(event)) {
        // Taken either way: the toolkit's own handling would also close the
        // dialog (as "accepted") when no button is pressed.
        event->accept();
        press_button_for_return(this, default_button_.data());
        return;
    }
    QDialog::keyPressEvent(event);
}

void FerrolumeDialog::set_default_button(QPushButton* button) {
    // Held through a QPointer, so a button destroyed before the dialog reads as null instead of
    // dangling.
    default_button_ = button;
}

void FerrolumeDialog::prepare_window(const QString& title, int width, int height) {
    setWindowTitle(title);
    setFixedSize(width, height);
    setWindowModality(Qt::ApplicationModal);
    setObjectName(QStringLiteral("ferrolume_dialog"));
    // The selector carries the object name so that the background does not spread to the child
    // widgets.
    setStyleSheet(QStringLiteral("QDialog#ferrolume_dialog { background-color: %1; }")
                      .arg(QString::fromLatin1(Theme::colours().background)));
    center_on_parent(this, parentWidget(), width / 2, height / 2);
}

QVBoxLayout* FerrolumeDialog::build_card() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(CARD_MARGIN, CARD_MARGIN, CARD_MARGIN, CARD_MARGIN);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("dialog_card"));
    card->setStyleSheet(Theme::frame_style(card->objectName(), Theme::colours().card, CARD_RADIUS));
    outer->addWidget(card);
    auto* content = new QVBoxLayout(card);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    return content;
}

void FerrolumeDialog::present() {
    show();
    // The offscreen platform used by tests has no stacking order to change.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        raise();
    }
    activateWindow();
}

void close_all_modal_dialogs() {
    // A snapshot: closing one dialog may destroy others (its children).
    for (const QPointer<FerrolumeDialog>& dialog : FerrolumeDialog::registered_dialogs()) {
        // Null when closing an earlier dialog in this loop has already destroyed this one.
        if (dialog) {
            dialog->close_with_negative_answer();
        }
    }
}

}  // namespace ferrolume
