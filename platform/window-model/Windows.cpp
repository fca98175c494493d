// The window layer's model of windows: classes, windows, messages, timers, geometry, visibility,
// activation, focus, mouse capture and the message loop's steps. Headless windows live only here; the
// windows of an X11 host are mirrored on the X server by the back end (platform/x11/).
#include "platform/window-model/WindowRegistry.h"

#include <algorithm>

namespace velsa::win32::detail
{

// Keeps the process's windows as records in one shared registry and answers the Win32 window calls
// from them. A call typically changes the records under the registry's mutex, copies out what it
// needs, unlocks, and then sends the resulting messages through deliver(), which runs the window's
// procedure on the calling thread. Since a procedure may destroy windows or move focus, capture
// and activation, code that goes on after a delivery looks its handles up again. Posted messages
// and due timers wait in the registry's queue: queueDueTimers() adds to it by the clock,
// dispatchQueued() empties it, and paintInvalid() then paints what was marked invalid.
Registry& registry()
{
    // Never destroyed: hosts call in from their own static destructors, which may run after ours.
    static Registry& r = *new Registry;
    return r;
}

// Compares the handle with the addresses of the live records and never dereferences it, so a stale
// or made-up handle gives null. The pointer returned is good only while the mutex stays held,
// because destroy() frees the record.
Window* find(HWND handle)
{
    if (handle == nullptr)
        return nullptr;
    for (auto& w : registry().windows)
        if (handleOf(w.get()) == handle)
            return w.get();
    return nullptr;
}

// Takes the procedure's address out under the lock and calls it after the unlock. A caller that
// still holds the recursive mutex would keep it locked through the procedure, so callers must let
// go first.
LRESULT deliver(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC procedure = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        Window* w = find(handle);
        if (w == nullptr)
            return 0;
        if (message == WM_PAINT)
            ++w->paints;
        // The map entry starts at zero, so the first message of a kind counts as 1. The count goes
        // up before the procedure runs, whatever it then does with the message.
        ++w->received[message];
        procedure = w->procedure;
    }
    return procedure(handle, message, wParam, lParam);
}

// Adds up the offsets along the parent chain. A child at (10, 20) in a top-level window at (100,
// 50) gives (110, 70). Windows have no frame here, so the corner of `rect` is also the client
// origin.
POINT clientOrigin(const Window& w)
{
    POINT p{w.rect.left, w.rect.top};
    for (const Window* parent = find(w.parent); parent != nullptr; parent = find(parent->parent))
    {
        p.x += parent->rect.left;
        p.y += parent->rect.top;
    }
    return p;
}

// Follows parents and not owners, so an owned popup is its own root. Null for an unknown handle.
HWND rootOf(HWND handle)
{
    Window* w = find(handle);
    while (w != nullptr && w->parent != nullptr && find(w->parent) != nullptr)
        w = find(w->parent);
    return w != nullptr ? handleOf(w) : nullptr;
}

void moveFocus(HWND to)
{
    HWND from = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        from = registry().focus;
        if (from == to)
            return;
        // Stored before the messages go out, so a procedure that asks for the focus during
        // WM_KILLFOCUS already sees the new window.
        registry().focus = to;
        if (registry().x11 != nullptr)
            registry().x11->focus(to);
    }
    // Either window may be gone by the time its message is sent; deliver() then does nothing.
    if (from != nullptr)
        deliver(from, WM_KILLFOCUS, reinterpret_cast<WPARAM>(to), 0);
    if (to != nullptr)
        deliver(to, WM_SETFOCUS, reinterpret_cast<WPARAM>(from), 0);
}

// Climbs from the window to its top-level window and stops at the first level that is not shown. A
// null window would count as visible, so callers test for null first. Being minimised does not
// matter here; paintInvalid() checks that by itself.
bool visible(const Window* w)
{
    for (; w != nullptr; w = find(w->parent))
        if ((w->style & WS_VISIBLE) == 0 || (w->x11 != nullptr && !registry().x11->shown(*w)))
            return false;
    return true;
}

