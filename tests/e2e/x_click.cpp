// Clicks into a running application from outside it, with no pointer
// device involved: a press and a release of the left button sent to the
// target window as X events.
//
// usage: x_click CLASS DX DY
//   CLASS  part of the target's WM_CLASS (the largest viewable window wins)
//   DX DY  the point inside that window
// Exits 0 once the click is sent, 2 when there is no display or no window.
#include "X11Windows.h"

#include <cstdio>
#include <cstdlib>

namespace {

Display* dpy = nullptr;

void sendButton(Window target, int type, int x, int y, int rootX, int rootY)
{
    XEvent event {};
    event.xbutton.type = type;
    event.xbutton.display = dpy;
    event.xbutton.window = target;
    event.xbutton.root = DefaultRootWindow(dpy);
    event.xbutton.time = CurrentTime;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.x_root = rootX;
    event.xbutton.y_root = rootY;
    event.xbutton.button = Button1;
    event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    event.xbutton.same_screen = True;
    XSendEvent(dpy, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush(dpy);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: x_click CLASS DX DY\n");
        return 2;
    }
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    const Window target = X11Windows::largest(dpy, DefaultRootWindow(dpy), argv[1], [](Window) { return true; });
    if (!target) {
        std::fprintf(stderr, "no target window\n");
        return 2;
    }
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    Window child;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(dpy, target, DefaultRootWindow(dpy), x, y, &rootX, &rootY, &child);
    sendButton(target, ButtonPress, x, y, rootX, rootY);
    sendButton(target, ButtonRelease, x, y, rootX, rootY);
    XCloseDisplay(dpy);
    return 0;
}
