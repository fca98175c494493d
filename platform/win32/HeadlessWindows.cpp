/*
 * Emulates a small part of the Win32 window API in memory on platforms other than Windows. Windows
 * live in one process-wide registry, and a handle is the address of its Window, looked up there
 * before use. Sent messages reach the window procedure at once through deliver, while posted ones
 * and due timers wait in a queue until pump moves the clock on and empties it. The registry's
 * mutex stays locked while procedures run, so calls from other threads wait until the outermost
 * call returns.
 */
#include "platform/win32/HeadlessPump.h"

#if !defined(_WIN32)

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

struct WindowClass
{
    std::wstring name;
    WNDPROC procedure;
    HINSTANCE instance;
};

struct Timer
{
    UINT_PTR id;
    unsigned period;
    unsigned long long due;
};

struct Window
{
    WNDPROC procedure;
    LONG_PTR userData = 0;
    bool invalid = false;
    bool destroying = false;
    int paints = 0;
    std::vector<Timer> timers;
};

struct Message
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// One registry for the whole process; the recursive mutex lets procedures call back into the layer.
struct Registry
{
    std::recursive_mutex mutex;
    std::vector<WindowClass> classes;
    // Each window is a separate heap object, so its address, and with it the handle, stays the
    // same while others come and go.
    std::list<std::unique_ptr<Window>> windows;
    std::vector<Message> queue;
    // Milliseconds, advanced only by pump; real time passing makes no timer due.
    unsigned long long now = 0;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Compares addresses without dereferencing the handle, so null or an unknown handle gives null.
// Callers hold the mutex, and look a window up again after a procedure has run, since that may
// have destroyed it.
Window* find(HWND handle)
{
    for (auto& w : registry().windows)
        if (reinterpret_cast<HWND>(w.get()) == handle)
            return w.get();
    return nullptr;
}

// The registered class of that name, or the registry's end; callers hold the mutex.
std::vector<WindowClass>::iterator findClass(LPCWSTR className)
{
    auto& classes = registry().classes;
    // The null test comes first because comparing a wstring with a null pointer is undefined; a
    // null name matches no class.
    return std::find_if(classes.begin(), classes.end(),
                        [&](const WindowClass& c) { return className && c.name == className; });
}

LRESULT deliver(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = find(handle);
    if (w == nullptr)
        return 0;
    if (message == WM_PAINT)
        ++w->paints;
    // The window is not touched after this call, as the procedure may destroy it.
    return w->procedure(handle, message, wParam, lParam);
}

} // namespace

ATOM RegisterClassW(const WNDCLASSW* windowClass)
{
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr)
        return 0;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (findClass(windowClass->lpszClassName) != r.classes.end())
        return 0;
    r.classes.push_back({windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->hInstance});
    return static_cast<ATOM>(0xC000 + r.classes.size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = findClass(className);
    if (it == r.classes.end())
        return FALSE;
    r.classes.erase(it);
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, void* menu, HINSTANCE instance, LPVOID param)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = findClass(className);
    if (it == r.classes.end())
        return nullptr;
    auto window = std::make_unique<Window>();
    // The procedure is copied, so the window keeps working after its class is unregistered.
    window->procedure = it->procedure;
    const HWND handle = reinterpret_cast<HWND>(window.get());
    // Registered before the creation messages go out, because deliver and any call the procedure
    // makes with this handle must already find the window.
    r.windows.push_back(std::move(window));

    // The initialisers follow the field order of CREATESTRUCTW, with height before width and y
    // before x. The structure lives on this stack frame, so a procedure may use the pointer only
    // during the two creation messages.
    CREATESTRUCTW create{param,      instance,  menu,   parent, height, width, y, x, static_cast<long>(style),
                         windowName, className, exStyle};
    const auto createParam = reinterpret_cast<LPARAM>(&create);
    // Refusing WM_NCCREATE with 0 skips WM_CREATE. Either refusal destroys the window, so the
    // procedure still receives WM_DESTROY and WM_NCDESTROY.
    if (deliver(handle, WM_NCCREATE, 0, createParam) == 0 || deliver(handle, WM_CREATE, 0, createParam) == -1)
    {
        DestroyWindow(handle);
        return nullptr;
    }
    return handle;
}