namespace
{

// Whether `inner` is `outer` or lies inside it; callers hold the mutex.
bool within(HWND inner, HWND outer)
{
    // With no window as `inner` the loop does not run and the answer is false, so activate()
    // treats a missing focus as lying outside.
    for (Window* w = find(inner); w != nullptr; w = find(w->parent))
        if (handleOf(w) == outer)
            return true;
    return false;
}

// The window that loses the capture is told which window has it now.
void changeCapture(HWND to)
{
    HWND from = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        from = registry().capture;
        // Setting the capture to the window that has it already sends no message.
        if (from == to)
            return;
        registry().capture = to;
        if (registry().x11 != nullptr)
            registry().x11->capture(from, to);
    }
    if (from != nullptr)
        deliver(from, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(to));
}

// Destroys one window after its owned windows; children go between WM_DESTROY and WM_NCDESTROY.
void destroy(HWND handle)
{
    auto& r = registry();
    std::vector<HWND> owned, children;
    {
        std::lock_guard lock(r.mutex);
        Window* w = find(handle);
        if (w == nullptr || w->destroying)
            return;
        // Set under the lock before any message goes out: a DestroyWindow call from within
        // WM_DESTROY then finds the flag and returns, which keeps the destruction from starting
        // twice. PostMessageW and FindWindowExW also leave such a window out.
        w->destroying = true;
        // The handles are collected first because the procedures run unlocked and may change the
        // window list, which must not happen while it is being walked.
        for (auto& other : r.windows)
        {
            if (other->owner == handle)
                owned.push_back(handleOf(other.get()));
            if (other->parent == handle)
                children.push_back(handleOf(other.get()));
        }
    }
    // Owned windows go completely, WM_NCDESTROY included, before this window hears of its own
    // WM_DESTROY.
    for (HWND o : owned)
        destroy(o);
    deliver(handle, WM_DESTROY, 0, 0);
    for (HWND c : children)
        destroy(c);
    deliver(handle, WM_NCDESTROY, 0, 0);

    HWND ownerToActivate = nullptr;
    {
        std::lock_guard lock(r.mutex);
        // Looked up again, as the mutex was free while the messages ran.
        Window* w = find(handle);
        if (w == nullptr)
            return;
        // From here on no registry field may keep the handle, since the record is about to be
        // freed. The fields are cleared silently, without WM_CAPTURECHANGED or WM_KILLFOCUS.
        if (r.capture == handle)
            r.capture = nullptr;
        if (r.focus == handle)
            r.focus = nullptr;
        if (r.tracked == handle)
            r.tracked = nullptr;
        if (r.mouse.lastPressWindow == handle)
            r.mouse.lastPressWindow = nullptr;
        if (r.active == handle)
        {
            r.active = nullptr;
            // Copied now because the record no longer exists when the owner is activated below,
            // after the unlock.
            ownerToActivate = w->owner;
        }
        // The back end frees its part while the record still exists.
        if (w->x11 != nullptr)
            r.x11->destroy(*w);
        // A later window may be allocated at the same address and so get the same handle; messages
        // left in the queue would then reach the wrong window.
        std::erase_if(r.queue, [&](const Message& m) { return m.window == handle; });
        r.windows.remove_if([&](const std::unique_ptr<Window>& p) { return p.get() == w; });
    }
    // As on Windows, closing an active owned window activates its owner.
    if (ownerToActivate != nullptr)
        activate(ownerToActivate, WA_ACTIVE);
}

// The registered class of that name, or the registry's end; callers hold the mutex.
std::vector<WindowClass>::iterator findClass(LPCWSTR className)
{
    // Names must match exactly, case included, and a null name matches nothing. The iterator holds
    // only until the class list changes.
    auto& classes = registry().classes;
    return std::find_if(classes.begin(), classes.end(),
                        [&](const WindowClass& c) { return className != nullptr && c.name == className; });
}

} // namespace

// Does nothing for an unknown window or for the one that is active already; in that case the focus
// stays where it is too. A null `root` deactivates the current window and ends by clearing the
// focus.
void activate(HWND root, int how)
{
    HWND from = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        if (root != nullptr && find(root) == nullptr)
            return;
        from = registry().active;
        if (from == root)
            return;
        // Stored before the two WM_ACTIVATE messages, so that the check after them can tell
        // whether a procedure activated something else.
        registry().active = root;
    }
    if (from != nullptr)
        deliver(from, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(root));
    if (root != nullptr)
        deliver(root, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(from));
    bool focusInside = false;
    {
        std::lock_guard lock(registry().mutex);
        focusInside = root != nullptr && within(registry().focus, root);
        // Going on would pull the focus into a window that is no longer the active one.
        if (registry().active != root)
            return; // a procedure changed the activation meanwhile
    }
    if (!focusInside)
        moveFocus(root);
}

} // namespace velsa::win32::detail

