// The hidden window that brings learned-state changes flagged on the audio thread to the host's
// user-interface thread.
#pragma once

#include "platform/win32/Win32.h"

namespace velsa
{

/** A message-only window of the class "VelsaStateNotifications" whose 100 ms timer calls `onTick(context)`
    on the thread that opened it: the host's user-interface thread, the only one that opens and closes it.
    On Linux the timer runs while the host's run loop drives an open editor, which dispatches the window
    layer's messages; the plug-in covers the time without one itself. */
class NotificationWindow
{
public:
    using Tick = void (*)(void* context);

    NotificationWindow() = default;
    ~NotificationWindow() { close(); }
    NotificationWindow(const NotificationWindow&) = delete;
    NotificationWindow& operator=(const NotificationWindow&) = delete;

    /** Registers the window class with `module` (again on every call: refused harmlessly once it exists),
        creates the window and starts its timer. When the window cannot be created nothing ticks. */
    void open(HINSTANCE module, Tick onTick, void* context) noexcept;

    /** Stops the timer and destroys the window, if there is one. */
    void close() noexcept;

    bool isOpen() const noexcept { return window != nullptr; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window = nullptr; ///< UI thread
    Tick tick = nullptr;
    void* tickContext = nullptr;
};

} // namespace velsa
