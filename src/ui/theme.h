#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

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

// The colours of one appearance mode for every surface, border, accent and
// text the views draw. Views read them from colours() when they build (or,
// for painted widgets, paint), so the mode in force colours every screen.
struct Palette {
    const char* background;  // the main window and dialog windows
    const char* card;
    const char* card_hover;
    const char* sidebar;
    const char* border;
    // A hairline around cards and file rows, or null: white cards on the
    // light background need one to stand apart; dark cards do not.
    const char* card_outline;
    const char* text_primary;
    const char* text_muted;
    // Accent and status colours, both as text on the surfaces above and as
    // the fill of buttons whose label is `on_fill`.
    const char* accent;
    const char* accent_hover;
    const char* danger;
    const char* danger_hover;
    const char* warning;
    const char* success;
    const char* on_fill;     // text and glyphs on accent or danger fills
    const char* focus_ring;  // keyboard focus on filled buttons
    // The toolkit widgets the views give no colours of their own.
    const char* entry_fill;
    const char* entry_border;
    const char* entry_text;
    const char* entry_placeholder;
    const char* checkbox_border;
    const char* tick;   // the tick drawn on a checked box's accent fill
    const char* track;  // switches that are off, progress and strength bars
    const char* knob;
    const char* switch_on;   // the track of a switch that is on
    const char* menu_fill;   // option menus' open list
    const char* badge_fill;  // the "unlocked" badge
    const char* badge_text;
};

inline constexpr Palette DARK_PALETTE{
    .background = BG_DARK,
    .card = CARD_DARK,
    .card_hover = CARD_HOVER_DARK,
    .sidebar = SIDEBAR_DARK,
    .border = BORDER_DARK,
    .card_outline = nullptr,
    .text_primary = TEXT_LIGHT_PRIMARY,
    .text_muted = TEXT_LIGHT_MUTED,
    .accent = ACCENT_CYAN,
    .accent_hover = ACCENT_CYAN_HOVER,
    .danger = DANGER,
    .danger_hover = DANGER_HOVER,
    .warning = WARNING,
    .success = SUCCESS,
    .on_fill = TEXT_LIGHT_PRIMARY,
    .focus_ring = TEXT_LIGHT_PRIMARY,
    .entry_fill = "#343638",
    .entry_border = "#565b5e",
    .entry_text = "#dce4ee",
    .entry_placeholder = "#858585",
    .checkbox_border = "#949a9f",
    .tick = BG_DARK,
    .track = "#4a4d50",
    .knob = "#d5d9de",
    .switch_on = "#1f6aa5",
    .menu_fill = "#2b2b2b",
    .badge_fill = "#064e3b",
    .badge_text = SUCCESS,
};

// The light counterparts of the surfaces, with texts, accents and status
// colours a step darker than the dark mode's: the bright cyan, green and
// amber read well on dark surfaces but fall under 4.5:1 on white, as a label
// or as the fill behind a white label. Muted text is darker than
// TEXT_DARK_MUTED, which reads too faintly on the light sidebar.
inline constexpr Palette LIGHT_PALETTE{
    .background = BG_LIGHT,
    .card = CARD_LIGHT,
    .card_hover = CARD_HOVER_LIGHT,
    .sidebar = SIDEBAR_LIGHT,
    .border = BORDER_LIGHT,
    .card_outline = BORDER_LIGHT,
    .text_primary = TEXT_DARK_PRIMARY,
    .text_muted = "#475569",
    .accent = "#0e7490",
    .accent_hover = "#155e75",
    .danger = "#b91c1c",
    .danger_hover = "#991b1b",
    .warning = "#92400e",
    .success = "#167539",
    .on_fill = "#ffffff",
    .focus_ring = TEXT_DARK_PRIMARY,
    .entry_fill = "#ffffff",
    .entry_border = "#94a3b8",
    .entry_text = TEXT_DARK_PRIMARY,
    .entry_placeholder = TEXT_DARK_MUTED,
    .checkbox_border = TEXT_DARK_MUTED,
    .tick = "#ffffff",
    .track = "#cbd5e1",
    .knob = "#ffffff",
    .switch_on = "#1f6aa5",
    .menu_fill = "#ffffff",
    .badge_fill = "#dcfce7",
    .badge_text = "#167539",
};

// The palette of the appearance mode in force (dark until one is chosen).
const Palette& colours();
// Chooses the palette that views take their colours from from now on.
void use_palette(bool dark);
bool dark_palette_in_use();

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
// the frame's objectName. A card (filled colours().card) without a border of
// its own gets the palette's card outline, when it has one.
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
// A tooltip that shows `text` literally: tooltips read anything that looks
// like markup as markup, so the text is escaped inside an explicit rich-text
// paragraph that keeps its blanks and never wraps.
QString plain_tooltip(const QString& text);
// The toolkit's look for text entries (fill, border, masked with "•").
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

}  // namespace ferrolume::Theme
