/*
 * Builds a fixed-width side panel from stacked sections and turns what the user does in it into
 * signals, leaving every decision to the receiver. The constructor installs the root layout first,
 * because each builder fetches it back through `layout()` and appends its section below the
 * previous one. The vault cards are the one part rebuilt later: `update_vaults_list` clears them
 * and makes new ones from the given vaults, so a card holds a snapshot of name, active and
 * unlocked state. Preferences flow both ways: `show_lock_triggers` and `show_pin_actions` put
 * stored values on the controls, and user input comes back as signals. Colours are read from the
 * theme while each widget is built.
 */
#include "ui/views/sidebar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <array>

#include "storage/vault_manager.h"
#include "ui/components/elided_label.h"
#include "ui/components/themed_widgets.h"
#include "ui/theme.h"
#include "ui/utf8_text.h"
#include "ui/views/toggle_switch.h"
#include "ui/views/vault_list_accessibility.h"
#include "utils/version.h"

namespace ferrolume {

namespace {

constexpr int SIDEBAR_WIDTH = 280;
// Must stay one of the minutes in AUTO_LOCK_OPTIONS: `label_for_minutes` falls back by calling
// itself with this value, and without a matching entry that call would never end.
constexpr int DEFAULT_AUTO_LOCK_MINUTES = 10;

// One entry of the auto-lock menu. The label is both the text shown and the key that
// `minutes_for_label` searches by, so two entries must not share a label.
struct AutoLockOption {
    const char* label;
    int minutes;
};

// The option menu's labels in menu order; 0 minutes switches the lock off.
constexpr std::array<AutoLockOption, 7> AUTO_LOCK_OPTIONS{{
    {"1 minuto", 1},
    {"2 minutos", 2},
    {"5 minutos", 5},
    {"10 minutos", 10},
    {"15 minutos", 15},
    {"30 minutos", 30},
    {"Desactivado", 0},
}};

// The toolkit's own option menu look (its built-in blue theme, the same in
// both modes); the open list takes the surfaces of the mode in force.
QString option_menu_style() {
    // The four arguments fill the markers by number, not by their place in the text: %1 is the
    // list background, %2 its text, %3 the focus border and %4 the list border. A new colour needs
    // a new number and an argument at the matching position.
    const Theme::Palette& colours = Theme::colours();
    return QStringLiteral(
               "QComboBox { background-color: #1f6aa5; color: #dce4ee; border: none;"
               " border-radius: 6px; padding: 0px 10px; }"
               " QComboBox:focus { border: 2px solid %3; }"
               " QComboBox::drop-down { border: none; width: 24px; background-color: #144870;"
               " border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"
               " QComboBox::down-arrow { image: none; }"
               " QComboBox QAbstractItemView { background-color: %1; color: %2;"
               " border: 1px solid %4; selection-background-color: #1f6aa5;"
               " selection-color: #ffffff; }"
               " QComboBox QAbstractItemView::item { color: %2; min-height: 22px; }"
               " QComboBox QAbstractItemView::item:selected { color: #ffffff;"
               " background-color: #1f6aa5; }")
        .arg(QString::fromLatin1(colours.menu_fill), QString::fromLatin1(colours.text_primary),
             QString::fromLatin1(colours.focus_ring), QString::fromLatin1(colours.border));
}

// The label is created without a parent; it gets one, and with it an owner, when the caller adds
// it to a layout that belongs to a widget.
QLabel* make_label(const QString& text, const QFont& font, const char* colour) {
    return Theme::plain_label(nullptr, text, font, colour);
}

// A transparent section of the sidebar with its own outer margins.
QWidget* make_section(QVBoxLayout* root, int sides, int above, int below, QBoxLayout** content,
                      QBoxLayout::Direction direction = QBoxLayout::TopToBottom) {
    // Neither the section nor its layout is handed over for deletion: `root` already sits on the
    // sidebar, so adding the section makes the sidebar its parent. `sides` serves as both left and
    // right margin, and callers receive the inner layout through `content` to fill it. The
    // returned widget matters only to a caller that must adjust the section itself, such as its
    // stretch.
    auto* section = new QWidget();
    auto* layout = new QBoxLayout(direction, section);
    layout->setContentsMargins(sides, above, sides, below);
    layout->setSpacing(0);
    root->addWidget(section);
    *content = layout;
    return section;
}

// Takes 17 pixels of height: a line of 1 between margins of 8 above and below. With side margins
// of 16 the line is 248 wide in the 280 wide sidebar.
void add_separator(QVBoxLayout* root) {
    QBoxLayout* content = nullptr;
    make_section(root, 16, 8, 8, &content);
    auto* line = new QFrame();
    // The name has to be set before the style is made, since the style is built from the object
    // name. The same order is kept for the other named frames here.
    line->setObjectName(QStringLiteral("separator"));
    line->setFixedHeight(1);
    line->setStyleSheet(Theme::frame_style(line->objectName(), Theme::colours().border, 0));
    content->addWidget(line);
}

// The option menu with its arrow drawn by hand (style sheets offer no arrow
// without an image file).
class OptionMenu : public QComboBox {
  protected:
    // The base class paints first, so the arrow lands on top of the finished menu. Painting in the
    // other order would cover it with the drop-down's background.
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QStringLiteral("#dce4ee")));
        // The drop-down part is 24 pixels wide, so 12 from the right edge is its middle. For a
        // menu 248 wide and 28 high the centre is (236, 14), and the triangle runs from x 232 to
        // 240 and from y 12 down to its tip at 17.
        const QPointF centre(width() - 12.0, height() / 2.0);
        const QPolygonF arrow(
            {centre + QPointF(-4, -2), centre + QPointF(4, -2), centre + QPointF(0, 3)});
        painter.drawPolygon(arrow);
    }
};