using namespace velsa::win32::detail;

ATOM WINAPI RegisterClassW(const WNDCLASSW* windowClass)
{
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr)
        return 0;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // A name can be registered once for the whole process; the instance does not make it distinct.
    if (findClass(windowClass->lpszClassName) != r.classes.end())
        return 0;
    // The name is copied into the record, so the caller's string need not outlive the call.
    r.classes.push_back({windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->hInstance,
                         windowClass->style, windowClass->hCursor});
    // Derived from the number of classes after the insertion: the first class gives 0xC001, the
    // second 0xC002. Zero is kept for failure.
    return static_cast<ATOM>(0xC000 + r.classes.size());
}

// Windows of the class that are still open go on working, because CreateWindowExW copied the
// procedure, style and cursor into each of them.
BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = findClass(className);
    if (it == r.classes.end())
        return FALSE;
    r.classes.erase(it);
    return TRUE;
}

// Works in two stages. Under the lock it builds the record, links it to its parent or owner and
// adds it to the registry; unlocked, it sends WM_NCCREATE and WM_CREATE, during which the handle
// is already valid for other calls.
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    auto& r = registry();
    HWND handle = nullptr;
    {
        std::lock_guard lock(r.mutex);
        const auto it = findClass(className);
        if (it == r.classes.end())
            return nullptr;
        auto window = std::make_unique<Window>();
        window->procedure = it->procedure;
        window->classStyle = it->style;
        window->classCursor = it->cursor;
        window->className = it->name;
        window->title = windowName != nullptr ? windowName : L"";
        window->style = style;
        window->exStyle = exStyle;
        if (parent == HWND_MESSAGE)
            window->messageOnly = true;
        else if ((style & WS_CHILD) != 0)
        {
            // A child needs a live parent; a null one fails here as well, since find() returns
            // null for it.
            if (find(parent) == nullptr)
                return nullptr;
            window->parent = parent;
        }
        else if (parent != nullptr)
        {
            if (find(parent) == nullptr)
                return nullptr;
            // A popup belongs to a top-level window even when the caller names a child: the owner
            // becomes that child's root.
            window->owner = rootOf(parent);
        }
        // Negative sizes become zero, so the right edge never lies left of the left one: x = 50
        // with a width of -5 gives 50 for both.
        window->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
        // The handle is the record's address on the heap, which stays the same when the pointer to
        // it moves into the list.
        handle = handleOf(window.get());
        Window& created = *window;
        // The end of the list is the top of the z-order, so a new window starts above the others.
        r.windows.push_back(std::move(window));
        // A child or popup of an X11 host's window lives on the X server as well.
        const Window* anchor = find(created.parent != nullptr ? created.parent : created.owner);
        if (anchor != nullptr && anchor->x11 != nullptr && !r.x11->create(created, handle))
        {
            // The mutex has been held since the insertion, so the last entry is still this window.
            // No message has been sent yet, so the record can go without WM_DESTROY.
            r.windows.pop_back();
            return nullptr;
        }
    }

    // The structure's order puts height before width and y before x.
    CREATESTRUCTW create{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    const auto createParam = reinterpret_cast<LPARAM>(&create);
    // WM_CREATE is not sent once WM_NCCREATE has answered 0. deliver() also gives 0 for a missing
    // window, so one that was destroyed during WM_NCCREATE ends here too.
    if (deliver(handle, WM_NCCREATE, 0, createParam) == 0 || deliver(handle, WM_CREATE, 0, createParam) == -1)
    {
        DestroyWindow(handle);
        return nullptr;
    }
    return handle;
}

// Returns FALSE for an unknown window and for one whose destruction is under way. destroy()
// repeats the check, because the mutex is free between the two.
BOOL WINAPI DestroyWindow(HWND handle)
{
    {
        std::lock_guard lock(registry().mutex);
        Window* w = find(handle);
        if (w == nullptr || w->destroying)
            return FALSE;
    }
    destroy(handle);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND handle)
{
    std::lock_guard lock(registry().mutex);
    return find(handle) != nullptr ? TRUE : FALSE;
}

