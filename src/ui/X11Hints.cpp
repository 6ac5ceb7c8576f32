/*
 * Talks to the X server directly over the connection Qt already holds. Each public function first
 * asks for that connection and returns when there is none, then looks up the atoms it needs by
 * name. Two of them write properties on the window and flush; the third installs an event filter
 * that belongs to its owner and reports changes of one property.
 */
#include "ui/X11Hints.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <xcb/xcb.h>

namespace kolvex::ui {
namespace {

// Null when Qt runs on another platform, where the native interface does not exist.
xcb_connection_t* x11Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's answer. The 0 asks it to create an atom it does not know yet, so
// XCB_ATOM_NONE here means that no reply came.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, length, name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // xcb hands the reply over to the caller, to be released with free; free accepts null.
    std::free(reply);
    return found;
}

// A child of its owner, so it is deleted with it and then leaves the application's filters. It
// keeps only a reference to the window, which must therefore live as long as the owner.
class FrameExtentsWatch : public QObject, public QAbstractNativeEventFilter {
public:
    FrameExtentsWatch(QObject& owner, const QWidget& window, xcb_atom_t extents,
                      std::function<void()> changed)
        : QObject(&owner), window_(window), extents_(extents), changed_(std::move(changed)) {
        qGuiApp->installNativeEventFilter(this);
    }
    ~FrameExtentsWatch() override { qGuiApp->removeNativeEventFilter(this); }
    FrameExtentsWatch(const FrameExtentsWatch&) = delete;
    FrameExtentsWatch& operator=(const FrameExtentsWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
        // The message is an xcb event only under this type name; the casts below rely on it.
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client, so it is masked off: 156 and 28 are
        // both a property change.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        // internalWinId, unlike winId, does not create a native window from inside the filter.
        if (notify->atom == extents_ && notify->window == window_.internalWinId()) {
            // Qt takes the event after this filter: the frame is new only then.
            QMetaObject::invokeMethod(
                this, [this] { changed_(); }, Qt::QueuedConnection);
        }
        // False in every case, so that Qt still handles the event itself.
        return false;
    }

private:
    const QWidget& window_;
    xcb_atom_t extents_;
    std::function<void()> changed_;
};

} // namespace

void keepTitleEmpty(QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        return;
    }
    // winId creates the native window if there is none yet, so the properties have something to be
    // set on.
    const auto native = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t netName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, netName, utf8, 8, 0, "");
    }
    // The older name property is emptied as well, for window managers that read it; its atoms are
    // predefined and need no lookup.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 0, "");
    // xcb only queues requests; the flush sends them now.
    xcb_flush(connection);
}

void skipTaskBar(QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        return;
    }
    const auto native = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) {
        return;
    }
    // Before the window is mapped its state is this property; Qt adds its own states to it when
    // it maps the window.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, native, state, XCB_ATOM_ATOM, 32, 1,
                        &skip);
    xcb_flush(connection);
}

// When the atom cannot be had, nothing is installed and changed is never called.
void onFrameExtents(QObject& owner, const QWidget& window, std::function<void()> changed) {
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        return;
    }
    const xcb_atom_t extents = atom(connection, "_NET_FRAME_EXTENTS");
    if (extents != XCB_ATOM_NONE) {
        // Not leaked: the owner, as its parent, deletes it.
        new FrameExtentsWatch(owner, window, extents, std::move(changed));
    }
}

} // namespace kolvex::ui
