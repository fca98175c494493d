// The notification window's message loop as the tests drive it: the headless layer's clock on Linux, the
// thread's real message queue on Windows.
#pragma once

#include "platform/win32/Win32.h"

#if defined(_WIN32)
#include <chrono>
#else
#include "platform/headless-driver/HeadlessPump.h"
#endif

namespace velsa::testhost
{

#if defined(_WIN32)
/** Dispatches this thread's messages for `elapsedMs` milliseconds of real time. */
inline void pump(unsigned elapsedMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(elapsedMs);
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now())
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left) + 1, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
}

/** Number of the plug-in's notification windows (message-only windows of its class) in this process; the
    search also sees those of other processes on the desktop. */
inline int windowCount()
{
    int count = 0;
    for (HWND w = nullptr;
         (w = FindWindowExW(HWND_MESSAGE, w, L"VelsaStateNotifications", nullptr)) != nullptr;)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        count += process == GetCurrentProcessId();
    }
    return count;
}
#else
inline void pump(unsigned elapsedMs)
{
    win32::pump(elapsedMs);
}

inline int windowCount()
{
    return win32::windowCount();
}
#endif

} // namespace velsa::testhost