LRESULT WINAPI DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the parent's handle is taken out under the lock; the answers below may send messages or
    // destroy the window and must run unlocked.
    HWND parent = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        if (Window* w = find(handle))
            parent = w->parent;
    }
    switch (message)
    {
    case WM_NCCREATE:
        // Any procedure that passes WM_NCCREATE on relies on this: a 0 would make CreateWindowExW
        // give up.
        return TRUE;
    case WM_PAINT:
        ValidateRect(handle, nullptr);
        return 0;
    case WM_MOUSEACTIVATE:
        // A child asks its parent first, as the system's default does.
        if (parent != nullptr)
            if (const LRESULT answer = SendMessageW(parent, message, wParam, lParam); answer != 0)
                return answer;
        return MA_ACTIVATE;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_MOUSEWHEEL:
        // The parent's own default handling passes the wheel on in turn, so it climbs until a
        // procedure keeps it or a top-level window ends the chain.
        return parent != nullptr ? SendMessageW(parent, message, wParam, lParam) : 0;
    case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
    default:
        return 0;
    }
}

// Stores user data only; another index changes nothing and returns 0. A 0 can therefore mean
// failure or simply that the previous value was 0.
LONG_PTR WINAPI SetWindowLongPtrW(HWND handle, int index, LONG_PTR value)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    if (w == nullptr || index != GWLP_USERDATA)
        return 0;
    const LONG_PTR previous = w->userData;
    w->userData = value;
    return previous;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND handle, int index)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    return w != nullptr && index == GWLP_USERDATA ? w->userData : 0;
}

// Passing the last result as `after` walks through the matches one by one. The search starts just
// below `after`, which must itself be in scope and not under destruction, or nothing is found. A
// null class name or title matches any.
HWND WINAPI FindWindowExW(HWND parent, HWND after, LPCWSTR className, LPCWSTR title)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // From the top of the z-order down, as the system enumerates.
    bool started = after == nullptr;
    for (auto it = r.windows.rbegin(); it != r.windows.rend(); ++it)
    {
        const Window& w = **it;
        // HWND_MESSAGE selects the message-only windows, null the other windows without a parent
        // (owned ones included), and a window its direct children.
        const bool inScope = parent == HWND_MESSAGE ? w.messageOnly
                             : parent == nullptr    ? w.parent == nullptr && !w.messageOnly
                                                    : w.parent == parent;
        if (!inScope || w.destroying)
            continue;
        if (!started)
        {
            started = handleOf(&w) == after;
            continue;
        }
        if ((className == nullptr || w.className == className) && (title == nullptr || w.title == title))
            return handleOf(&w);
    }
    return nullptr;
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    // The named system cursors share this one handle, so it tells that a cursor was set but not
    // which. It is a mere token with no object behind it.
    static HICON__* const systemCursor = reinterpret_cast<HICON__*>(static_cast<std::uintptr_t>(0x10003));
    return instance == nullptr && name != nullptr ? systemCursor : nullptr;
}

UINT_PTR WINAPI SetTimer(HWND handle, UINT_PTR id, UINT elapseMs, TIMERPROC)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(handle);
    if (w == nullptr)
        return 0;
    // Periods below 10 ms are raised to 10 ms: 1 ms becomes 10 * 10000 = 100000 ticks. The period
    // must stay above zero, or the catch-up loop in queueDueTimers() would never end.
    const std::int64_t period = std::max(10u, elapseMs) * ticksPerMs;
    const std::int64_t now = clockTicks();
    for (auto& t : w->timers)
        if (t.id == id)
        {
            // Setting an existing timer again replaces its period and restarts the countdown from
            // now.
            t = {id, period, now + period};
            return id;
        }
    w->timers.push_back({id, period, now + period});
    return id;
}

BOOL WINAPI KillTimer(HWND handle, UINT_PTR id)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(handle);
    if (w == nullptr)
        return FALSE;
    const auto removed = std::erase_if(w->timers, [&](const Timer& t) { return t.id == id; });
    // A tick that is queued but not yet delivered goes as well, so dispatchQueued() finds none of
    // this timer's messages left.
    std::erase_if(r.queue, [&](const Message& m)
                  { return m.window == handle && m.message == WM_TIMER && m.wParam == id; });
    return removed > 0 ? TRUE : FALSE;
}

