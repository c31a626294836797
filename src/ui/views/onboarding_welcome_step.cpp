/*
 * Builds the opening page of the setup wizard: a logo, a greeting, one box for each entry of a
 * fixed table, and a start button. The page is laid out once, from top to bottom, in the
 * constructor and keeps no state afterwards. The helpers give each part its parent on creation, so
 * Qt deletes the parts together with the page. Nothing is decided here: a click on the button is
 * passed on as startRequested, for the owner to act on.
 */
#include "ui/views/onboarding_welcome_step.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/components/return_key.h"
#include "ui/theme.h"
#include "ui/views/onboarding_widgets.h"

namespace ferrolume {

namespace {

struct Feature {
    const char* title;
    const char* description;
};

// The boxes appear in this order, and a further entry gets its box with no other change. The texts
// stay plain UTF-8 literals so that the table can be constexpr; make_feature_box turns them into
// QString.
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

QFrame* make_feature_box(QWidget* parent, const Feature& feature, int index) {
    auto* box = new QFrame(parent);
    // The style below is built from this name, so the name has to be set first. The index gives
    // each box its own, from feature_box_1 to feature_box_4.
    box->setObjectName(QStringLiteral("feature_box_%1").arg(index));
    box->setStyleSheet(Theme::frame_style(box->objectName(), Theme::colours().card_hover, 8));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(2);
    layout->addWidget(make_wizard_label(box, QString::fromUtf8(feature.title),
                                        Theme::font(11, true), Theme::colours().text_primary));
    auto* description = make_wizard_label(box, QString::fromUtf8(feature.description),
                                          Theme::font(10), Theme::colours().text_muted);
    description->setWordWrap(true);
    layout->addWidget(description);
    return box;
}

QFrame* make_logo(QWidget* parent) {
    auto* logo = new QFrame(parent);
    logo->setObjectName(QStringLiteral("onboarding_logo"));
    logo->setFixedSize(54, 54);
    logo->setStyleSheet(Theme::frame_style(logo->objectName(), Theme::colours().accent, 12));
    auto* logo_layout = new QVBoxLayout(logo);
    logo_layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = make_wizard_label(logo, QStringLiteral("🛡"), Theme::default_font(28),
                                    Theme::colours().on_fill);
    // Replaces the left alignment that make_wizard_label sets.
    glyph->setAlignment(Qt::AlignCenter);
    logo_layout->addWidget(glyph);
    return logo;
}

}  // namespace

OnboardingWelcomeStep::OnboardingWelcomeStep(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onboarding_step_1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(make_logo(this), 0, Qt::AlignLeft);
    layout->addSpacing(12);

    layout->addWidget(make_wizard_label(this, QStringLiteral("Bienvenido a Ferrolume"),
                                        Theme::font(22, true), Theme::colours().text_primary));
    layout->addWidget(make_wizard_label(
        this, QStringLiteral("Tu fortaleza digital de almacenamiento seguro y confidencial."),
        Theme::font(12), Theme::colours().accent));
    layout->addSpacing(16);

    int index = 0;
    for (const Feature& feature : FEATURES) {
        // The layout's own spacing is 0, so the gaps add up: 16 + 4 = 20 above the first box, 4 +
        // 4 = 8 between two boxes and 4 + 20 = 24 below the last.
        layout->addSpacing(4);
        layout->addWidget(make_feature_box(this, feature, ++index));
        layout->addSpacing(4);
    }

    layout->addSpacing(20);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* start = make_wizard_primary_button(this, QStringLiteral("btn_start"),
                                             QStringLiteral("Comenzar Configuración →"), 38);
    connect(start, &QPushButton::clicked, this, &OnboardingWelcomeStep::startRequested);
    buttons->addWidget(start);
    layout->addLayout(buttons);

    new ReturnPressesButtons(this, start);
    start->setFocus();
}

}  // namespace ferrolume
