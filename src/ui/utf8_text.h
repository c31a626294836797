#pragma once

#include <QString>
#include <string>

namespace ferrolume {

// The core's texts (stored names, messages, paths it reports) are UTF-8, and
// so are this program's own string literals.
inline QString q(const std::string& text) {
    return QString::fromStdString(text);
}

inline QString q(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace ferrolume
