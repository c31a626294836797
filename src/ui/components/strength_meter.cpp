#include "ui/components/strength_meter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "crypto/password_guessability.h"
#include "ui/components/secret_entry.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int LOWER_POOL = 26;
constexpr int UPPER_POOL = 26;
constexpr int DIGIT_POOL = 10;
constexpr int SYMBOL_POOL = 32;

constexpr int MIN_LENGTH_ADVICE = 10;
const QString PATTERN_TIP =
    QStringLiteral("Evita palabras comunes, fechas, repeticiones y secuencias de teclado.");
constexpr int TIPS_SHOWN = 2;
constexpr int BAR_STEPS = 1000;
constexpr int BAR_HEIGHT = 8;
constexpr int BAR_RADIUS = 4;
// The toolkit's own fill of an untouched progress bar; its track follows the
// appearance mode.
constexpr const char* BAR_DEFAULT_FILL = "#1f6aa5";

struct Level {
    double score;
    const char* label;
    const char* colour;
    const char* light_text;  // the label on light surfaces (at least 4.5:1 on white)
};

constexpr Level LEVELS[] = {
    {0.2, "Muy Débil", "#ef4444", "#b91c1c"},
    {0.4, "Débil", "#f97316", "#c2410c"},
    {0.6, "Aceptable", "#eab308", "#a16207"},
    {0.8, "Fuerte", "#22c55e", "#167539"},
    {1.0, "Excelente (Muy Fuerte)", "#06b6d4", "#0e7490"},
};
constexpr int TOP_LEVEL = static_cast<int>(std::size(LEVELS)) - 1;

// What the characters allow: level i holds while the pool entropy is below
// max_entropy or the length below min_length; the first that holds wins.
struct CharacterLimit {
    double max_entropy;
    int min_length;
};
constexpr CharacterLimit CHARACTER_LIMITS[] = {{28.0, 6}, {45.0, 8}, {65.0, 10}, {85.0, 14}};

// What the guess estimate allows: level i is the highest while the estimate
// is below GUESS_BITS_ABOVE_LEVEL[i]. The pool entropy above takes every
// character as drawn at random; a person's password rarely is ("Password1!",
// twenty times "a"), so the estimate caps it. The vault's Argon2id (64 MiB,
// three passes) holds one computer to about 10 guesses a second, and an
// attacker with a hundred GPUs to about 10^5 (2^16.6) a second:
//   < 20 bits (10^6 guesses): one computer finds it within a day;
//   < 33 bits (10^10, below which zxcvbn calls a password guessable): the
//     hundred GPUs within a day, so a guessable password is never above "Débil";
//   < 45 bits: the hundred GPUs within about ten years;
//   < 60 bits: within about 400,000 years, at most "Fuerte";
//   from 60 bits on, only the characters limit the level.
constexpr double GUESS_BITS_ABOVE_LEVEL[] = {20.0, 33.0, 45.0, 60.0};
static_assert(std::size(CHARACTER_LIMITS) == TOP_LEVEL);
static_assert(std::size(GUESS_BITS_ABOVE_LEVEL) == TOP_LEVEL);

struct CharacterClasses {
    bool lower = false;
    bool upper = false;
    bool digit = false;
    bool symbol = false;
    int length = 0;  // code points
};

// The 32 ASCII punctuation characters.
bool is_ascii_symbol(char32_t code_point) {
    return (code_point >= 33 && code_point <= 47) || (code_point >= 58 && code_point <= 64) ||
           (code_point >= 91 && code_point <= 96) || (code_point >= 123 && code_point <= 126);
}

void classify(char32_t code_point, CharacterClasses& classes) {
    classes.lower = classes.lower || (code_point >= U'a' && code_point <= U'z');
    classes.upper = classes.upper || (code_point >= U'A' && code_point <= U'Z');
    // Any Unicode decimal digit (category Nd): full-width, Arabic-Indic...
    classes.digit = classes.digit || QChar::category(code_point) == QChar::Number_DecimalDigit;
    classes.symbol = classes.symbol || is_ascii_symbol(code_point);
}

// Walks the code points in place (no decoded copy of the password is made).
CharacterClasses scan(const QString& password) {
    CharacterClasses classes;
    const qsizetype size = password.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t code_point = password.at(i).unicode();
        if (QChar::isHighSurrogate(code_point) && i + 1 < size &&
            password.at(i + 1).isLowSurrogate()) {
            code_point = QChar::surrogateToUcs4(password.at(i), password.at(i + 1));
            ++i;
        }
        classify(code_point, classes);
        ++classes.length;
    }
    return classes;
}

int pool_size(const CharacterClasses& classes) {
    return (classes.lower ? LOWER_POOL : 0) + (classes.upper ? UPPER_POOL : 0) +
           (classes.digit ? DIGIT_POOL : 0) + (classes.symbol ? SYMBOL_POOL : 0);
}