// Only stores the message; the procedure runs when the owning thread calls dispatchQueued(). A
// window under destruction takes no more posts.
BOOL WINAPI PostMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    Window* w = find(handle);
    if (w == nullptr || w->destroying)
        return FALSE;
    r.queue.push_back({handle, message, wParam, lParam});
    return TRUE;
}

// Runs the procedure at once on the calling thread, ahead of anything queued.
LRESULT WINAPI SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    return deliver(handle, message, wParam, lParam);
}

BOOL WINAPI ShowWindow(HWND handle, int command)
{
    bool wasVisible = false, activateIt = false, deactivate = false, topLevel = false;
    {
        std::lock_guard lock(registry().mutex);
        Window* w = find(handle);
        if (w == nullptr)
            return FALSE;
        // The return value reports this window's own style bit before the change, whether or not
        // its parents are shown.
        wasVisible = (w->style & WS_VISIBLE) != 0;
        topLevel = w->parent == nullptr && !w->messageOnly;
        switch (command)
        {
        case SW_HIDE:
            w->style &= ~WS_VISIBLE;
            // Only the active window gives up activation when it is hidden or minimised; hiding
            // another one leaves the active window alone.
            deactivate = registry().active == handle;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            w->style |= WS_VISIBLE;
            w->minimised = false;
            activateIt = topLevel;
            break;
        case SW_SHOW:
            // Unlike SW_SHOWNORMAL and SW_RESTORE, this leaves a minimised window minimised.
            w->style |= WS_VISIBLE;
            activateIt = topLevel;
            break;
        case SW_SHOWNOACTIVATE:
            w->style |= WS_VISIBLE;
            w->minimised = false;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            // A minimised window keeps WS_VISIBLE, so IsWindowVisible can still say TRUE for it.
            w->style |= WS_VISIBLE;
            w->minimised = true;
            deactivate = registry().active == handle;
            break;
        default:
            break;
        }
        // Done before the activation below, so the X window's mapping follows the new state before
        // the back end is told of a focus change.
        if (w->x11 != nullptr)
            registry().x11->sync(*w);
    }
    if (activateIt)
        activate(handle, WA_ACTIVE);
    if (deactivate)
        activate(nullptr, WA_INACTIVE);
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND handle)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    return w != nullptr && visible(w) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND handle)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    return w != nullptr && w->minimised ? TRUE : FALSE;
}

// GA_PARENT gives null for a top-level window even if it has an owner, where GetParent returns the
// owner.
HWND WINAPI GetAncestor(HWND handle, UINT flags)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    if (w == nullptr)
        return nullptr;
    switch (flags)
    {
    case GA_PARENT:
        return w->parent;
    case GA_ROOT:
        return rootOf(handle);
    case GA_ROOTOWNER:
    {
        HWND root = rootOf(handle);
        // Owners are top-level windows by construction in CreateWindowExW, so the climb goes from
        // owner to owner without looking for roots again.
        for (Window* o = find(root); o != nullptr && o->owner != nullptr; o = find(o->owner))
            root = o->owner;
        return root;
    }
    default:
        return nullptr;
    }
}

HWND WINAPI GetParent(HWND handle)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    return w == nullptr ? nullptr : w->parent != nullptr ? w->parent : w->owner;
}

