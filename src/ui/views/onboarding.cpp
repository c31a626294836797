#include "ui/views/onboarding.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <system_error>

#include "crypto/password_rule.h"
#include "storage/app_config.h"
#include "storage/vault_manager.h"
#include "ui/components/choosers.h"
#include "ui/components/create_vault_dialog.h"
#include "ui/components/dialogs.h"
#include "ui/components/error_message.h"
#include "ui/components/open_vault_dialog.h"
#include "ui/components/secret_entry.h"
#include "ui/components/strength_meter.h"
#include "ui/components/themed_widgets.h"
#include "ui/path_text.h"
#include "ui/theme.h"
#include "ui/path_text.h"

namespace ferrolume {

namespace {

constexpr int CARD_WIDTH = 540;
constexpr int CARD_MARGIN = 20;
constexpr int CARD_RADIUS = 16;
constexpr int SIDE_MARGIN = 32;
constexpr int PROGRESS_WIDTH = 160;
constexpr int PROGRESS_HEIGHT = 6;
constexpr int PROGRESS_MAX = 100;
constexpr int STEP_1_PERCENT = 33;
constexpr int STEP_2_PERCENT = 66;
constexpr int STEP_3_PERCENT = 100;

// The toolkit's "blue" progress bar colours.
constexpr const char* PROGRESS_FILL = "#1f6aa5";

const QString FINISH_TEXT = QStringLiteral("🛡 Finalizar y Abrir Ferrolume");
const QString FINISH_BUSY_TEXT = QStringLiteral("Inicializando Baúl Cifrado...");

struct Feature {
    const char* title;
    const char* description;
};

constexpr Feature FEATURES[] = {
    {"🔐 Cifrado en Sobre (Envelope Encryption)",
     "Cada baúl protege sus claves de cifrado (DEK) usando KEK derivadas con Argon2id."},
    {"🛡 AES-256-GCM Autenticado",
     "Garantía criptográfica matemática de que ningún archivo ha sido modificado o alterado."},
    {"💻 100% Local y Soberano",
     "Sin servidores externos ni telemetría. Tus llaves nunca salen de tu ordenador."},
    {"🧹 Higiene de Memoria y Triturado",
     "Borrado seguro multipaso y destrucción de claves en RAM al bloquear."},
};

QLabel* make_label(QWidget* parent, const QString& text, const QFont& font, const char* colour) {
    QLabel* label = Theme::plain_label(parent, text, font, colour);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLabel* make_field_label(QWidget* parent, const QString& text) {
    return make_label(parent, text, Theme::font(11, true), Theme::colours().text_primary);
}

QLineEdit* make_entry(QWidget* parent, const QString& object_name, const QString& placeholder,
                      int height, bool masked, const QString& accessible_name) {
    return Theme::text_entry(parent, object_name, placeholder, height, Theme::font(12), masked,
                             accessible_name);
}

QPushButton* make_primary_button(QWidget* parent, const QString& object_name, const QString& text,
                                 int height) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    button->setFont(Theme::font(12, true));
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
    return button;
}

QPushButton* make_outline_button(QWidget* parent, const QString& object_name, const QString& text,
                                 int font_size) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    button->setFont(Theme::font(font_size));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    return button;
}

QFrame* make_feature_box(QWidget* parent, const Feature& feature, int index) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("feature_box_%1").arg(index));
    box->setStyleSheet(Theme::frame_style(box->objectName(), Theme::colours().card_hover, 8));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(2);
    layout->addWidget(make_label(box, QString::fromUtf8(feature.title), Theme::font(11, true),
                                 Theme::colours().text_primary));
    auto* description = make_label(box, QString::fromUtf8(feature.description), Theme::font(10),
                                   Theme::colours().text_muted);
    description->setWordWrap(true);
    layout->addWidget(description);
    return box;
}

// "Anything named" vault.meta: a dangling link or a folder counts too, so an
// existing vault is never overwritten.
bool has_vault_header(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::symlink_status(folder / META_FILENAME, ec).type() !=
               std::filesystem::file_type::not_found &&
           !ec;
}

}  // namespace

