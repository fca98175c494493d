// The X11 back end's message loop: X events become the window messages the layer's windows expect, with the
// capture, double clicks, wheel notches, the mouse leaving and the focus as Windows reports them.
#include "platform/x11/X11Backend.h"
#include "platform/x11/X11Embedding.h"

#include <X11/keysym.h>

#include <cstdlib>

namespace velsa::win32::detail
{

namespace
{

constexpr std::uint32_t doubleClickMs = 500;
constexpr int doubleClickSlop = 2; // half of the 4-pixel double-click rectangle
constexpr short wheelNotch = 120;
// How often the server is asked whether the editor can still be seen: an ancestor that the host or the
// window manager unmaps sends us nothing.
constexpr std::int64_t viewableCheckTicks = 100 * ticksPerMs;

struct Pointer
{
    ::Window window;
    int x, y, rootX, rootY;
    unsigned state;
};

WPARAM keyFlags(unsigned state)
{
    WPARAM flags = 0;
    if ((state & Button1Mask) != 0)
        flags |= MK_LBUTTON;
    if ((state & ShiftMask) != 0)
        flags |= MK_SHIFT;
    if ((state & ControlMask) != 0)
        flags |= MK_CONTROL;
    return flags;
}

// GetKeyState answers from the state the server reports with each event; callers hold the mutex.
void noteKeys(unsigned state)
{
    bool* keys = registry().keys;
    keys[VK_SHIFT] = (state & ShiftMask) != 0;
    keys[VK_CONTROL] = (state & ControlMask) != 0;
    keys[VK_LBUTTON] = (state & Button1Mask) != 0;
}

int virtualKey(KeySym sym)
{
    switch (sym)
    {
    case XK_Return:
    case XK_KP_Enter:
        return VK_RETURN;
    case XK_space:
        return VK_SPACE;
    case XK_Escape:
        return VK_ESCAPE;
    case XK_Up:
        return VK_UP;
    case XK_Down:
        return VK_DOWN;
    case XK_Left:
        return VK_LEFT;
    case XK_Right:
        return VK_RIGHT;
    case XK_Shift_L:
    case XK_Shift_R:
        return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
        return VK_CONTROL;
    default:
        if (sym >= XK_a && sym <= XK_z)
            return static_cast<int>(sym - XK_a) + 'A';
        if ((sym >= XK_A && sym <= XK_Z) || (sym >= XK_0 && sym <= XK_9))
            return static_cast<int>(sym);
        return 0;
    }
}

// Where a pointer event goes and in which client coordinates: to the capture window while one of this
// connection holds it, else to the window the server reported. Callers hold the mutex.
struct Routed
{
    HWND target = nullptr;
    LPARAM client = 0;
    bool doubleClicks = false;
};

Routed route(X11Connection& c, const Pointer& p)
{
    Routed r;
    const HWND on = x11Handle(c, p.window);
    Window* w = find(on);
    if (w == nullptr)
        return r;
    // The host's window moves without telling us; every pointer event says where ours is on the screen.
    if (!w->x11->popup && !w->x11->foreign)
        if (Window* host = find(c.host))
        {
            const POINT origin = clientOrigin(*w);
            const LONG dx = (p.rootX - p.x) - origin.x, dy = (p.rootY - p.y) - origin.y;
            host->rect = {host->rect.left + dx, host->rect.top + dy, host->rect.right + dx,
                          host->rect.bottom + dy};
        }
    r.target = on;
    if (Window* capture = find(registry().capture);
        capture != nullptr && capture->x11 != nullptr && capture->x11->connection == &c)
        r.target = registry().capture;
    Window* t = find(r.target);
    const POINT origin = clientOrigin(*t);
    r.client = MAKELPARAM(p.rootX - origin.x, p.rootY - origin.y);
    r.doubleClicks = (t->classStyle & CS_DBLCLKS) != 0;
    return r;
}

void onButton(X11Connection& c, const XButtonEvent& e)
{
    const Pointer p{e.window, e.x, e.y, e.x_root, e.y_root, e.state};
    const bool press = e.type == ButtonPress;
    Routed r;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    {
        std::lock_guard lock(registry().mutex);
        unsigned state = e.state;
        if (e.button == Button1)
            state = press ? state | Button1Mask : state & ~Button1Mask;
        noteKeys(state);
        r = route(c, p);
        if (r.target == nullptr)
            return;
        if (e.button == Button1)
        {
            wParam = keyFlags(state);
            lParam = r.client;
            if (!press)
                message = WM_LBUTTONUP;
            else
            {
                // The second press soon after the first and close to it, on the same window.
                const bool again = c.lastPress == r.target &&
                                   static_cast<std::uint32_t>(e.time) - c.lastPressTime <= doubleClickMs &&
                                   std::abs(e.x_root - c.lastPressPoint.x) <= doubleClickSlop &&
                                   std::abs(e.y_root - c.lastPressPoint.y) <= doubleClickSlop;
                if (again && r.doubleClicks)
                {
                    message = WM_LBUTTONDBLCLK;
                    c.lastPress = nullptr; // a third press starts over
                }
                else
                {
                    message = WM_LBUTTONDOWN;
                    c.lastPress = r.target;
                    c.lastPressTime = static_cast<std::uint32_t>(e.time);
                    c.lastPressPoint = {e.x_root, e.y_root};
                }
            }
        }
        else if (press && (e.button == Button4 || e.button == Button5))
        {
            // Buttons 4 and 5 are the wheel's notches away from and towards the user.
            message = WM_MOUSEWHEEL;
            wParam = MAKEWPARAM(keyFlags(state),
                                static_cast<WORD>(e.button == Button4 ? wheelNotch : -wheelNotch));
            lParam = MAKELPARAM(e.x_root, e.y_root);
        }
    }
    if (message != 0)
        deliver(r.target, message, wParam, lParam);
}

void onMotion(X11Connection& c, const Pointer& p)
{
    Routed r;
    {
        std::lock_guard lock(registry().mutex);
        noteKeys(p.state);
        r = route(c, p);
    }
    if (r.target != nullptr)
        deliver(r.target, WM_MOUSEMOVE, keyFlags(p.state), r.client);
}

void onLeave(X11Connection& c, const XCrossingEvent& e)
{
    HWND tracked = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        auto& r = registry();
        const HWND on = x11Handle(c, e.window);
        // Held by the capture, the pointer has not left as far as the window is concerned; it does when the
        // capture ends outside (the server reports that leave too).
        if (on == nullptr || r.tracked != on || r.capture == on)
            return;
        tracked = on;
        r.tracked = nullptr;
    }
    deliver(tracked, WM_MOUSELEAVE, 0, 0);
}

void onFocus(X11Connection& c, const XFocusChangeEvent& e)
{
    if (e.detail == NotifyPointer || e.detail == NotifyInferior || e.detail == NotifyPointerRoot ||
        e.detail == NotifyDetailNone)
        return;
    HWND to = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        const HWND on = x11Handle(c, e.window);
        if (on == nullptr || on == c.host)
            return;
        if (e.type == FocusIn)
        {
            if (registry().focus == on)
                return;
            to = on;
        }
        else if (registry().focus != on)
            return;
    }
    moveFocus(to);
}

