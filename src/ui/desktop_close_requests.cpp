/*
 * Catches the window manager's close message at the level of raw X11 events. The constructor looks
 * up the two atoms that identify it and installs the filter, but only when Qt runs on xcb. Each
 * native event is then matched against the atoms and the window, and a match is taken over only
 * while a modal window is open.
 */
#include "ui/desktop_close_requests.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ferrolume {

namespace {

xcb_connection_t* x11_connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Waits for the server's reply, so it is called only at construction. The 0 asks the server to
// create the atom if it does not exist yet. The reply is allocated with malloc and must be freed;
// without one the result is 0.
std::uint32_t intern_atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : 0;
}

}  // namespace

DesktopCloseRequests::DesktopCloseRequests(QWidget* window) : QObject(window), window_(window) {
    if (xcb_connection_t* connection = x11_connection()) {
        wm_protocols_ = intern_atom(connection, "WM_PROTOCOLS");
        wm_delete_window_ = intern_atom(connection, "WM_DELETE_WINDOW");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

// The application object may already be gone at shutdown. Removing a filter that was never
// installed does nothing.
DesktopCloseRequests::~DesktopCloseRequests() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool DesktopCloseRequests::is_close_request_for_window(const void* message) const {
    // The mask drops the sent-by-client bit: 161 & 0x7f gives 33, which is XCB_CLIENT_MESSAGE.
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as window managers do.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client_message = static_cast<const xcb_client_message_event_t*>(message);
    // data32 is meaningful only in format 32. internalWinId reads the id without creating a native
    // window, as winId would.
    return wm_protocols_ != 0 && client_message->format == 32 &&
           client_message->type == wm_protocols_ &&
           client_message->data.data32[0] == wm_delete_window_ && window_ &&
           client_message->window == window_->internalWinId();
}

bool DesktopCloseRequests::nativeEventFilter(const QByteArray& event_type, void* message,
                                             qintptr* /*result*/) {
    // The type is compared first because `message` may be cast to an xcb event only under that
    // name.
    if (event_type != "xcb_generic_event_t" || !is_close_request_for_window(message))
        return false;
    // Not blocked: Qt delivers the close event itself.
    if (QGuiApplication::modalWindow() == nullptr)
        return false;
    // From the event loop, not from inside the reading of X11 events: the
    // closing ends the dialogs' own loops.
    QMetaObject::invokeMethod(
        window_,
        [window = window_] {
            if (window)
                window->close();
        },
        Qt::QueuedConnection);
    // True keeps the message from Qt, so the window is closed once, by the queued call.
    return true;
}

}  // namespace ferrolume
