#include "ui/jobs/preview_content.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <string_view>

#include "utils/utf8.h"

namespace ferrolume {

namespace {

// Text may hold tabs, line and page breaks and terminal colour escapes; more
// than one other control character in a hundred, or any NUL, means binary.
bool looks_like_text(ByteView bytes) {
    std::size_t controls = 0;
    for (const std::uint8_t byte : bytes) {
        if (byte == 0)
            return false;
        const bool allowed = byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' ||
                             byte == '\v' || byte == 0x1b;
        if ((byte < 0x20 && !allowed) || byte == 0x7f)
            ++controls;
    }
    return controls * 100 <= bytes.size();
}

bool is_well_formed_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!decode_utf8(text, i))
            return false;
    }
    return true;
}

// In place, whoever shares the storage: every sharer is a copy of the same
// plaintext, and writing through the usual accessors would detach and wipe
// a fresh copy instead. Both buffers were allocated writable by the decoder.
void overwrite(QString& text) noexcept {
    if (!text.isEmpty()) {
        auto* characters = const_cast<QChar*>(text.constData());
        std::fill(characters, characters + text.size(), QChar(u'\0'));
    }
    text = QString();
}

void overwrite(QImage& image) noexcept {
    if (!image.isNull()) {
        auto* pixels = const_cast<uchar*>(image.constBits());
        std::memset(pixels, 0, static_cast<std::size_t>(image.sizeInBytes()));
    }
    image = QImage();
}

}  // namespace

PreviewContent::~PreviewContent() {
    wipe();
}

void PreviewContent::decode(ByteView plaintext) {
    wipe();
    if (decode_image(plaintext)) {
        kind_ = Kind::image;
    } else if (!image_unreadable_ && keep_pdf(plaintext)) {
        kind_ = Kind::pdf;
    } else if (!image_unreadable_ && decode_text(plaintext)) {
        kind_ = Kind::text;
    }
}

bool PreviewContent::decode_image(ByteView plaintext) {
    if (plaintext.empty())
        return false;
    // Read in place: no copy of the encoded bytes is made.
    const QByteArray encoded = QByteArray::fromRawData(
        reinterpret_cast<const char*>(plaintext.data()), static_cast<qsizetype>(plaintext.size()));
    QBuffer device;
    device.setData(encoded);
    if (!device.open(QIODevice::ReadOnly))
        return false;
    // The format comes from the bytes, never from the stored name, which
    // anyone may have chosen.
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return false;
    if (!reader.read(&image_)) {
        // Qt refuses images whose pixels would not fit its allocation limit.
        image_unreadable_ = true;
        image_ = QImage();
        return false;
    }
    return true;
}

bool PreviewContent::keep_pdf(ByteView plaintext) {
    // Readers accept the header anywhere in the first kilobyte; whether the
    // rest is a readable document is the viewer's to find out.
    constexpr std::string_view header = "%PDF-";
    constexpr std::size_t header_window = 1024;
    const std::string_view start(reinterpret_cast<const char*>(plaintext.data()),
                                 std::min(plaintext.size(), header_window));
    if (start.find(header) == std::string_view::npos)
        return false;
    pdf_ = SecureBuffer(plaintext.size());
    std::memcpy(pdf_.data(), plaintext.data(), plaintext.size());
    return true;
}

bool PreviewContent::decode_text(ByteView plaintext) {
    if (!looks_like_text(plaintext))
        return false;
    const std::string_view bytes(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
    const auto length = static_cast<qsizetype>(bytes.size());
    if (is_well_formed_utf8(bytes)) {
        text_ = QString::fromUtf8(bytes.data(), length);
        encoding_ = QStringLiteral("UTF-8");
    } else {
        text_ = QString::fromLatin1(bytes.data(), length);
        encoding_ = QStringLiteral("Latin-1");
    }
    return true;
}

void PreviewContent::wipe() noexcept {
    overwrite(image_);
    overwrite(text_);
    pdf_.release();
    encoding_.clear();
    image_unreadable_ = false;
    kind_ = Kind::other;
}

}  // namespace ferrolume