void onKey(X11Connection& c, XKeyEvent& e)
{
    HWND target = nullptr;
    int key = 0;
    {
        std::lock_guard lock(registry().mutex);
        noteKeys(e.state);
        key = virtualKey(XLookupKeysym(&e, 0));
        const Window* focus = find(registry().focus);
        target = focus != nullptr && focus->x11 != nullptr && focus->x11->connection == &c
                     ? registry().focus
                     : x11Handle(c, e.window);
        if (key == VK_SHIFT || key == VK_CONTROL)
            registry().keys[key] = e.type == KeyPress;
    }
    if (target == nullptr || key == 0)
        return;
    if (e.type == KeyPress)
        deliver(target, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
    else
        deliver(target, WM_KEYUP, static_cast<WPARAM>(key), static_cast<LPARAM>(0xC0000001u));
}

// Map, unmap, visibility and destruction of our windows and of the host's.
void onStructure(X11Connection& c, const XEvent& e)
{
    std::lock_guard lock(registry().mutex);
    const ::Window id = e.type == VisibilityNotify ? e.xvisibility.window
                        : e.type == MapNotify      ? e.xmap.window
                        : e.type == UnmapNotify    ? e.xunmap.window
                                                   : e.xdestroywindow.window;
    Window* w = find(x11Handle(c, id));
    if (w == nullptr)
        return;
    X11Window& x = *w->x11;
    switch (e.type)
    {
    case VisibilityNotify:
        x.viewable = true;
        x.obscured = e.xvisibility.state == VisibilityFullyObscured;
        break;
    case MapNotify:
        c.viewableCheckedAt = 0; // ask at the end of this turn whether everything is viewable again
        break;
    case UnmapNotify:
        // The host's window or ours: nothing inside can be seen.
        if (x.popup)
            break;
        for (auto& other : registry().windows)
            if (other->x11 != nullptr && other->x11->connection == &c && !other->x11->popup)
                other->x11->viewable = false;
        break;
    case DestroyNotify:
        // The host destroyed its window before taking the editor away: the server took ours with it.
        for (auto& other : registry().windows)
            if (other->x11 != nullptr && other->x11->connection == &c && !other->x11->popup &&
                (x.foreign || other.get() == w))
                other->x11->alive = false;
        break;
    default:
        break;
    }
}

void onExpose(X11Connection& c, const XExposeEvent& e)
{
    if (e.count != 0)
        return;
    std::lock_guard lock(registry().mutex);
    const HWND on = x11Handle(c, e.window);
    Window* w = find(on);
    if (w == nullptr || w->x11->foreign)
        return;
    if (w->x11->popup)
        x11PutContent(*w->x11);
    else
        InvalidateRect(on, nullptr, FALSE);
}

void handle(X11Connection& c, XEvent& e)
{
    switch (e.type)
    {
    case ButtonPress:
    case ButtonRelease:
        onButton(c, e.xbutton);
        break;
    case MotionNotify:
        onMotion(c, {e.xmotion.window, e.xmotion.x, e.xmotion.y, e.xmotion.x_root, e.xmotion.y_root,
                     e.xmotion.state});
        break;
    case EnterNotify:
        // Coming in is a move to where the pointer came in (hover starts without waiting for a motion).
        if (e.xcrossing.detail != NotifyInferior)
            onMotion(c, {e.xcrossing.window, e.xcrossing.x, e.xcrossing.y, e.xcrossing.x_root,
                         e.xcrossing.y_root, e.xcrossing.state});
        break;
    case LeaveNotify:
        if (e.xcrossing.detail != NotifyInferior)
            onLeave(c, e.xcrossing);
        break;
    case FocusIn:
    case FocusOut:
        onFocus(c, e.xfocus);
        break;
    case KeyPress:
    case KeyRelease:
        onKey(c, e.xkey);
        break;
    case Expose:
        onExpose(c, e.xexpose);
        break;
    case VisibilityNotify:
    case MapNotify:
    case UnmapNotify:
    case DestroyNotify:
        onStructure(c, e);
        break;
    case ClientMessage:
        // The embedder's XEmbed messages (embedded, activation, focus, modality) need no answer: the host
        // keeps the keyboard focus, and the window's state follows its own events.
        break;
    default:
        break;
    }
}

// Whether the server still shows our windows inside the host's, asked at most every 100 ms.
void checkViewable(X11Connection& c)
{
    std::lock_guard lock(registry().mutex);
    const std::int64_t now = clockTicks();
    if (c.viewableCheckedAt != 0 && now - c.viewableCheckedAt < viewableCheckTicks)
        return;
    c.viewableCheckedAt = now;
    for (auto& w : registry().windows)
    {
        X11Window* x = w->x11;
        if (x == nullptr || x->connection != &c || x->foreign || x->popup || !x->alive || !x->mapped)
            continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(c.display, x->id, &attributes) != 0)
            x->viewable = attributes.map_state == IsViewable;
    }
}

} // namespace

} // namespace velsa::win32::detail

