// The X11 back end's windows: the X side of the layer's windows inside a host window (children, and popups
// as override-redirect windows on the root), their geometry and mapping, and the pointer and keyboard grabs
// that stand for the capture and a popup's focus.
#include "platform/x11/X11Backend.h"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <string>

namespace velsa::win32::detail
{

namespace
{

constexpr long childEvents = ExposureMask | StructureNotifyMask | VisibilityChangeMask | ButtonPressMask |
                             ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                             FocusChangeMask;
constexpr long popupEvents = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                             PointerMotionMask | EnterWindowMask | LeaveWindowMask | KeyPressMask |
                             KeyReleaseMask;
constexpr unsigned pointerEvents =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;

// Per-pixel alpha needs a compositing manager to blend it, and a 32-bit visual to carry it.
bool argbVisual(const X11Connection& c, XVisualInfo& info)
{
    if (XGetSelectionOwner(c.display, c.compositor) == 0)
        return false;
    return XMatchVisualInfo(c.display, c.screen, 32, TrueColor, &info) != 0 && info.red_mask == 0xff0000 &&
           info.green_mask == 0xff00 && info.blue_mask == 0xff;
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (const wchar_t ch : text)
        out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    return out;
}

// XEmbed: the window inside the host's is a client of protocol version 0, and says whether it wants to be
// mapped; embedders such as GTK's socket map only a client whose flags say so.
constexpr unsigned long xembedVersion = 0, xembedMapped = 1;

void setEmbedInfo(const X11Window& x, bool mapped)
{
    const long info[2] = {static_cast<long>(xembedVersion), static_cast<long>(mapped ? xembedMapped : 0)};
    XChangeProperty(x.connection->display, x.id, x.connection->xembedInfo, x.connection->xembedInfo, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(info), 2);
}

// Asks the server whether the window is viewable; callers hold the mutex.
void queryViewable(X11Window& x)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x.connection->display, x.id, &attributes) != 0)
        x.viewable = attributes.map_state == IsViewable;
}

void closeConnection(X11Connection* c)
{
    X11ErrorTrap::forget(c->display);
    XCloseDisplay(c->display);
    delete c;
}

} // namespace

