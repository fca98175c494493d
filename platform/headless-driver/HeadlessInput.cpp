// The headless driver: mouse and keyboard input routed as the system routes it, the host's stand-in window,
// the monitors and what windows showed.
#include "platform/headless-driver/HeadlessDriver.h"
#include "platform/window-model/WindowRegistry.h"

#include <algorithm>
#include <cstdlib>

namespace velsa::win32
{

using namespace detail;

namespace
{

// Measured on the layer's own clock, so two presses with no clock advance between them count as
// simultaneous, however long the test really takes.
constexpr std::int64_t doubleClickTicks = 500 * ticksPerMs;
constexpr int doubleClickSlop = 2; // half of the 4-pixel double-click rectangle

bool contains(const RECT& r, POINT p)
{
    // Right and bottom edges are excluded, so windows that touch never both claim the shared edge.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Candidates for the window under a point, snapshotted under the mutex: every visible headless window that
// is not message-only, not inside a minimised window and not a click-through layered window, with its
// screen rect. The X server routes the input of an X11 host's windows itself.
struct Candidate
{
    HWND handle;
    HWND parent;
    RECT screen;
};

// The list keeps the registry's order, on which windowAt relies for stacking. It holds copies, so
// it can be walked after the mutex is released.
std::vector<Candidate> candidates()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<Candidate> list;
    for (auto& w : r.windows)
    {
        if (w->messageOnly || w->destroying || w->x11 != nullptr || !IsWindowVisible(handleOf(w.get())) ||
            IsIconic(GetAncestor(handleOf(w.get()), GA_ROOT)))
            continue;
        // Both styles are required: a window with only one of them still receives the mouse.
        if ((w->exStyle & WS_EX_LAYERED) != 0 && (w->exStyle & WS_EX_TRANSPARENT) != 0)
            continue;
        const POINT o = clientOrigin(*w);
        list.push_back(
            {handleOf(w.get()),
             w->parent,
             {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)}});
    }
    return list;
}

// The top-most window under the point among the children of `parent` (top-level windows for null), then
// the deepest child of it; windows answering HTTRANSPARENT are looked through.
HWND windowAt(const std::vector<Candidate>& list, HWND parent, POINT p)
{
    // Walking backwards makes later entries count as lying above earlier ones with the same
    // parent.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
    {
        if (it->parent != parent || !contains(it->screen, p))
            continue;
        // This runs the window's own procedure, which may create or destroy windows; the walk is
        // unaffected because it uses the copied list. A window looked through is skipped together
        // with its children, as the descent comes after this test.
        if (SendMessageW(it->handle, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == HTTRANSPARENT)
            continue;
        const HWND child = windowAt(list, it->handle, p);
        return child != nullptr ? child : it->handle;
    }
    return nullptr;
}

HWND windowUnderMouse()
{
    POINT p{};
    {
        // The lock covers only the copy of the position, so it is released before windowAt sends
        // its hit-test messages.
        std::lock_guard lock(registry().mutex);
        p = registry().mouse.position;
    }
    return windowAt(candidates(), nullptr, p);
}

// Flags reflect the state at the moment of the call, so callers update the button or key before
// they build a message.
WPARAM keyFlags()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    WPARAM flags = 0;
    if (r.mouse.leftDown)
        flags |= MK_LBUTTON;
    if (r.keys[VK_SHIFT])
        flags |= MK_SHIFT;
    if (r.keys[VK_CONTROL])
        flags |= MK_CONTROL;
    return flags;
}

// Client coordinates of the mouse in `window`, packed as mouse messages carry them.
LPARAM clientPoint(HWND window)
{
    POINT p{};
    {
        std::lock_guard lock(registry().mutex);
        p = registry().mouse.position;
    }
    ScreenToClient(window, &p);
    return MAKELPARAM(p.x, p.y);
}

HWND mouseTarget()
{
    // The capture window wins wherever the mouse is. The result is null when nothing is captured
    // and no window lies under the point.
    const HWND capture = GetCapture();
    return capture != nullptr ? capture : windowUnderMouse();
}

// A tracked window gets its WM_MOUSELEAVE once the mouse is over another window and it does not hold the
// capture.
void checkLeave(HWND under)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.tracked != nullptr && r.tracked != under && r.capture != r.tracked)
    {
        // Queued rather than sent, so it arrives only when messages are pumped. Clearing `tracked`
        // afterwards limits this to one leave message until tracking is requested again.
        r.queue.push_back({r.tracked, WM_MOUSELEAVE, 0, 0});
        r.tracked = nullptr;
    }
}

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void moveMouse(int x, int y)
{
    {
        std::lock_guard lock(registry().mutex);
        // The position is stored first because the hit test and the message coordinates below both
        // read it back from the registry.
        registry().mouse.position = {x, y};
    }
    const HWND under = windowUnderMouse();
    // The leave check takes the window really under the mouse, not the capture window that may
    // receive the move.
    checkLeave(under);
    const HWND capture = GetCapture();
    const HWND target = capture != nullptr ? capture : under;
    if (target != nullptr)
        SendMessageW(target, WM_MOUSEMOVE, keyFlags(), clientPoint(target));
}

