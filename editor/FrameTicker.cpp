// The repaint ticker: one thread per open editor, asleep on a waitable timer between ticks. It touches only
// its own handles and flags and posts messages, so it never waits for the user-interface thread.
#include "editor/FrameTicker.h"

#include "editor/EditorWindow.h"

#include <algorithm>
#include <system_error>

namespace velsa
{

namespace
{

constexpr double fastPeriodMs = 1000.0 / 60.0;
constexpr double idlePeriodMs = 100.0;

} // namespace

bool FrameTicker::start(HWND target)
{
    stop();
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    // Systems before Windows 10 1803 have no high-resolution timers.
    if (timer == nullptr)
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (stopEvent == nullptr || timer == nullptr)
    {
        closeHandles();
        return false;
    }
    pending = false;
    active = true;
    try
    {
        thread = std::thread([this, target] { run(target); });
    }
    catch (const std::system_error&)
    {
        SetEvent(stopEvent);
        closeHandles();
        return false;
    }
    return true;
}

void FrameTicker::stop()
{
#if !defined(_WIN32)
    leaveRunLoop();
#endif
    if (stopEvent != nullptr)
        SetEvent(stopEvent);
    if (thread.joinable())
        thread.join();
    closeHandles();
    pending = false;
}

void FrameTicker::closeHandles()
{
    if (timer != nullptr)
    {
        CancelWaitableTimer(timer);
        CloseHandle(timer);
        timer = nullptr;
    }
    if (stopEvent != nullptr)
    {
        CloseHandle(stopEvent);
        stopEvent = nullptr;
    }
}

void FrameTicker::run(HWND target)
{
    double next = editorClockMs();
    for (;;)
    {
        const double period = active.load() ? fastPeriodMs : idlePeriodMs;
        const double now = editorClockMs();
        next += period;
        if (now >= next)
            next = now + period; // late ticks are not caught up
        LARGE_INTEGER due;
        due.QuadPart = -std::max<LONGLONG>(1, static_cast<LONGLONG>((next - now) * 10000.0));
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) == FALSE)
            return;
        const HANDLE handles[2] = {stopEvent, timer};
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return;
        // At most one tick message is ever queued: a slow frame never piles them up.
        if (pending.exchange(true))
            continue;
        if (PostMessageW(target, editor_window::tickMessage, 0, 0) == FALSE)
            pending = false;
    }
}

} // namespace velsa
