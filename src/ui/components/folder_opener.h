#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace ferrolume {

class MessageDialog;

// Shows folders in the desktop's file manager. Goes through this one
// interface, so that tests can answer it instead of starting a program.
class FolderOpener {
  public:
    virtual ~FolderOpener() = default;
    // False when the desktop could not open it.
    virtual bool open_folder(const QString& folder) = 0;
};

// The opener in use (the desktop's unless replaced).
FolderOpener& folder_opener();
// Replaces the opener (tests install a recording one); null restores the desktop's.
void set_folder_opener(std::unique_ptr<FolderOpener> replacement);

// Opens `folder`; tells the user over `parent` when the desktop could not.
void open_folder_for_user(QWidget* parent, const QString& folder);

// Adds "📂 Abrir carpeta" to a message about files written into `folder`.
void offer_open_folder(MessageDialog* message, const QString& folder);

}  // namespace ferrolume
