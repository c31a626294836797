#pragma once

#include <QString>
#include <QStringView>
#include <initializer_list>

#include "crypto/secret_text.h"

class QLineEdit;

namespace ferrolume {

// Makes `entry` ready for a secret: its (empty) text gets room for a long
// password up front, so that typing fills one block in place instead of
// growing through a series of blocks, each freed holding the beginning of
// the secret. Wiping the entry keeps it so.
void prepare_secret_entry(QLineEdit& entry);

// A password or PIN entry's text, UTF-8 encoded one character at a time
// straight into wipeable memory: no QByteArray or std::string copy of it is
// made. The entry keeps its text (a form may still be corrected).
SecretText secret_text_of(const QLineEdit& entry);
// The same for text already in hand (a QString shared with an entry).
SecretText secret_text_of(QStringView text);

// Overwrites the entry's text where it lies, then empties the entry (ready for
// a secret again, as above); emptying
// it with setText also drops its undo history, which would otherwise bring the
// text back. Every QString sharing that storage sees zeros: for an entry where
// the user types a secret that is every copy of it; text put into such an
// entry with setText is wiped with it.
void wipe_entry(QLineEdit& entry);

// Both of the above: the text moves out of the entry into wipeable memory.
SecretText take_secret_text(QLineEdit& entry);

// Wipes each of `entries` that exists, quietly (no change signals): for
// forms going away while the user's secrets may still be in them.
void wipe_entries(std::initializer_list<QLineEdit*> entries);

// Overwrites the whole storage of `text` in place, shared or not, then lets
// go of it. Static text (literals) is not writable and is only let go of.
void wipe_text(QString& text);

}  // namespace ferrolume