OnboardingView::OnboardingView(QWidget* master, AppConfig& config,
                               OnboardingCompletedCallback on_onboarding_completed)
    : QWidget(master),
      config_(config),
      on_onboarding_completed_(std::move(on_onboarding_completed)) {
    setObjectName(QStringLiteral("onboarding_view"));
    _build_frame();
    _show_step(1);
}

OnboardingView::~OnboardingView() {
    _wipe_secret_entries();
}

void OnboardingView::_wipe_secret_entries() {
    wipe_entries({pin_entry_, pin_confirm_entry_, v_pwd_entry_, v_confirm_entry_});
}

void OnboardingView::_build_frame() {
    // Stretches around the card keep it at the size of its content, centred
    // however the window is resized.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    auto* row = new QHBoxLayout();
    outer->addLayout(row);
    outer->addStretch(1);

    card_ = new QFrame(this);
    card_->setObjectName(QStringLiteral("onboarding_card"));
    card_->setFixedWidth(CARD_WIDTH);
    card_->setStyleSheet(Theme::frame_style(card_->objectName(), Theme::colours().card, CARD_RADIUS,
                                            1, Theme::colours().border));
    row->addStretch(1);
    row->addSpacing(CARD_MARGIN);
    row->addWidget(card_);
    row->addSpacing(CARD_MARGIN);
    row->addStretch(1);

    auto* card_layout = new QVBoxLayout(card_);
    card_layout->setContentsMargins(0, 0, 0, 0);
    card_layout->setSpacing(0);

    auto* indicator = new QHBoxLayout();
    indicator->setContentsMargins(SIDE_MARGIN, 24, SIDE_MARGIN, 8);
    lbl_step_num_ = make_label(card_, QString(), Theme::font(11, true), Theme::colours().accent);
    lbl_step_num_->setObjectName(QStringLiteral("lbl_step_num"));
    indicator->addWidget(lbl_step_num_, 1);
    step_progress_ = new QProgressBar(card_);
    step_progress_->setObjectName(QStringLiteral("step_progress"));
    step_progress_->setRange(0, PROGRESS_MAX);
    step_progress_->setTextVisible(false);
    step_progress_->setFixedSize(PROGRESS_WIDTH, PROGRESS_HEIGHT);
    step_progress_->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 3px; }"
                       " QProgressBar::chunk { background-color: %2; border-radius: 3px; }")
            .arg(QLatin1String(Theme::colours().track), QLatin1String(PROGRESS_FILL)));
    indicator->addWidget(step_progress_, 0, Qt::AlignRight | Qt::AlignVCenter);
    card_layout->addLayout(indicator);

    auto* content_holder = new QVBoxLayout();
    content_holder->setContentsMargins(SIDE_MARGIN, 8, SIDE_MARGIN, 24);
    content_frame_ = new QWidget(card_);
    content_frame_->setObjectName(QStringLiteral("content_frame"));
    content_layout_ = new QVBoxLayout(content_frame_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    content_layout_->setSpacing(0);
    content_holder->addWidget(content_frame_);
    card_layout->addLayout(content_holder);
}

