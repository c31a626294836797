#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>

namespace ferrolume {

// The desktop's close button while a modal dialog is open. On X11, Qt drops
// the window manager's close request for a window that a modal dialog blocks,
// so with a question waiting the close button would do nothing at all, and
// the vaults would stay unlocked behind it. This filter sees that request for
// `window` before Qt does and, while a modal dialog is open, closes the window
// from the event loop: its own closing answers the dialogs negatively, locks
// every vault, saves and quits, as a close by any other way does. Without a
// modal dialog, or on other platforms, the request is left to Qt.
//
// Owned by `window`; installs itself on the application for its lifetime.
class DesktopCloseRequests : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

  public:
    explicit DesktopCloseRequests(QWidget* window);
    ~DesktopCloseRequests() override;
    DesktopCloseRequests(const DesktopCloseRequests&) = delete;
    DesktopCloseRequests& operator=(const DesktopCloseRequests&) = delete;

    bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

  private:
    bool is_close_request_for_window(const void* message) const;

    QPointer<QWidget> window_;
    // The X11 atoms of the close request; 0 when not on X11.
    std::uint32_t wm_protocols_ = 0;
    std::uint32_t wm_delete_window_ = 0;
};

}  // namespace ferrolume
