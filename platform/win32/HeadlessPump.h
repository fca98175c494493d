// Driving the headless window layer from tests and tools (not available on Windows, which has its own loop).
#pragma once

#include "platform/win32/Win32.h"

#if !defined(_WIN32)

namespace velsa::win32
{

/** Advances the layer's clock by `elapsedMs`, queues one WM_TIMER per timer that came due (as Windows
    coalesces), then dispatches every queued message and a WM_PAINT to each invalidated window.
    Returns the number of messages dispatched. Call from the thread that owns the windows. */
int pump(unsigned elapsedMs);

/** Number of live windows. */
int windowCount();

/** WM_PAINT messages dispatched to `window` so far. */
int paintCount(HWND window);

} // namespace velsa::win32

#endif
