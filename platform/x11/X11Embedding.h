// The window layer inside a Linux host: the host's X11 window becomes a parent for CreateWindowExW, and the
// windows made in it (and the popups they own) are real X windows, driven from the host's run loop.
// Headless windows stay headless; which one a window is follows from its parent. Linux only.
#pragma once

#include "platform/win32/Win32.h"

#if !defined(_WIN32)

#include <cstdint>

namespace velsa::win32::x11
{

/** Opens a connection of our own to the X server of $DISPLAY and returns a window of the layer standing for
    the host's X window `id`: a child made in it is an X child window of `id`, a popup it owns an
    override-redirect window on the root. Null when no display opens or no such window exists. From the
    first host window on, the layer's clock runs in real time. UI thread, like every call here. */
HWND openHostWindow(std::uintptr_t id);

/** Destroys what is left of our windows in it and closes the connection; the host's window stays. */
void closeHostWindow(HWND host);

/** The connection's file descriptor, for the host's run loop; -1 for anything but a host window. */
int connectionFd(HWND host);

/** One turn of the message loop for a host window: delivers every event waiting on its connection as window
    messages, then the timers that came due and the posted messages, paints what is invalid and visible, and
    sends what was drawn to the server. */
void dispatch(HWND host);

/** The opaque 0xAARRGGBB colour a layered popup is shown on where no compositing manager blends it with
    what lies below. Nothing for a headless window. */
void setOpaqueBackdrop(HWND popup, std::uint32_t colour);

} // namespace velsa::win32::x11

#endif