// A vault card: a left press anywhere on it except on its remove button
// selects the vault; so do Return, Enter and Space while it has the focus
// (Tab reaches every card, then its remove button).
class VaultCard : public QFrame {
  public:
    // An empty `on_press` is allowed: presses and keys then fall through to the plain frame.
    // Strong focus lets the card take the focus by Tab and by click, which the key handling
    // depends on.
    VaultCard(std::function<void()> on_press) : on_press_(std::move(on_press)) {
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // Return is the main key and Enter the one on the numeric pad; Qt reports them as
        // different keys, so both are tested.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && on_press_) {
            event->accept();
            // The callback may lead to the list being rebuilt and this very card being hidden and
            // scheduled for deletion. The event is therefore accepted beforehand and nothing of
            // the card is used afterwards.
            on_press_();
            return;
        }
        QFrame::keyPressEvent(event);
    }

    // Acts on the press, not on the release. The remove button consumes presses made on it, so
    // they do not reach this handler and removing a vault does not also select it.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && on_press_) {
            event->accept();
            on_press_();
            return;
        }
        QFrame::mousePressEvent(event);
    }

  private:
    // Runs synchronously inside the event handlers above.
    std::function<void()> on_press_;
};

}  // namespace

// The theme and the minutes are only shown, not stored: both are passed on to the bottom box,
// which sets its controls from them before connecting their signals. The lock triggers and PIN
// buttons start with default states until `show_lock_triggers` and `show_pin_actions` are called.
SidebarView::SidebarView(QWidget* master, const std::string& current_theme, int current_auto_lock)
    : QFrame(master) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(SIDEBAR_WIDTH);
    setStyleSheet(Theme::frame_style(objectName(), Theme::colours().sidebar, 0));
    // Giving the layout its widget here installs it, which is what makes `layout()` return it in
    // the builders. Their casts to QVBoxLayout rely on the root being exactly this type.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The order of these calls is the order on screen from top to bottom.
    _build_header();
    _build_actions();
    add_separator(root);
    _build_vault_list_area();
    add_separator(root);
    _build_bottom_box(current_theme, current_auto_lock);
}

