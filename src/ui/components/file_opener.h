#pragma once

#include <QString>
#include <memory>

namespace ferrolume {

// Opens a file in the program the desktop chooses for it. Goes through this
// one interface, so that tests can play that program instead of starting one.
class FileOpener {
  public:
    virtual ~FileOpener() = default;
    // False when the desktop could not open it.
    virtual bool open_file(const QString& path) = 0;
};

// The opener in use (the desktop's unless replaced).
FileOpener& file_opener();
// Replaces the opener (tests install a scripted one); null restores the desktop's.
void set_file_opener(std::unique_ptr<FileOpener> replacement);

}  // namespace ferrolume