namespace velsa::win32::x11
{

using namespace detail;

void dispatch(HWND host)
{
    X11Connection* c = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        Window* w = find(host);
        if (w == nullptr || w->x11 == nullptr || !w->x11->foreign)
            return;
        c = w->x11->connection;
        ++c->dispatching;
    }
    {
        X11ErrorTrap trap;
        while (!c->closed && XPending(c->display) > 0)
        {
            XEvent e;
            XNextEvent(c->display, &e);
            // Of a run of motions only the last counts: drags work from where they started.
            if (e.type == MotionNotify)
                while (XPending(c->display) > 0)
                {
                    XEvent next;
                    XPeekEvent(c->display, &next);
                    if (next.type != MotionNotify || next.xmotion.window != e.xmotion.window)
                        break;
                    XNextEvent(c->display, &e);
                }
            handle(*c, e);
        }
        if (!c->closed)
            checkViewable(*c);
    }
    queueDueTimers();
    dispatchQueued();
    paintInvalid();
    X11ErrorTrap trap;
    if (--c->dispatching == 0 && c->closed)
    {
        X11ErrorTrap::forget(c->display);
        XCloseDisplay(c->display);
        delete c;
        return;
    }
    if (!c->closed)
        XFlush(c->display);
}

} // namespace velsa::win32::x11
