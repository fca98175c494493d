// Driving the window layer's headless windows from tests and tools, beyond the message pump: its clock, the
// worker threads that wait on it, the mouse and the keyboard, the monitors, and what each window showed.
// Not available on Windows, where the system does all of this.
#pragma once

#include "platform/headless-driver/HeadlessPump.h"
#include "platform/window-model/Screen.h"

#if !defined(_WIN32)

#include <vector>

namespace velsa::win32
{

// The clock.
/** Advances the layer's clock (QueryPerformanceCounter, SetTimer, waitable timers, wait time-outs) by `ms`,
    signals the waitable timers that came due, then waits like settle(). No message is dispatched. */
void advanceClock(double ms);
/** The layer's clock in milliseconds. */
double clockMs();
/** Waits (in real time, at most two seconds) until every thread that a waitable timer woke has come back to
    a wait, and every new waitable timer has been waited on once: the work the clock's last step caused is
    done and its messages are posted. False on the time-out. */
bool settle();

// Windows and what they showed.
/** A visible, active top-level window standing for the host's window; its procedure is DefWindowProcW. */
HWND createHostWindow(int x, int y, int width, int height);
Picture picture(HWND window);
/** Messages of that kind delivered to the window so far (sent, posted or from the pump). */
int receivedCount(HWND window, UINT message);
/** Messages of that kind waiting in the queue for the window. */
int queuedCount(HWND window, UINT message);
/** Replaces the monitors; the first is the primary one. The default is one 1920 x 1080 monitor whose work
    area ends 40 pixels above its bottom. */
void setMonitors(const std::vector<Monitor>& monitors);

// Input, delivered at once to the window procedures as the system would.
/** Moves the mouse to a screen point: WM_MOUSEMOVE to the capture window or the window under the point,
    WM_MOUSELEAVE (posted) to a tracked window the mouse has left. */
void moveMouse(int x, int y);
/** Left button down at the mouse position: WM_MOUSEACTIVATE and activation for a window that is not the
    capture window, then WM_LBUTTONDOWN, or WM_LBUTTONDBLCLK for a second press within 500 ms and 4 pixels
    on a window whose class has CS_DBLCLKS. */
void pressLeft();
void releaseLeft();
/** Wheel of `delta` (120 per notch) at the mouse position, to the capture window or the window under it. */
void wheel(int delta);
/** The state GetKeyState reports, and the MK_ flags of later mouse messages. */
void setKeyDown(int virtualKey, bool down);
/** WM_KEYDOWN then WM_KEYUP to the focus window (or the active window when nothing has the focus). */
void pressKey(int virtualKey);
/** Releases the button and the keys, the capture (with WM_CAPTURECHANGED) and the leave tracking, and moves
    the mouse far off every window: a clean start for the next test. */
void resetInput();

} // namespace velsa::win32

#endif