void SidebarView::_build_header() {
    QBoxLayout* row = nullptr;
    // Sections default to a column; the header asks for a row so that the brand square stands left
    // of the two lines of text.
    make_section(static_cast<QVBoxLayout*>(layout()), 16, 20, 16, &row, QBoxLayout::LeftToRight);

    auto* brand = new QFrame();
    brand->setObjectName(QStringLiteral("brand_square"));
    brand->setFixedSize(38, 38);
    brand->setToolTip(QStringLiteral("Ferrolume ") + QString::fromUtf8(APPLICATION_VERSION));
    brand->setStyleSheet(Theme::frame_style(brand->objectName(), Theme::colours().accent, 8));
    auto* brand_layout = new QVBoxLayout(brand);
    brand_layout->setContentsMargins(0, 0, 0, 0);
    auto* shield = make_label(QStringLiteral("🛡"), Theme::default_font(20), "#ffffff");
    shield->setAlignment(Qt::AlignCenter);
    brand_layout->addWidget(shield);
    row->addWidget(brand, 0, Qt::AlignVCenter);
    row->addSpacing(10);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    texts->addWidget(make_label(QStringLiteral("Ferrolume"), Theme::font(18, true),
                                Theme::colours().text_primary));
    texts->addWidget(make_label(QStringLiteral("Lanternhold Desktop"), Theme::font(10),
                                Theme::colours().text_muted));
    // The stretch of 1 gives the texts all width left beside the square, which has a fixed size.
    row->addLayout(texts, 1);
}

void SidebarView::_build_actions() {
    QBoxLayout* column = nullptr;
    make_section(static_cast<QVBoxLayout*>(layout()), 16, 0, 12, &column);

    auto* create = new QPushButton(QStringLiteral("+ Nuevo Baúl"));
    create->setObjectName(QStringLiteral("btn_new_vault"));
    create->setAccessibleName(QStringLiteral("Nuevo baúl"));
    create->setFont(Theme::font(12, true));
    create->setFixedHeight(34);
    create->setCursor(Qt::PointingHandCursor);
    create->setStyleSheet(
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
    // Signal to signal: the click is passed on directly, and the checked flag that `clicked`
    // carries is dropped because the target takes no argument. The other plain buttons are wired
    // the same way.
    connect(create, &QPushButton::clicked, this, &SidebarView::createVaultRequested);
    column->addWidget(create);
    column->addSpacing(6);

    auto* open = new QPushButton(QStringLiteral("📂 Abrir Existente..."));
    open->setObjectName(QStringLiteral("btn_open_vault"));
    open->setAccessibleName(QStringLiteral("Abrir un baúl existente"));
    open->setFont(Theme::font(11));
    open->setFixedHeight(32);
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card));
    connect(open, &QPushButton::clicked, this, &SidebarView::openVaultRequested);
    column->addWidget(open);
}

void SidebarView::_build_vault_list_area() {
    auto* root = static_cast<QVBoxLayout*>(layout());
    QBoxLayout* title_row = nullptr;
    make_section(root, 16, 4, 6, &title_row, QBoxLayout::LeftToRight);
    title_row->addWidget(make_label(QStringLiteral("TUS BAÚLES"), Theme::font(11, true),
                                    Theme::colours().text_muted));
    // Takes up the rest of the row so that the title keeps to the left.
    title_row->addStretch(1);

    QBoxLayout* holder = nullptr;
    QWidget* section = make_section(root, 8, 4, 4, &holder);
    // The other sections have a stretch of 0, so spare height goes to the vault list. The bottom
    // box is thereby held at the lower edge while the list grows or scrolls.
    root->setStretchFactor(section, 1);

    vaults_scroll_ = new QScrollArea();
    vaults_scroll_->setObjectName(QStringLiteral("vaults_scroll"));
    // Lets the inner list follow the width of the viewport. Together with the missing horizontal
    // bar this makes cards fit the panel instead of running out sideways.
    vaults_scroll_->setWidgetResizable(true);
    vaults_scroll_->setFrameShape(QFrame::NoFrame);
    vaults_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vaults_scroll_->setStyleSheet(QStringLiteral(
        "QScrollArea#vaults_scroll { background: transparent; border: none; }"
        " QWidget#vaults_viewport, QWidget#vaults_list { background: transparent; }"));
    // The viewport is made by the scroll area itself and is named here only so that the
    // transparent rule above can reach it. Without that rule it could paint its own background
    // over the sidebar's.
    vaults_scroll_->viewport()->setObjectName(QStringLiteral("vaults_viewport"));
    auto* list = new QWidget();
    // Marked first: an accessible interface, once made, is kept for the widget.
    mark_as_vault_list(list);
    list->setObjectName(QStringLiteral("vaults_list"));
    list->setAccessibleName(QStringLiteral("Tus baúles"));
    vaults_layout_ = new QVBoxLayout(list);
    vaults_layout_->setContentsMargins(2, 3, 2, 3);
    vaults_layout_->setSpacing(6);
    // This stretch must remain the last item of the layout. It pushes the cards to the top, and
    // `_clear_vault_list` counts on it by stopping when one item is left.
    vaults_layout_->addStretch(1);
    vaults_scroll_->setWidget(list);
    holder->addWidget(vaults_scroll_);
}

