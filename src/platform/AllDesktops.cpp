/*
 * Marks a window for all desktops by writing two window-manager properties over Qt's own xcb
 * connection. join() looks up the atoms, replaces the desktop number, then reads the state list
 * and writes it back with the sticky atom added if it was absent. Without an X11 connection, a
 * window or one of the atoms, it returns before changing a property.
 */
#include "platform/AllDesktops.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The desktop number that means "every desktop" in the window-manager hints.
constexpr quint32 kEveryDesktop = 0xFFFFFFFF;

xcb_connection_t* connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The second argument 0 lets the server create a missing atom, so XCB_ATOM_NONE here means the
    // request failed.
    const auto cookie = xcb_intern_atom(c, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return result;
}

std::vector<quint32> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::vector<quint32> values;
    // An absent property answers with format 0, so it gives an empty list, just as a failed
    // request does.
    if (reply && reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes make three values.
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

} // namespace

namespace AllDesktops {

void join(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    // winId() creates the native window if there is none yet, so the properties have something to
    // sit on before the first map.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
    if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &kEveryDesktop);
    // Qt adds its own states (above, stays on top) to this list when it maps
    // the window, keeping what is already there.
    std::vector<quint32> states = property(c, id, state, XCB_ATOM_ATOM);
    if (std::find(states.begin(), states.end(), sticky) == states.end()) {
        states.push_back(sticky);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, quint32(states.size()),
                            states.data());
    }
    // xcb buffers requests and nothing after the last change waits for a reply, so it has to be
    // pushed out here.
    xcb_flush(c);
}

} // namespace AllDesktops
