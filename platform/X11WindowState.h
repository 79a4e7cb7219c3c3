#pragma once

class QWindow;

namespace platform {

// EWMH window state the toolkit does not expose. Every call does nothing off X11.
namespace x11 {

// Keeps the window out of taskbars and pagers. Qt rewrites _NET_WM_STATE whenever it shows a
// window, so this is sent again after every show.
void skipTaskbarAndPager(QWindow *window);

// Puts the window on every workspace: sticky, and on the all-desktops index. Qt rewrites both on
// show as it does _NET_WM_STATE, so this too is sent again after every show.
void showOnAllDesktops(QWindow *window);

// Adds or removes the "above other windows" state without unmapping, moving or resizing.
void setAbove(QWindow *window, bool above);

bool isX11();

} // namespace x11
} // namespace platform
