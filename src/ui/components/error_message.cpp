/*
 * Converts the UTF-8 text that error_text gives for an exception or a captured exception into a
 * QString.
 */
#include "ui/components/error_message.h"

#include "storage/error_text.h"

namespace ferrolume {

QString error_message(const std::exception& error) {
    return QString::fromStdString(error_text(error));
}

QString error_message(const std::exception_ptr& failure) {
    return QString::fromStdString(error_text(failure));
}

}  // namespace ferrolume
