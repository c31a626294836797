#include "ui/components/file_opener.h"

#include <QDesktopServices>
#include <QUrl>
#include <utility>

namespace ferrolume {

namespace {

class DesktopFileOpener : public FileOpener {
  public:
    bool open_file(const QString& path) override {
        // A local-file URL: a stored name is never read as a URL or an option.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

std::unique_ptr<FileOpener>& installed_file_opener() {
    static std::unique_ptr<FileOpener> opener = std::make_unique<DesktopFileOpener>();
    return opener;
}

}  // namespace

FileOpener& file_opener() {
    return *installed_file_opener();
}

void set_file_opener(std::unique_ptr<FileOpener> replacement) {
    installed_file_opener() =
        replacement ? std::move(replacement) : std::make_unique<DesktopFileOpener>();
}

}  // namespace ferrolume
