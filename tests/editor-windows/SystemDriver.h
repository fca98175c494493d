// Driving real Win32 windows from the editor tests, under the same names the headless layer's driver has on
// Linux, so that one test source runs on both: real time instead of a stepped clock, input sent through
// SendInput (the system routes it, captures it, makes double clicks and leave notifications), and pictures
// read back from a window device context or, for layered popups, from the screen.
#pragma once

#include "platform/win32/Win32.h"

#if defined(_WIN32)

#include <cstdint>
#include <vector>

namespace velsa::win32
{

/** What a window shows now: its client area (or, for a layered window, its whole rectangle on the screen)
    as 32-bit words 0x00RRGGBB, rows top down. */
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    int updates = 0; ///< WM_PAINT messages the window has handled so far
    POINT origin{};  ///< screen position of the picture's top-left pixel
};

/** Milliseconds of the high-resolution clock. */
double clockMs();
/** Dispatches every message of this thread for `elapsedMs` of real time, at least one pass over the queue;
    returns the number of messages dispatched. */
int pump(unsigned elapsedMs);
/** Milliseconds of real time this thread has spent handling the messages pump dispatched, so far. */
double busyMs();

/** A visible top-level popup window standing for the host's window, made the foreground window with the
    keyboard focus; its procedure is DefWindowProcW. */
HWND createHostWindow(int x, int y, int width, int height);
Picture picture(HWND window);
/** Live windows of this thread, children included. */
int windowCount();
/** Messages of that kind delivered to the window so far (sent, or posted and taken from the queue). */
int receivedCount(HWND window, UINT message);
int paintCount(HWND window);

// Input through SendInput. Each call returns once the messages it caused have been dispatched.
void moveMouse(int x, int y);
void pressLeft();
void releaseLeft();
/** Wheel of `delta` (120 per notch). */
void wheel(int delta);
void setKeyDown(int virtualKey, bool down);
void pressKey(int virtualKey);
/** Releases the button, Shift and the capture, and moves the mouse off every window. */
void resetInput();

} // namespace velsa::win32

#endif
