/*
 * Opens folders through one replaceable object and tells the user when that fails. Callers reach
 * the object through folder_opener(), and a message's button leads to the same call through
 * open_folder_for_user().
 */
#include "ui/components/folder_opener.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>
#include <utility>

#include "ui/components/dialogs.h"

namespace ferrolume {

namespace {

class DesktopFolderOpener : public FolderOpener {
  public:
    bool open_folder(const QString& folder) override {
        // A local-file URL: the path is never read as a URL of another scheme.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
};

// Returns the owning pointer itself, so that set_folder_opener() can replace what it holds. The
// desktop opener is created on first use.
std::unique_ptr<FolderOpener>& installed_opener() {
    static std::unique_ptr<FolderOpener> opener = std::make_unique<DesktopFolderOpener>();
    return opener;
}

}  // namespace

FolderOpener& folder_opener() {
    return *installed_opener();
}

// The previous opener is destroyed here, so a reference obtained earlier from folder_opener() must
// not be used afterwards.
void set_folder_opener(std::unique_ptr<FolderOpener> replacement) {
    installed_opener() =
        replacement ? std::move(replacement) : std::make_unique<DesktopFolderOpener>();
}

void open_folder_for_user(QWidget* parent, const QString& folder) {
    if (folder_opener().open_folder(folder))
        return;
    new MessageDialog(parent, QStringLiteral("No se Pudo Abrir la Carpeta"),
                      QStringLiteral("El escritorio no pudo abrir la carpeta:\n%1").arg(folder),
                      QStringLiteral("error"));
}

void offer_open_folder(MessageDialog* message, const QString& folder) {
    QPushButton* open =
        message->add_action(QStringLiteral("📂 Abrir carpeta"), QStringLiteral("btn_open_folder"));
    QObject::connect(open, &QPushButton::clicked, message, [message, folder] {
        // The parent is read before close(), since the message deletes itself once closed; a
        // failure is then reported over that parent.
        QWidget* parent = message->parentWidget();
        message->close();
        open_folder_for_user(parent, folder);
    });
}

}  // namespace ferrolume