void OnboardingView::_clear_content() {
    // The step's own button may be the caller: hide now, delete once its
    // handler has returned. Secrets are wiped first, so no PIN or password
    // lingers in a widget waiting for deletion.
    _wipe_secret_entries();
    while (QLayoutItem* item = content_layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    pin_entry_ = nullptr;
    pin_confirm_entry_ = nullptr;
    vault_name_entry_ = nullptr;
    vault_path_entry_ = nullptr;
    v_pwd_entry_ = nullptr;
    meter_ = nullptr;
    v_confirm_entry_ = nullptr;
    btn_finish_ = nullptr;
}

void OnboardingView::_set_indicator(const QString& text, int percent) {
    lbl_step_num_->setText(text);
    step_progress_->setValue(percent);
}

void OnboardingView::_show_step(int step) {
    current_step_ = step;
    _clear_content();
    switch (step) {
        case 1:
            _render_step_1();
            break;
        case 2:
            _render_step_2();
            break;
        case 3:
            _render_step_3();
            break;
        default:
            break;
    }
}

void OnboardingView::_render_step_1() {
    _set_indicator(QStringLiteral("PASO 1 DE 3: BIENVENIDA"), STEP_1_PERCENT);
    auto* page = new QWidget(content_frame_);
    page->setObjectName(QStringLiteral("onboarding_step_1"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* logo = new QFrame(page);
    logo->setObjectName(QStringLiteral("onboarding_logo"));
    logo->setFixedSize(54, 54);
    logo->setStyleSheet(Theme::frame_style(logo->objectName(), Theme::colours().accent, 12));
    auto* logo_layout = new QVBoxLayout(logo);
    logo_layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph =
        make_label(logo, QStringLiteral("🛡"), Theme::default_font(28), Theme::colours().on_fill);
    glyph->setAlignment(Qt::AlignCenter);
    logo_layout->addWidget(glyph);
    layout->addWidget(logo, 0, Qt::AlignLeft);
    layout->addSpacing(12);

    layout->addWidget(make_label(page, QStringLiteral("Bienvenido a Ferrolume"),
                                 Theme::font(22, true), Theme::colours().text_primary));
    layout->addWidget(make_label(
        page, QStringLiteral("Tu fortaleza digital de almacenamiento seguro y confidencial."),
        Theme::font(12), Theme::colours().accent));
    layout->addSpacing(16);

    int index = 0;
    for (const Feature& feature : FEATURES) {
        layout->addSpacing(4);
        layout->addWidget(make_feature_box(page, feature, ++index));
        layout->addSpacing(4);
    }

    layout->addSpacing(20);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* start = make_primary_button(page, QStringLiteral("btn_start"),
                                      QStringLiteral("Comenzar Configuración →"), 38);
    connect(start, &QPushButton::clicked, this, [this] { _show_step(2); });
    buttons->addWidget(start);
    layout->addLayout(buttons);

    content_layout_->addWidget(page);
    start->setFocus();
}

void OnboardingView::_render_step_2() {
    _set_indicator(QStringLiteral("PASO 2 DE 3: ACCESO A LA APLICACIÓN"), STEP_2_PERCENT);
    auto* page = new QWidget(content_frame_);
    page->setObjectName(QStringLiteral("onboarding_step_2"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(make_label(page, QStringLiteral("PIN o Contraseña de Aplicación"),
                                 Theme::font(20, true), Theme::colours().text_primary));
    auto* description = make_label(
        page,
        QStringLiteral("Opcional: Configura un PIN para proteger el inicio de Ferrolume frente a "
                       "terceros que usen este equipo."),
        Theme::font(11), Theme::colours().text_muted);
    description->setWordWrap(true);
    description->setMaximumWidth(460);
    layout->addWidget(description);
    layout->addSpacing(16);

    layout->addWidget(make_label(
        page, QStringLiteral("Introduce un PIN o clave de app (o déjalo vacío para omitir):"),
        Theme::font(12, true), Theme::colours().text_primary));
    layout->addSpacing(4);
    pin_entry_ = make_entry(page, QStringLiteral("pin_entry"),
                            QStringLiteral("PIN o Clave de inicio (opcional)..."), 36, true,
                            QStringLiteral("PIN o clave de aplicación (opcional)"));
    layout->addWidget(pin_entry_);
    layout->addSpacing(8);
    pin_confirm_entry_ =
        make_entry(page, QStringLiteral("pin_confirm_entry"), QStringLiteral("Confirmar PIN..."),
                   36, true, QStringLiteral("Confirmar PIN"));
    layout->addWidget(pin_confirm_entry_);
    layout->addSpacing(20);

    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    buttons->addStretch(1);
    auto* skip = make_outline_button(page, QStringLiteral("btn_skip"),
                                     QStringLiteral("Omitir este paso"), 11);
    skip->setFixedHeight(38);
    connect(skip, &QPushButton::clicked, this, [this] { _show_step(3); });
    buttons->addWidget(skip);
    buttons->addSpacing(8);
    auto* next = make_primary_button(page, QStringLiteral("btn_continue"),
                                     QStringLiteral("Continuar →"), 38);
    connect(next, &QPushButton::clicked, this, [this] { _save_pin_and_next(); });
    buttons->addWidget(next);
    layout->addLayout(buttons);

    content_layout_->addWidget(page);
    // Typed keys go to the first field of each step, never nowhere.
    pin_entry_->setFocus();
}

void OnboardingView::_render_step_3() {
    _set_indicator(QStringLiteral("PASO 3 DE 3: CREA TU PRIMER BAÚL"), STEP_3_PERCENT);
    auto* page = new QWidget(content_frame_);
    page->setObjectName(QStringLiteral("onboarding_step_3"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(make_label(page, QStringLiteral("Crear tu Primer Baúl Seguro"),
                                 Theme::font(20, true), Theme::colours().text_primary));
    auto* description = make_label(
        page,
        QStringLiteral(
            "Crea un baúl inicial para comenzar a almacenar tus archivos confidenciales."),
        Theme::font(11), Theme::colours().text_muted);
    description->setWordWrap(true);
    layout->addWidget(description);
    layout->addSpacing(12);

    layout->addWidget(make_field_label(page, QStringLiteral("Nombre del Baúl:")));
    layout->addSpacing(2);
    vault_name_entry_ =
        make_entry(page, QStringLiteral("vault_name_entry"), QStringLiteral("Ej: Baúl Principal"),
                   34, false, QStringLiteral("Nombre del Baúl"));
    vault_name_entry_->setText(QString::fromUtf8(DEFAULT_VAULT_NAME_TEXT));
    layout->addWidget(vault_name_entry_);
    layout->addSpacing(8);

    layout->addWidget(make_field_label(page, QStringLiteral("Ubicación en disco:")));
    layout->addSpacing(2);
    auto* path_row = new QHBoxLayout();
    path_row->setSpacing(6);
    const QString base_folder = CreateVaultDialog::default_base_folder();
    vault_path_entry_ = make_entry(page, QStringLiteral("vault_path_entry"), base_folder, 34, false,
                                   QStringLiteral("Ubicación en disco"));
    vault_path_entry_->setText(base_folder);
    path_row->addWidget(vault_path_entry_, 1);
    auto* browse =
        make_outline_button(page, QStringLiteral("btn_browse"), QStringLiteral("Examinar"), 12);
    browse->setFixedSize(80, 34);
    // The fixed width leaves no room for the usual side padding.
    browse->setStyleSheet(browse->styleSheet() + QStringLiteral(" QPushButton { padding: 0px; }"));
    connect(browse, &QPushButton::clicked, this, [this] { _on_browse_vault_path(); });
    path_row->addWidget(browse);
    layout->addLayout(path_row);
    layout->addSpacing(8);

    layout->addWidget(make_field_label(page, QStringLiteral("Contraseña Maestra:")));
    layout->addSpacing(2);
    v_pwd_entry_ =
        make_entry(page, QStringLiteral("v_pwd_entry"), QStringLiteral("Contraseña maestra..."), 34,
                   true, QStringLiteral("Contraseña Maestra"));
    connect(v_pwd_entry_, &QLineEdit::textChanged, this, [this] { _on_v_pwd_change(); });
    layout->addWidget(v_pwd_entry_);
    layout->addSpacing(4);

    meter_ = new PasswordStrengthMeter(page);
    meter_->setObjectName(QStringLiteral("meter"));
    layout->addWidget(meter_);
    layout->addSpacing(4);

    layout->addWidget(make_field_label(page, QStringLiteral("Confirmar Contraseña:")));
    layout->addSpacing(2);
    v_confirm_entry_ = make_entry(page, QStringLiteral("v_confirm_entry"),
                                  QStringLiteral("Repite la contraseña..."), 34, true,
                                  QStringLiteral("Confirmar Contraseña"));
    layout->addWidget(v_confirm_entry_);
    layout->addSpacing(16);

    // A returning user (a new machine, a reinstall) opens the vault they
    // already have instead of creating a throwaway one.
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    auto* open_existing = make_outline_button(page, QStringLiteral("btn_open_existing"),
                                              QStringLiteral("📂 Abrir baúl existente"), 12);
    open_existing->setFixedHeight(40);
    connect(open_existing, &QPushButton::clicked, this, [this] { _on_open_existing_vault(); });
    actions->addWidget(open_existing, 1);
    btn_finish_ = make_primary_button(page, QStringLiteral("btn_finish"), FINISH_TEXT, 40);
    connect(btn_finish_, &QPushButton::clicked, this, [this] { _finish_onboarding(); });
    actions->addWidget(btn_finish_, 1);
    layout->addLayout(actions);

    content_layout_->addWidget(page);
    vault_name_entry_->setFocus();
}

void OnboardingView::_save_pin_and_next() {
    if (pin_entry_ == nullptr || pin_confirm_entry_ == nullptr)
        return;
    // PINs are taken exactly as typed: blanks are part of them.
    const SecretText pin = secret_text_of(*pin_entry_);
    if (!pin.empty() && !(pin == secret_text_of(*pin_confirm_entry_))) {
        new MessageDialog(this, QStringLiteral("Error de Coincidencia"),
                          QStringLiteral("Los PINs ingresados no coinciden."),
                          QStringLiteral("error"));
        return;
    }
    try {
        // An empty PIN removes any PIN stored earlier, whatever the confirmation holds.
        config_.set_app_pin(pin);
    } catch (const std::exception& error) {
        // Leaving the step would hide that the PIN the user chose is not in force.
        new MessageDialog(this, QStringLiteral("Error al Guardar el PIN"),
                          QStringLiteral("No se pudo guardar el PIN de la aplicación:\n%1")
                              .arg(error_message(error)),
                          QStringLiteral("error"));
        return;
    }
    _show_step(3);
}

void OnboardingView::_on_browse_vault_path() {
    if (vault_path_entry_ == nullptr)
        return;
    const std::optional<QString> folder =
        choosers().choose_folder(this, QStringLiteral("Carpeta destino para el baúl"));
    if (folder && !folder->isEmpty())
        vault_path_entry_->setText(*folder);
}

void OnboardingView::_on_v_pwd_change() {
    if (meter_ != nullptr && v_pwd_entry_ != nullptr)
        meter_->update_password(v_pwd_entry_->text());
}

void OnboardingView::_finish_onboarding() {
    if (btn_finish_ == nullptr)
        return;
    const QString name = vault_name_entry_->text().trimmed();
    const QString base_folder = vault_path_entry_->text().trimmed();
    const SecretText password = secret_text_of(*v_pwd_entry_);

    if (name.isEmpty() || base_folder.isEmpty() || password.empty()) {
        new MessageDialog(this, QStringLiteral("Campos Incompletos"),
                          QStringLiteral("Por favor, completa todos los campos requeridos."),
                          QStringLiteral("warning"));
        return;
    }
    if (!(password == secret_text_of(*v_confirm_entry_))) {
        new MessageDialog(this, QStringLiteral("Contraseñas No Coinciden"),
                          QStringLiteral("Las contraseñas introducidas no son iguales."),
                          QStringLiteral("error"));
        return;
    }
    if (!meets_master_password_minimum(password)) {
        new MessageDialog(this, QStringLiteral("Contraseña Débil"),
                          QStringLiteral("La contraseña debe contener al menos 6 caracteres."),
                          QStringLiteral("warning"));
        return;
    }
    const QString safe_name = CreateVaultDialog::safe_folder_name(name);
    const std::filesystem::path vault_folder =
        safe_name.isEmpty() ? to_fs_path(base_folder)
                            : to_fs_path(base_folder) / to_fs_path(safe_name);
    if (has_vault_header(vault_folder)) {
        new MessageDialog(this, QStringLiteral("Baúl Existente"),
                          QStringLiteral("Ya existe un baúl en la ruta especificada:\n%1")
                              .arg(to_path_text(vault_folder)),
                          QStringLiteral("error"));
        return;
    }

    btn_finish_->setEnabled(false);
    btn_finish_->setText(FINISH_BUSY_TEXT);
    // Draw the busy state before the key derivation blocks the interface.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    _create_first_vault(name.toStdString(), vault_folder, password);
}

void OnboardingView::_on_open_existing_vault() {
    new OpenVaultDialog(this, [this](std::unique_ptr<VaultManager> manager, const std::string& name,
                                     const std::filesystem::path& path,
                                     const std::optional<std::string>& vault_id) {
        _adopt_existing_vault(std::move(manager), name, path, vault_id.value_or(std::string()));
    });
}

void OnboardingView::_adopt_existing_vault(std::unique_ptr<VaultManager> manager,
                                           const std::string& name,
                                           const std::filesystem::path& path,
                                           const std::string& vault_id) {
    // A header without an id cannot be told apart from other vaults later.
    if (vault_id.empty()) {
        new MessageDialog(this, QStringLiteral("Error al Cargar Baúl"),
                          QStringLiteral("La cabecera del baúl no tiene identificador."),
                          QStringLiteral("error"));
        return;
    }
    try {
        config_.is_onboarded = true;
        config_.register_vault(vault_id, name, path);
        config_.save();
    } catch (const std::exception& error) {
        new MessageDialog(
            this, QStringLiteral("Error de Configuración"),
            QStringLiteral("No se pudo guardar la configuración:\n%1").arg(error_message(error)),
            QStringLiteral("error"));
        return;
    }
    // The callback replaces this wizard; nothing of it is touched afterwards.
    on_onboarding_completed_(std::move(manager), name, path);
}

void OnboardingView::_create_first_vault(const std::string& name,
                                         const std::filesystem::path& vault_folder,
                                         const SecretText& password) {
    std::unique_ptr<VaultManager> manager;
    try {
        manager = VaultManager::create_new_vault(vault_folder, name, password);
    } catch (const std::exception& error) {
        if (btn_finish_ != nullptr) {
            btn_finish_->setEnabled(true);
            btn_finish_->setText(FINISH_TEXT);
        }
        new MessageDialog(this, QStringLiteral("Error de Creación"),
                          QStringLiteral("No se pudo crear el baúl:\n%1").arg(error_message(error)),
                          QStringLiteral("error"));
        return;
    }
    // The vault exists from here on. A configuration that cannot be saved
    // loses only the list entry, which linking the folder restores: the user
    // gets the vault, open, and is told about the configuration on its own,
    // never that the vault was not created.
    std::optional<QString> unsaved;
    try {
        config_.is_onboarded = true;
        config_.register_vault(manager->vault_id().value_or(std::string()), name, vault_folder);
        config_.save();
    } catch (const std::exception& error) {
        unsaved = error_message(error);
    }
    // Shown over the window once the vault is, since the callback replaces
    // this wizard.
    const QPointer<QWidget> top_level = window();
    try {
        on_onboarding_completed_(std::move(manager), name, vault_folder);
    } catch (const std::exception& error) {
        if (top_level)
            new MessageDialog(top_level, QStringLiteral("Error al Abrir el Baúl"),
                              QStringLiteral("El baúl «%1» se creó en:\n%2\npero no se pudo "
                                             "mostrar:\n%3")
                                  .arg(QString::fromStdString(name), to_path_text(vault_folder),
                                       error_message(error)),
                              QStringLiteral("error"));
        return;
    }
    if (unsaved && top_level) {
        new MessageDialog(
            top_level, QStringLiteral("Error de Configuración"),
            QStringLiteral("No se pudo guardar la configuración:\n%1\n\n"
                           "El baúl «%2» se creó y está abierto. Si no aparece al "
                           "volver a abrir Ferrolume, ábrelo como baúl existente "
                           "desde su carpeta:\n%3")
                .arg(*unsaved, QString::fromStdString(name), to_path_text(vault_folder)),
            QStringLiteral("error"));
    }
}

}  // namespace ferrolume
