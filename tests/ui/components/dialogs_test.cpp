// Answers, keys, geometry and closing of the modal dialogs.
#include "ui/components/dialogs.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "ui/support/modal_answer.h"
#include "ui/support/screenshots.h"
#include "ui/theme.h"

using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

using DialogAction = std::function<void(QWidget*)>;

// Returns a combined action that first picks the shred radio by mouse and then runs the given
// action on the same dialog. Both steps are held by value, so the action can sit in a test table
// and run later, once a dialog is open.
DialogAction select_shred_then(DialogAction then) {
    return [then](QWidget* dialog) {
        // Without a position the click would land in the middle of the widget. A radio button
        // reacts only over its indicator and text, so the middle of a wide one can miss; a point
        // near the top-left corner stays on the indicator.
        QTest::mouseClick(dialog->findChild<QRadioButton*>("radio_shred"), Qt::LeftButton,
                          Qt::NoModifier, QPoint(8, 8));
        then(dialog);
    };
}

// The lambda keeps the bare pointer, not a copy of the text, and reads it when the dialog is open.
// The name must therefore live that long, as the string literals passed in this file do.
DialogAction click(const char* name) {
    return [name](QWidget* dialog) { click_button(dialog, QString::fromLatin1(name)); };
}

// The caller owns the window and must keep it for as long as the dialog is examined: a dialog
// parented to it is deleted with it. Tests that leave a parented dialog open rely on this when the
// pointer goes out of scope.
std::unique_ptr<QWidget> shown_window(QPoint position, QSize size) {
    auto window = std::make_unique<QWidget>();
    // The client area's position: the edges the dialogs centre on.
    window->setGeometry(QRect(position, size));
    window->show();
    return window;
}

}  // namespace

// The test tables store these types as column values, which needs them known to the meta-type
// system. The macro has to stand outside any namespace and before the first addColumn or QFETCH
// that uses the type.
Q_DECLARE_METATYPE(DialogAction)
Q_DECLARE_METATYPE(std::optional<bool>)

