#include "ui/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace ferrolume::Theme {

namespace {

const Palette* palette_in_use = &DARK_PALETTE;

// U+2022 BULLET, the masking character of password entries.
constexpr int PASSWORD_MASK_CODE_POINT = 0x2022;

QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

}  // namespace

const Palette& colours() {
    return *palette_in_use;
}

void use_palette(bool dark) {
    palette_in_use = dark ? &DARK_PALETTE : &LIGHT_PALETTE;
}

bool dark_palette_in_use() {
    return palette_in_use == &DARK_PALETTE;
}

namespace {

// A font with a list of families skips a missing first family rather than
// substituting it, so the Linux substitutes are named here too. Glyphs missing
// from the main family are looked up in the others, in order: symbols
// such as "⚠" or "✔" in a plain font (so they take the label's colour), then
// pictographs such as "🔒" in the colour emoji font.
QFont with_fallbacks(const QString& family, int size, bool bold) {
    QFont result;
    result.setFamilies({family, QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                        QStringLiteral("Noto Color Emoji")});
    result.setPixelSize(size);
    result.setBold(bold);
    return result;
}

}  // namespace

QFont font(int size, bool bold) {
    return with_fallbacks(latin1(FONT_FAMILY), size, bold);
}

QFont default_font(int size, bool bold) {
    return with_fallbacks(QGuiApplication::font().family(), size, bold);
}

void install_font_substitutions() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    QFont::insertSubstitutions(latin1(FONT_FAMILY),
                               {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Noto Color Emoji")});
    QFont::insertSubstitutions(latin1(FONT_MONO_FAMILY), {QStringLiteral("Noto Sans Mono"),
                                                          QStringLiteral("DejaVu Sans Mono"),
                                                          QStringLiteral("Noto Color Emoji")});
}

QString frame_style(const QString& object_name, const char* fill, int radius, int border_width,
                    const char* border) {
    QString style = QStringLiteral("#%1 { background-color: %2; border-radius: %3px;")
                        .arg(object_name, latin1(fill))
                        .arg(radius);
    if (border_width > 0 && border != nullptr) {
        style += QStringLiteral(" border: %1px solid %2;").arg(border_width).arg(latin1(border));
    } else if (fill == colours().card && colours().card_outline != nullptr) {
        style += QStringLiteral(" border: 1px solid %1;").arg(latin1(colours().card_outline));
    } else {
        style += QStringLiteral(" border: none;");
    }
    return style + QStringLiteral(" }");
}

// The focus ring only recolours a border that is always there: a ring that
// took room of its own would clip a label sized to fit without it.
QString filled_button_style(const char* fill, const char* hover, int radius) {
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %3; border: 2px solid %1;"
               " border-radius: %4px; padding: 0px 12px; }"
               " QPushButton:hover { background-color: %2; border-color: %2; }"
               " QPushButton:focus { border-color: %6; }"
               " QPushButton:disabled { color: %5; }")
        .arg(latin1(fill), latin1(hover), latin1(colours().on_fill))
        .arg(radius)
        .arg(latin1(colours().text_muted), latin1(colours().focus_ring));
}

QString outline_button_style(const char* border, const char* hover, int radius) {
    return QStringLiteral(
               "QPushButton { background-color: transparent; color: %3; border: 1px solid %1;"
               " border-radius: %4px; padding: 0px 12px; }"
               " QPushButton:hover { background-color: %2; }"
               // The ring's extra pixel comes out of the padding, not the label.
               " QPushButton:focus { border: 2px solid %5; padding: 0px 11px; }")
        .arg(latin1(border), latin1(hover), latin1(colours().text_primary))
        .arg(radius)
        .arg(latin1(colours().accent));
}

QString text_style(const char* colour) {
    return QStringLiteral("color: %1; background: transparent;").arg(latin1(colour));
}

QLabel* plain_label(QWidget* parent, const QString& text, const QFont& font, const char* colour) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(text_style(colour));
    return label;
}

QString plain_tooltip(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

QString entry_style() {
    return QStringLiteral(
               "QLineEdit { background-color: %1; color: %2; border: 2px solid %3;"
               " border-radius: 6px; padding: 0px 8px; lineedit-password-character: %4; }"
               " QLineEdit:focus { border-color: %5; }")
        .arg(latin1(colours().entry_fill), latin1(colours().entry_text),
             latin1(colours().entry_border))
        .arg(PASSWORD_MASK_CODE_POINT)
        .arg(latin1(colours().accent));
}

QString checkbox_style() {
    return QStringLiteral(
               "QCheckBox { color: %1; background: transparent; spacing: 6px; }"
               " QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid %2;"
               " border-radius: 5px; background: transparent; }"
               " QCheckBox::indicator:checked { background-color: %3; border-color: %3; }")
        .arg(latin1(colours().entry_text), latin1(colours().checkbox_border),
             latin1(colours().accent));
}

QString radio_style(const char* mark) {
    return QStringLiteral(
               "QRadioButton { color: %1; background: transparent; spacing: 8px; }"
               " QRadioButton::indicator { width: 14px; height: 14px; border: 2px solid %2;"
               " border-radius: 9px; background: transparent; }"
               " QRadioButton::indicator:checked { width: 8px; height: 8px; border: 5px solid %3; "
               "}")
        .arg(latin1(colours().entry_text), latin1(colours().checkbox_border), latin1(mark));
}

void apply_placeholder_colour(QWidget* entry) {
    QPalette palette = entry->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(latin1(colours().entry_placeholder)));
    entry->setPalette(palette);
}

namespace {

// QLineEdit takes its masking character from the style only on a style change,
// and when an ancestor carries a style sheet the last such change comes before
// the entry's own rules apply, leaving the platform's mask. A style change sent
// again once the entry is polished or shown restores "•".
void refresh_mask(QLineEdit* entry) {
    QEvent style_change(QEvent::StyleChange);
    QCoreApplication::sendEvent(entry, &style_change);
}

class MaskKeeper : public QObject {
  public:
    explicit MaskKeeper(QLineEdit* entry) : QObject(entry), entry_(entry) {
        setObjectName(QStringLiteral("entry_mask_keeper"));
        entry->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == entry_ && !refreshing_ &&
            (event->type() == QEvent::Polish || event->type() == QEvent::Show)) {
            refreshing_ = true;
            refresh_mask(entry_);
            refreshing_ = false;
        }
        return false;
    }

  private:
    QLineEdit* entry_;
    bool refreshing_ = false;
};

}  // namespace

void apply_entry_style(QLineEdit* entry) {
    entry->setStyleSheet(entry_style());
    apply_placeholder_colour(entry);
    if (entry->findChild<QObject*>(QStringLiteral("entry_mask_keeper"),
                                   Qt::FindDirectChildrenOnly) == nullptr) {
        new MaskKeeper(entry);
    }
    refresh_mask(entry);
}

}  // namespace ferrolume::Theme
