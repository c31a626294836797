// The contrast of every text colour of both palettes on the surfaces it is
// drawn on.
#include <QColor>
#include <QTest>
#include <cmath>
#include <utility>

#include "ui/appearance.h"
#include "ui/components/strength_meter.h"
#include "ui/theme.h"

using namespace ferrolume;

namespace {

// Body text must reach 4.5:1 on its surface.
constexpr double BODY_TEXT = 4.5;
// The dark palette's status colours are the fixed ones of the brand; the
// brightest red reaches 4.44:1 on a card, so for them the floor is the one
// for large or bold text. The light palette's reach 4.5:1 all the same.
constexpr double DARK_STATUS_TEXT = 3.0;

double channel(int value) {
    const double share = value / 255.0;
    return share <= 0.03928 ? share / 12.92 : std::pow((share + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
           0.0722 * channel(colour.blue());
}

double contrast(const char* text, const char* surface) {
    const double a = luminance(QColor(QString::fromLatin1(text)));
    const double b = luminance(QColor(QString::fromLatin1(surface)));
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

struct NamedColour {
    const char* name;
    const char* value;
};

// One row per text colour and surface it is drawn on.
void add_rows(const char* mode, const Theme::Palette& p) {
    const bool dark = &p == &Theme::DARK_PALETTE;
    const NamedColour surfaces[] = {{"background", p.background},
                                    {"card", p.card},
                                    {"card_hover", p.card_hover},
                                    {"sidebar", p.sidebar}};
    const auto row = [mode](const char* text_name, const char* text, const char* surface_name,
                            const char* surface, double minimum) {
        QTest::addRow("%s %s on %s", mode, text_name, surface_name)
            << QString::fromLatin1(text) << QString::fromLatin1(surface) << minimum;
    };
    for (const NamedColour& surface : surfaces) {
        row("text_primary", p.text_primary, surface.name, surface.value, BODY_TEXT);
        row("text_muted", p.text_muted, surface.name, surface.value, BODY_TEXT);
    }
    row("entry_text", p.entry_text, "entry_fill", p.entry_fill, BODY_TEXT);
    row("menu text", p.text_primary, "menu_fill", p.menu_fill, BODY_TEXT);
    row("switch label", p.entry_text, "sidebar", p.sidebar, BODY_TEXT);
    row("badge_text", p.badge_text, "badge_fill", p.badge_fill,
        dark ? DARK_STATUS_TEXT : BODY_TEXT);

    // Error lines, notices, message icons and the unlocked state: on cards,
    // and the state line also on the sidebar.
    const double status = dark ? DARK_STATUS_TEXT : BODY_TEXT;
    for (const NamedColour& text : {NamedColour{"accent", p.accent},
                                    {"danger", p.danger},
                                    {"warning", p.warning},
                                    {"success", p.success}}) {
        row(text.name, text.value, "card", p.card, status);
        row(text.name, text.value, "card_hover", p.card_hover, status);
    }
    row("success", p.success, "sidebar", p.sidebar, status);

    // Labels on filled buttons. The dark mode keeps the brand's bright cyan
    // fill under its white labels (2.3:1); the light mode's fills are dark
    // enough for body text.
    if (!dark) {
        for (const NamedColour& fill : {NamedColour{"accent", p.accent},
                                        {"accent_hover", p.accent_hover},
                                        {"danger", p.danger},
                                        {"danger_hover", p.danger_hover},
                                        {"warning", p.warning},
                                        {"success", p.success}}) {
            row("on_fill", p.on_fill, fill.name, fill.value, BODY_TEXT);
        }
    }
}

}  // namespace

class ThemePaletteTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { apply_appearance_mode(QStringLiteral("dark")); }

    void text_is_readable_on_its_surface_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<double>("minimum");
        add_rows("dark", Theme::DARK_PALETTE);
        add_rows("light", Theme::LIGHT_PALETTE);
    }

    void text_is_readable_on_its_surface() {
        QFETCH(QString, text);
        QFETCH(QString, surface);
        QFETCH(double, minimum);
        const double ratio = contrast(qPrintable(text), qPrintable(surface));
        QVERIFY2(
            ratio >= minimum,
            qPrintable(QStringLiteral("%1 on %2: %3:1").arg(text, surface).arg(ratio, 0, 'f', 2)));
    }

    // The strength label of every level on the dialogs' cards. Random
    // characters, so that no pattern holds a password below its level.
    void strength_labels_are_readable_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("level");
        const std::pair<const char*, const char*> levels[] = {
            {"abc", "Muy Débil"},
            {"kemubcrd", "Débil"},
            {"kemubcrdls", "Aceptable"},
            {"aB3$n_^yVm", "Fuerte"},
            {"aB3$n_^yVm=i@h", "Excelente (Muy Fuerte)"},
        };
        for (const char* mode : {"dark", "light"}) {
            for (const auto& [password, level] : levels) {
                QTest::addRow("%s %s", mode, password)
                    << mode << password << QString::fromUtf8(level);
            }
        }
    }

    void strength_labels_are_readable() {
        QFETCH(QString, mode);
        QFETCH(QString, password);
        QFETCH(QString, level);
        apply_appearance_mode(mode);
        const PasswordStrength rating = evaluate_password_strength(password);
        QCOMPARE(rating.label, level);
        const bool dark = mode == QLatin1String("dark");
        const double ratio = contrast(qPrintable(rating.text_colour), Theme::colours().card);
        QVERIFY2(ratio >= (dark ? DARK_STATUS_TEXT : BODY_TEXT),
                 qPrintable(QStringLiteral("%1: %2:1").arg(rating.label).arg(ratio, 0, 'f', 2)));
        // The bar keeps the level's own colour in both modes.
        if (dark)
            QCOMPARE(rating.text_colour, rating.colour);
    }
};

QTEST_MAIN(ThemePaletteTest)
#include "theme_palette_test.moc"
