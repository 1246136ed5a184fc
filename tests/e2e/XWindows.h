#pragma once

// Finding the running application's window from another program, for the
// helpers that act on it from outside.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

inline bool classMatches(Display* dpy, Window w, const char* wanted)
{
    XClassHint hint {};
    if (!XGetClassHint(dpy, w, &hint))
        return false;
    const bool match =
        (hint.res_name && strcasestr(hint.res_name, wanted)) || (hint.res_class && strcasestr(hint.res_class, wanted));
    XFree(hint.res_name);
    XFree(hint.res_class);
    return match;
}

// The largest viewable window of the class that `takes` accepts, searched
// below `w` (window managers put frames between the root and the client).
template <typename Takes>
void findLargest(Display* dpy, Window w, const char* wanted, const Takes& takes, Window& best, long& bestArea)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(dpy, w, &attributes) && attributes.map_state == IsViewable && classMatches(dpy, w, wanted)
        && takes(w)) {
        const long area = long(attributes.width) * attributes.height;
        if (area > bestArea) {
            best = w;
            bestArea = area;
        }
    }
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            findLargest(dpy, children[i], wanted, takes, best, bestArea);
        XFree(children);
    }
}
