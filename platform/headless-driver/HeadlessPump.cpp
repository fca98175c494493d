// The headless driver's message pump: one turn of a system's message loop each time a test or tool pumps,
// after the clock moved on by the time it names; and the counts tests watch the windows by.
#include "platform/headless-driver/HeadlessPump.h"
#include "platform/headless-driver/HeadlessDriver.h"
#include "platform/window-model/WindowRegistry.h"

namespace velsa::win32
{

using namespace detail;

int pump(unsigned elapsedMs)
{
    advanceClock(elapsedMs);
    queueDueTimers();
    const int dispatched = dispatchQueued();
    return dispatched + paintInvalid();
}

int windowCount()
{
    std::lock_guard lock(registry().mutex);
    return static_cast<int>(registry().windows.size());
}

int paintCount(HWND handle)
{
    std::lock_guard lock(registry().mutex);
    const Window* w = find(handle);
    return w != nullptr ? w->paints : 0;
}

} // namespace velsa::win32