void pressLeft()
{
    const HWND target = mouseTarget();
    {
        std::lock_guard lock(registry().mutex);
        // Set even when no window is hit, so later moves still carry MK_LBUTTON until releaseLeft.
        registry().mouse.leftDown = true;
    }
    if (target == nullptr)
        return;
    // While a window holds the capture, the press goes straight to it, with no activation step.
    if (GetCapture() == nullptr)
    {
        const HWND root = GetAncestor(target, GA_ROOT);
        if (root != GetActiveWindow())
        {
            // The target itself is asked, but it is its root window that gets activated. The
            // answer settles two separate things: whether to activate, and whether the press is
            // swallowed.
            const LRESULT answer = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                                                MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
            if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT)
                activate(root, WA_CLICKACTIVE);
            // A swallowed press returns before the double-click record is touched, so it does not
            // count as a first click.
            if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT)
                return;
        }
    }
    // The activation messages run window procedures that may have destroyed the target.
    if (!IsWindow(target))
        return;

    UINT message = WM_LBUTTONDOWN;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        Mouse& m = r.mouse;
        const Window* w = find(target);
        // All conditions must hold, and the limits are inclusive. After a press at (10, 10), one
        // at (12, 9) 300 ms later on the same window qualifies, while one at (13, 10) does not.
        const bool again = m.lastPressCounts && m.lastPressWindow == target &&
                           clockTicks() - m.lastPressTicks <= doubleClickTicks &&
                           std::abs(m.position.x - m.lastPressPoint.x) <= doubleClickSlop &&
                           std::abs(m.position.y - m.lastPressPoint.y) <= doubleClickSlop;
        if (again && w != nullptr && (w->classStyle & CS_DBLCLKS) != 0)
        {
            message = WM_LBUTTONDBLCLK;
            m.lastPressCounts = false; // a third press starts over
        }
        else
        {
            // A press that fails the test becomes the new first press. Windows whose class lacks
            // CS_DBLCLKS always come here, so they get a plain WM_LBUTTONDOWN each time.
            m.lastPressCounts = true;
            m.lastPressWindow = target;
            m.lastPressPoint = m.position;
            m.lastPressTicks = clockTicks();
        }
    }
    // Sent after the lock is released, since the handler may call back into functions that take
    // the registry mutex.
    SendMessageW(target, message, keyFlags(), clientPoint(target));
}

void releaseLeft()
{
    const HWND target = mouseTarget();
    {
        std::lock_guard lock(registry().mutex);
        // Cleared before the message is built, so WM_LBUTTONUP does not carry MK_LBUTTON.
        registry().mouse.leftDown = false;
    }
    if (target != nullptr)
        SendMessageW(target, WM_LBUTTONUP, keyFlags(), clientPoint(target));
    // The handler of WM_LBUTTONUP often releases the capture, which had held back the leave
    // message. The window under the mouse is therefore looked up again, after that handler has
    // run.
    checkLeave(windowUnderMouse());
}

