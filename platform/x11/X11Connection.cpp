// The X11 back end's connections: opening one for a host window and closing it, the error trap that keeps
// our X errors away from the host's handler, and the screen as the monitor.
#include "platform/x11/X11Backend.h"
#include "platform/x11/X11Embedding.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace velsa::win32::detail
{

namespace
{

// Our displays, apart from the registry: the error handler may run while the registry's mutex is held.
// Never destroyed, as the registry: hosts call in from their own static destructors.
struct OwnDisplays
{
    std::mutex mutex;
    std::vector<Display*> list;
};

OwnDisplays& ownDisplays()
{
    static OwnDisplays& d = *new OwnDisplays;
    return d;
}
std::atomic<int> errorCount{0};
thread_local int trapDepth = 0;
XErrorHandler previousHandler = nullptr; // UI thread, while a trap is installed

int onError(Display* display, XErrorEvent* error)
{
    {
        OwnDisplays& own = ownDisplays();
        std::lock_guard lock(own.mutex);
        if (std::find(own.list.begin(), own.list.end(), display) != own.list.end())
        {
            errorCount.fetch_add(1);
            return 0;
        }
    }
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// The host window of a layer handle, or null; callers hold the mutex.
X11Window* hostOf(HWND host)
{
    Window* w = find(host);
    return w != nullptr && w->x11 != nullptr && w->x11->foreign ? w->x11 : nullptr;
}

} // namespace

X11ErrorTrap::X11ErrorTrap() : start(errorCount.load())
{
    if (trapDepth++ == 0)
        previousHandler = XSetErrorHandler(onError);
}

X11ErrorTrap::~X11ErrorTrap()
{
    if (--trapDepth == 0)
        XSetErrorHandler(previousHandler);
}

int X11ErrorTrap::errors() const
{
    return errorCount.load() - start;
}

void X11ErrorTrap::adopt(Display* display)
{
    OwnDisplays& own = ownDisplays();
    std::lock_guard lock(own.mutex);
    own.list.push_back(display);
}

void X11ErrorTrap::forget(Display* display)
{
    OwnDisplays& own = ownDisplays();
    std::lock_guard lock(own.mutex);
    std::erase(own.list, display);
}

std::vector<X11Connection*>& x11Connections()
{
    static auto& connections = *new std::vector<X11Connection*>; // never destroyed, as the registry
    return connections;
}

HWND x11Handle(const X11Connection& c, ::Window id)
{
    const auto it = c.windows.find(id);
    return it != c.windows.end() ? it->second : nullptr;
}

bool X11BackEnd::monitors(std::vector<Monitor>& monitors)
{
    auto& connections = x11Connections();
    if (connections.empty())
        return false;
    const X11Connection& c = *connections.front();
    const LONG width = DisplayWidth(c.display, c.screen), height = DisplayHeight(c.display, c.screen);
    const RECT screen{0, 0, width, height};
    RECT work = screen;
    // The window manager's work area of the current desktop, when it publishes one (without its panels).
    X11ErrorTrap trap;
    long desktop = 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.display, c.root, c.currentDesktop, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr)
    {
        if (format == 32 && count == 1)
            desktop = reinterpret_cast<long*>(data)[0];
        XFree(data);
        data = nullptr;
    }
    if (XGetWindowProperty(c.display, c.root, c.workArea, desktop * 4, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr)
    {
        if (format == 32 && count == 4)
        {
            const long* area = reinterpret_cast<long*>(data);
            const RECT published{static_cast<LONG>(area[0]), static_cast<LONG>(area[1]),
                                 static_cast<LONG>(area[0] + area[2]), static_cast<LONG>(area[1] + area[3])};
            const RECT inside{std::max(published.left, screen.left), std::max(published.top, screen.top),
                              std::min(published.right, screen.right),
                              std::min(published.bottom, screen.bottom)};
            if (inside.left < inside.right && inside.top < inside.bottom)
                work = inside;
        }
        XFree(data);
    }
    monitors = {{screen, work}};
    return true;
}

} // namespace velsa::win32::detail

namespace velsa::win32::x11
{

using namespace detail;

HWND openHostWindow(std::uintptr_t id)
{
    if (id == 0)
        return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    X11ErrorTrap::adopt(display);
    auto* c = new X11Connection;
    c->display = display;
    {
        X11ErrorTrap trap;
        XWindowAttributes attributes{};
        const ::Window hostId = static_cast<::Window>(id);
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        const bool found =
            XGetWindowAttributes(display, hostId, &attributes) != 0 &&
            XTranslateCoordinates(display, hostId, attributes.root, 0, 0, &rootX, &rootY, &child) != 0 &&
            trap.errors() == 0;
        if (found)
        {
            // Its mapping and its end concern us; the rest of its events are the host's.
            XSelectInput(display, hostId, StructureNotifyMask);
            XSync(display, False);
        }
        if (!found || trap.errors() != 0)
        {
            XCloseDisplay(display);
            X11ErrorTrap::forget(display);
            delete c;
            return nullptr;
        }
        c->screen = XScreenNumberOfScreen(attributes.screen);
        c->root = attributes.root;
        c->sharedMemory = XShmQueryExtension(display) == True;
        int shapeEvent = 0, shapeError = 0, major = 0, minor = 0;
        c->inputShapes = XShapeQueryExtension(display, &shapeEvent, &shapeError) == True &&
                         XShapeQueryVersion(display, &major, &minor) != 0 &&
                         (major > 1 || (major == 1 && minor >= 1));
        c->arrow = XCreateFontCursor(display, XC_left_ptr);
        char selection[32];
        std::snprintf(selection, sizeof(selection), "_NET_WM_CM_S%d", c->screen);
        c->compositor = XInternAtom(display, selection, False);
        c->workArea = XInternAtom(display, "_NET_WORKAREA", False);
        c->currentDesktop = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
        c->windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        c->menuType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
        c->tooltipType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
        c->xembedInfo = XInternAtom(display, "_XEMBED_INFO", False);

        auto* x = new X11Window;
        x->connection = c;
        x->id = hostId;
        x->foreign = true;
        x->visual = attributes.visual;
        x->depth = attributes.depth;
        x->mapped = attributes.map_state != IsUnmapped;
        x->viewable = attributes.map_state == IsViewable;

        auto window = std::make_unique<Window>();
        window->procedure = hostProcedure;
        window->style = WS_VISIBLE;
        window->rect = {rootX, rootY, rootX + attributes.width, rootY + attributes.height};
        window->x11 = x;
        std::lock_guard lock(registry().mutex);
        // From now on the model's windows may live on an X server. Stateless, so nothing to destroy.
        static X11BackEnd backEnd;
        registry().x11 = &backEnd;
        c->host = handleOf(window.get());
        c->windows[hostId] = c->host;
        registry().windows.push_back(std::move(window));
        x11Connections().push_back(c);
    }
    // Nothing drives this process's clock but the host's run loop now.
    followSystemClock();
    return c->host;
}

void closeHostWindow(HWND host)
{
    {
        std::lock_guard lock(registry().mutex);
        if (hostOf(host) == nullptr)
            return;
    }
    // Our windows inside go first; the host's own window is left alone (X11BackEnd::destroy).
    DestroyWindow(host);
}

int connectionFd(HWND host)
{
    std::lock_guard lock(registry().mutex);
    const X11Window* x = hostOf(host);
    return x != nullptr ? ConnectionNumber(x->connection->display) : -1;
}

void setOpaqueBackdrop(HWND popup, std::uint32_t colour)
{
    std::lock_guard lock(registry().mutex);
    if (Window* w = find(popup); w != nullptr && w->x11 != nullptr)
        w->x11->backdrop = colour | 0xff000000u;
}

} // namespace velsa::win32::x11
