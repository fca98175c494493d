// Inside the headless window layer: the window registry its sources share. Not for callers of the layer.
#pragma once

#include "platform/win32/HeadlessDriver.h"

#if !defined(_WIN32)

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velsa::win32::detail
{

/** 100 ns ticks of the layer's clock per millisecond. */
inline constexpr std::int64_t ticksPerMs = 10000;

struct WindowClass
{
    std::wstring name;
    WNDPROC procedure;
    HINSTANCE instance;
    UINT style;
};

struct Timer
{
    UINT_PTR id;
    std::int64_t period; ///< ticks
    std::int64_t due;    ///< ticks
};

struct Window
{
    WNDPROC procedure = nullptr;
    UINT classStyle = 0;
    std::wstring className;
    std::wstring title;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr; ///< WS_CHILD windows: the window whose client area holds this one
    HWND owner = nullptr;  ///< owned top-level windows: the owner's top-level window
    bool messageOnly = false;
    RECT rect{}; ///< in the parent's client coordinates, or on the screen for top-level windows
    bool minimised = false;
    LONG_PTR userData = 0;
    bool invalid = false;
    bool erase = false;
    bool destroying = false;
    int paints = 0;
    std::vector<Timer> timers;
    std::map<UINT, int> received;
    Picture picture;
};

struct Message
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Mouse
{
    POINT position{-10000, -10000};
    bool leftDown = false;
    HWND lastPressWindow = nullptr;
    POINT lastPressPoint{};
    std::int64_t lastPressTicks = 0;
    bool lastPressCounts = false; ///< the last press may start a double click
};

// One registry for the whole process. The recursive mutex guards the data only: it is never held while a
// window procedure runs, so procedures may call back into the layer and other threads may post meanwhile.
struct Registry
{
    std::recursive_mutex mutex;
    std::vector<WindowClass> classes;
    std::list<std::unique_ptr<Window>> windows; ///< in creation order, which is also the z-order upwards
    std::vector<Message> queue;
    HWND capture = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND tracked = nullptr; ///< window waiting for WM_MOUSELEAVE
    bool keys[256] = {};
    Mouse mouse;
    std::vector<Monitor> monitors{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};
};

Registry& registry();

inline HWND handleOf(const Window* w)
{
    return reinterpret_cast<HWND>(const_cast<Window*>(w));
}

/** The live window of that handle or null; callers hold the mutex. */
Window* find(HWND handle);

/** Calls the window's procedure without holding the mutex; 0 for a window that does not exist. */
LRESULT deliver(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

/** Screen position of the window's client origin; callers hold the mutex. */
POINT clientOrigin(const Window& w);

/** Makes `root` (a top-level window or null) the active window: WM_ACTIVATE to the old and the new one, then
    the focus moves to `root` unless it already lies inside it. */
void activate(HWND root, int how);

/** The layer's clock in ticks (100 ns); any thread. */
std::int64_t clockTicks();

} // namespace velsa::win32::detail

#endif
