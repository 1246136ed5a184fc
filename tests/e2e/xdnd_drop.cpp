// Drops data onto a running application from outside it, the way a file
// manager or another browser does on X11: it owns the drag selection and
// speaks the XDND protocol to the target window, with no pointer involved.
//
// usage: xdnd_drop CLASS DX DY TYPE DATA
//   CLASS  part of the target's WM_CLASS (the largest viewable window wins)
//   DX DY  the drop point inside that window
//   TYPE   the offered type ("text/uri-list", "text/plain")
//   DATA   the bytes offered for it
// Prints "status accepted|refused" and "finished accepted|refused"; exits 0
// when the target took the drop, 1 when it refused, 2 on any other failure.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Display* dpy = nullptr;

Atom atom(const char* name)
{
    return XInternAtom(dpy, name, False);
}

bool classMatches(Window w, const char* wanted)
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

// The largest viewable window of the class that takes drops, searched below
// the root (window managers put frames between the root and the client).
void findTarget(Window w, const char* wanted, Window& best, long& bestArea)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(dpy, w, &attributes) && attributes.map_state == IsViewable && classMatches(w, wanted)) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, atom("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success && data) {
            const long area = long(attributes.width) * attributes.height;
            if (area > bestArea) {
                best = w;
                bestArea = area;
            }
            XFree(data);
        }
    }
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            findTarget(children[i], wanted, best, bestArea);
        XFree(children);
    }
}

void sendMessage(Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(dpy, target, False, NoEventMask, &event);
    XFlush(dpy);
}

// A server time stamp: the time of a property change on our own window.
Time serverTime(Window own)
{
    XSelectInput(dpy, own, PropertyChangeMask);
    const unsigned char none = 0;
    XChangeProperty(dpy, own, atom("XDND_TIME"), XA_STRING, 8, PropModeAppend, &none, 0);
    XEvent event;
    XWindowEvent(dpy, own, PropertyChangeMask, &event);
    return event.xproperty.time;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: xdnd_drop CLASS DX DY TYPE DATA\n");
        return 2;
    }
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    Window target = 0;
    long area = 0;
    findTarget(root, argv[1], target, area);
    if (!target) {
        std::fprintf(stderr, "no target window\n");
        return 2;
    }
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(dpy, target, root, std::atoi(argv[2]), std::atoi(argv[3]), &x, &y, &child);

    const Window own = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    const Time time = serverTime(own);
    const Atom selection = atom("XdndSelection");
    XSetSelectionOwner(dpy, selection, own, time);
    const Atom offered = atom(argv[4]);
    const std::string data = argv[5];

    sendMessage(target, atom("XdndEnter"), long(own), 5L << 24, long(offered), 0, 0);
    sendMessage(target, atom("XdndPosition"), long(own), 0, (long(x) << 16) | y, long(time),
                long(atom("XdndActionCopy")));

    bool sawStatus = false;
    bool accepted = false;
    bool dropped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!XPending(dpy)) {
            struct timespec pause = {0, 10'000'000};
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == SelectionRequest) {
            // The target asks for the data in the offered type.
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            if (request.target == offered) {
                const Atom property = request.property ? request.property : request.target;
                XChangeProperty(dpy, request.requestor, property, offered, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
                reply.xselection.property = property;
            } else if (request.target == atom("TARGETS")) {
                const Atom targets[] = {atom("TARGETS"), offered};
                XChangeProperty(dpy, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(targets), 2);
                reply.xselection.property = request.property;
            }
            XSendEvent(dpy, request.requestor, False, NoEventMask, &reply);
            XFlush(dpy);
            continue;
        }
        if (event.type != ClientMessage)
            continue;
        if (event.xclient.message_type == atom("XdndStatus") && !dropped) {
            sawStatus = true;
            accepted = event.xclient.data.l[1] & 1;
            std::printf("status %s\n", accepted ? "accepted" : "refused");
            std::fflush(stdout);
            if (!accepted) {
                sendMessage(target, atom("XdndLeave"), long(own), 0, 0, 0, 0);
                return 1;
            }
            sendMessage(target, atom("XdndDrop"), long(own), 0, long(time), 0, 0);
            dropped = true;
        } else if (event.xclient.message_type == atom("XdndFinished")) {
            const bool took = event.xclient.data.l[1] & 1;
            std::printf("finished %s\n", took ? "accepted" : "refused");
            return took ? 0 : 1;
        }
    }
    std::fprintf(stderr, sawStatus ? "no finish\n" : "no status\n");
    return 2;
}
