/*
 * Switches the application between a dark and a light look. One call records the mode's name,
 * points Theme at its matching colours and installs a Qt palette built from one of two constant
 * tables, so the three stay in step. The recorded name is shared file-level state without a lock.
 */
#include "ui/appearance.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include "ui/theme.h"

namespace ferrolume {

namespace {

QString applied_mode = QStringLiteral("dark");

struct ModeColours {
    const char* window;
    const char* base;
    const char* alternate_base;
    const char* text;
    const char* button;
    const char* highlight;  // the built-in "blue" colour theme
    const char* disabled_text;
};

constexpr ModeColours DARK_COLOURS{"#242424", "#343638", "#2b2b2b", "#dce4ee",
                                   "#2b2b2b", "#1f6aa5", "#737373"};
constexpr ModeColours LIGHT_COLOURS{"#ebebeb", "#f9f9fa", "#dbdbdb", "#1a1a1a",
                                    "#dbdbdb", "#3b8ed0", "#a0a0a0"};

QPalette palette_for(const ModeColours& c) {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(c.window));
    palette.setColor(QPalette::Base, QColor(c.base));
    palette.setColor(QPalette::AlternateBase, QColor(c.alternate_base));
    palette.setColor(QPalette::Button, QColor(c.button));
    palette.setColor(QPalette::Highlight, QColor(c.highlight));
    palette.setColor(QPalette::HighlightedText, QColor("#ffffff"));
    for (auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
        palette.setColor(role, QColor(c.text));
        // The call without a colour group sets the role for all groups, so the disabled colour has
        // to follow it or it would be overwritten.
        palette.setColor(QPalette::Disabled, role, QColor(c.disabled_text));
    }
    palette.setColor(QPalette::ToolTipBase, QColor(c.base));
    return palette;
}

}  // namespace

void apply_appearance_mode(const QString& mode) {
    // The match is exact: "Dark" or "system" selects light, and the name recorded is then "light",
    // not the text passed in.
    const bool dark = mode == QLatin1String("dark");
    applied_mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    Theme::use_palette(dark);
    QApplication::setPalette(palette_for(dark ? DARK_COLOURS : LIGHT_COLOURS));
}

QString current_appearance_mode() {
    return applied_mode;
}

}  // namespace ferrolume
