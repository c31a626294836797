#pragma once

class QWidget;

namespace ferrolume {

// Asks over `parent` whether a password the meter rates weak is to be used
// all the same ("Usar") or changed ("Cambiar"). Waits for the answer; true
// only for "Usar". Closing the question, or the lock closing it, changes.
bool use_weak_password_anyway(QWidget* parent);

}  // namespace ferrolume
