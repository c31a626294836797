/*
 * Collects the text of the open message dialogs and closes them as it goes, so a second call does
 * not report the same messages again.
 */
#include "ui/support/vault_screen_helpers.h"

#include <QLabel>

namespace ferrolume::testing {

std::vector<ShownMessage> take_messages() {
    std::vector<ShownMessage> messages;
    for (MessageDialog* dialog : open_dialogs_of<MessageDialog>()) {
        // A label that is not found yields an empty string.
        const auto* icon = dialog->findChild<QLabel*>(QStringLiteral("lbl_icon"));
        const auto* message = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"));
        messages.push_back(ShownMessage{dialog->windowTitle(), icon ? icon->text() : QString(),
                                        message ? message->text() : QString()});
        dialog->close();
    }
    return messages;
}

}  // namespace ferrolume::testing
