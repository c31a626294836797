#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace ferrolume {
class ElidedLabel;
}

namespace ferrolume::Theme {

// Surfaces and borders
inline constexpr const char* BG_DARK = "#0b0f19";
inline constexpr const char* CARD_DARK = "#151e2e";
inline constexpr const char* CARD_HOVER_DARK = "#1f2d42";
inline constexpr const char* SIDEBAR_DARK = "#0f172a";
inline constexpr const char* BORDER_DARK = "#334155";
inline constexpr const char* BG_LIGHT = "#f8fafc";
inline constexpr const char* CARD_LIGHT = "#ffffff";
inline constexpr const char* CARD_HOVER_LIGHT = "#f1f5f9";
inline constexpr const char* SIDEBAR_LIGHT = "#e2e8f0";
inline constexpr const char* BORDER_LIGHT = "#cbd5e1";

// Accents
inline constexpr const char* ACCENT_CYAN = "#06b6d4";
inline constexpr const char* ACCENT_CYAN_HOVER = "#0891b2";
inline constexpr const char* ACCENT_EMERALD = "#10b981";
inline constexpr const char* ACCENT_EMERALD_HOVER = "#059669";
inline constexpr const char* ACCENT_INDIGO = "#6366f1";
inline constexpr const char* ACCENT_INDIGO_HOVER = "#4f46e5";

// Status
inline constexpr const char* DANGER = "#ef4444";
inline constexpr const char* DANGER_HOVER = "#dc2626";
inline constexpr const char* WARNING = "#f59e0b";
inline constexpr const char* SUCCESS = "#22c55e";
inline constexpr const char* INFO = "#3b82f6";

// Text
inline constexpr const char* TEXT_LIGHT_PRIMARY = "#f8fafc";
inline constexpr const char* TEXT_LIGHT_MUTED = "#94a3b8";
inline constexpr const char* TEXT_DARK_PRIMARY = "#0f172a";
inline constexpr const char* TEXT_DARK_MUTED = "#64748b";

// Fonts. "Segoe UI" and "Consolas" are mapped to families present on Linux
// through QFont substitutions (see install_font_substitutions).
inline constexpr const char* FONT_FAMILY = "Segoe UI";
inline constexpr const char* FONT_MONO_FAMILY = "Consolas";

struct FontSpec {
    const char* family;
    int size;
    bool bold;
};
inline constexpr FontSpec FONT_TITLE{FONT_FAMILY, 20, true};
inline constexpr FontSpec FONT_SUBTITLE{FONT_FAMILY, 14, true};
inline constexpr FontSpec FONT_BODY{FONT_FAMILY, 12, false};
inline constexpr FontSpec FONT_BODY_BOLD{FONT_FAMILY, 12, true};
inline constexpr FontSpec FONT_SMALL{FONT_FAMILY, 10, false};
inline constexpr FontSpec FONT_SMALL_BOLD{FONT_FAMILY, 10, true};
inline constexpr FontSpec FONT_CODE{FONT_MONO_FAMILY, 11, false};

// A font in FONT_FAMILY at `size` pixels.
QFont font(int size, bool bold = false);
// A font in the toolkit's default family at `size` pixels (icons, entries...).
QFont default_font(int size, bool bold = false);

// Registers the substitutes for "Segoe UI" / "Consolas" once per process.
void install_font_substitutions();

// Style sheets built from the constants above, so that every screen fills,
// borders and hovers its widgets the same way. Each one styles only the widget
// it is set on (selectors by object name), never its children.

// A frame with a fill, corner radius and optional border; `object_name` must be
// the frame's objectName.
QString frame_style(const QString& object_name, const char* fill, int radius, int border_width = 0,
                    const char* border = nullptr);
// A push button filled with `fill`, `hover` under the mouse.
QString filled_button_style(const char* fill, const char* hover, int radius = 6);
// A push button with a transparent fill and a one-pixel border.
QString outline_button_style(const char* border, const char* hover, int radius = 6);
// A label (or any text widget) in `colour` on its parent's background.
QString text_style(const char* colour);
// A label showing `text` as plain text (names are never read as markup), in
// `font` and `colour` on a transparent background.
QLabel* plain_label(QWidget* parent, const QString& text, const QFont& font, const char* colour);
// The same for a user- or file-supplied name on one line: elided in the middle
// when it does not fit, the whole name as tooltip and accessible name.
ElidedLabel* name_label(QWidget* parent, const QString& text, const QFont& font,
                        const char* colour);
// A tooltip that shows `text` literally: tooltips read anything that looks
// like markup as markup, so the text is escaped inside an explicit rich-text
// paragraph that keeps its blanks and never wraps.
QString plain_tooltip(const QString& text);
// The toolkit's look for text entries (dark fill, border, masked with "•").
QString entry_style();
// The toolkit's look for check boxes.
QString checkbox_style();
// Radio buttons whose selection mark is drawn in `mark`.
QString radio_style(const char* mark);
// Sets the placeholder colour of an entry (not reachable through style sheets).
void apply_placeholder_colour(QWidget* entry);
// entry_style() and the placeholder colour on `entry`, keeping its echo mode:
// QLineEdit reads the masking character only when its echo mode is set, so a
// style sheet set after setEchoMode(Password) alone would leave the default mask.
void apply_entry_style(QLineEdit* entry);
// The one maker of text entries: the look above, the mask "•" when `masked`,
// and `accessible_name` (the text of the label above the entry, so a screen
// reader announces the field rather than its placeholder).
QLineEdit* text_entry(QWidget* parent, const QString& object_name, const QString& placeholder,
                      int height, const QFont& font, bool masked, const QString& accessible_name);

}  // namespace ferrolume::Theme
