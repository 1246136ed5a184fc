// Clicks into a running application and types, the way a person at the
// keyboard does on X11: real pointer and key events through the server's
// XTEST extension, so the application sees nothing different from a user.
//
// usage: xtest_type CLASS DX DY TEXT
//   CLASS  part of the target's WM_CLASS (the largest viewable window wins)
//   DX DY  where to click inside that window; "-" "-" types without a click
//   TEXT   the characters to type after the click (printable ASCII but
//          braces); a named key is written in braces, with the modifiers
//          held before it: "{Return}", "{KP_Enter}", "{shift+Return}",
//          "{ctrl+End}", "{ctrl+shift+z}" (X key names)
// Exits 0 when done, 2 when there is no display, no XTEST or no such window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>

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
    // Presses a key with the given modifiers held.
    const auto press = [&](KeyCode code, bool shift, bool control) {
        if (control)
            XTestFakeKeyEvent(dpy, controlCode, True, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(dpy, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(dpy, shiftCode, False, CurrentTime);
        if (control)
            XTestFakeKeyEvent(dpy, controlCode, False, CurrentTime);
        settle();
    };
    for (const char* c = argv[4]; *c; ++c) {
        if (*c == '{' && std::strchr(c, '}')) {
            const char* end = std::strchr(c, '}');
            bool shift = false;
            bool control = false;
            const char* name = c + 1;
            for (;;) {
                if (std::strncmp(name, "ctrl+", 5) == 0) {
                    control = true;
                    name += 5;
                } else if (std::strncmp(name, "shift+", 6) == 0) {
                    shift = true;
                    name += 6;
                } else {
                    break;
                }
            }
            char key[64] = {};
            std::strncpy(key, name, std::min<size_t>(sizeof key - 1, size_t(end - name)));
            const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(key));
            if (!code) {
                std::fprintf(stderr, "no key named %s\n", key);
                return 2;
            }
            press(code, shift, control);
            c = end;
            continue;
        }
        // Printable ASCII has the character's own key symbol; one that is
        // not its key's first is typed with Shift, as a person would.
        const KeySym sym = KeySym(static_cast<unsigned char>(*c));
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        if (!code) {
            std::fprintf(stderr, "no key for '%c'\n", *c);
            return 2;
        }
        press(code, XkbKeycodeToKeysym(dpy, code, 0, 0) != sym, false);
    }
    XCloseDisplay(dpy);
    return 0;
}
