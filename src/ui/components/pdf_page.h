#pragma once

#include <QByteArray>
#include <QWidget>

#include "utils/bytes.h"

class QBuffer;
class QPdfDocument;
class QPdfView;

namespace ferrolume {

// Shows a PDF straight from memory, every page one under the other, fitted
// to the width; the arrows, Page Up and Page Down scroll it. It reads the
// bytes where they are, without a copy and without any file.
class PdfPage : public QWidget {
    Q_OBJECT
  public:
    explicit PdfPage(QWidget* parent = nullptr);
    ~PdfPage() override;

    // Shows `pdf`, which must stay as it is until clear(); false (and
    // nothing shown) when it is no document the viewer can read: damaged,
    // or locked with a password.
    bool show_pdf(ByteView pdf);
    int page_count() const;
    QPdfView* view() const { return view_; }

    // Lets go of the bytes: nothing reads them after this returns.
    void clear() noexcept;

  private:
    QPdfDocument* document_ = nullptr;
    QPdfView* view_ = nullptr;
    QBuffer* buffer_ = nullptr;
};

}  // namespace ferrolume
