/*
 * Builds the buttons of per-file questions in one place, leaving the object name, text, style and
 * description to the caller.
 */
#include "ui/components/choice_button.h"

#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int CHOICE_BUTTON_HEIGHT = 32;
constexpr int CHOICE_BUTTON_MINIMUM_WIDTH = 90;

}  // namespace

QPushButton* make_choice_button(QWidget* parent, const char* name, const QString& text,
                                const QString& style, const QString& description) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    button->setFont(Theme::font(12));
    button->setFixedHeight(CHOICE_BUTTON_HEIGHT);
    // Only the height is fixed: a long text can widen the button beyond this minimum.
    button->setMinimumWidth(CHOICE_BUTTON_MINIMUM_WIDTH);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(style);
    // Gives assistive technology the longer explanation, while the visible text stays short.
    button->setAccessibleDescription(description);
    return button;
}

}  // namespace ferrolume
