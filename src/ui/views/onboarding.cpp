/*
 * Runs the first-start wizard as a fixed-width card whose content is swapped from one step to the
 * next. A step is a widget that ends with a signal: the first two lead to the next call of
 * _show_step, the last is passed on as `completed`. The vault does not travel in that signal; it
 * stays in the last step until take_vault() fetches it. The PIN and vault steps write to one
 * configuration, held by reference, so it must outlive the wizard.
 */
#include "ui/views/onboarding.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "storage/vault_manager.h"
#include "ui/theme.h"
#include "ui/views/onboarding_pin_step.h"
#include "ui/views/onboarding_vault_step.h"
#include "ui/views/onboarding_welcome_step.h"
#include "ui/views/onboarding_widgets.h"

namespace ferrolume {

namespace {

constexpr int ONBOARDING_CARD_WIDTH = 540;
constexpr int ONBOARDING_CARD_MARGIN = 20;
constexpr int ONBOARDING_CARD_RADIUS = 16;
constexpr int ONBOARDING_SIDE_MARGIN = 32;
constexpr int STEP_BAR_WIDTH = 160;
// Half of this height is the 3px corner radius in the bar's style, which gives round ends; the two
// have to change together.
constexpr int STEP_BAR_HEIGHT = 6;
constexpr int PROGRESS_MAX = 100;

// The toolkit's "blue" progress bar colours.
constexpr const char* PROGRESS_FILL = "#1f6aa5";

struct StepIndicator {
    const char* text;
    int percent;
};

// Indexed by step - 1, so the entries stay in step order: step 2 reads INDICATORS[1] and sets the
// bar to 66 of PROGRESS_MAX.
constexpr StepIndicator INDICATORS[] = {
    {"PASO 1 DE 3: BIENVENIDA", 33},
    {"PASO 2 DE 3: ACCESO A LA APLICACIÓN", 66},
    {"PASO 3 DE 3: CREA TU PRIMER BAÚL", 100},
};

}  // namespace

OnboardingView::OnboardingView(QWidget* master, AppConfig& config)
    : QWidget(master), config_(config) {
    setObjectName(QStringLiteral("onboarding_view"));
    _build_frame();
    _show_step(1);
}

OnboardingView::~OnboardingView() = default;

// Null until the third step has a vault ready, and again once it has been taken, since the step
// moves it out.
std::unique_ptr<VaultManager> OnboardingView::take_vault() {
    return vault_step_ ? vault_step_->take_vault() : nullptr;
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

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("onboarding_card"));
    card->setFixedWidth(ONBOARDING_CARD_WIDTH);
    card->setStyleSheet(Theme::frame_style(card->objectName(), Theme::colours().card,
                                           ONBOARDING_CARD_RADIUS, 1, Theme::colours().border));
    // The fixed spacing keeps at least 20 pixels on either side of the card when the window is
    // narrow and the stretches have shrunk to nothing.
    row->addStretch(1);
    row->addSpacing(ONBOARDING_CARD_MARGIN);
    row->addWidget(card);
    row->addSpacing(ONBOARDING_CARD_MARGIN);
    row->addStretch(1);

    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(0, 0, 0, 0);
    card_layout->setSpacing(0);

    auto* indicator = new QHBoxLayout();
    indicator->setContentsMargins(ONBOARDING_SIDE_MARGIN, 24, ONBOARDING_SIDE_MARGIN, 8);
    lbl_step_num_ =
        make_wizard_label(card, QString(), Theme::font(11, true), Theme::colours().accent);
    lbl_step_num_->setObjectName(QStringLiteral("lbl_step_num"));
    indicator->addWidget(lbl_step_num_, 1);
    step_progress_ = new QProgressBar(card);
    step_progress_->setObjectName(QStringLiteral("step_progress"));
    step_progress_->setRange(0, PROGRESS_MAX);
    step_progress_->setTextVisible(false);
    step_progress_->setFixedSize(STEP_BAR_WIDTH, STEP_BAR_HEIGHT);
    step_progress_->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 3px; }"
                       " QProgressBar::chunk { background-color: %2; border-radius: 3px; }")
            .arg(QLatin1String(Theme::colours().track), QLatin1String(PROGRESS_FILL)));
    indicator->addWidget(step_progress_, 0, Qt::AlignRight | Qt::AlignVCenter);
    card_layout->addLayout(indicator);

    auto* content_holder = new QVBoxLayout();
    content_holder->setContentsMargins(ONBOARDING_SIDE_MARGIN, 8, ONBOARDING_SIDE_MARGIN, 24);
    content_frame_ = new QWidget(card);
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
    if (pin_step_)
        pin_step_->wipe();
    if (vault_step_)
        vault_step_->wipe();
    // takeAt() hands over the layout item but not its widget, so the item is deleted here and the
    // widget separately. Hiding it at once keeps the old step from showing beside the new one
    // until the deferred deletion runs.
    while (QLayoutItem* item = content_layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old steps still exist here, so these pointers would not turn null by themselves yet.
    pin_step_.clear();
    vault_step_.clear();
}

void OnboardingView::_set_indicator(const QString& text, int percent) {
    lbl_step_num_->setText(text);
    step_progress_->setValue(percent);
}

// Steps run from 1 to 3; another number would read outside INDICATORS. The old content goes first,
// because clearing also resets the step pointers that _make_step sets.
void OnboardingView::_show_step(int step) {
    current_step_ = step;
    _clear_content();
    const StepIndicator& indicator = INDICATORS[step - 1];
    _set_indicator(QString::fromUtf8(indicator.text), indicator.percent);
    content_layout_->addWidget(_make_step(step));
}

QWidget* OnboardingView::_make_step(int step) {
    if (step == 1) {
        auto* welcome = new OnboardingWelcomeStep(content_frame_);
        connect(welcome, &OnboardingWelcomeStep::startRequested, this, [this] { _show_step(2); });
        return welcome;
    }
    if (step == 2) {
        pin_step_ = new OnboardingPinStep(content_frame_, config_);
        connect(pin_step_, &OnboardingPinStep::finished, this, [this] { _show_step(3); });
        return pin_step_;
    }
    vault_step_ = new OnboardingVaultStep(content_frame_, config_);
    // One signal passed straight to another: `completed` is delivered while the step is still
    // inside its own emit, which is when the vault can be taken.
    connect(vault_step_, &OnboardingVaultStep::vaultReady, this, &OnboardingView::completed);
    return vault_step_;
}

}  // namespace ferrolume
