/*
 * Makes the labels, text fields and buttons of the wizard's pages, with fonts and colours taken
 * from Theme so that a change of look is made here once. The functions keep no state: each makes a
 * new widget under the given parent, and the caller has only to place it in a layout and connect
 * it.
 */
#include "ui/views/onboarding_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/components/themed_widgets.h"
#include "ui/theme.h"

namespace ferrolume {

QLabel* make_wizard_label(QWidget* parent, const QString& text, const QFont& font,
                          const char* colour) {
    QLabel* label = Theme::plain_label(parent, text, font, colour);
    // A caller that wants another alignment sets it on the returned label, as the welcome page
    // does for its logo.
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLabel* make_wizard_field_label(QWidget* parent, const QString& text) {
    return make_wizard_label(parent, text, Theme::font(11, true), Theme::colours().text_primary);
}

QLineEdit* make_wizard_entry(QWidget* parent, const QString& object_name,
                             const QString& placeholder, int height, bool masked,
                             const QString& accessible_name) {
    return Theme::text_entry(parent, object_name, placeholder, height, Theme::font(12), masked,
                             accessible_name);
}

// The height is fixed, so a layout can stretch this button only sideways; the outline button keeps
// its natural height and takes a font size instead.
QPushButton* make_wizard_primary_button(QWidget* parent, const QString& object_name,
                                        const QString& text, int height) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    button->setFont(Theme::font(12, true));
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
    return button;
}

QPushButton* make_wizard_outline_button(QWidget* parent, const QString& object_name,
                                        const QString& text, int font_size) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    button->setFont(Theme::font(font_size));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    return button;
}

}  // namespace ferrolume