void wheel(int delta)
{
    const HWND target = mouseTarget();
    if (target == nullptr)
        return;
    POINT p{};
    {
        std::lock_guard lock(registry().mutex);
        p = registry().mouse.position;
    }
    // Wheel messages carry screen coordinates, unlike the moves and button messages, which go
    // through clientPoint.
    SendMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(keyFlags(), delta), MAKELPARAM(p.x, p.y));
}

void setKeyDown(int virtualKey, bool down)
{
    std::lock_guard lock(registry().mutex);
    // Key codes outside 0..255 are ignored.
    if (virtualKey >= 0 && virtualKey < 256)
        registry().keys[virtualKey] = down;
}

void pressKey(int virtualKey)
{
    HWND target = GetFocus();
    if (target == nullptr)
        target = GetActiveWindow();
    if (target == nullptr)
        return;
    // The key state changes before each message, so a handler sees the key as down during
    // WM_KEYDOWN and as up during WM_KEYUP. A key held earlier through setKeyDown is therefore up
    // afterwards.
    setKeyDown(virtualKey, true);
    SendMessageW(target, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1);
    setKeyDown(virtualKey, false);
    // The WM_KEYDOWN handler may have closed the window. The last argument means a repeat count of
    // 1 with the previous-state and transition bits set, as for a real key release.
    if (IsWindow(target))
        SendMessageW(target, WM_KEYUP, static_cast<WPARAM>(virtualKey), static_cast<LPARAM>(0xC0000001u));
}

void resetInput()
{
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        std::fill(std::begin(r.keys), std::end(r.keys), false);
        // Replacing the whole record also resets the remembered last press, along with the
        // position and the button.
        r.mouse = Mouse{};
        r.tracked = nullptr;
    }
    // Called outside the lock because WM_CAPTURECHANGED reaches a window procedure, which may need
    // the registry itself.
    ReleaseCapture();
}

HWND createHostWindow(int x, int y, int width, int height)
{
    WNDCLASSW c{};
    c.lpfnWndProc = hostProc;
    c.lpszClassName = L"VelsaHeadlessHost";
    // The result is not used: creation goes by class name, and a failure there shows as a null
    // window.
    RegisterClassW(&c);
    HWND window = CreateWindowExW(0, L"VelsaHeadlessHost", L"Host", WS_OVERLAPPEDWINDOW, x, y, width, height,
                                  nullptr, nullptr, nullptr, nullptr);
    if (window != nullptr)
        ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

Picture picture(HWND window)
{
    std::lock_guard lock(registry().mutex);
    const Window* w = find(window);
    // Returned as a copy made under the lock; an unknown window gives an empty picture.
    return w != nullptr ? w->picture : Picture{};
}

int receivedCount(HWND window, UINT message)
{
    std::lock_guard lock(registry().mutex);
    const Window* w = find(window);
    // An unknown window and a message that never arrived both give 0.
    if (w == nullptr)
        return 0;
    const auto it = w->received.find(message);
    return it != w->received.end() ? it->second : 0;
}

int queuedCount(HWND window, UINT message)
{
    std::lock_guard lock(registry().mutex);
    const auto& q = registry().queue;
    // Counts without removing anything, so a WM_MOUSELEAVE posted by checkLeave shows up here
    // until it is taken from the queue.
    return static_cast<int>(std::count_if(
        q.begin(), q.end(), [&](const Message& m) { return m.window == window && m.message == message; }));
}

void setMonitors(const std::vector<Monitor>& monitors)
{
    std::lock_guard lock(registry().mutex);
    // Replaces the whole list and sends no message to any window.
    registry().monitors = monitors;
}

} // namespace velsa::win32
