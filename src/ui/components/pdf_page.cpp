#include "ui/components/pdf_page.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QVBoxLayout>

namespace ferrolume {

PdfPage::PdfPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("preview_pdf"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    document_ = new QPdfDocument(this);
    buffer_ = new QBuffer(this);
    view_ = new QPdfView(this);
    view_->setObjectName(QStringLiteral("preview_pdf_view"));
    view_->setAccessibleName(QStringLiteral("Documento PDF"));
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setDocument(document_);
    layout->addWidget(view_);
}

PdfPage::~PdfPage() {
    clear();
}

bool PdfPage::show_pdf(ByteView pdf) {
    clear();
    // Read in place: the only copy of the plaintext stays in the caller's
    // wipeable buffer.
    buffer_->setData(QByteArray::fromRawData(reinterpret_cast<const char*>(pdf.data()),
                                             static_cast<qsizetype>(pdf.size())));
    if (!buffer_->open(QIODevice::ReadOnly))
        return false;
    // A random-access device is read as the pages are drawn, with no copy
    // and no loading in the background.
    document_->load(buffer_);
    if (document_->status() != QPdfDocument::Status::Ready || document_->pageCount() < 1) {
        clear();
        return false;
    }
    view_->pageNavigator()->jump(0, {}, view_->zoomFactor());
    return true;
}

int PdfPage::page_count() const {
    return document_->status() == QPdfDocument::Status::Ready ? document_->pageCount() : 0;
}

void PdfPage::clear() noexcept {
    document_->close();
    buffer_->close();
    buffer_->setData(QByteArray());
}

}  // namespace ferrolume
