/*
 * Gives marked widgets the role of a list or a list item for assistive technology. Marking a
 * widget installs the accessibility factory on first use and stores the role in a dynamic
 * property, which the factory reads when Qt asks for the widget's interface.
 */
#include "ui/views/vault_list_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace ferrolume {

namespace {

const char* const ROLE_PROPERTY = "ferrolume_accessible_role";

class VaultCardAccessible : public QAccessibleWidget {
  public:
    explicit VaultCardAccessible(QWidget* card) : QAccessibleWidget(card, QAccessible::ListItem) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // Read from the widget at each query, so no second copy of the selection has to be kept in
        // step.
        state.selected = widget()->property("active").toBool();
        state.focusable = true;
        return state;
    }
};

QAccessibleInterface* vault_list_interfaces(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const QString role = object->property(ROLE_PROPERTY).toString();
    if (role == QLatin1String("card"))
        return new VaultCardAccessible(widget);
    if (role == QLatin1String("list"))
        return new QAccessibleWidget(widget, QAccessible::List);
    // Null leaves unmarked objects to other factories and to Qt's own handling.
    return nullptr;
}

void install_factory_once() {
    static const bool installed = [] {
        QAccessible::installFactory(vault_list_interfaces);
        return true;
    }();
    (void)installed;
}

}  // namespace

void mark_as_vault_list(QWidget* list) {
    install_factory_once();
    list->setProperty(ROLE_PROPERTY, QStringLiteral("list"));
}

void mark_as_vault_card(QWidget* card) {
    install_factory_once();
    card->setProperty(ROLE_PROPERTY, QStringLiteral("card"));
}

}  // namespace ferrolume
