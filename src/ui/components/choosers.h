#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace ferrolume {

// Native choosers go through this one interface, so tests can answer them.
class Choosers {
  public:
    virtual ~Choosers() = default;
    // A folder, or nullopt when cancelled.
    virtual std::optional<QString> choose_folder(QWidget* parent, const QString& title) = 0;
    // Files (empty when cancelled).
    virtual QStringList choose_files(QWidget* parent, const QString& title) = 0;
    // One file, or nullopt when cancelled. Unless a chooser offers a
    // one-file question of its own, the answer of choose_files counts when
    // it names exactly one file.
    virtual std::optional<QString> choose_file(QWidget* parent, const QString& title);
};

// The choosers in use (QFileDialog-backed unless replaced).
Choosers& choosers();

// Replaces the choosers (tests install a scripted fake); null restores the native ones.
void set_choosers(std::unique_ptr<Choosers> replacement);

}  // namespace ferrolume
