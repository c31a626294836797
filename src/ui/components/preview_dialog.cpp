/*
 * Displays one stored file at a time on a stack of pages: waiting, image, text, descriptive card
 * or notice. The show_ methods called from outside pass through show_entry(), which first drops
 * the previous file's content and then keeps a copy of the new entry; after that the matching page
 * is filled and raised. The views may read from content_, so release_content() empties them before
 * wiping it, on a change of file, on closing and on destruction. Moving to another file is only
 * requested, through stepRequested; the receiver answers by calling a show_ method.
 */
#include "ui/components/preview_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ui/components/elided_label.h"
#include "ui/components/image_view.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/jobs/preview_content.h"
#include "ui/theme.h"
#include "ui/utf8_text.h"
#include "utils/formatting.h"

namespace ferrolume {

namespace {

constexpr int PREVIEW_DIALOG_WIDTH = 860;
constexpr int PREVIEW_DIALOG_HEIGHT = 640;
constexpr int MINIMUM_WIDTH = 520;
constexpr int MINIMUM_HEIGHT = 400;

QString size_text(std::int64_t bytes) {
    return q(format_bytes(static_cast<double>(bytes)));
}

QString type_text(const FileEntry& entry) {
    // An absent MIME type and an empty one are treated alike.
    return entry.mime_type && !entry.mime_type->empty() ? q(*entry.mime_type)
                                                        : QStringLiteral("desconocido");
}

// Created without a parent; the layout it is added to gives it one, and with it an owner.
QLabel* muted_label(const QString& object_name) {
    auto* label =
        Theme::plain_label(nullptr, QString(), Theme::font(11), Theme::colours().text_muted);
    label->setObjectName(object_name);
    return label;
}

QLabel* value_label(const QString& object_name) {
    auto* label =
        Theme::plain_label(nullptr, QString(), Theme::font(11), Theme::colours().text_primary);
    label->setObjectName(object_name);
    // Lets the user select and copy a value, such as the SHA-256.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

PreviewDialog::PreviewDialog(QWidget* parent) : FerrolumeDialog(parent) {
    prepare_window(QStringLiteral("Vista Previa - Ferrolume"), PREVIEW_DIALOG_WIDTH,
                   PREVIEW_DIALOG_HEIGHT);
    // A picture or a long text deserves the room the user gives it.
    setMinimumSize(MINIMUM_WIDTH, MINIMUM_HEIGHT);
    // QWIDGETSIZE_MAX is Qt's way of saying no maximum. Both limits are set after
    // prepare_window(), so these are the ones that stand.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setObjectName(QStringLiteral("preview_dialog"));
    QVBoxLayout* card = build_card();
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("preview_content"));
    // The selector names this one widget; a bare "background: transparent" would be inherited by
    // the widgets inside it too.
    content->setStyleSheet(QStringLiteral("QWidget#preview_content { background: transparent; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    card->addWidget(content);
    // The three builders must run before anything is shown or released: the show_ methods and
    // release_content() use the widgets they create without checking for null.
    build_header(column);
    build_pages(column);
    build_buttons(column);
    present();
}

PreviewDialog::~PreviewDialog() {
    // Qt deletes child widgets after this body has run, so the views can still be cleared here.
    // After a normal close done() has already released the content, and doing it again is
    // harmless.
    release_content();
}

void PreviewDialog::build_header(QVBoxLayout* column) {
    name_ =
        Theme::name_label(nullptr, QString(), Theme::font(15, true), Theme::colours().text_primary);
    name_->setObjectName(QStringLiteral("preview_name"));
    column->addWidget(name_);
    details_ = muted_label(QStringLiteral("preview_details"));
    column->addWidget(details_);
}

void PreviewDialog::build_pages(QVBoxLayout* column) {
    pages_ = new QStackedWidget();
    pages_->setObjectName(QStringLiteral("preview_pages"));
    busy_page_ = Theme::plain_label(nullptr, QStringLiteral("Comprobando y descifrando…"),
                                    Theme::font(12), Theme::colours().text_muted);
    busy_page_->setObjectName(QStringLiteral("preview_busy"));
    static_cast<QLabel*>(busy_page_)->setAlignment(Qt::AlignCenter);
    // Added first, so it is the page a new dialog displays until a show_ method picks another.
    pages_->addWidget(busy_page_);
    image_view_ = new ImageView();
    pages_->addWidget(image_view_);
    pages_->addWidget(build_text_page());
    pages_->addWidget(build_card_page());
    pages_->addWidget(build_notice_page());
    // The stretch gives the pages the height left over when the dialog is enlarged; the header and
    // buttons keep theirs.
    column->addWidget(pages_, 1);
}

QWidget* PreviewDialog::build_text_page() {
    text_page_ = new QWidget();
    text_page_->setObjectName(QStringLiteral("preview_text_page"));
    auto* layout = new QVBoxLayout(text_page_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* search_row = new QHBoxLayout();
    search_ =
        Theme::text_entry(nullptr, QStringLiteral("preview_search"),
                          QStringLiteral("Buscar en el texto (Intro: siguiente)"), 30,
                          Theme::default_font(11), false, QStringLiteral("Buscar en el texto"));
    search_row->addWidget(search_, 1);
    search_result_ = muted_label(QStringLiteral("lbl_search_result"));
    search_row->addWidget(search_result_);
    encoding_ = muted_label(QStringLiteral("lbl_text_encoding"));
    search_row->addWidget(encoding_);
    layout->addLayout(search_row);
    text_view_ = new QPlainTextEdit();
    text_view_->setObjectName(QStringLiteral("preview_text"));
    text_view_->setAccessibleName(QStringLiteral("Contenido del archivo"));
    text_view_->setReadOnly(true);
    // A read-only view has no use for an undo history, and this way none is kept of the decrypted
    // text.
    text_view_->setUndoRedoEnabled(false);
    text_view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_view_->setFont(QFont(QStringLiteral("monospace"), 11));
    text_view_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; }")
                                  .arg(QLatin1String(Theme::colours().entry_fill),
                                       QLatin1String(Theme::colours().entry_text)));
    // The view would otherwise use Left and Right for itself; eventFilter() sees its keys first
    // and turns those two into file steps.
    text_view_->installEventFilter(this);
    layout->addWidget(text_view_, 1);
    // A "Sin coincidencias" refers to the words last searched, so it goes as soon as the user
    // edits them. textEdited fires for the user's typing, not for a setText() from code.
    connect(search_, &QLineEdit::textEdited, search_result_, &QLabel::clear);
    return text_page_;
}

// Builds the rows empty; show_card() fills them from entry_ each time the card is raised.
QWidget* PreviewDialog::build_card_page() {
    card_page_ = new QWidget();
    card_page_->setObjectName(QStringLiteral("preview_card"));
    auto* layout = new QVBoxLayout(card_page_);
    layout->setContentsMargins(0, 8, 0, 0);
    card_note_ =
        Theme::plain_label(nullptr, QString(), Theme::font(12), Theme::colours().text_primary);
    card_note_->setObjectName(QStringLiteral("card_note"));
    card_note_->setWordWrap(true);
    layout->addWidget(card_note_);
    auto* form = new QFormLayout();
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(8);
    // Ties each title to its value, as buddy and as accessible name, so a screen reader can say
    // what a bare size or date refers to. Takes a QWidget because the name is an ElidedLabel and
    // the others are QLabels.
    const auto add_row = [form](const QString& title, QWidget* value) {
        auto* label =
            Theme::plain_label(nullptr, title, Theme::font(11, true), Theme::colours().text_muted);
        label->setBuddy(value);
        value->setAccessibleName(title);
        form->addRow(label, value);
    };
    card_name_ =
        Theme::name_label(nullptr, QString(), Theme::font(11), Theme::colours().text_primary);
    card_name_->setObjectName(QStringLiteral("card_name"));
    add_row(QStringLiteral("Nombre"), card_name_);
    card_type_ = value_label(QStringLiteral("card_type"));
    add_row(QStringLiteral("Tipo"), card_type_);
    card_original_size_ = value_label(QStringLiteral("card_original_size"));
    add_row(QStringLiteral("Tamaño original"), card_original_size_);
    card_encrypted_size_ = value_label(QStringLiteral("card_encrypted_size"));
    add_row(QStringLiteral("Tamaño cifrado"), card_encrypted_size_);
    card_date_ = value_label(QStringLiteral("card_date"));
    add_row(QStringLiteral("Añadido"), card_date_);
    card_sha256_ = value_label(QStringLiteral("card_sha256"));
    card_sha256_->setWordWrap(true);
    add_row(QStringLiteral("SHA-256"), card_sha256_);
    layout->addLayout(form);
    layout->addStretch(1);
    return card_page_;
}

// One page serves any refusal: show_notice() supplies both the title and the explanation.
QWidget* PreviewDialog::build_notice_page() {
    notice_page_ = new QWidget();
    notice_page_->setObjectName(QStringLiteral("preview_notice"));
    auto* layout = new QVBoxLayout(notice_page_);
    layout->setContentsMargins(0, 24, 0, 0);
    notice_title_ =
        Theme::plain_label(nullptr, QString(), Theme::font(14, true), Theme::colours().warning);
    notice_title_->setObjectName(QStringLiteral("lbl_notice_title"));
    notice_title_->setAlignment(Qt::AlignCenter);
    layout->addWidget(notice_title_);
    notice_text_ =
        Theme::plain_label(nullptr, QString(), Theme::font(12), Theme::colours().text_primary);
    notice_text_->setObjectName(QStringLiteral("lbl_notice_text"));
    notice_text_->setAlignment(Qt::AlignCenter);
    notice_text_->setWordWrap(true);
    layout->addWidget(notice_text_);
    layout->addStretch(1);
    return notice_page_;
}

// The dialog does not know the list of files. The two step buttons only emit -1 or +1, and
// set_steps_available() tells them when to be enabled.
void PreviewDialog::build_buttons(QVBoxLayout* column) {
    auto* row = new QHBoxLayout();
    previous_ =
        make_outline_button(QStringLiteral("◀ Anterior"), QStringLiteral("btn_preview_previous"));
    previous_->setAccessibleName(QStringLiteral("Archivo anterior"));
    next_ = make_outline_button(QStringLiteral("Siguiente ▶"), QStringLiteral("btn_preview_next"));
    next_->setAccessibleName(QStringLiteral("Archivo siguiente"));
    auto* close_button =
        make_outline_button(QStringLiteral("Cerrar"), QStringLiteral("btn_preview_close"));
    for (QPushButton* button : {previous_, next_, close_button})
        button->setFixedHeight(34);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addStretch(1);
    row->addWidget(close_button);
    column->addLayout(row);
    connect(previous_, &QPushButton::clicked, this, [this] { emit stepRequested(-1); });
    connect(next_, &QPushButton::clicked, this, [this] { emit stepRequested(1); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
}

void PreviewDialog::show_entry(const FileEntry& entry) {
    // Must come first: it detaches the views from the old content before anything of the new file
    // appears, so no page mixes the two.
    release_content();
    // A copy, so that show_card() and file_id() do not depend on the caller's object staying
    // alive.
    entry_ = entry;
    name_->set_full_text(q(entry.original_name));
    // The three texts go in with a single arg() call, which substitutes them in one pass. With
    // chained calls, a MIME type containing "%2" would be taken for a placeholder.
    details_->setText(QStringLiteral("%1 · %2 · %3")
                          .arg(type_text(entry), size_text(entry.original_size),
                               q(format_iso_date(std::string_view(entry.added_at)))));
}

void PreviewDialog::show_decrypting(const FileEntry& entry) {
    show_entry(entry);
    pages_->setCurrentWidget(busy_page_);
}

// `content` must not be null, nor the object already on show: show_entry() wipes the one held
// before this one is stored.
void PreviewDialog::show_content(const FileEntry& entry, std::shared_ptr<PreviewContent> content) {
    show_entry(entry);
    // Stored before the switch because the image view is handed a pointer into it; content_ keeps
    // that image alive for as long as it is displayed.
    content_ = std::move(content);
    switch (content_->kind()) {
        case PreviewContent::Kind::image:
            image_view_->show_image(&content_->image());
            image_view_->setAccessibleName(QStringLiteral("Imagen %1 × %2")
                                               .arg(content_->image().width())
                                               .arg(content_->image().height()));
            pages_->setCurrentWidget(image_view_);
            // With the focus on the dialog itself, the arrow keys come straight to keyPressEvent()
            // and change file.
            setFocus();
            return;
        case PreviewContent::Kind::text:
            // Plain text by construction: nothing in the file is read as markup.
            text_view_->setPlainText(content_->text());
            encoding_->setText(QStringLiteral("Texto %1").arg(content_->encoding()));
            pages_->setCurrentWidget(text_page_);
            // The text takes the focus so that Up and Down scroll at once; the event filter still
            // catches Left and Right.
            text_view_->setFocus();
            return;
        case PreviewContent::Kind::other:
            // The card covers two cases, told apart by the note: a file that looked like an image
            // but could not be shown, and a type with no preview.
            show_card(content_->image_unreadable()
                          ? QStringLiteral("Parece una imagen, pero no se puede mostrar (dañada, o "
                                           "demasiado grande para descomprimirla).")
                          : QStringLiteral("No hay vista previa para este tipo de archivo."));
            return;
    }
}

// Describes the file from entry_, not from an argument, so show_entry() must have run for the same
// file.
void PreviewDialog::show_card(const QString& note) {
    card_note_->setText(note);
    card_name_->set_full_text(q(entry_.original_name));
    card_type_->setText(type_text(entry_));
    card_original_size_->setText(size_text(entry_.original_size));
    card_encrypted_size_->setText(size_text(entry_.encrypted_size));
    card_date_->setText(q(format_iso_date(std::string_view(entry_.added_at))));
    card_sha256_->setText(q(entry_.sha256));
    pages_->setCurrentWidget(card_page_);
    setFocus();
}

void PreviewDialog::show_notice(const FileEntry& entry, const QString& title, const QString& text) {
    // Releases the previous content and puts nothing in its place, so content_ stays empty while a
    // notice is up.
    show_entry(entry);
    notice_title_->setText(title);
    notice_text_->setText(text);
    pages_->setCurrentWidget(notice_page_);
    setFocus();
}

// Affects the buttons alone. The arrow keys emit stepRequested whatever is set here, so the
// receiver has to expect a step towards a file that does not exist.
void PreviewDialog::set_steps_available(bool previous, bool next) {
    previous_->setEnabled(previous);
    next_->setEnabled(next);
}

// Searches on from the text view's cursor, where the last match is left selected, so repeating the
// call walks through the matches. Without further flags, QTextDocument's search ignores case.
void PreviewDialog::find_in_text(bool backwards) {
    const QString wanted = search_->text();
    if (wanted.isEmpty())
        return;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (text_view_->find(wanted, flags)) {
        search_result_->clear();
        return;
    }
    // From the other end once, as a search box in any editor does.
    QTextCursor cursor = text_view_->textCursor();
    // In "aba", searching for "a" selects the first letter, then the third; the next search fails,
    // the cursor returns to the start and the first is selected again. Backwards it restarts from
    // the end. If this second try fails too, the words are nowhere in the text, and the cursor
    // stays at that end.
    cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
    text_view_->setTextCursor(cursor);
    search_result_->setText(text_view_->find(wanted, flags) ? QString()
                                                            : QStringLiteral("Sin coincidencias"));
}

void PreviewDialog::release_content() noexcept {
    // The image view goes first because it was given a pointer to the image inside content_, which
    // wipe() is about to overwrite.
    image_view_->clear();
    text_view_->clear();
    search_result_->clear();
    if (content_) {
        // Others may still hold the pointer (the job that made it): the
        // copies go now all the same.
        content_->wipe();
        content_.reset();
    }
}

// QDialog's accept() and reject() both end here. The content is released before the base class
// finishes the dialog, rather than waiting for the destructor.
void PreviewDialog::done(int result) {
    release_content();
    FerrolumeDialog::done(result);
}

// Receives the keys that the focused widget leaves unhandled. In the search box, for instance,
// Left and Right move its cursor and do not get here, while Enter does. Returning without calling
// the base class ends the key's journey.
void PreviewDialog::keyPressEvent(QKeyEvent* event) {
    // Keys on the numeric keypad carry KeypadModifier, so its arrows count as plain too.
    // Combinations such as Shift+Left or Alt+Left do not, and go on to the base class.
    const bool plain =
        event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            if (plain) {
                emit stepRequested(-1);
                return;
            }
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (plain) {
                emit stepRequested(1);
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Only the search uses Enter; it never presses a button here.
            if (search_->hasFocus())
                find_in_text(event->modifiers().testFlag(Qt::ShiftModifier));
            // Returns even when nothing was searched: QDialog would otherwise answer Enter by
            // pressing a default button. Enter searches forwards and Shift+Enter backwards.
            return;
        case Qt::Key_F:
            // Ctrl+F means something only while the text page is up. Selecting the old words lets
            // new typing replace them.
            if (event->modifiers() == Qt::ControlModifier &&
                pages_->currentWidget() == text_page_) {
                search_->setFocus();
                search_->selectAll();
                return;
            }
            break;
        default:
            break;
    }
    FerrolumeDialog::keyPressEvent(event);
}

bool PreviewDialog::eventFilter(QObject* watched, QEvent* event) {
    // In the text, Up and Down scroll; Left and Right still change file.
    if (watched == text_view_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only the unmodified keys are taken, so Shift+Left and Ctrl+Right keep selecting and
        // moving within the text.
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            emit stepRequested(key->key() == Qt::Key_Left ? -1 : 1);
            // Returning true keeps the key from the text view, which would otherwise act on it as
            // well.
            return true;
        }
    }
    return FerrolumeDialog::eventFilter(watched, event);
}

}  // namespace ferrolume