void SidebarView::_build_bottom_box(const std::string& current_theme, int current_auto_lock) {
    QBoxLayout* column = nullptr;
    make_section(static_cast<QVBoxLayout*>(layout()), 16, 0, 16, &column);

    auto* lock_all = new QPushButton(QStringLiteral("🔒 Bloquear Todos"));
    lock_all->setObjectName(QStringLiteral("btn_lock_all"));
    lock_all->setFont(Theme::font(11, true));
    lock_all->setFixedHeight(32);
    lock_all->setCursor(Qt::PointingHandCursor);
    lock_all->setToolTip(QStringLiteral("Bloquear todos los baúles (Ctrl+Shift+L)"));
    lock_all->setAccessibleName(QStringLiteral("Bloquear todos los baúles"));
    // Works while the window is active, wherever the focus is inside it. It clicks the button
    // instead of emitting the signal, so keyboard and mouse share one path and a disabled button
    // would block both.
    auto* lock_all_keys = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), this);
    lock_all_keys->setContext(Qt::WindowShortcut);
    connect(lock_all_keys, &QShortcut::activated, lock_all, &QPushButton::click);
    lock_all->setStyleSheet(
        Theme::filled_button_style(Theme::colours().danger, Theme::colours().danger_hover));
    connect(lock_all, &QPushButton::clicked, this, &SidebarView::lockAllRequested);
    column->addWidget(lock_all);
    column->addSpacing(10);

    column->addWidget(make_label(QStringLiteral("Auto-bloqueo por inactividad:"), Theme::font(10),
                                 Theme::colours().text_muted));
    column->addSpacing(2);

    auto_lock_opt_ = new OptionMenu();
    auto_lock_opt_->setObjectName(QStringLiteral("autolock_menu"));
    auto_lock_opt_->setAccessibleName(QStringLiteral("Auto-bloqueo por inactividad"));
    auto_lock_opt_->setFixedHeight(28);
    auto_lock_opt_->setFont(Theme::default_font(11));
    auto_lock_opt_->setStyleSheet(option_menu_style());
    // The menu's own item painter takes the closed menu's text colour; this
    // one follows the list's item rules.
    auto_lock_opt_->setItemDelegate(new QStyledItemDelegate(auto_lock_opt_));
    for (const AutoLockOption& option : AUTO_LOCK_OPTIONS) {
        auto_lock_opt_->addItem(q(option.label));
    }
    // Showing the stored value reports nothing; an unknown value shows the
    // default label but stays stored until the user picks another one.
    auto_lock_opt_->setCurrentText(label_for_minutes(current_auto_lock));
    // `activated` fires for the user's choices only, not for changes made by code, and it fires
    // even when the shown entry is picked again. With 7 minutes stored the menu shows "10
    // minutos"; picking that same entry then reports 10.
    connect(auto_lock_opt_, &QComboBox::activated, this,
            [this](int index) { _handle_auto_lock_select(auto_lock_opt_->itemText(index)); });
    column->addWidget(auto_lock_opt_);
    column->addSpacing(8);

    auto* appearance = new QHBoxLayout();
    appearance->setSpacing(0);
    appearance->addWidget(
        make_label(QStringLiteral("Tema visual:"), Theme::font(10), Theme::colours().text_muted));
    appearance->addStretch(1);
    // Only the exact text "dark" turns the switch on; any other value, an empty one included, is
    // shown as light.
    const bool dark = current_theme == "dark";
    theme_switch_ = new ToggleSwitch(dark ? QStringLiteral("Oscuro") : QStringLiteral("Claro"));
    theme_switch_->setObjectName(QStringLiteral("theme_switch"));
    theme_switch_->setAccessibleName(QStringLiteral("Tema visual oscuro"));
    theme_switch_->setFont(Theme::default_font(10));
    theme_switch_->setChecked(dark);
    connect(theme_switch_, &ToggleSwitch::clicked, this, [this] { _handle_theme_toggle(); });
    appearance->addWidget(theme_switch_);
    column->addLayout(appearance);
    column->addSpacing(6);

    // Both switches share one kind of handler that reads both members. That is sound although the
    // second is still null when the first is connected, because the handler looks at them at the
    // time of a click.
    screen_lock_switch_ =
        _add_lock_trigger_switch(column, QStringLiteral("screen_lock_switch"),
                                 QStringLiteral("Bloquear al bloquear la pantalla"));
    column->addSpacing(4);
    sleep_switch_ = _add_lock_trigger_switch(column, QStringLiteral("sleep_switch"),
                                             QStringLiteral("Bloquear al suspender"));
    column->addSpacing(8);
    build_pin_actions(column);
}

