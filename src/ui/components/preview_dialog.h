#pragma once

#include <QString>
#include <memory>
#include <string>

#include "storage/models.h"
#include "ui/components/modal_base.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace ferrolume {

class ElidedLabel;
class ImageView;
class PdfPage;
class PreviewContent;

// Shows one stored file inside the application, from content decrypted into
// memory by someone else: an image, a PDF, read-only text with search, or a card
// describing the file; or a notice saying why nothing of it is shown.
// Escape closes it; Left/Right (Up/Down outside text) and the buttons ask
// for the previous or next file through `stepRequested`. Closing it, or
// destroying it with its parent when the vault locks, overwrites what it
// held. Deletes itself when closed.
class PreviewDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    explicit PreviewDialog(QWidget* parent);
    ~PreviewDialog() override;

    // The file whose content is being checked and decrypted.
    void show_decrypting(const FileEntry& entry);
    void show_content(const FileEntry& entry, std::shared_ptr<PreviewContent> content);
    // Nothing of the file is shown, and why.
    void show_notice(const FileEntry& entry, const QString& title, const QString& text);
    // Whether a previous and a next file exist, for the buttons.
    void set_steps_available(bool previous, bool next);

    // The file shown (or being decrypted).
    const std::string& file_id() const { return entry_.id; }

    void done(int result) override;

  signals:
    // -1 for the previous file, +1 for the next.
    void stepRequested(int step);
    // "Abrir con…" on the card: the file is to go to the desktop's program.
    void openWithRequested(const std::string& file_id);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_header(QVBoxLayout* column);
    void build_pages(QVBoxLayout* column);
    QWidget* build_text_page();
    QWidget* build_card_page();
    QWidget* build_notice_page();
    void build_buttons(QVBoxLayout* column);

    void show_entry(const FileEntry& entry);
    void show_card(const QString& note);
    void find_in_text(bool backwards);
    // Overwrites what is shown and held of the current file.
    void release_content() noexcept;

    FileEntry entry_;
    std::shared_ptr<PreviewContent> content_;

    ElidedLabel* name_ = nullptr;
    QLabel* details_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* busy_page_ = nullptr;
    ImageView* image_view_ = nullptr;
    PdfPage* pdf_page_ = nullptr;
    QWidget* text_page_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* search_result_ = nullptr;
    QLabel* encoding_ = nullptr;
    QPlainTextEdit* text_view_ = nullptr;
    QWidget* card_page_ = nullptr;
    QLabel* card_note_ = nullptr;
    QLabel* card_type_ = nullptr;
    QLabel* card_original_size_ = nullptr;
    QLabel* card_encrypted_size_ = nullptr;
    QLabel* card_date_ = nullptr;
    QLabel* card_sha256_ = nullptr;
    ElidedLabel* card_name_ = nullptr;
    QWidget* notice_page_ = nullptr;
    QLabel* notice_title_ = nullptr;
    QLabel* notice_text_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
};

}  // namespace ferrolume