class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { prepare_interface_for_tests(); }

    // Runs after each test function, and after each row of a data-driven one. Dialogs built with a
    // null parent have no owner to delete them, so they are closed here. Waiting for the registry
    // to empty lets deferred deletion finish and gives the next test a count that starts at zero.
    void cleanup() {
        close_all_modal_dialogs();
        QTRY_VERIFY(FerrolumeDialog::registered_dialogs().isEmpty());
    }

    void confirm_answers_data() {
        QTest::addColumn<DialogAction>("action");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm button → true") << click("btn_confirm") << true;
        QTest::newRow("cancel button → false") << click("btn_cancel") << false;
        // A table cell must have exactly its column's type, so lambdas and plain functions are
        // wrapped in DialogAction. The click helper already returns that type and needs no
        // wrapping.
        QTest::newRow("Escape → false")
            << DialogAction([](QWidget* d) { press_key(d, Qt::Key_Escape); }) << false;
        QTest::newRow("close control → false") << DialogAction(close_window) << false;
        QTest::newRow("close_all_modal_dialogs → false")
            << DialogAction([](QWidget*) { close_all_modal_dialogs(); }) << false;
    }

    void confirm_answers() {
        QFETCH(DialogAction, action);
        QFETCH(bool, expected);
        auto parent = shown_window({100, 50}, {900, 600});
        // Set up before the question is asked, because ask does not return until the dialog has
        // been answered. An action prepared after that call would come too late.
        DialogAnswer answer(action);
        const bool result =
            ConfirmDialog::ask(parent.get(), "Desvincular", "¿Seguro?", "Sí", "No", true);
        // Four of the five rows expect false, which a question that ended without the action would
        // also give. This check ties the result to the action having run.
        QVERIFY(answer.answered());
        QCOMPARE(result, expected);
    }

    void confirm_return_presses_the_focused_answer_data() {
        // An empty name means that the focus stays where the dialog put it on opening.
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("expected");
        // Opened with the focus on the safe answer: Return alone keeps the file.
        QTest::newRow("Return as opened → cancel") << QString() << int(Qt::Key_Return) << false;
        // Qt reports the keypad key as Key_Enter and the main one as Key_Return, so each needs its
        // own row.
        QTest::newRow("keypad Enter as opened → cancel")
            << QString() << int(Qt::Key_Enter) << false;
        QTest::newRow("Tab to confirm, Return → confirm")
            << QStringLiteral("btn_confirm") << int(Qt::Key_Return) << true;
    }

    void confirm_return_presses_the_focused_answer() {
        QFETCH(QString, focused);
        QFETCH(int, key);
        QFETCH(bool, expected);
        auto parent = shown_window({100, 50}, {900, 600});
        // The focus is read inside the action, while the dialog exists, but compared after ask has
        // returned. The shared string carries it across, however often the lambda is copied.
        // Comparing inside the lambda would not do: a failed QCOMPARE returns only from the
        // function it stands in.
        auto focus_at_open = std::make_shared<QString>();
        DialogAnswer answer([focused, key, focus_at_open](QWidget* dialog) {
            QWidget* focus = dialog->focusWidget();
            *focus_at_open = focus != nullptr ? focus->objectName() : QString();
            // No Tab key is sent. The focus is moved directly, with the reason that Tab would
            // give, so the row does not depend on the tab order.
            if (!focused.isEmpty())
                dialog->findChild<QPushButton*>(focused)->setFocus(Qt::TabFocusReason);
            // The key goes to whichever widget now holds the focus, as a real key press would.
            // Sending it to a fixed button would not show that the focus decides the answer.
            QTest::keyClick(dialog->focusWidget(), Qt::Key(key));
        });
        QCOMPARE(ConfirmDialog::ask(parent.get(), "Borrar", "¿Borrar el archivo?", "Borrar",
                                    "Conservar", true),
                 expected);
        QCOMPARE(*focus_at_open, QStringLiteral("btn_cancel"));
    }

    void confirm_destructive_fills_danger() {
        // Built without ask, so nothing blocks and the widgets can be inspected directly. The
        // three-argument form also exercises the default button texts and the non-destructive
        // default.
        auto* normal = new ConfirmDialog(nullptr, "t", "m");
        auto* destructive = new ConfirmDialog(nullptr, "t", "m", "Borrar", "Cancelar", true);
        const auto style_of = [](QWidget* d) {
            return d->findChild<QPushButton*>("btn_confirm")->styleSheet();
        };
        QVERIFY(style_of(normal).contains(Theme::ACCENT_CYAN));
        QVERIFY(style_of(destructive).contains(Theme::DANGER));
        QVERIFY(style_of(destructive).contains(Theme::DANGER_HOVER));
        QCOMPARE(destructive->findChild<QPushButton*>("btn_confirm")->text(), QString("Borrar"));
        QCOMPARE(normal->findChild<QPushButton*>("btn_confirm")->text(), QString("Confirmar"));
        QCOMPARE(normal->findChild<QPushButton*>("btn_cancel")->text(), QString("Cancelar"));
    }

    void choice_answers_data() {
        QTest::addColumn<DialogAction>("action");
        // The answer has three states: true to shred, false to keep, and an empty optional for a
        // cancelled import. Folding the last two into one would turn a cancel into an import.
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("default (keep) + proceed → false")
            << click("btn_proceed") << std::optional<bool>(false);
        QTest::newRow("shred + proceed → true")
            << select_shred_then(click("btn_proceed")) << std::optional<bool>(true);
        // Shred is chosen before each way of cancelling, so these rows also prove that a choice
        // already made is dropped and does not leak into the answer.
        QTest::newRow("shred + cancel → absent")
            << select_shred_then(click("btn_cancel")) << std::optional<bool>();
        QTest::newRow("shred + close control → absent")
            << select_shred_then(close_window) << std::optional<bool>();
        QTest::newRow("shred + close_all_modal_dialogs → absent")
            << select_shred_then([](QWidget*) { close_all_modal_dialogs(); })
            << std::optional<bool>();
    }

    void choice_answers() {
        QFETCH(DialogAction, action);
        QFETCH(std::optional<bool>, expected);
        auto parent = shown_window({100, 50}, {900, 600});
        DialogAnswer answer(action);
        const std::optional<bool> result = ChoiceDialog::ask(parent.get(), 3);
        // Needed for the rows that expect an empty optional, since a dialog closed by other means
        // could give that too.
        QVERIFY(answer.answered());
        QCOMPARE(result, expected);
    }

    void choice_keys_data() {
        QTest::addColumn<bool>("select_shred");
        QTest::addColumn<int>("key");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("Return as opened → import, keep")
            << false << int(Qt::Key_Return) << std::optional<bool>(false);
        QTest::newRow("shred chosen, Return → import, shred")
            << true << int(Qt::Key_Return) << std::optional<bool>(true);
        QTest::newRow("shred chosen, Escape → cancelled")
            << true << int(Qt::Key_Escape) << std::optional<bool>();
    }

    void choice_keys() {
        QFETCH(bool, select_shred);
        QFETCH(int, key);
        QFETCH(std::optional<bool>, expected);
        auto parent = shown_window({100, 50}, {900, 600});
        auto focus_at_open = std::make_shared<QString>();
        DialogAnswer answer([select_shred, key, focus_at_open](QWidget* dialog) {
            *focus_at_open = dialog->focusWidget()->objectName();
            auto* radio =
                dialog->findChild<QRadioButton*>(select_shred ? "radio_shred" : "radio_keep");
            // For the keep rows this changes nothing, as that radio is checked from the start. For
            // shred it sets the state without a mouse click, leaving the key as the one input
            // under test.
            radio->setChecked(true);
            // A radio button does not use Return or Escape itself, so the key passes up to its
            // parents. The result thus shows what the dialog does with it, not the button.
            QTest::keyClick(radio, Qt::Key(key));
        });
        QCOMPARE(ChoiceDialog::ask(parent.get(), 2), expected);
        // The safe choice has the focus when the question opens.
        QCOMPARE(*focus_at_open, QStringLiteral("radio_keep"));
    }

    void choice_texts() {
        auto* dialog = new ChoiceDialog(nullptr, 7);
        QCOMPARE(dialog->windowTitle(), QString("Opciones de Importación Segura"));
        QCOMPARE(dialog->findChild<QLabel*>("lbl_title")->text(),
                 QString("Importar 7 archivo(s) al baúl"));
        QVERIFY(dialog->findChild<QRadioButton*>("radio_keep")->isChecked());
        QCOMPARE(dialog->choice_var, QString("keep"));
        // These fields are read before any button has been pressed: a new dialog already counts as
        // cancelled, with shredding off.
        QVERIFY(dialog->cancelled);
        QVERIFY(!dialog->shred_original);
    }

    void message_closes_data() {
        QTest::addColumn<DialogAction>("action");
        QTest::newRow("Aceptar") << click("btn_accept");
        QTest::newRow("Return") << DialogAction([](QWidget* d) { press_key(d, Qt::Key_Return); });
        QTest::newRow("Escape") << DialogAction([](QWidget* d) { press_key(d, Qt::Key_Escape); });
        QTest::newRow("close control") << DialogAction(close_window);
        QTest::newRow("close_all_modal_dialogs")
            << DialogAction([](QWidget*) { close_all_modal_dialogs(); });
    }

    // The action is called directly instead of through DialogAnswer, because building the message
    // shows it and returns at once.
    void message_closes() {
        QFETCH(DialogAction, action);
        auto parent = shown_window({100, 50}, {900, 600});
        // A QPointer turns null when its object is deleted, so the test can watch for the deletion
        // without touching a dangling pointer.
        QPointer<MessageDialog> dialog = new MessageDialog(parent.get(), "Hecho", "Listo.");
        // It never blocks: the constructor has returned while the message is open.
        QVERIFY(dialog->isVisible());
        // Not blocking the caller is separate from modality: while the message is open, the
        // application's other windows still take no input.
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        action(dialog);
        // Polls while running the event loop, because the deletion may be deferred until control
        // returns to it.
        QTRY_VERIFY(dialog.isNull());  // deleted, not merely hidden
    }

    void message_kinds_data() {
        QTest::addColumn<QString>("dialog_type");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("accent");
        QTest::newRow("info") << "info"
                              << "ℹ" << Theme::ACCENT_CYAN;
        // A type that is not recognised falls back to the look of info instead of failing.
        QTest::newRow("unknown → info") << "whatever"
                                        << "ℹ" << Theme::ACCENT_CYAN;
        QTest::newRow("error") << "error"
                               << "⚠" << Theme::DANGER;
        QTest::newRow("success") << "success"
                                 << "✔" << Theme::SUCCESS;
        QTest::newRow("warning") << "warning"
                                 << "!" << Theme::WARNING;
    }

    void message_kinds() {
        QFETCH(QString, dialog_type);
        QFETCH(QString, icon);
        QFETCH(QString, accent);
        auto* dialog = new MessageDialog(nullptr, "Título", "Mensaje", dialog_type);
        auto* icon_label = dialog->findChild<QLabel*>("lbl_icon");
        QCOMPARE(icon_label->text(), icon);
        QVERIFY(icon_label->styleSheet().contains(accent));
        const QString button_style = dialog->findChild<QPushButton*>("btn_accept")->styleSheet();
        // The property name is part of the match, so the accent must be the button's fill and not
        // merely appear somewhere in the style, such as in a border.
        QVERIFY(button_style.contains("background-color: " + accent));
        // The hover colour is the cyan one for each type, including error and warning, whose fill
        // is not cyan.
        QVERIFY(button_style.contains(Theme::ACCENT_CYAN_HOVER));
        QCOMPARE(dialog->windowTitle(), QString("Título"));
        QCOMPARE(dialog->findChild<QLabel*>("lbl_title")->text(), QString("Título"));
    }

    void geometry_data() {
        // 0 builds a message, 1 a confirm and any other value a choice dialog. The size column
        // must be the base size of that class.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPoint>("parent_position");
        QTest::addColumn<QSize>("parent_size");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected");
        // Each axis is parent position plus half the parent size minus half the dialog size: x =
        // 100 + 450 - 210 = 340 and y = 50 + 300 - 110 = 240.
        QTest::newRow("message centred")
            << 0 << QPoint(100, 50) << QSize(900, 600) << QSize(420, 220) << QPoint(340, 240);
        QTest::newRow("confirm centred")
            << 1 << QPoint(100, 50) << QSize(900, 600) << QSize(450, 240) << QPoint(325, 230);
        QTest::newRow("choice centred")
            << 2 << QPoint(100, 50) << QSize(900, 600) << QSize(480, 280) << QPoint(310, 210);
        // The halves drop their remainder: 901 / 2 gives 450 and 601 / 2 gives 300, so x = 10 +
        // 450 - 210 = 250 and y = 10 + 300 - 110 = 200.
        QTest::newRow("odd parent size, integer halves")
            << 0 << QPoint(10, 10) << QSize(901, 601) << QSize(420, 220) << QPoint(250, 200);
        // Centring alone would give x = 10 + 150 - 240 = -80 and y = 20 + 100 - 140 = -20. Both
        // are raised to 0, so the title and top edge do not start off the screen.
        QTest::newRow("near top-left corner clamps at 0")
            << 2 << QPoint(10, 20) << QSize(300, 200) << QSize(480, 280) << QPoint(0, 0);
        // Here x = 400 + 300 - 210 = 490 is kept, while y = 5 + 75 - 110 = -30 becomes 0.
        QTest::newRow("clamps only the axis that needs it")
            << 0 << QPoint(400, 5) << QSize(600, 150) << QSize(420, 220) << QPoint(490, 0);
    }

    void geometry() {
        QFETCH(int, kind);
        QFETCH(QPoint, parent_position);
        QFETCH(QSize, parent_size);
        QFETCH(QSize, size);
        QFETCH(QPoint, expected);
        auto parent = shown_window(parent_position, parent_size);
        const QString short_text = QStringLiteral("Un mensaje que cabe.");
        QDialog* dialog = nullptr;
        if (kind == 0) {
            dialog = new MessageDialog(parent.get(), "t", short_text);
        } else if (kind == 1) {
            dialog = new ConfirmDialog(parent.get(), "t", short_text);
        } else {
            dialog = new ChoiceDialog(parent.get());
        }
        // Read straight after construction, with no event loop in between, so the constructor
        // itself must have set size and position.
        QCOMPARE(dialog->pos(), expected);
        // A message that fits keeps the base size; the user cannot resize it.
        QCOMPARE(dialog->size(), size);
        // Equal minimum and maximum sizes are what fix the window's size.
        QCOMPARE(dialog->minimumSize(), size);
        QCOMPARE(dialog->maximumSize(), size);
        // Having a parent does not make the dialog an embedded child. As a window of its own, its
        // pos() is in screen coordinates, which the expected points assume.
        QVERIFY(dialog->isWindow());
        QCOMPARE(dialog->parentWidget(), parent.get());
    }

    // The whole message is readable: the window grows to fit it within the
    // screen, and past that the message scrolls; words longer than a line
    // (file names) are broken rather than cut at the edge.
    void long_messages_show_whole_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("grows");
        QTest::addColumn<bool>("scrolls");
        const QString errors = QStringLiteral(
            "Se importaron 0 archivos, pero ocurrieron errores:\n"
            "informe_uno.pdf: No se pudo leer el archivo de origen porque fue movido.\n"
            "informe_dos.pdf: No se pudo leer el archivo de origen porque fue movido.\n"
            "informe_tres.pdf: No se pudo leer el archivo de origen porque fue movido.\n"
            "informe_cuatro.pdf: No se pudo leer el archivo de origen porque fue movido.\n"
            "informe_cinco.pdf: No se pudo leer el archivo de origen porque fue movido.");
        // Underscores offer no place to wrap at a word, so this name tests breaking inside a word.
        // Once broken, it still fits the base height, hence neither growth nor scrolling.
        const QString long_name = QStringLiteral(
            "¿Eliminar 'Informe_trimestral_consolidado_de_resultados_financieros_2025_"
            "version_final_revisada_v2.pdf' del baúl?");
        // 400 times 8 characters makes 3200, meant to need more height than the screen has. Such a
        // message first grows the window to its limit and then scrolls, so both flags are true.
        const QString endless = QString("palabra ").repeated(400);
        QTest::newRow("message, five error lines: grows") << 0 << errors << true << false;
        QTest::newRow("confirm, five error lines: grows") << 1 << errors << true << false;
        QTest::newRow("confirm, unbreakable name: stays") << 1 << long_name << false << false;
        QTest::newRow("message, taller than the screen: scrolls") << 0 << endless << true << true;
        QTest::newRow("confirm, taller than the screen: scrolls") << 1 << endless << true << true;
    }

    void long_messages_show_whole() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, grows);
        QFETCH(bool, scrolls);
        auto parent = shown_window({0, 0}, {900, 600});
        QDialog* dialog = kind == 0
                              ? static_cast<QDialog*>(new MessageDialog(parent.get(), "t", message))
                              : new ConfirmDialog(parent.get(), "t", message);
        const QSize base = kind == 0 ? QSize(420, 220) : QSize(450, 240);
        // Growth is in height alone; the width stays at the base value for each row.
        QCOMPARE(dialog->width(), base.width());
        QCOMPARE(dialog->height() > base.height(), grows);
        QVERIFY(dialog->height() <= dialog->screen()->availableGeometry().height());
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"));
        QCOMPARE(label->text(), message);
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("message_scroll"));
        QVERIFY(scroll != nullptr);
        // The measurements below depend on the final layout, so the label must be on show before
        // they are taken.
        QTRY_VERIFY(label->isVisible());
        // The height the wrapped text takes at the width actually available, measured apart from
        // the height the label was given.
        const int needed = label->heightForWidth(scroll->viewport()->width());
        // Every line fits the view, or the rest is reachable by scrolling.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        // The scroll maximum is how far the view can move down, so view height plus maximum is the
        // height that can be reached. A view of 300 with a maximum of 500 shows 800 pixels in all.
        QVERIFY(needed <= scroll->viewport()->height() + scroll->verticalScrollBar()->maximum());
        // A long name is broken across lines: nothing passes the right edge.
        QTRY_VERIFY(label->width() <= scroll->viewport()->width());
        // The replacement works on the finished string, turning each run of other characters into
        // one underscore. The first row gives dialog_long_message_message_five_error_lines_grows,
        // which is usable as a file name.
        save_screen(dialog, QStringLiteral("dialog_long_message_%1")
                                .arg(QTest::currentDataTag())
                                .replace(QRegularExpression("[^a-z]+"), QStringLiteral("_")));
    }

    void buttons_fit_their_text_data() {
        QTest::addColumn<QString>("confirm_text");
        QTest::addColumn<QString>("cancel_text");
        QTest::newRow("destructive delete") << "Triturar y Eliminar"
                                            << "Conservar";
        QTest::newRow("unlink") << "Desvincular"
                                << "Cancelar";
        QTest::newRow("long texts") << "Extraer y Reemplazar Todos"
                                    << "Conservar ambos";
    }

    void buttons_fit_their_text() {
        QFETCH(QString, confirm_text);
        QFETCH(QString, cancel_text);
        auto parent = shown_window({0, 0}, {900, 600});
        auto* dialog = new ConfirmDialog(parent.get(), "t", "m", confirm_text, cancel_text, true);
        QTRY_VERIFY(dialog->isVisible());
        for (const char* name : {"btn_confirm", "btn_cancel"}) {
            auto* button = dialog->findChild<QPushButton*>(QLatin1String(name));
            const int text_width = button->fontMetrics().horizontalAdvance(button->text());
            // Asks for 12 pixels of room on each side of the text: a 150 pixel text needs a button
            // of at least 174.
            QVERIFY2(button->width() >= text_width + 2 * 12,
                     qPrintable(QStringLiteral("%1 is %2 px for %3 px of text")
                                    .arg(button->text())
                                    .arg(button->width())
                                    .arg(text_width)));
            // The corner is mapped into the dialog's coordinates first, because the button's own
            // are relative to itself. This catches a long text that pushes a button past the right
            // or bottom edge.
            QVERIFY(dialog->rect().contains(button->mapTo(dialog, button->rect().bottomRight())));
        }
    }

    void centres_on_a_frame_inside_a_window() {
        auto window = shown_window({100, 50}, {900, 600});
        auto* frame = new QWidget(window.get());
        frame->setGeometry(300, 100, 500, 400);
        frame->show();
        // The expected point is (440, 240). Centring on the window would give (340, 240), and
        // using the frame's position inside the window would give (340, 190), so either mistake
        // shows up.
        auto* dialog = new MessageDialog(frame, "t", "m");
        // The frame's own screen position (400, 150), not its place in the window.
        QCOMPARE(dialog->pos(), QPoint(400 + 250 - 210, 150 + 200 - 110));
    }

    void ask_survives_its_parent_being_destroyed() {
        auto* parent = new QWidget();
        parent->resize(600, 400);
        parent->show();
        // Scheduled before ask, since the timer fires from the event loop that runs while the
        // question waits. The parent is a raw pointer because the lambda deletes it; a smart
        // pointer here would delete it twice.
        QTimer::singleShot(20, parent, [parent] { delete parent; });
        QVERIFY(!ConfirmDialog::ask(parent, "t", "m"));
        auto* other = new QWidget();
        other->show();
        QTimer::singleShot(20, other, [other] { delete other; });
        // Losing the parent counts as a cancel, so the answer is an empty optional and not false,
        // which would mean import and keep.
        QCOMPARE(ChoiceDialog::ask(other), std::optional<bool>());
    }

    void close_all_reaches_every_open_dialog() {
        auto parent = shown_window({100, 50}, {900, 600});
        QPointer<MessageDialog> message = new MessageDialog(parent.get(), "a", "b", "error");
        QPointer<ConfirmDialog> confirm = new ConfirmDialog(parent.get(), "c", "d");
        QPointer<ChoiceDialog> choice = new ChoiceDialog(parent.get(), 2);
        // The exact count holds only because cleanup waits for the registry to empty after each
        // earlier test.
        QCOMPARE(FerrolumeDialog::registered_dialogs().size(), 3);
        close_all_modal_dialogs();
        QTRY_VERIFY(message.isNull() && confirm.isNull() && choice.isNull());
    }

    void nested_question_over_a_message() {
        // A question asked while a message is still open is answered on its own.
        auto parent = shown_window({100, 50}, {900, 600});
        QPointer<MessageDialog> message = new MessageDialog(parent.get(), "Aviso", "Abierto");
        // The message is already open at this point, so the action has to reach the question and
        // not the message, which has btn_accept and is not the dialog being answered.
        DialogAnswer answer(click("btn_confirm"));
        QVERIFY(ConfirmDialog::ask(parent.get(), "t", "m"));
        QVERIFY(message);
        // Answering the question must leave the older message open and on show; it is deleted with
        // its parent when the test ends.
        QVERIFY(message->isVisible());
    }
};

// Supplies main with the application object that widgets need and runs the slots. The moc include
// after it is required because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