// The z-order argument is ignored, and showing a window this way does not activate it. A plain
// move sends no message and asks for no repaint.
BOOL WINAPI SetWindowPos(HWND handle, HWND, int x, int y, int cx, int cy, UINT flags)
{
    bool resized = false;
    int width = 0, height = 0;
    {
        std::lock_guard lock(registry().mutex);
        Window* w = find(handle);
        if (w == nullptr)
            return FALSE;
        RECT& rect = w->rect;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
        // The move comes first and keeps the size; the resize then measures from the new corner. A
        // 100 x 50 window at (10, 10) set to (30, 40) with 200 x 80 ends as {30, 40, 230, 120}.
        if ((flags & SWP_NOMOVE) == 0)
            rect = {x, y, x + width, y + height};
        if ((flags & SWP_NOSIZE) == 0)
        {
            resized = cx != width || cy != height;
            width = std::max(0, cx);
            height = std::max(0, cy);
            rect.right = rect.left + width;
            rect.bottom = rect.top + height;
        }
        if ((flags & SWP_SHOWWINDOW) != 0)
            w->style |= WS_VISIBLE;
        if ((flags & SWP_HIDEWINDOW) != 0)
            w->style &= ~WS_VISIBLE;
        if (resized)
            w->invalid = true;
        if (w->x11 != nullptr)
            registry().x11->sync(*w);
    }
    // Sent after the unlock, with the size worked out above, so the procedure can call back into
    // the layer.
    if (resized)
        deliver(handle, WM_SIZE, 0, MAKELPARAM(width, height));
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    if (w == nullptr || rect == nullptr)
        return FALSE;
    // `rect` of a child is relative to its parent, so the screen position has to be worked out
    // through the chain.
    const POINT origin = clientOrigin(*w);
    *rect = {origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
             origin.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    if (w == nullptr || rect == nullptr)
        return FALSE;
    *rect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND handle, LPPOINT point)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    if (w == nullptr || point == nullptr)
        return FALSE;
    const POINT origin = clientOrigin(*w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND handle, LPPOINT point)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    if (w == nullptr || point == nullptr)
        return FALSE;
    const POINT origin = clientOrigin(*w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD flags)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Where an X11 host's windows are open, its screen is the monitor.
    if (r.x11 != nullptr)
        r.x11->monitors(r.monitors);
    // Handles are the index plus one, so the first monitor does not come out as null.
    // GetMonitorInfoW undoes this.
    auto handleFor = [](std::size_t index) { return reinterpret_cast<HMONITOR>(index + 1); };
    long long best = -1;
    std::size_t nearest = 0;
    for (std::size_t i = 0; i < r.monitors.size(); ++i)
    {
        const RECT& a = r.monitors[i].area;
        // The right and bottom edges lie outside: on a monitor from 0 to 1920, x = 1919 is in and
        // x = 1920 is not.
        if (pt.x >= a.left && pt.x < a.right && pt.y >= a.top && pt.y < a.bottom)
            return handleFor(i);
        // Distance to the nearest pixel inside, hence the + 1 on the far side: for 0 to 1920, x =
        // 1920 is 1 away and x = -3 is 3 away.
        const long long dx = pt.x < a.left ? a.left - pt.x : pt.x >= a.right ? pt.x - a.right + 1 : 0;
        const long long dy = pt.y < a.top ? a.top - pt.y : pt.y >= a.bottom ? pt.y - a.bottom + 1 : 0;
        const long long d = dx * dx + dy * dy;
        // Squared distances are enough for comparing. On a tie the earlier monitor stays.
        if (best < 0 || d < best)
            best = d, nearest = i;
    }
    if (r.monitors.empty() || flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    return handleFor(flags == MONITOR_DEFAULTTOPRIMARY ? 0 : nearest);
}

BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const auto index = reinterpret_cast<std::uintptr_t>(monitor);
    // The upper bound rejects a handle from a time when the list was longer, as the X11 back end
    // may replace the monitors.
    if (info == nullptr || info->cbSize < sizeof(MONITORINFO) || index == 0 || index > r.monitors.size())
        return FALSE;
    info->rcMonitor = r.monitors[index - 1].area;
    info->rcWork = r.monitors[index - 1].work;
    info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

// Null can mean that no window had the capture or that the handle is unknown; in the second case
// the capture stays as it was.
HWND WINAPI SetCapture(HWND handle)
{
    HWND previous = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        if (find(handle) == nullptr)
            return nullptr;
        previous = registry().capture;
    }
    changeCapture(handle);
    return previous;
}

BOOL WINAPI ReleaseCapture()
{
    changeCapture(nullptr);
    return TRUE;
}

HWND WINAPI GetCapture()
{
    std::lock_guard lock(registry().mutex);
    return registry().capture;
}

// There is one tracked window for the whole process, so a new request replaces an earlier one.
// Cancelling has an effect only for the window that is tracked now.
BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT track)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT) || find(track->hwndTrack) == nullptr)
        return FALSE;
    if ((track->dwFlags & TME_CANCEL) != 0)
    {
        if (r.tracked == track->hwndTrack)
            r.tracked = nullptr;
    }
    else if ((track->dwFlags & TME_LEAVE) != 0)
        r.tracked = track->hwndTrack;
    return TRUE;
}

