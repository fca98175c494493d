// Inside the window layer: the window model's registry and the steps that the model, the headless driver and
// the X11 back end share, and what the model asks of its X11 back end for windows that live on an X server.
// Not for callers of the layer.
#pragma once

#include "platform/window-model/Screen.h"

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
    HCURSOR cursor;
};

struct Timer
{
    UINT_PTR id;
    std::int64_t period; ///< ticks
    std::int64_t due;    ///< ticks
};

struct X11Window; // platform/x11/X11Backend.h
class X11Hooks;

struct Window
{
    WNDPROC procedure = nullptr;
    UINT classStyle = 0;
    HCURSOR classCursor = nullptr;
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
    X11Window* x11 = nullptr; ///< set for the windows of an X11 host (platform/x11/); null for headless ones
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
    X11Hooks* x11 = nullptr; ///< the X11 back end, from its first host window on; null without one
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
/** From now on the clock runs with the system's monotonic clock, on from the value it has: a process that
    embeds windows in an X11 host is called in real time, not by a driver. Any thread; once is enough. */
void followSystemClock();
/** The driver's step of time: moves the clock on by `step` ticks and signals the waitable timers that came
    due. Any thread. */
void stepClock(std::int64_t step);
/** What the driver's settle() waits for, on the kernel objects: every thread that a waitable timer woke is
    back in a wait, and every new waitable timer has been waited on once. False after two seconds. */
bool settleWaits();

/** The top-level window of `handle` (itself for one); callers hold the mutex. */
HWND rootOf(HWND handle);
/** The window and every parent up to its top-level window are shown; callers hold the mutex. */
bool visible(const Window* w);
/** Moves the keyboard focus: WM_KILLFOCUS to the old window, WM_SETFOCUS to the new one. */
void moveFocus(HWND to);

// The message loop's steps, shared by the driver's pump and the X11 back end's dispatch. Call them on the
// thread that owns the windows, without holding the mutex.
/** Queues one WM_TIMER per window timer that came due by the clock. */
void queueDueTimers();
/** Delivers queued messages until the queue is empty; returns how many. */
int dispatchQueued();
/** Sends WM_PAINT to every invalid window that is visible and not inside a minimised window. */
int paintInvalid();

/** What the model asks of its X11 back end (platform/x11/), which installs itself in the registry with its
    first host window. The model calls it for the windows whose `x11` is set, or whose parent or owner lives
    on an X server, and from then on for every change of capture or focus and for the monitors. Callers hold
    the mutex. */
class X11Hooks
{
public:
    /** Creates the X window of `w`, a new child or owned popup of an X11 host's window; false on failure. */
    virtual bool create(Window& w, HWND handle) = 0;
    /** Destroys the X window (never the host's own) and frees the back end's part of `w`. */
    virtual void destroy(Window& w) = 0;
    /** Brings the X window's geometry and mapping in line with the model after a change. */
    virtual void sync(Window& w) = 0;
    /** Whether the X server shows the window: mapped, viewable and not fully covered. */
    virtual bool shown(const Window& w) = 0;
    /** The pointer grab follows the capture from `from` to `to` (either may be a headless window or null). */
    virtual void capture(HWND from, HWND to) = 0;
    /** Keys follow the focus: an X11 popup that takes it grabs the keyboard, and lets go when it moves on. */
    virtual void focus(HWND to) = 0;
    /** Puts a cx x cy block of 0xAARRGGBB words (`from`, `fromWidth` words a row, `fromHeight` rows), taken
        at (x1, y1), at (x, y) of the window. False when nothing could be drawn. */
    virtual bool blit(Window& w, int x, int y, const std::uint32_t* from, int fromWidth, int fromHeight,
                      int x1, int y1, int cx, int cy) = 0;
    /** Shows premultiplied 0xAARRGGBB words, `width` x `height`, as the content of a layered popup. */
    virtual bool layered(Window& w, const std::uint32_t* pixels, int width, int height) = 0;
    /** The monitors of the X screen the host windows are on; false when no X11 host window is open. */
    virtual bool monitors(std::vector<Monitor>& monitors) = 0;

protected:
    ~X11Hooks() = default;
};

} // namespace velsa::win32::detail

#endif
