/*
 * Turns a window's timer messages into calls of a plain callback. open passes the object's address
 * to the window, windowProc stores it during creation and reads it back at WM_TIMER to find the
 * callback. The object must therefore outlive its window, which the destructor ensures by closing
 * it.
 */
#include "plugin/NotificationWindow.h"

namespace velsa
{
namespace
{
constexpr const wchar_t* className = L"VelsaStateNotifications";
constexpr UINT_PTR timerId = 1;
constexpr UINT periodMs = 100;
} // namespace

void NotificationWindow::open(HINSTANCE module, Tick onTick, void* context) noexcept
{
    // A second open replaces the first window; otherwise its handle would be lost while its timer
    // went on ticking.
    close();
    tick = onTick;
    tickContext = context;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass); // fails harmlessly when the class exists
    window = CreateWindowExW(0, className, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this);
    if (window != nullptr)
        SetTimer(window, timerId, periodMs, nullptr);
}

void NotificationWindow::close() noexcept
{
    if (window == nullptr)
        return;
    KillTimer(window, timerId);
    DestroyWindow(window);
    window = nullptr;
}

LRESULT CALLBACK NotificationWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_TIMER)
        if (auto* self = reinterpret_cast<NotificationWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        {
            // The callback must not be null, since it is called unchecked.
            self->tick(self->tickContext);
            return 0;
        }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace velsa