// Adds the two PIN buttons with the texts for a PIN that is set. `show_pin_actions` corrects them
// when there is none, so it has to run after construction for the buttons to match the real state.
void SidebarView::build_pin_actions(QBoxLayout* column) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // `row` is captured as a copy of the pointer. Each button gets a stretch of 1, so two visible
    // buttons share the width equally.
    const auto make = [row](const QString& text, const QString& name,
                            const QString& accessible_name) {
        auto* button = new QPushButton(text);
        button->setObjectName(name);
        button->setAccessibleName(accessible_name);
        button->setToolTip(accessible_name);
        button->setFont(Theme::default_font(10));
        button->setFixedHeight(26);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
        row->addWidget(button, 1);
        return button;
    };
    change_pin_ = make(QStringLiteral("🔑 Cambiar PIN"), QStringLiteral("btn_change_pin"),
                       QStringLiteral("Cambiar el PIN de la aplicación"));
    remove_pin_ = make(QStringLiteral("Quitar PIN"), QStringLiteral("btn_remove_pin"),
                       QStringLiteral("Quitar el PIN de la aplicación"));
    connect(change_pin_, &QPushButton::clicked, this, &SidebarView::changePinRequested);
    connect(remove_pin_, &QPushButton::clicked, this, &SidebarView::removePinRequested);
    column->addLayout(row);
}

// Changing and establishing a PIN use the same button and the same `changePinRequested` signal;
// only the wording differs. The receiver has to know for itself whether a PIN exists.
void SidebarView::show_pin_actions(bool pin_set) {
    change_pin_->setText(pin_set ? QStringLiteral("🔑 Cambiar PIN")
                                 : QStringLiteral("🔑 Establecer PIN"));
    const QString name = pin_set ? QStringLiteral("Cambiar el PIN de la aplicación")
                                 : QStringLiteral("Establecer un PIN para la aplicación");
    // The accessible name and the tool tip are updated with the text, or a screen reader would go
    // on announcing the former action.
    change_pin_->setAccessibleName(name);
    change_pin_->setToolTip(name);
    // A layout gives no room to a hidden widget, so without a PIN the first button fills the row.
    remove_pin_->setVisible(pin_set);
}

// Creates one switch, initially on, and returns it for the caller to keep. The handler depends on
// both `screen_lock_switch_` and `sleep_switch_` being assigned before the user can click, which
// the bottom box ensures.
ToggleSwitch* SidebarView::_add_lock_trigger_switch(QBoxLayout* column, const QString& object_name,
                                                    const QString& text) {
    auto* toggle = new ToggleSwitch(text);
    toggle->setObjectName(object_name);
    toggle->setAccessibleName(text);
    toggle->setFont(Theme::default_font(10));
    toggle->setChecked(true);
    connect(toggle, &ToggleSwitch::clicked, this, [this] {
        // Sends the pair, not just the switch that moved, so the receiver can store both values
        // without remembering the other one.
        emit lockTriggersChanged(screen_lock_switch_->isChecked(), sleep_switch_->isChecked());
    });
    column->addWidget(toggle);
    return toggle;
}

void SidebarView::show_lock_triggers(bool on_screen_lock, bool on_sleep) {
    screen_lock_switch_->setChecked(on_screen_lock);
    sleep_switch_->setChecked(on_sleep);
}

