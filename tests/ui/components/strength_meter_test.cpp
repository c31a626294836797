// Rating of master passwords and what the meter shows for it.
#include "ui/components/strength_meter.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "ui/support/screenshots.h"
#include "ui/theme.h"

using namespace ferrolume;

namespace {

// The tests compare the evaluator's whole suggestion list with these constants, so a changed
// accent, space or number in the wording fails them. The two lengths in this tip show in the rows:
// it goes away at ten characters, and four classes reach the top level at fourteen.
const QString LENGTH_TIP = QStringLiteral("Usa al menos 10 caracteres (recomendado 14+).");
const QString UPPER_TIP = QStringLiteral("Añade letras mayúsculas.");
const QString LOWER_TIP = QStringLiteral("Añade letras minúsculas.");
const QString DIGIT_TIP = QStringLiteral("Añade números.");
const QString SYMBOL_TIP = QStringLiteral("Añade caracteres especiales/símbolos.");
const QString STRONG_TIP =
    QStringLiteral("✔ Clave altamente resistente contra ataques de fuerza bruta.");

// Suggestions by letter, in their fixed order: n length, U upper, l lower, d digit, s symbol.
QStringList tips(const char* letters) {
    // The order of the checks fixes the order of the result, not the order of the letters:
    // tips("sU") gives the upper-case tip before the symbol one. Case matters, and a letter
    // outside the five is ignored without a word, so a typo in a row shows up as a missing
    // suggestion.
    QStringList result;
    const QString wanted = QString::fromLatin1(letters);
    if (wanted.contains('n'))
        result << LENGTH_TIP;
    if (wanted.contains('U'))
        result << UPPER_TIP;
    if (wanted.contains('l'))
        result << LOWER_TIP;
    if (wanted.contains('d'))
        result << DIGIT_TIP;
    if (wanted.contains('s'))
        result << SYMBOL_TIP;
    return result;
}

// Characters drawn at random, so that the guess estimate allows each prefix
// at least the level its characters give and the character rules decide.
// lower(n): ASCII lower case, n <= 19.
QString lower(int n) {
    // left() returns the whole string when n is larger than its size, so lower(20) would quietly
    // test 19 characters. Lengthen the literal before adding a longer row.
    return QStringLiteral("kemubcrdlsbqgbcnnch").left(n);
}
// digits(n): n <= 26.
QString digits(int n) {
    return QStringLiteral("18609139099603082462819482").left(n);
}
// All four classes from the fourth character on, n <= 14.
QString mixed(int n) {
    // Starts with one character of each class, "aB3$", so a prefix of three lacks the symbol and
    // would earn another tip.
    return QStringLiteral("aB3$n_^yVm=i@h").left(n);
}
// The length is that of the unit times n: three times "ñáéíóú" is 18 characters, enough to drop
// the length tip.
QString repeat(const QString& unit, int n) {
    return unit.repeated(n);
}

// Has no letter in tips(), because the rows of rating_data() expect it to be absent. A sample
// string there that the estimate began to cap would fail on this extra entry.
const QString PATTERN_TIP =
    QStringLiteral("Evita palabras comunes, fechas, repeticiones y secuencias de teclado.");

// Each label goes with one score and one colour in the rows: 0.2, 0.4, 0.6, 0.8 and 1.0 from the
// lowest to the highest. The empty password stands outside this scale with 0.0 and "Vacía".
const QString VERY_WEAK = QStringLiteral("Muy Débil");
const QString WEAK = QStringLiteral("Débil");
const QString FAIR = QStringLiteral("Aceptable");
const QString STRONG = QStringLiteral("Fuerte");
const QString EXCELLENT = QStringLiteral("Excelente (Muy Fuerte)");

}  // namespace

