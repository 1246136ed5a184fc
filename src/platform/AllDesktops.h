#pragma once

class QWindow;

// A tray panel belongs to the tray, not to one virtual desktop: switching
// desktops must not take it away. On X11 the window is marked for every
// desktop (_NET_WM_DESKTOP all, _NET_WM_STATE_STICKY) while it is still
// unmapped, which is when window managers read those hints. Elsewhere (Wayland
// compositors place such windows themselves, offscreen has no desktops) this
// does nothing.
namespace AllDesktops {

// Call before every map: a window manager drops the state of a window that
// was withdrawn.
void join(QWindow* window);

} // namespace AllDesktops