// Exact comparison with the menu labels: "5 minutos" gives 5 and "Desactivado" gives 0, while
// unknown text gives 10. A result of 0 means the lock is off and must not be taken for a failed
// lookup.
int SidebarView::minutes_for_label(const QString& label) {
    for (const AutoLockOption& option : AUTO_LOCK_OPTIONS) {
        if (label == q(option.label)) {
            return option.minutes;
        }
    }
    return DEFAULT_AUTO_LOCK_MINUTES;
}

// The reverse lookup: 30 gives "30 minutos" and 0 gives "Desactivado". A value outside the table,
// such as 7 or -1, gives "10 minutos", so turning the label back into minutes does not always
// return the number that went in.
QString SidebarView::label_for_minutes(int minutes) {
    for (const AutoLockOption& option : AUTO_LOCK_OPTIONS) {
        if (option.minutes == minutes) {
            return q(option.label);
        }
    }
    // Goes one level deep, as the default is found in the table.
    return label_for_minutes(DEFAULT_AUTO_LOCK_MINUTES);
}

void SidebarView::_handle_auto_lock_select(const QString& choice) {
    emit autoLockChanged(minutes_for_label(choice));
}

// Runs after the switch has changed, so the state read here is the new one.
void SidebarView::_handle_theme_toggle() {
    const bool dark = theme_switch_->isChecked();
    theme_switch_->setText(dark ? QStringLiteral("Oscuro") : QStringLiteral("Claro"));
    // "Oscuro" and "Claro" differ in width; this tells the surrounding layout to ask for the size
    // again.
    theme_switch_->updateGeometry();
    emit themeChanged(dark ? "dark" : "light");
}

void SidebarView::update_vaults_list(const std::vector<VaultRegistryItem>& vaults,
                                     const std::optional<std::string>& active_vault_id,
                                     const VaultManagerMap& vault_managers) {
    // The lambda refers to the caller's map without copying it, which is sound because the other
    // overload calls it only before returning and does not keep it. An id with no entry, an entry
    // with a null manager and a locked manager all count as locked.
    update_vaults_list(vaults, active_vault_id, [&vault_managers](const std::string& vault_id) {
        const auto found = vault_managers.find(vault_id);
        return found != vault_managers.end() && found->second && found->second->is_unlocked();
    });
}

