#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

#include "crypto/secure_buffer.h"
#include "storage/payload_stream.h"
#include "utils/bytes.h"

namespace ferrolume {

// Files larger than this are not previewed: the whole plaintext is held in
// memory while it is checked and decoded, and the core verifies up to this
// size in one pass over a wipeable buffer (larger ones are read twice).
inline constexpr std::uint64_t PREVIEW_SIZE_LIMIT = VERIFIED_IN_MEMORY_LIMIT;

// What the preview shows of a file's verified plaintext, decoded on the
// worker so the window's thread only paints it. It holds the only copies
// the preview makes (pixels or text) and overwrites them when wiped or
// destroyed, so nothing of the file outlives the preview in our memory.
class PreviewContent {
  public:
    enum class Kind { image, pdf, text, other };

    PreviewContent() = default;
    ~PreviewContent();
    PreviewContent(const PreviewContent&) = delete;
    PreviewContent& operator=(const PreviewContent&) = delete;

    // Reads `plaintext` as an image in any format Qt reads, else as a PDF
    // (kept as it is, for the viewer to read from memory), else as text
    // (UTF-8, or Latin-1 when it is not UTF-8), else as neither. Keeps no
    // reference to `plaintext`.
    void decode(ByteView plaintext);

    Kind kind() const { return kind_; }
    const QImage& image() const { return image_; }
    const QString& text() const { return text_; }
    // The PDF's bytes, in a buffer that is overwritten when wiped.
    ByteView pdf() const { return pdf_.view(); }
    // "UTF-8" or "Latin-1" for text.
    const QString& encoding() const { return encoding_; }
    // The bytes announced an image that could not be decoded (damaged, or
    // too large to unpack).
    bool image_unreadable() const { return image_unreadable_; }

    // Overwrites and drops the decoded copies; kind becomes other.
    void wipe() noexcept;

  private:
    bool decode_image(ByteView plaintext);
    bool decode_text(ByteView plaintext);
    bool keep_pdf(ByteView plaintext);

    Kind kind_ = Kind::other;
    QImage image_;
    QString text_;
    SecureBuffer pdf_;
    QString encoding_;
    bool image_unreadable_ = false;
};

}  // namespace ferrolume
