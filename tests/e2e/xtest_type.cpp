// Clicks into a running application and types, the way a person at the
// keyboard does on X11: real pointer and key events through the server's
// XTEST extension, so the application sees nothing different from a user.
//
// usage: xtest_type CLASS DX DY TEXT
//   CLASS  part of the target's WM_CLASS (the largest viewable window wins)
//   DX DY  where to click inside that window; "-" "-" types without a click
//   TEXT   the characters to type after the click (letters, digits, spaces);
//          a key with Control held is written in braces, "{ctrl+End}",
//          "{ctrl+a}" (an X key name after the plus)
// Exits 0 when done, 2 when there is no display, no XTEST or no such window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "X11Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

Display* dpy = nullptr;

void settle()
{
    XSync(dpy, False);
    usleep(30'000);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: xtest_type CLASS DX DY TEXT\n");
        return 2;
    }
    dpy = XOpenDisplay(nullptr);
    int event, error, major, minor;
    if (!dpy || !XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "no display with XTEST\n");
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    const Window target = X11Windows::largest(dpy, root, argv[1], [](Window) { return true; });
    if (!target) {
        std::fprintf(stderr, "no target window\n");
        return 2;
    }
    if (std::strcmp(argv[2], "-") != 0) {
        Window child;
        int x = 0, y = 0;
        XTranslateCoordinates(dpy, target, root, std::atoi(argv[2]), std::atoi(argv[3]), &x, &y, &child);
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        settle();
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        settle();
    }
    const KeyCode shiftCode = XKeysymToKeycode(dpy, XK_Shift_L);
    const KeyCode controlCode = XKeysymToKeycode(dpy, XK_Control_L);
    for (const char* c = argv[4]; *c; ++c) {
        if (std::strncmp(c, "{ctrl+", 6) == 0 && std::strchr(c, '}')) {
            const char* end = std::strchr(c, '}');
            char name[64] = {};
            std::strncpy(name, c + 6, std::min<size_t>(sizeof name - 1, size_t(end - c - 6)));
            const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(name));
            if (!code) {
                std::fprintf(stderr, "no key named %s\n", name);
                return 2;
            }
            XTestFakeKeyEvent(dpy, controlCode, True, CurrentTime);
            XTestFakeKeyEvent(dpy, code, True, CurrentTime);
            XTestFakeKeyEvent(dpy, code, False, CurrentTime);
            XTestFakeKeyEvent(dpy, controlCode, False, CurrentTime);
            settle();
            c = end;
            continue;
        }
        const char name[2] = {*c, 0};
        const KeySym sym = *c == ' ' ? XK_space : XStringToKeysym(name);
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        if (!code) {
            std::fprintf(stderr, "no key for '%c'\n", *c);
            return 2;
        }
        // Upper-case letters are typed with Shift, as a person would.
        const bool shift = *c >= 'A' && *c <= 'Z';
        if (shift)
            XTestFakeKeyEvent(dpy, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(dpy, shiftCode, False, CurrentTime);
        settle();
    }
    XCloseDisplay(dpy);
    return 0;
}