void SidebarView::update_vaults_list(
    const std::vector<VaultRegistryItem>& vaults, const std::optional<std::string>& active_vault_id,
    const std::function<bool(const std::string& vault_id)>& is_unlocked) {
    // The list is thrown away and rebuilt on every call, with no comparison against what was
    // shown. Focus on a card is therefore not carried over to its replacement.
    _clear_vault_list();
    if (vaults.empty()) {
        auto* empty =
            make_label(QStringLiteral("No hay baúles registrados.\nCrea uno nuevo arriba."),
                       Theme::font(11), Theme::colours().text_muted);
        empty->setObjectName(QStringLiteral("vaults_empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 20, 0, 20);
        // Position 0 puts the message before the closing stretch, so the next clearing removes it
        // like a card.
        vaults_layout_->insertWidget(0, empty);
        return;
    }
    int position = 0;
    for (const VaultRegistryItem& item : vaults) {
        const bool active = active_vault_id.has_value() && *active_vault_id == item.id;
        // An empty `is_unlocked` function is accepted and shows every vault as locked.
        const bool unlocked = is_unlocked && is_unlocked(item.id);
        // Inserting at a rising position keeps the order of `vaults` and leaves the stretch behind
        // the last card. Appending would put the cards after it.
        vaults_layout_->insertWidget(position++, _build_vault_card(item, active, unlocked));
    }
}

void SidebarView::_clear_vault_list() {
    // The stretch at the end stays. Old cards are deleted later: the press
    // that led here may still be on its way through one of them.
    while (vaults_layout_->count() > 1) {
        // Taking an item out passes its ownership to this loop. The item and its widget are
        // separate objects, so deleting the item below does not delete the card.
        QLayoutItem* item = vaults_layout_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Until the deferred deletion happens the card is still a child of the list. Hiding it
            // keeps it from being drawn among the new cards in the meantime.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// Builds one card with icon, name, state and remove button. `active` affects the frame, the weight
// and colour of the name and the accessible description; `unlocked` affects the icon, the state
// text and their colour. The caller inserts the card into the list, which then owns it.
QWidget* SidebarView::_build_vault_card(const VaultRegistryItem& item, bool active, bool unlocked) {
    // A copy for the two lambdas below: they outlive this call, whereas `item` belongs to the
    // caller's list.
    const std::string vault_id = item.id;
    auto* card = new VaultCard([this, vault_id] { emit vaultSelected(vault_id); });
    mark_as_vault_card(card);
    card->setObjectName(QStringLiteral("vault_card_%1").arg(QString::fromStdString(item.id)));
    card->setCursor(Qt::PointingHandCursor);
    // The focus rule is added after either base style and its `:focus` selector is more specific,
    // so a focused card shows the 2 pixel border even when it is active and already has an accent
    // border.
    card->setStyleSheet((active
                             ? Theme::frame_style(card->objectName(), Theme::colours().card_hover,
                                                  8, 1, Theme::colours().accent)
                             : Theme::frame_style(card->objectName(), "transparent", 8)) +
                        QStringLiteral(" QFrame#%1:focus { border: 2px solid %2; }")
                            .arg(card->objectName(), q(Theme::colours().text_primary)));
    const QString vault_name = QString::fromStdString(item.name);
    card->setAccessibleName(QStringLiteral("Baúl %1").arg(vault_name));
    card->setAccessibleDescription(
        (unlocked ? QStringLiteral("Desbloqueado") : QStringLiteral("Bloqueado")) +
        (active ? QStringLiteral(", abierto en el área de trabajo") : QString()));
    card->setProperty("active", active);
    card->setProperty("unlocked", unlocked);

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);

    // Shared by the icon and the state text. The lock state is also given by the symbol and in
    // words, so it does not depend on telling the colours apart.
    const char* state_colour = unlocked ? Theme::colours().success : Theme::colours().text_muted;
    auto* icon = make_label(unlocked ? QStringLiteral("🔓") : QStringLiteral("🔒"),
                            Theme::default_font(14), state_colour);
    icon->setObjectName(QStringLiteral("vault_state_icon"));
    icon->setFixedWidth(24);
    row->addWidget(icon);
    row->addSpacing(8);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    // Elided, so that a long name never pushes the "✕" out of the card.
    auto* name =
        Theme::name_label(nullptr, QString::fromStdString(item.name), Theme::font(12, active),
                          active ? Theme::colours().text_primary : Theme::colours().text_muted);
    name->setObjectName(QStringLiteral("vault_name"));
    texts->addWidget(name);
    auto* state =
        make_label(unlocked ? QStringLiteral("Desbloqueado") : QStringLiteral("Bloqueado"),
                   Theme::font(9), state_colour);
    state->setObjectName(QStringLiteral("vault_state"));
    texts->addWidget(state);
    // The text column takes the width that the icon and the remove button leave over.
    row->addLayout(texts, 1);

    auto* remove = new QPushButton(QStringLiteral("✕"));
    remove->setObjectName(QStringLiteral("btn_remove_%1").arg(QString::fromStdString(item.id)));
    remove->setFixedSize(20, 20);
    remove->setFont(Theme::default_font(10));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setAccessibleName(QStringLiteral("Desvincular %1").arg(vault_name));
    // Qt shows tool tip text that looks like markup as rich text, and a vault name is free text,
    // so it passes through the helper instead of going to `setToolTip` directly.
    remove->setToolTip(Theme::plain_tooltip(QStringLiteral("Desvincular %1").arg(vault_name)));
    remove->setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; color: %1;"
                                         " border: none; border-radius: 4px; padding: 0px; }"
                                         " QPushButton:hover { background-color: %2; }"
                                         " QPushButton:focus { border: 1px solid %3; }")
                              .arg(q(Theme::colours().text_muted), q(Theme::colours().danger),
                                   q(Theme::colours().text_primary)));
    // Only asks for the removal. The card stays until the receiver supplies a new list through
    // `update_vaults_list`.
    connect(remove, &QPushButton::clicked, this,
            [this, vault_id] { emit removeVaultRequested(vault_id); });
    row->addWidget(remove, 0, Qt::AlignVCenter);
    return card;
}

}  // namespace ferrolume