BOOL DestroyWindow(HWND handle)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(handle);
    if (w == nullptr || w->destroying)
        return FALSE;
    // Set before the messages so that a procedure calling DestroyWindow again gets FALSE instead
    // of recursing. The window stays registered during both messages, and its user data can still
    // be read.
    w->destroying = true;
    deliver(handle, WM_DESTROY, 0, 0);
    deliver(handle, WM_NCDESTROY, 0, 0);
    // Comes after the messages, so it also drops whatever the procedure posted to its own window
    // while being destroyed.
    std::erase_if(r.queue, [&](const Message& m) { return m.window == handle; });
    r.windows.remove_if([&](const std::unique_ptr<Window>& p) { return p.get() == w; });
    return TRUE;
}

BOOL IsWindow(HWND handle)
{
    std::lock_guard lock(registry().mutex);
    return find(handle) != nullptr ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM, LPARAM)
{
    // Default processing: creation proceeds; a paint validates the window.
    if (message == WM_NCCREATE)
        return TRUE;
    if (message == WM_PAINT)
    {
        std::lock_guard lock(registry().mutex);
        if (Window* w = find(handle))
            w->invalid = false;
    }
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    // Only the user data slot is kept. A return of 0 can mean a failure or a previous value of 0.
    if (w == nullptr || index != GWLP_USERDATA)
        return 0;
    const LONG_PTR previous = w->userData;
    w->userData = value;
    return previous;
}

LONG_PTR GetWindowLongPtrW(HWND handle, int index)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    return w != nullptr && index == GWLP_USERDATA ? w->userData : 0;
}

UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT elapseMs, TIMERPROC)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(handle);
    if (w == nullptr)
        return 0;
    // Periods below 10 ms are raised to 10, which also keeps the catch-up loop in pump finite: a
    // period of 0 would never move the due time on.
    const unsigned period = std::max(10u, elapseMs);
    for (auto& t : w->timers)
        if (t.id == id)
        {
            // Setting an existing ID again restarts its period from the current clock instead of
            // adding a second timer.
            t = {id, period, r.now + period};
            return id;
        }
    w->timers.push_back({id, period, r.now + period});
    return id;
}

BOOL KillTimer(HWND handle, UINT_PTR id)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(handle);
    if (w == nullptr)
        return FALSE;
    const auto removed = std::erase_if(w->timers, [&](const Timer& t) { return t.id == id; });
    // A WM_TIMER already queued is withdrawn too, so the procedure gets no tick from before the
    // kill.
    std::erase_if(r.queue, [&](const Message& m)
                  { return m.window == handle && m.message == WM_TIMER && m.wParam == id; });
    return removed > 0 ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND handle, const RECT*, BOOL)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    if (w == nullptr)
        return FALSE;
    w->invalid = true;
    return TRUE;
}

BOOL PostMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (find(handle) == nullptr)
        return FALSE;
    r.queue.push_back({handle, message, wParam, lParam});
    return TRUE;
}

LRESULT SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(registry().mutex);
    // Bypasses the queue, so a sent message overtakes those posted earlier.
    return deliver(handle, message, wParam, lParam);
}

namespace velsa::win32
{

int pump(unsigned elapsedMs)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.now += elapsedMs;
    // Ticks are queued behind messages posted before this call, and a timer due exactly now counts
    // as due.
    for (auto& w : r.windows)
        for (auto& t : w->timers)
            if (t.due <= r.now)
            {
                r.queue.push_back({reinterpret_cast<HWND>(w.get()), WM_TIMER, t.id, 0});
                // Skips missed periods, so one pump queues one tick per timer. With period 10, due
                // 10 and a clock of 35, due moves through 20 and 30 to 40.
                while (t.due <= r.now)
                    t.due += t.period;
            }
    int dispatched = 0;
    while (!r.queue.empty())
    {
        // Copied and removed before delivery, because the procedure may post to or erase from the
        // queue. Messages posted meanwhile are dispatched in this same loop.
        const Message m = r.queue.front();
        r.queue.erase(r.queue.begin());
        deliver(m.window, m.message, m.wParam, m.lParam);
        ++dispatched;
    }
    // Handles are collected first, since a paint may create or destroy windows and so change the
    // list. One destroyed before its turn is skipped by deliver but still counted.
    std::vector<HWND> invalid;
    for (auto& w : r.windows)
        if (w->invalid)
            invalid.push_back(reinterpret_cast<HWND>(w.get()));
    for (HWND h : invalid)
    {
        deliver(h, WM_PAINT, 0, 0);
        // Clears the flag for procedures that handle WM_PAINT without passing it to
        // DefWindowProcW; otherwise the window would be painted again on the next pump.
        if (Window* w = find(h))
            w->invalid = false;
        ++dispatched;
    }
    return dispatched;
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

#endif