bool X11BackEnd::create(Window& w, HWND handle)
{
    const Window* anchor = find(w.parent != nullptr ? w.parent : w.owner);
    X11Connection& c = *anchor->x11->connection;
    Display* display = c.display;
    X11ErrorTrap trap;
    auto* x = new X11Window;
    x->connection = &c;
    x->placed = w.rect;
    const int width = std::max<LONG>(1, w.rect.right - w.rect.left);
    const int height = std::max<LONG>(1, w.rect.bottom - w.rect.top);
    XSetWindowAttributes a{};
    unsigned long mask = 0;
    if (w.parent != nullptr)
    {
        // A child has the parent's visual; no background, since every paint covers it.
        const X11Window& parent = *anchor->x11;
        a.background_pixmap = 0;
        a.bit_gravity = NorthWestGravity;
        a.event_mask = childEvents;
        mask = CWBackPixmap | CWBitGravity | CWEventMask;
        x->visual = parent.visual;
        x->depth = parent.depth;
        x->id = XCreateWindow(display, parent.id, w.rect.left, w.rect.top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                              mask, &a);
        x->embedded = parent.foreign;
        if (x->embedded && x->id != 0)
            setEmbedInfo(*x, (w.style & WS_VISIBLE) != 0); // before anything maps it
    }
    else
    {
        x->popup = true;
        a.override_redirect = True;
        a.save_under = True;
        a.event_mask = popupEvents;
        mask = CWOverrideRedirect | CWSaveUnder | CWEventMask;
        XVisualInfo info{};
        if (argbVisual(c, info))
        {
            x->argb = true;
            x->visual = info.visual;
            x->depth = 32;
            x->colormap = XCreateColormap(display, c.root, info.visual, AllocNone);
            a.colormap = x->colormap;
            a.border_pixel = 0;
            a.background_pixel = 0;
            mask |= CWColormap | CWBorderPixel | CWBackPixel;
        }
        else
        {
            x->visual = DefaultVisual(display, c.screen);
            x->depth = DefaultDepth(display, c.screen);
            a.background_pixmap = 0;
            mask |= CWBackPixmap;
        }
        x->id = XCreateWindow(display, c.root, w.rect.left, w.rect.top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 0, x->depth, InputOutput, x->visual, mask, &a);
        // Compositing managers place shadows and effects by the type; tooltips let the pointer through.
        const bool tooltip = (w.exStyle & WS_EX_TRANSPARENT) != 0;
        const Atom type = tooltip ? c.tooltipType : c.menuType;
        XChangeProperty(display, x->id, c.windowType, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        if (tooltip && c.inputShapes)
            XShapeCombineRectangles(display, x->id, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
    if (x->id != 0)
    {
        if (w.classCursor != nullptr) // the class's cursor is the arrow, the only one the editor uses
            XDefineCursor(display, x->id, c.arrow);
        XStoreName(display, x->id, narrow(w.title).c_str());
        x->gc = XCreateGC(display, x->id, 0, nullptr);
    }
    XSync(display, False);
    if (x->id == 0 || trap.errors() != 0)
    {
        if (x->gc != nullptr)
            XFreeGC(display, x->gc);
        if (x->id != 0)
            XDestroyWindow(display, x->id);
        if (x->colormap != 0)
            XFreeColormap(display, x->colormap);
        XFlush(display);
        delete x;
        return false;
    }
    w.x11 = x;
    c.windows[x->id] = handle;
    sync(w);
    if (!x->popup)
        queryViewable(*x); // the host's window may still be unmapped
    return true;
}

void X11BackEnd::destroy(Window& w)
{
    X11Window* x = w.x11;
    w.x11 = nullptr;
    X11Connection* c = x->connection;
    {
        X11ErrorTrap trap;
        if (!x->foreign)
        {
            x11ReleaseImage(*x);
            if (x->gc != nullptr)
                XFreeGC(c->display, x->gc);
            if (x->alive)
                XDestroyWindow(c->display, x->id);
            if (x->colormap != 0)
                XFreeColormap(c->display, x->colormap);
            if (c->keyboardGrab == x->id)
                c->keyboardGrab = 0;
            c->windows.erase(x->id);
            XFlush(c->display);
        }
        else
        {
            // The host window goes last (its children and popups are destroyed first): the connection ends.
            std::erase(x11Connections(), c);
            if (c->arrow != 0)
                XFreeCursor(c->display, c->arrow);
            c->windows.clear();
            c->host = nullptr;
            if (c->dispatching > 0)
                c->closed = true;
        }
    }
    if (x->foreign && !c->closed)
        closeConnection(c);
    delete x;
}

void X11BackEnd::sync(Window& w)
{
    X11Window& x = *w.x11;
    if (x.foreign || !x.alive)
        return;
    Display* display = x.connection->display;
    X11ErrorTrap trap;
    const RECT& r = w.rect;
    if (r.left != x.placed.left || r.top != x.placed.top || r.right != x.placed.right ||
        r.bottom != x.placed.bottom)
    {
        XMoveResizeWindow(display, x.id, r.left, r.top,
                          static_cast<unsigned>(std::max<LONG>(1, r.right - r.left)),
                          static_cast<unsigned>(std::max<LONG>(1, r.bottom - r.top)));
        x.placed = r;
    }
    const bool shown = (w.style & WS_VISIBLE) != 0;
    if (shown && !x.mapped)
    {
        if (x.embedded)
            setEmbedInfo(x, true);
        if (x.popup)
            XMapRaised(display, x.id);
        else
            XMapWindow(display, x.id);
        x.mapped = true;
        // An override-redirect window is viewable at once; put its content there before anything else.
        if (x.popup)
            x11PutContent(x);
    }
    else if (!shown && x.mapped)
    {
        if (x.embedded)
            setEmbedInfo(x, false);
        XUnmapWindow(display, x.id);
        x.mapped = false;
    }
    XFlush(display);
}

bool X11BackEnd::shown(const Window& w)
{
    const X11Window& x = *w.x11;
    if (x.foreign)
        return true; // whether the host shows it, our child window tells
    if (!x.alive || !x.mapped)
        return false;
    return x.popup || (x.viewable && !x.obscured);
}

void X11BackEnd::capture(HWND from, HWND to)
{
    const Window* f = find(from);
    const Window* t = find(to);
    X11Window* grabbing =
        t != nullptr && t->x11 != nullptr && !t->x11->foreign && t->x11->alive ? t->x11 : nullptr;
    X11ErrorTrap trap;
    if (f != nullptr && f->x11 != nullptr &&
        (grabbing == nullptr || grabbing->connection != f->x11->connection))
    {
        XUngrabPointer(f->x11->connection->display, CurrentTime);
        XFlush(f->x11->connection->display);
    }
    if (grabbing != nullptr)
    {
        // Every pointer event then comes to the capture window, wherever the pointer is, as on Windows.
        XGrabPointer(grabbing->connection->display, grabbing->id, False, pointerEvents, GrabModeAsync,
                     GrabModeAsync, 0, 0, CurrentTime);
        XFlush(grabbing->connection->display);
    }
}

void X11BackEnd::focus(HWND to)
{
    const Window* t = find(to);
    X11Window* popup = t != nullptr && t->x11 != nullptr && t->x11->popup && t->x11->alive ? t->x11 : nullptr;
    X11ErrorTrap trap;
    for (X11Connection* c : x11Connections())
        if (c->keyboardGrab != 0 && (popup == nullptr || popup->id != c->keyboardGrab))
        {
            XUngrabKeyboard(c->display, CurrentTime);
            c->keyboardGrab = 0;
            XFlush(c->display);
        }
    // An override-redirect window gets no focus from the window manager: it takes the keys itself.
    if (popup != nullptr && popup->connection->keyboardGrab == 0 &&
        XGrabKeyboard(popup->connection->display, popup->id, False, GrabModeAsync, GrabModeAsync,
                      CurrentTime) == GrabSuccess)
        popup->connection->keyboardGrab = popup->id;
}

} // namespace velsa::win32::detail
