#pragma once

// Finding a running application's window from outside it, for the helpers
// that drive it under Xvfb.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <functional>

namespace X11Windows {

inline bool classMatches(Display* dpy, Window w, const char* wanted)
{
    XClassHint hint{};
    if (!XGetClassHint(dpy, w, &hint))
        return false;
    const bool match = (hint.res_name && strcasestr(hint.res_name, wanted))
                       || (hint.res_class && strcasestr(hint.res_class, wanted));
    XFree(hint.res_name);
    XFree(hint.res_class);
    return match;
}

// The largest viewable window below w whose WM_CLASS holds `wanted` and that
// `accept` takes (window managers put frames between the root and the
// client, so the whole tree is searched); 0 when there is none.
inline Window largest(Display* dpy, Window w, const char* wanted, const std::function<bool(Window)>& accept)
{
    Window best = 0;
    long bestArea = 0;
    const std::function<void(Window)> visit = [&](Window at) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(dpy, at, &attributes) && attributes.map_state == IsViewable
            && classMatches(dpy, at, wanted) && accept(at)) {
            const long area = long(attributes.width) * attributes.height;
            if (area > bestArea) {
                best = at;
                bestArea = area;
            }
        }
        Window root, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy, at, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i)
                visit(children[i]);
            XFree(children);
        }
    };
    visit(w);
    return best;
}

} // namespace X11Windows
