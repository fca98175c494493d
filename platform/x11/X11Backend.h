// Inside the window layer's X11 back end: the connection of one host window to its X server, and the X
// side of every window on it. Not for callers of the layer. Everything here runs on the host's
// user-interface thread, the only thread that makes Xlib calls.
#pragma once

#include "platform/window-model/WindowRegistry.h"

#if !defined(_WIN32)

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <map>
#include <vector>

namespace velsa::win32::detail
{

/** Our own connection to the X server, one per host window the layer embeds into. */
struct X11Connection
{
    Display* display = nullptr;
    int screen = 0;
    ::Window root = 0;
    HWND host = nullptr;              ///< the layer's window standing for the host's X window
    std::map<::Window, HWND> windows; ///< X window to layer window, the host's included
    bool sharedMemory = false;        ///< MIT-SHM offered (and not yet seen failing)
    bool inputShapes = false;         ///< SHAPE 1.1: popups that let the pointer through
    Cursor arrow = 0;
    Atom workArea = 0, currentDesktop = 0, compositor = 0, windowType = 0, menuType = 0, tooltipType = 0;
    Atom xembedInfo = 0; ///< the XEmbed information our child window carries
    /** The last press of the left button that may begin a double click. */
    HWND lastPress = nullptr;
    std::uint32_t lastPressTime = 0;    ///< server time, ms
    POINT lastPressPoint{};             ///< root coordinates
    std::int64_t viewableCheckedAt = 0; ///< clock ticks of the last map-state query
    ::Window keyboardGrab = 0;          ///< the popup holding the keyboard, or 0
    int dispatching = 0;                ///< nesting depth of dispatch on this connection
    bool closed = false;                ///< closed while dispatching: the outermost dispatch frees it
};

/** The X side of one window of the layer. */
struct X11Window
{
    X11Connection* connection = nullptr;
    ::Window id = 0;
    bool foreign = false;  ///< the host's window: never drawn into, moved or destroyed by us
    bool popup = false;    ///< an override-redirect top-level window on the root
    bool embedded = false; ///< a child of the host's window: an XEmbed client, with _XEMBED_INFO
    bool argb = false;     ///< a 32-bit visual, blended by the compositing manager
    bool alive = true;     ///< false once the server destroyed the window (with the host's window)
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0; ///< ours to free (32-bit popups)
    GC gc = nullptr;
    bool mapped = false;   ///< as we asked the server
    bool viewable = false; ///< the window and all its ancestors are mapped
    bool obscured = false; ///< last VisibilityNotify said fully obscured
    RECT placed{};         ///< geometry last sent to the server
    // The image kept between paints, in shared memory when the server can read it there.
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool shared = false;
    bool putPending = false; ///< a shared-memory put the server may still be reading
    // Popups: what they show (premultiplied), for exposures, and the colour under it without compositing.
    std::vector<std::uint32_t> content;
    int contentWidth = 0;
    int contentHeight = 0;
    std::uint32_t backdrop = 0xff000000u;
};

/** The back end as the model calls it (X11Hooks): the X side of its windows (X11Windows.cpp), their pixels
    (X11Painting.cpp) and the screen as the monitor (X11Connection.cpp). */
class X11BackEnd final : public X11Hooks
{
public:
    bool create(Window& w, HWND handle) override;
    void destroy(Window& w) override;
    void sync(Window& w) override;
    bool shown(const Window& w) override;
    void capture(HWND from, HWND to) override;
    void focus(HWND to) override;
    bool blit(Window& w, int x, int y, const std::uint32_t* from, int fromWidth, int fromHeight, int x1,
              int y1, int cx, int cy) override;
    bool layered(Window& w, const std::uint32_t* pixels, int width, int height) override;
    bool monitors(std::vector<Monitor>& monitors) override;
};

/** Every open connection; callers hold the registry's mutex. */
std::vector<X11Connection*>& x11Connections();

/** The layer's window of an X window on this connection, or null; callers hold the mutex. */
HWND x11Handle(const X11Connection& c, ::Window id);

/** The window's image pixels to the server: the block (x, y, width, height) of its kept image. */
void x11Put(X11Window& x, int left, int top, int width, int height);
/** A popup's content to the server, blended onto its backdrop when no compositing manager does it. */
void x11PutContent(X11Window& x);
/** Frees the kept image and its shared memory. */
void x11ReleaseImage(X11Window& x);

/** While one lives on this thread, X errors on our connections are counted instead of reaching the
    process's error handler (whose default ends the process); errors on other connections still go there.
    Traps nest; the outermost installs and restores the handler. */
class X11ErrorTrap
{
public:
    X11ErrorTrap();
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    /** Errors on our connections since this trap began. The caller syncs first to see those of its requests.
     */
    int errors() const;

    /** Our connections, for the handler to tell them from the host's. */
    static void adopt(Display* display);
    static void forget(Display* display);

private:
    int start;
};

} // namespace velsa::win32::detail

#endif