// Checks the rating first as a plain function, evaluate_password_strength(), and then the widget
// that displays it. Qt Test calls each "_data" slot before the test of the same name and runs that
// test once for each row. The meter tests build their own widget, so no state passes from one test
// to another.
class StrengthMeterTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { testing::prepare_interface_for_tests(); }

    // The rows come in pairs around each change of level, so a moved threshold fails at least one
    // of them. Values must follow the order and types of the columns; a plain literal is stored as
    // a QString.
    void rating_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QStringList>("suggestions");

        QTest::newRow("empty") << QString() << 0.0 << "Vacía" << Theme::TEXT_LIGHT_MUTED
                               << QStringList{"Introduce una contraseña para tu baúl."};

        // Lower-case only: 4.70 bits per character.
        QTest::newRow("lower 1 → Muy Débil")
            << lower(1) << 0.2 << VERY_WEAK << "#ef4444" << tips("nUds");
        // 5 × 4.70 = 23.5 bits stays in the lowest level, and the sixth letter, at 28.2 bits,
        // leaves it.
        QTest::newRow("lower 5 → Muy Débil")
            << lower(5) << 0.2 << VERY_WEAK << "#ef4444" << tips("nUds");
        QTest::newRow("lower 6 → Débil") << lower(6) << 0.4 << WEAK << "#f97316" << tips("nUds");
        QTest::newRow("lower 9 → Débil") << lower(9) << 0.4 << WEAK << "#f97316" << tips("nUds");
        // The tenth character changes two things at once: 47.0 bits lift the level from "Débil",
        // where 42.3 left it, and the length tip disappears.
        QTest::newRow("lower 10 → Aceptable")
            << lower(10) << 0.6 << FAIR << "#eab308" << tips("Uds");
        QTest::newRow("lower 13 → Aceptable")
            << lower(13) << 0.6 << FAIR << "#eab308" << tips("Uds");
        // 14 × 4.70 = 65.8 bits; thirteen letters, with 61.1, are still "Aceptable".
        QTest::newRow("lower 14 → Fuerte")
            << lower(14) << 0.8 << STRONG << "#22c55e" << tips("Uds");
        QTest::newRow("lower 18 → Fuerte")
            << lower(18) << 0.8 << STRONG << "#22c55e" << tips("Uds");
        // 89.3 bits reach the top level although three classes are missing: the class tips depend
        // on the characters present, not on the level.
        QTest::newRow("lower 19 → Excelente, advice remains")
            << lower(19) << 1.0 << EXCELLENT << "#06b6d4" << tips("Uds");

        // All four classes: 6.55 bits per character; the length rules decide.
        QTest::newRow("four classes 4 → Muy Débil")
            << mixed(4) << 0.2 << VERY_WEAK << "#ef4444" << tips("n");
        // Six lower-case letters are "Débil" with only 28.2 bits, so it is the length of five that
        // holds this one down.
        QTest::newRow("four classes 5 (32.8 bits, short) → Muy Débil")
            << mixed(5) << 0.2 << VERY_WEAK << "#ef4444" << tips("n");
        QTest::newRow("four classes 6 → Débil")
            << mixed(6) << 0.4 << WEAK << "#f97316" << tips("n");
        QTest::newRow("four classes 7 → Débil")
            << mixed(7) << 0.4 << WEAK << "#f97316" << tips("n");
        QTest::newRow("four classes 8 → Aceptable")
            << mixed(8) << 0.6 << FAIR << "#eab308" << tips("n");
        QTest::newRow("four classes 9 → Aceptable")
            << mixed(9) << 0.6 << FAIR << "#eab308" << tips("n");
        // Ten characters and every class leave nothing to advise, hence the empty list. The meter
        // answers that case with STRONG_TIP.
        QTest::newRow("four classes 10 → Fuerte, no advice")
            << mixed(10) << 0.8 << STRONG << "#22c55e" << QStringList();
        QTest::newRow("four classes 13 (85.2 bits, short) → Fuerte")
            << mixed(13) << 0.8 << STRONG << "#22c55e" << QStringList();
        QTest::newRow("four classes 14 → Excelente")
            << mixed(14) << 1.0 << EXCELLENT << "#06b6d4" << QStringList();

        // Decimal digits only: 3.32 bits per character.
        QTest::newRow("digits 8 → Muy Débil")
            << digits(8) << 0.2 << VERY_WEAK << "#ef4444" << tips("nUls");
        // 29.9 bits against 26.6 for eight digits, which narrows the first change of level further
        // than the lower-case rows do.
        QTest::newRow("digits 9 → Débil") << digits(9) << 0.4 << WEAK << "#f97316" << tips("nUls");
        QTest::newRow("digits 13 → Débil") << digits(13) << 0.4 << WEAK << "#f97316" << tips("Uls");
        QTest::newRow("digits 14 → Aceptable")
            << digits(14) << 0.6 << FAIR << "#eab308" << tips("Uls");
        QTest::newRow("digits 19 → Aceptable")
            << digits(19) << 0.6 << FAIR << "#eab308" << tips("Uls");
        // 66.4 bits against 63.1 for nineteen digits.
        QTest::newRow("digits 20 → Fuerte")
            << digits(20) << 0.8 << STRONG << "#22c55e" << tips("Uls");
        QTest::newRow("digits 25 → Fuerte")
            << digits(25) << 0.8 << STRONG << "#22c55e" << tips("Uls");
        // 86.4 bits. Lower-case 18 has 84.6 and is one level below, so the last threshold lies
        // between these two.
        QTest::newRow("digits 26 → Excelente")
            << digits(26) << 1.0 << EXCELLENT << "#06b6d4" << tips("Uls");

        // Characters in no class add length but no pool.
        QTest::newRow("spaces 5 → Muy Débil, all advice")
            << QString(5, ' ') << 0.2 << VERY_WEAK << "#ef4444" << tips("nUlds");
        // Length alone removes the length tip but earns no level: with no class present there is
        // no pool to multiply by.
        QTest::newRow("spaces 40 → still Muy Débil")
            << QString(40, ' ') << 0.2 << VERY_WEAK << "#ef4444" << tips("Ulds");
        QTest::newRow("accented letters only → Muy Débil")
            << repeat("ñáéíóú", 3) << 0.2 << VERY_WEAK << "#ef4444" << tips("Ulds");
        // The plain letters a, n and d are what satisfy the lower-case tip here; in the row above,
        // with accented letters only, that tip is given.
        QTest::newRow("ñ and accents count as no lower-case")
            << QStringLiteral("ñandú") << 0.2 << VERY_WEAK << "#ef4444" << tips("nUds");

        // Unicode decimal digits count as digits.
        QTest::newRow("full-width digits only")
            << repeat("１２３", 3) << 0.4 << WEAK << "#f97316" << tips("nUls");
        QTest::newRow("Arabic-Indic digits only")
            << repeat("٣٤٥", 3) << 0.4 << WEAK << "#f97316" << tips("nUls");
        // Nine characters of three classes plus the digit: it has to supply both the tenth
        // character and the fourth class to reach "Fuerte" without advice.
        QTest::newRow("full-width digit completes four classes")
            << QStringLiteral("aB$n_^yVm５") << 0.8 << STRONG << "#22c55e" << QStringList();
        QTest::newRow("Arabic-Indic digit completes four classes")
            << QStringLiteral("aB$n_^yVm٧") << 0.8 << STRONG << "#22c55e" << QStringList();
        // The same nine characters as in the two rows above, so the lower level and the digit tip
        // come from the last character alone.
        QTest::newRow("superscript two is not a decimal digit")
            << QStringLiteral("aB$n_^yVm²") << 0.6 << FAIR << "#eab308" << tips("d");

        // Length counts code points: a character outside the BMP is one, not two.
        QTest::newRow("8 lower + 1 emoji = 9 code points")
            << (lower(8) + QStringLiteral("😀")) << 0.4 << WEAK << "#f97316" << tips("nUds");
        // Nine code points from a pool of 26 + 10 give 9 × 5.17 = 46.5 bits, one level above the
        // emoji row, which has 9 × 4.70 = 42.3. The length tip stays; counting two code units
        // would make ten characters and remove it.
        QTest::newRow("mathematical bold digit (outside the BMP) is a digit")
            << (lower(8) + QString::fromUcs4(U"\U0001D7CF")) << 0.6 << FAIR << "#eab308"
            << tips("nUs");
        // Rated just like lower(10): skipping the surrogate would leave nine characters, "Débil"
        // and the length tip.
        QTest::newRow("lone surrogate counts as one character")
            << (lower(9) + QChar(0xD800)) << 0.6 << FAIR << "#eab308" << tips("Uds");
    }

    void rating() {
        QFETCH(QString, password);
        QFETCH(double, score);
        QFETCH(QString, label);
        QFETCH(QString, colour);
        QFETCH(QStringList, suggestions);
        const PasswordStrength rating = evaluate_password_strength(password);
        // QCOMPARE allows doubles a tiny relative difference, so 0.6 need not match to the last
        // bit; an expected 0.0 must be met exactly.
        QCOMPARE(rating.score, score);
        QCOMPARE(rating.label, label);
        QCOMPARE(rating.colour, colour);
        QCOMPARE(rating.suggestions, suggestions);
    }

    // The character rules alone take every character as drawn at random; the
    // guess estimate caps what a person's patterns are worth, and its advice
    // comes first. A password it finds guessable is never above "Débil".
    void guess_estimate_caps_the_level_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("label");
        // True when the pattern advice is expected, which is not the same as a low label. The 25
        // letters of "correcthorsebatterystaple" would give 117.5 bits and the top level, and are
        // capped to "Fuerte"; "31121999" is at the bottom already and is not capped.
        QTest::addColumn<bool>("capped");

        QTest::newRow("repeat: 20 × a") << "aaaaaaaaaaaaaaaaaaaa" << VERY_WEAK << true;
        // As long as lower(19), which reaches "Excelente"; only the repetition makes the
        // difference.
        QTest::newRow("repeat: 19 × k") << QString(19, 'k') << VERY_WEAK << true;
        QTest::newRow("repeat: abc five times") << "abcabcabcabcabc" << VERY_WEAK << true;

        QTest::newRow("keyboard walk: qwertyuiop") << "qwertyuiop" << VERY_WEAK << true;
        QTest::newRow("keyboard walk: Qwerty123!") << "Qwerty123!" << VERY_WEAK << true;
        // Twelve letters and digits, about 62 bits, would be "Aceptable"; this walk loses one
        // level where the others fall to the lowest.
        QTest::newRow("keyboard walk: 1qaz2wsx3edc") << "1qaz2wsx3edc" << WEAK << true;
        QTest::newRow("keyboard walk: zxcvbnm,./") << "zxcvbnm,./" << VERY_WEAK << true;

        QTest::newRow("word, digit, symbol: Password1!") << "Password1!" << VERY_WEAK << true;
        QTest::newRow("word, digit, symbol: Monkey2024!") << "Monkey2024!" << VERY_WEAK << true;
        QTest::newRow("Spanish word, digit, symbol: Contraseña1!")
            << QStringLiteral("Contraseña1!") << VERY_WEAK << true;
        QTest::newRow("Spanish word, year, symbol: Princesa2023*")
            << "Princesa2023*" << WEAK << true;

        QTest::newRow("date: 12/05/1987") << "12/05/1987" << VERY_WEAK << true;
        QTest::newRow("date: 1987-05-12") << "1987-05-12" << VERY_WEAK << true;
        // Eight digits are already "Muy Débil" by their characters: no pattern advice.
        QTest::newRow("date: 31121999") << "31121999" << VERY_WEAK << false;

        // The rows without a cap guard the other side: words and separators as such must not bring
        // the pattern advice.
        QTest::newRow("four random words") << "violin mosaic tundra pebble" << EXCELLENT << false;
        QTest::newRow("four random Spanish words") << "tabla-nube-cactus-rio" << EXCELLENT << false;
        // Published as the example of a passphrase, so in every attacker's list.
        QTest::newRow("the famous four words") << "correcthorsebatterystaple" << STRONG << true;

        QTest::newRow("16 random characters, four classes")
            << "xK9#mQ2$vL7!pR4@" << EXCELLENT << false;
        QTest::newRow("16 random letters and digits") << "Tz8qWm3vKx2rYp6N" << EXCELLENT << false;
    }

    void guess_estimate_caps_the_level() {
        QFETCH(QString, password);
        QFETCH(QString, label);
        QFETCH(bool, capped);
        const PasswordStrength rating = evaluate_password_strength(password);
        QCOMPARE(rating.label, label);
        // Counting, rather than contains(), also catches the advice being given twice.
        QCOMPARE(rating.suggestions.count(PATTERN_TIP), capped ? 1 : 0);
        if (capped)
            QCOMPARE(rating.suggestions.first(), PATTERN_TIP);
    }

    // A meter that has rated nothing shows "-", which differs from the "Vacía" it shows once it is
    // given an empty password.
    void meter_starts_empty() {
        PasswordStrengthMeter meter;
        QCOMPARE(meter.status_label->text(), QString("-"));
        QCOMPARE(meter.tip_label->text(), QString());
        QCOMPARE(meter.title_label->text(), QString("Seguridad de la clave:"));
        QCOMPARE(meter.bar->value(), 0);
        QCOMPARE(meter.bar->height(), 8);
    }

    void meter_shows_rating_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("tip");
        QTest::newRow("empty") << QString() << 0.0 << "Vacía" << Theme::TEXT_LIGHT_MUTED
                               << "💡 Introduce una contraseña para tu baúl.";
        // The tip line has room for two suggestions: four spaces earn all five, and the first two
        // are joined by a space behind one "💡 ".
        QTest::newRow("spaces: first two of five suggestions")
            << QString(4, ' ') << 0.2 << VERY_WEAK << "#ef4444"
            << "💡 " + LENGTH_TIP + " " + UPPER_TIP;
        QTest::newRow("one suggestion") << mixed(9) << 0.6 << FAIR << "#eab308"
                                        << "💡 " + LENGTH_TIP;
        QTest::newRow("no suggestion") << mixed(10) << 0.8 << STRONG << "#22c55e" << STRONG_TIP;
        // Every class and ten characters: only the pattern stands between it
        // and the ✔.
        QTest::newRow("a common pattern is advised against")
            << "Password1!" << 0.2 << VERY_WEAK << "#ef4444"
            << "💡 " + PATTERN_TIP;
        // Ten characters need no length tip, so the list is the pattern, upper case, digits and
        // symbols, of which the last two are cut.
        QTest::newRow("the pattern first, then the first class tip")
            << "qwertyuiop" << 0.2 << VERY_WEAK << "#ef4444"
            << "💡 " + PATTERN_TIP + " " + UPPER_TIP;
    }

    void meter_shows_rating() {
        QFETCH(QString, password);
        QFETCH(double, score);
        QFETCH(QString, status);
        QFETCH(QString, colour);
        QFETCH(QString, tip);
        PasswordStrengthMeter meter;
        // This password reaches 1.0 and "Excelente", which no row expects, so a score, status or
        // colour left over from it would be noticed.
        meter.update_password(mixed(14));  // earlier state must not leak through
        QCOMPARE(meter.update_password(password), score);
        QCOMPARE(meter.status_label->text(), status);
        QVERIFY(meter.status_label->styleSheet().contains(colour));
        QCOMPARE(meter.tip_label->text(), tip);
        // The expected value follows the bar's own maximum, so its range may change without
        // touching the rows. Rounding keeps a product just under a whole number from losing one.
        QCOMPARE(meter.bar->value(), qRound(score * meter.bar->maximum()));
        // The chunk is the filled part of the bar; looking for the colour anywhere in the sheet
        // would also accept it on the frame or background.
        QVERIFY(meter.bar->styleSheet().contains("::chunk { background-color: " + colour));
    }

    // Compares no pixels: it passes when save_screen() returns something that is not empty. The
    // host owns the meter and deletes it when the test ends.
    void meter_renders() {
        QWidget host;
        host.setStyleSheet(QStringLiteral("background-color: %1;").arg(Theme::CARD_DARK));
        host.resize(380, 80);
        auto* meter = new PasswordStrengthMeter(&host);
        meter->setGeometry(10, 5, 360, 70);
        meter->update_password(QStringLiteral("abcdefgh"));
        host.show();
        QVERIFY(!testing::save_screen(&host, QStringLiteral("strength_meter")).isEmpty());
    }
};

QTEST_MAIN(StrengthMeterTest)
#include "strength_meter_test.moc"
