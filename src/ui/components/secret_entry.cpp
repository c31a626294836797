#include "ui/components/secret_entry.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <cstdint>
#include <span>

#include "crypto/cipher.h"

namespace ferrolume {
namespace {

constexpr std::size_t MAX_UTF8_BYTES_PER_UTF16_UNIT = 3;
// Characters typed before the entry's storage has to grow; longer
// passwords still work, their first part may be left in freed memory.
constexpr qsizetype SECRET_ENTRY_ROOM = 256;

void append_utf8(SecretText& secret, char32_t code_point) {
    if (code_point < 0x80) {
        secret.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        secret.push_back(static_cast<char>(0xc0 | (code_point >> 6)));
        secret.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
    } else if (code_point < 0x10000) {
        secret.push_back(static_cast<char>(0xe0 | (code_point >> 12)));
        secret.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
        secret.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
    } else {
        secret.push_back(static_cast<char>(0xf0 | (code_point >> 18)));
        secret.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3f)));
        secret.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3f)));
        secret.push_back(static_cast<char>(0x80 | (code_point & 0x3f)));
    }
}

// The same bytes QString::toUtf8 gives (a lone surrogate becomes '?'), so
// that passwords chosen through earlier versions still open their vaults.
SecretText utf8_of(QStringView text) {
    SecretText secret;
    secret.reserve(static_cast<std::size_t>(text.size()) * MAX_UTF8_BYTES_PER_UTF16_UNIT);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            append_utf8(secret, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            secret.push_back('?');
        } else {
            append_utf8(secret, unit);
        }
    }
    return secret;
}

}  // namespace

void prepare_secret_entry(QLineEdit& entry) {
    QString room;
    room.reserve(SECRET_ENTRY_ROOM);
    // An empty text is taken as it is, room included; once `room` goes the
    // entry is its only owner and typing writes into it in place.
    entry.setText(room);
}

SecretText secret_text_of(const QLineEdit& entry) {
    // text() shares the entry's own storage: nothing is copied here.
    const QString text = entry.text();
    return utf8_of(text);
}

SecretText secret_text_of(QStringView text) {
    return utf8_of(text);
}

void wipe_text(QString& text) {
    QString::DataPointer& storage = text.data_ptr();
    if (storage.isMutable()) {
        // Includes the room before and after the characters: a shorter
        // text may have left older characters there.
        char16_t* first = storage.data() - storage.freeSpaceAtBegin();
        const auto units = static_cast<std::size_t>(storage.freeSpaceAtBegin() + storage.size +
                                                    storage.freeSpaceAtEnd());
        wipe_buffer(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(first),
                                            units * sizeof(char16_t)));
    }
    text = QString();
}

void wipe_entry(QLineEdit& entry) {
    QString text = entry.text();
    wipe_text(text);
    prepare_secret_entry(entry);
}

void wipe_entries(std::initializer_list<QLineEdit*> entries) {
    for (QLineEdit* entry : entries) {
        if (entry == nullptr)
            continue;
        const QSignalBlocker quiet(entry);
        wipe_entry(*entry);
    }
}

SecretText take_secret_text(QLineEdit& entry) {
    SecretText secret = secret_text_of(entry);
    wipe_entry(entry);
    return secret;
}

}  // namespace ferrolume
