#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

class QLabel;
class QProgressBar;

namespace ferrolume {

// The rating of a master password: advisory only.
struct PasswordStrength {
    double score = 0.0;  // 0.0, 0.2, 0.4, 0.6, 0.8 or 1.0
    QString label;       // shown to the user, e.g. "Fuerte"
    QString colour;      // "#rrggbb"
    QStringList suggestions;
    // The label's colour: `colour` on the dark surfaces; on the light ones,
    // where the bright level colours are hard to read, a darker shade of it.
    QString text_colour;
};

// Rates `password` by its length in code points and the character classes it
// uses (ASCII lower and upper case, Unicode decimal digits, ASCII punctuation),
// capped by how many guesses the likely patterns (words, dates, repeats,
// keyboard walks) leave an attacker; a capped rating advises against them
// first.
PasswordStrength evaluate_password_strength(const QString& password);

// A bar, a label and one line of advice under a password entry. It keeps no
// copy of the password; its owner calls update_password on every change.
class PasswordStrengthMeter : public QFrame {
    Q_OBJECT
  public:
    explicit PasswordStrengthMeter(QWidget* master = nullptr);

    // Rates `password`, shows the result, and returns the score.
    double update_password(const QString& password);

    QLabel* title_label;   // "lbl_strength_title"
    QLabel* status_label;  // "lbl_strength_status"
    QProgressBar* bar;     // "bar_strength" (0 to 1000)
    QLabel* tip_label;     // "lbl_strength_tip"

  private:
    void _show_bar(double score, const QString& colour);
};

}  // namespace ferrolume
