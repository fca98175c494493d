// Driving the window layer's headless windows from tests and tools (not available on Windows, which has its
// own loop). HeadlessDriver.h adds the clock, input and what windows showed.
#pragma once

#include "platform/win32/Win32.h"

#if !defined(_WIN32)

namespace velsa::win32
{

/** Advances the layer's clock by `elapsedMs` (waking the waitable timers that came due and waiting for the
    threads they woke), queues one WM_TIMER per window timer that came due (as Windows coalesces), then
    dispatches every queued message and a WM_PAINT to each invalidated window that is visible and not inside a
    minimised window. Returns the number of messages dispatched. Call from the thread that owns the windows.
 */
int pump(unsigned elapsedMs);

/** Number of live windows. */
int windowCount();

/** WM_PAINT messages dispatched to `window` so far. */
int paintCount(HWND window);

} // namespace velsa::win32

#endif
