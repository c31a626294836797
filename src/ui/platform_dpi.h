#pragma once

namespace ferrolume {

// On Windows, asks for per-monitor DPI awareness (shcore), falling back to
// system DPI awareness (user32) when that cannot be asked; failures are
// ignored. Elsewhere it does nothing: Qt's own high-DPI scaling applies.
// Must run before the QApplication is constructed.
void request_per_monitor_dpi_awareness() noexcept;

}  // namespace ferrolume
