#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <filesystem>

namespace ferrolume {

// Path text typed or chosen in the interface, as a path for vault storage
// (the local 8-bit encoding is what the file system uses for names).
inline std::filesystem::path to_fs_path(const QString& text) {
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

inline QString to_path_text(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

}  // namespace ferrolume