SHORT WINAPI GetKeyState(int key)
{
    std::lock_guard lock(registry().mutex);
    // -128 is 0xFF80 as a 16-bit value: the high bit says the key is down, and the low toggle bit
    // stays clear.
    return key >= 0 && key < 256 && registry().keys[key] ? static_cast<SHORT>(-128) : 0;
}

HWND WINAPI SetFocus(HWND handle)
{
    HWND previous = nullptr, root = nullptr;
    bool otherRoot = false;
    {
        std::lock_guard lock(registry().mutex);
        if (handle != nullptr && find(handle) == nullptr)
            return nullptr;
        // Read before the activation, which may itself move the focus.
        previous = registry().focus;
        root = rootOf(handle);
        otherRoot = handle != nullptr && registry().active != root;
    }
    // The root is activated first. activate() gives it the focus unless that lies inside already,
    // and moveFocus() then hands it on to `handle`. A null handle clears the focus and leaves the
    // active window as it is.
    if (otherRoot)
        activate(root, WA_ACTIVE);
    moveFocus(handle);
    return previous;
}

HWND WINAPI GetFocus()
{
    std::lock_guard lock(registry().mutex);
    return registry().focus;
}

HWND WINAPI GetActiveWindow()
{
    std::lock_guard lock(registry().mutex);
    return registry().active;
}

// The rectangle is ignored: the whole window becomes invalid. Nothing is painted until
// paintInvalid() runs.
BOOL WINAPI InvalidateRect(HWND handle, const RECT*, BOOL erase)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    if (w == nullptr)
        return FALSE;
    w->invalid = true;
    // A request to erase sticks until the window is validated, even if later calls do not ask for
    // it.
    w->erase = w->erase || erase != FALSE;
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND handle, const RECT*)
{
    std::lock_guard lock(registry().mutex);
    Window* w = find(handle);
    if (w == nullptr)
        return FALSE;
    w->invalid = false;
    w->erase = false;
    return TRUE;
}

namespace velsa::win32::detail
{

void queueDueTimers()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const std::int64_t now = clockTicks();
    for (auto& w : r.windows)
        for (auto& t : w->timers)
            if (t.due <= now)
            {
                r.queue.push_back({handleOf(w.get()), WM_TIMER, t.id, 0});
                // Missed periods give one message, and the next due time stays on the timer's
                // grid: due at 500000 with a period of 100000 and now at 720000, it moves on to
                // 800000.
                while (t.due <= now)
                    t.due += t.period;
            }
}

// Messages posted while a procedure runs are delivered in the same call, so a procedure that posts
// to itself each time keeps this from returning.
int dispatchQueued()
{
    auto& r = registry();
    int dispatched = 0;
    for (;;)
    {
        Message m{};
        {
            std::lock_guard lock(r.mutex);
            if (r.queue.empty())
                break;
            m = r.queue.front();
            // Removed before the delivery, so a nested call from inside the procedure does not
            // deliver the same message again.
            r.queue.erase(r.queue.begin());
        }
        deliver(m.window, m.message, m.wParam, m.lParam);
        ++dispatched;
    }
    return dispatched;
}

int paintInvalid()
{
    auto& r = registry();
    // Like the system, paint only what can be seen: nothing hidden, nothing inside a minimised window.
    std::vector<HWND> invalid;
    {
        std::lock_guard lock(r.mutex);
        for (auto& w : r.windows)
        {
            // Never null, as the window comes from the live list and rootOf() then returns a live
            // window.
            const Window* root = find(rootOf(handleOf(w.get())));
            if (w->invalid && !w->messageOnly && visible(w.get()) && !root->minimised)
                invalid.push_back(handleOf(w.get()));
        }
    }
    int painted = 0;
    // Works on handles gathered beforehand, since painting may create or destroy windows. One that
    // an earlier paint destroyed gets no message but is still counted.
    for (HWND h : invalid)
    {
        deliver(h, WM_PAINT, 0, 0);
        std::lock_guard lock(r.mutex);
        // Clears the mark even if the procedure did not validate the window; otherwise it would be
        // painted again on each call.
        if (Window* w = find(h))
            w->invalid = false;
        ++painted;
    }
    return painted;
}

} // namespace velsa::win32::detail