QStringList suggestions_for(const CharacterClasses& classes) {
    QStringList suggestions;
    if (classes.length < MIN_LENGTH_ADVICE) {
        suggestions << QStringLiteral("Usa al menos 10 caracteres (recomendado 14+).");
    }
    if (!classes.upper) {
        suggestions << QStringLiteral("Añade letras mayúsculas.");
    }
    if (!classes.lower) {
        suggestions << QStringLiteral("Añade letras minúsculas.");
    }
    if (!classes.digit) {
        suggestions << QStringLiteral("Añade números.");
    }
    if (!classes.symbol) {
        suggestions << QStringLiteral("Añade caracteres especiales/símbolos.");
    }
    return suggestions;
}

int level_by_characters(double entropy, int length) {
    for (int level = 0; level < TOP_LEVEL; ++level) {
        const CharacterLimit& limit = CHARACTER_LIMITS[level];
        if (entropy < limit.max_entropy || length < limit.min_length)
            return level;
    }
    return TOP_LEVEL;
}

int level_by_guesses(const QString& password) {
    const double bits = estimated_guess_bits(secret_text_of(password));
    for (int level = 0; level < TOP_LEVEL; ++level) {
        if (bits < GUESS_BITS_ABOVE_LEVEL[level])
            return level;
    }
    return TOP_LEVEL;
}

QLabel* make_label(QWidget* parent, const char* name, const QString& text, int size, bool bold) {
    QLabel* label =
        Theme::plain_label(parent, text, Theme::font(size, bold), Theme::colours().text_muted);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

PasswordStrength evaluate_password_strength(const QString& password) {
    if (password.isEmpty()) {
        const QString muted = QString::fromLatin1(Theme::colours().text_muted);
        return {0.0,
                QStringLiteral("Vacía"),
                muted,
                {QStringLiteral("Introduce una contraseña para tu baúl.")},
                muted};
    }
    const CharacterClasses classes = scan(password);
    const int pool = pool_size(classes);
    const double entropy = pool > 0 ? classes.length * std::log2(static_cast<double>(pool)) : 0.0;
    const int by_characters = level_by_characters(entropy, classes.length);
    const int by_guesses = level_by_guesses(password);
    QStringList suggestions = suggestions_for(classes);
    if (by_guesses < by_characters) {
        // More character kinds would not help here: the pattern is the weakness.
        suggestions.prepend(PATTERN_TIP);
    }
    const Level& level = LEVELS[std::min(by_characters, by_guesses)];
    const bool dark = Theme::dark_palette_in_use();
    return {level.score, QString::fromUtf8(level.label), QString::fromLatin1(level.colour),
            suggestions, QString::fromLatin1(dark ? level.colour : level.light_text)};
}

PasswordStrengthMeter::PasswordStrengthMeter(QWidget* master) : QFrame(master) {
    setObjectName(QStringLiteral("strength_meter"));
    setStyleSheet(QStringLiteral("#strength_meter { background: transparent; border: none; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 2, 0, 4);
    title_label =
        make_label(this, "lbl_strength_title", QStringLiteral("Seguridad de la clave:"), 11, false);
    status_label = make_label(this, "lbl_strength_status", QStringLiteral("-"), 11, true);
    header->addWidget(title_label);
    header->addStretch(1);
    header->addWidget(status_label);
    layout->addLayout(header);

    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("bar_strength"));
    bar->setRange(0, BAR_STEPS);
    bar->setTextVisible(false);
    bar->setFixedHeight(BAR_HEIGHT);
    _show_bar(0.0, QString::fromLatin1(BAR_DEFAULT_FILL));
    layout->addSpacing(2);
    layout->addWidget(bar);
    layout->addSpacing(2);

    tip_label = make_label(this, "lbl_strength_tip", QString(), 10, false);
    tip_label->setWordWrap(true);
    tip_label->setMaximumWidth(350);
    tip_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addSpacing(2);
    // A wrapping label with a maximum width reports its height for the full
    // layout width; inside a row with a stretch it gets its own width and a
    // two-line tip keeps both lines.
    auto* tip_row = new QHBoxLayout();
    tip_row->setContentsMargins(0, 0, 0, 0);
    tip_row->addWidget(tip_label, 1);
    tip_row->addStretch(0);
    layout->addLayout(tip_row);
}

double PasswordStrengthMeter::update_password(const QString& password) {
    const PasswordStrength rating = evaluate_password_strength(password);
    _show_bar(rating.score, rating.colour);
    status_label->setText(rating.label);
    status_label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(rating.text_colour));
    if (rating.suggestions.isEmpty()) {
        tip_label->setText(
            QStringLiteral("✔ Clave altamente resistente contra ataques de fuerza bruta."));
    } else {
        tip_label->setText(QStringLiteral("💡 ") +
                           rating.suggestions.mid(0, TIPS_SHOWN).join(QLatin1Char(' ')));
    }
    return rating.score;
}

void PasswordStrengthMeter::_show_bar(double score, const QString& colour) {
    bar->setValue(static_cast<int>(std::lround(score * BAR_STEPS)));
    bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none;"
                                      " border-radius: %2px; }"
                                      " QProgressBar::chunk { background-color: %3;"
                                      " border-radius: %2px; }")
                           .arg(QString::fromLatin1(Theme::colours().track))
                           .arg(BAR_RADIUS)
                           .arg(colour));
}

}  // namespace ferrolume
