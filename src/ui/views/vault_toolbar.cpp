/*
 * Lays out one row holding a search entry and three buttons, and turns what the user does there
 * into signals; nothing here touches a vault. Clicks and text edits are forwarded signal to
 * signal, while key presses in the search pass through eventFilter() first, which takes Down and
 * Escape and leaves the rest to the entry. searchChanged carries no text, so its receiver reads it
 * back with search_text().
 */
#include "ui/views/vault_toolbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "ui/components/themed_widgets.h"
#include "ui/theme.h"

namespace ferrolume {

VaultToolbar::VaultToolbar(QWidget* parent) : QWidget(parent) {
    // Only a row of controls: whatever is behind it shows through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    search_entry_ = Theme::text_entry(
        this, QStringLiteral("search_entry"), QStringLiteral("🔍 Buscar archivos por nombre..."), 36,
        Theme::default_font(12), false, QStringLiteral("Buscar archivos por nombre"));
    search_entry_->setToolTip(QStringLiteral("Buscar archivos por nombre (Ctrl+F)"));
    connect(search_entry_, &QLineEdit::textChanged, this, &VaultToolbar::searchChanged);
    // Keys typed in the entry go to the entry, not to this parent widget. The filter lets the
    // toolbar see them first; without it resultsRequested would never be sent.
    search_entry_->installEventFilter(this);
    row->addWidget(search_entry_, 1);
    row->addSpacing(12);

    auto* add = button(QStringLiteral("+ Añadir Archivo(s)"), QStringLiteral("btn_add_files"),
                       QStringLiteral("Cifrar e importar archivos al baúl (Ctrl+I)"),
                       QStringLiteral("Añadir archivos"));
    add->setFont(Theme::font(12, true));
    // Must follow button(), which has already set the outline style: setting a style sheet
    // replaces the earlier one whole.
    add->setStyleSheet(
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
    connect(add, &QPushButton::clicked, this, &VaultToolbar::addRequested);
    row->addWidget(add);
    row->addSpacing(8);

    auto* extract_all =
        button(QStringLiteral("⬇ Extraer todo"), QStringLiteral("btn_extract_all"),
               QStringLiteral(
                   "Extraer todos los archivos mostrados (Ctrl+E extrae solo los seleccionados)"),
               QStringLiteral("Extraer todos los archivos mostrados"));
    extract_all->setFont(Theme::font(12));
    connect(extract_all, &QPushButton::clicked, this, &VaultToolbar::extractAllRequested);
    row->addWidget(extract_all);
    row->addSpacing(8);

    auto* refresh =
        button(QStringLiteral("🔄"), QStringLiteral("btn_refresh"),
               QStringLiteral("Actualizar la lista (F5)"), QStringLiteral("Actualizar la lista"));
    refresh->setFixedSize(40, 36);
    connect(refresh, &QPushButton::clicked, this, &VaultToolbar::refreshRequested);
    row->addWidget(refresh);
}

QString VaultToolbar::search_text() const {
    return search_entry_->text();
}

void VaultToolbar::focus_search_for_typing() {
    search_entry_->setFocus(Qt::ShortcutFocusReason);
    search_entry_->selectAll();
}

void VaultToolbar::focus_search() {
    // This focus reason does not make the line edit select its text, so typing adds to the search
    // instead of replacing it.
    search_entry_->setFocus(Qt::OtherFocusReason);
}

bool VaultToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_entry_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad arrows carry KeypadModifier, so that one alone is let through. Other
        // combinations, such as Shift+Down, keep the entry's normal behaviour.
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
            return QWidget::eventFilter(watched, event);
        if (key->key() == Qt::Key_Down) {
            emit resultsRequested();
            // True ends the event here, so the entry does not see the key as well.
            return true;
        }
        // Only a search with text takes Escape; an empty one leaves it to the window.
        if (key->key() == Qt::Key_Escape && !search_entry_->text().isEmpty()) {
            // clear() emits textChanged, so searchChanged goes out just as it does for typing.
            search_entry_->clear();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// An outline button of the row's height; the add button is filled instead.
QPushButton* VaultToolbar::button(const QString& text, const QString& object_name,
                                  const QString& tip, const QString& accessible_name) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(object_name);
    button->setFixedHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    button->setToolTip(tip);
    button->setAccessibleName(accessible_name);
    return button;
}

}  // namespace ferrolume
