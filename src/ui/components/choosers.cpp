#include "ui/components/choosers.h"

#include <QFileDialog>

namespace ferrolume {

namespace {

class NativeChoosers : public Choosers {
  public:
    std::optional<QString> choose_folder(QWidget* parent, const QString& title) override {
        const QString folder = QFileDialog::getExistingDirectory(parent, title);
        if (folder.isEmpty()) {
            return std::nullopt;
        }
        return folder;
    }

    QStringList choose_files(QWidget* parent, const QString& title) override {
        return QFileDialog::getOpenFileNames(parent, title);
    }

    std::optional<QString> choose_file(QWidget* parent, const QString& title) override {
        const QString file = QFileDialog::getOpenFileName(parent, title);
        if (file.isEmpty())
            return std::nullopt;
        return file;
    }
};

std::unique_ptr<Choosers>& current() {
    static std::unique_ptr<Choosers> choosers_in_use = std::make_unique<NativeChoosers>();
    return choosers_in_use;
}

}  // namespace

std::optional<QString> Choosers::choose_file(QWidget* parent, const QString& title) {
    const QStringList files = choose_files(parent, title);
    if (files.size() != 1)
        return std::nullopt;
    return files.front();
}

Choosers& choosers() {
    return *current();
}

void set_choosers(std::unique_ptr<Choosers> replacement) {
    current() = replacement ? std::move(replacement) : std::make_unique<NativeChoosers>();
}

}  // namespace ferrolume
