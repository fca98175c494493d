// The view's host interface, its window lifecycle and frames, and the window procedures that hand the
// messages on to its parts.
#include "editor/View.h"

#include "editor/EditorWindow.h"
#include "platform/ProcessExit.h"
#include "resources/Resources.h"

#if !defined(_WIN32)
#include "platform/x11/X11Embedding.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace velsa
{

using namespace editor_window;
using namespace vst3;

namespace
{

// A scale some older projects stored for the 100 % editor.
constexpr float legacyFullScale = 0.93015873f;

// The window system of the platform: what a host hands to `attached`.
#if defined(_WIN32)
constexpr const char* nativePlatformType = kPlatformTypeHWND;
#else
constexpr const char* nativePlatformType = kPlatformTypeX11EmbedWindowID;
#endif

// The editor window and both popups keep the View in their user data from WM_NCCREATE on; null until then.
View* viewOf(HWND window, UINT message, LPARAM lParam)
{
    // WM_NCCREATE carries the last argument of CreateWindowExW, here the View. Null is returned
    // even so, which makes the procedures pass this message to DefWindowProcW; its answer lets the
    // creation go on.
    if (message == WM_NCCREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return nullptr;
    }
    return reinterpret_cast<View*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

} // namespace

EditorView* createEditorView(EditorHost& host, HINSTANCE module)
{
    // Lack of memory is reported as null instead of an exception that would leave this function.
    try
    {
        return new View(host, module);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

// The parts are wired to this view: gestures works on the same state and calls back through *this,
// while menu and help receive the static procedures with this as the pointer that viewOf later
// finds. The host reference taken at the end is given back by the destructor.
View::View(EditorHost& editorHost, HINSTANCE instance)
    : host(&editorHost), shared(editorHost.editorShare()), module(instance), renderer(velsa::resource),
      animation(shared), gestures(editorHost, shared, state, *this), menu(renderer, instance, menuProc, this),
      help(renderer, instance, helpProc, this)
{
    const Preferences& s = shared.preferences;
    const float stored = s.uiScale.load();
    // A stored scale within 0.00001 of the older one opens as 1.0. The preference itself is not
    // rewritten here.
    uiScale = std::abs(stored - legacyFullScale) <= 1e-5f ? 1.0f : stored;
    rect = {0, 0, scaledWidth(uiScale), scaledHeight(uiScale)};
    state.dark = s.darkTheme.load();
    state.chinese = s.chineseText.load();
    help.setEnabled(s.helpTooltips.load());
    state.time = 0.8f;
    animation.restart(editorClockMs());
    ticker.active = true;
    host->addHostReference();
}

View::~View()
{
    // The windows go first, while the view is whole, because their destruction sends messages that
    // reach it through their user data. The host hears of the closing before its reference is
    // released, as that release may be the last.
    closeWindows();
    if (frame != nullptr)
        frame->release();
    frame = nullptr;
    host->viewClosed(this);
    host->releaseHostReference();
}

tresult View::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    // FUnknown is answered with the IPlugView pointer, so that asking for it repeatedly gives the
    // same identity.
    if (FUnknown::iid.matches(iid) || IPlugView::iid.matches(iid))
    {
        *obj = static_cast<IPlugView*>(this);
        addRef();
        return kResultOk;
    }
#if !defined(_WIN32)
    if (IPlugViewContentScaleSupport::iid.matches(iid))
    {
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
        addRef();
        return kResultOk;
    }
#endif
    *obj = nullptr;
    return kNoInterface;
}

uint32 View::addRef()
{
    return static_cast<uint32>(refCount.fetch_add(1) + 1);
}

uint32 View::release()
{
    // fetch_sub returns the count before the subtraction, so just one caller sees it reach 0 and
    // deletes the view.
    const std::int32_t count = refCount.fetch_sub(1) - 1;
    if (count == 0 && !processExiting()) // at exit the windows and what they reach may be gone already
        delete this;
    return static_cast<uint32>(count);
}

tresult View::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, nativePlatformType) == 0 ? kResultTrue : kResultFalse;
}

// Builds the editor in the host's window and starts its frames. A wrong type, a null argument or a
// second attach without removed in between is refused before anything is created; later failures
// go through giveUp, which returns what was acquired so far.
tresult View::attached(void* parent, FIDString type)
{
    // On Linux, tests and tools attach to a window of the headless layer as "HWND".
    if (parent == nullptr || type == nullptr ||
        (std::strcmp(type, kPlatformTypeHWND) != 0 && std::strcmp(type, nativePlatformType) != 0) ||
        mainWindow.handle() != nullptr)
        return kInvalidArgument;
    HWND parentWindow = static_cast<HWND>(parent);
#if !defined(_WIN32)
    // A Linux host hands over an X window id and drives us from its run loop, which its frame offers.
    const bool embedded = std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0;
    IRunLoop* loop = nullptr;
    if (embedded)
    {
        // The host must have called setFrame before this, since the run loop is asked of the
        // frame. The reference that queryInterface adds is released by giveUp or, after a
        // successful start, once the ticker has its own.
        void* obj = nullptr;
        if (frame == nullptr || frame->queryInterface(IRunLoop::iid.bytes, &obj) != kResultOk ||
            obj == nullptr)
            return kResultFalse;
        loop = static_cast<IRunLoop*>(obj);
        parentWindow = win32::x11::openHostWindow(reinterpret_cast<std::uintptr_t>(parent));
        if (parentWindow == nullptr)
        {
            loop->release();
            return kResultFalse;
        }
    }
    // Undoes the above when the window or the ticks cannot be had.
    const auto giveUp = [&]
    {
        if (embedded)
        {
            win32::x11::closeHostWindow(parentWindow);
            loop->release();
        }
        return kResultFalse;
    };
#else
    const auto giveUp = [] { return kResultFalse; };
#endif
    state.time = 0.8f;
    animation.restart(editorClockMs());
    if (!mainWindow.create(parentWindow, rect.right - rect.left, rect.bottom - rect.top, module, proc, this))
        return giveUp();
    const HWND created = mainWindow.handle();

    // The stored value times 2, rounded to the nearest whole number, selects the mode: 0.5 gives 1
    // and 1.0 gives 2.
    ovalin_ui::EditorRenderer::setMode(
        state, static_cast<int>(std::nearbyint(shared.parameters[parameters::denoiseMode].load() * 2.0)),
        true);
#if !defined(_WIN32)
    if (embedded)
    {
        if (!ticker.start(created, loop, parentWindow, win32::x11::connectionFd(parentWindow)))
        {
            // The child window goes before the one it lives in. embedIn has not run yet, so
            // destroy does not close the host window and giveUp does so exactly once.
            mainWindow.destroy();
            return giveUp();
        }
        loop->release(); // the ticker holds its own reference
        mainWindow.embedIn(parentWindow);
        return kResultOk;
    }
#endif
    // Without the ticker thread a plain 16 ms timer drives the frames, less evenly.
    if (!ticker.start(created))
        SetTimer(created, fallbackTimerId, fallbackTimerMs, nullptr);
    return kResultOk;
}

tresult View::removed()
{
    if (processExiting())
        return kResultOk;
    closeWindows();
    return kResultOk;
}

void View::closeWindows()
{
    // The ticks stop before the window they are posted to is destroyed. The menu is closed before
    // the main window because that window owns its popup and would take it along.
    ticker.stop();
    help.reset();
    menu.close();
    mainWindow.destroy();
}

tresult View::onKeyDown(char16, int16, int16)
{
    // The key is reported as unused, so the host may act on it; the menu's own keys arrive as
    // window messages instead.
    return kResultFalse;
}

tresult View::onKeyUp(char16, int16, int16)
{
    return kResultFalse;
}

tresult View::getSize(ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    *size = rect;
    return kResultOk;
}

tresult View::onSize(ViewRect* newSize)
{
    // An empty or inverted rectangle is refused, because windowScale would become zero or negative
    // and pointer positions are divided by it.
    if (newSize == nullptr || newSize->left >= newSize->right || newSize->top >= newSize->bottom)
        return kInvalidArgument;
    applySize(*newSize);
    return kResultOk;
}

// After construction rect changes only here. getSize, windowScale and the size of the rendered
// frame are all taken from it, so it has to change together with the window.
void View::applySize(const ViewRect& size)
{
    help.reset();
    rect = size;
    mainWindow.resize(rect.right - rect.left, rect.bottom - rect.top);
    invalidate();
}

tresult View::onFocus(TBool)
{
    return kResultOk;
}

tresult View::setFrame(IPlugFrame* newFrame)
{
    // The new frame gains its reference before the old one loses its own, so setting the same
    // frame again cannot drop its last reference in between.
    if (newFrame != nullptr)
        newFrame->addRef();
    if (frame != nullptr)
        frame->release();
    frame = newFrame;
    return kResultOk;
}

#if !defined(_WIN32)
tresult View::setContentScaleFactor(float factor)
{
    if (!std::isfinite(factor) || factor <= 0.0f)
        return kInvalidArgument;
    // Picks the nearest of 1.0, 1.25 and 1.5: a factor of 1.3 gives 1.25 and 2.0 gives 1.5. The
    // strict comparison leaves a tie at the smaller scale, so 1.125 stays at 1.0.
    float nearest = 1.0f;
    for (const float scale : {1.25f, 1.5f})
        if (std::abs(factor - scale) < std::abs(factor - nearest))
            nearest = scale;
    if (nearest != uiScale)
    {
        applyScale(nearest);
        // uiScale is stored rather than nearest, because applyScale restores the previous scale
        // when the host refuses the new size.
        shared.preferences.uiScale.store(uiScale);
    }
    return kResultOk;
}
#endif

tresult View::canResize()
{
    return kResultFalse;
}

tresult View::checkSizeConstraint(ViewRect* r)
{
    if (r == nullptr)
        return kInvalidArgument;
    // Whatever size is proposed, the answer keeps the top left corner and replaces the extent with
    // the one that belongs to uiScale.
    r->right = r->left + scaledWidth(uiScale);
    r->bottom = r->top + scaledHeight(uiScale);
    return kResultOk;
}

void View::invalidate()
{
    mainWindow.invalidate();
}

float View::windowScale() const
{
    // The smaller ratio makes the base layout fit in both directions: a window of 2 times the base
    // width and 1.5 times the base height gives 1.5. It follows the size the host really granted,
    // which can differ from uiScale.
    return std::min(static_cast<float>(rect.bottom - rect.top) / baseHeight,
                    static_cast<float>(rect.right - rect.left) / baseWidth);
}

LRESULT CALLBACK View::proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    View* view = viewOf(w, message, lParam);
    if (view == nullptr)
        return DefWindowProcW(w, message, wParam, lParam);
    switch (message)
    {
    case WM_KILLFOCUS:
        view->help.reset();
        return 0;
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        if (const HDC dc = BeginPaint(w, &ps))
        {
            view->paint(dc);
            EndPaint(w, &ps);
        }
        return 0;
    }
    case WM_PRINTCLIENT:
        view->paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1; // every frame covers the whole window
    // WM_TIMER comes from the fallback timer set in attached, tickMessage from the ticker; both
    // drive the same step.
    case WM_TIMER:
    case tickMessage:
        view->frameTick();
        return 0;
    case WM_MOUSEMOVE:
        view->onMouseMove(lParam);
        return 0;
    case WM_LBUTTONDOWN:
        view->onButtonDown(lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        view->onDoubleClick(lParam);
        return 0;
    case WM_LBUTTONUP:
        view->onButtonUp(lParam);
        return 0;
    case WM_MOUSEWHEEL:
        view->onMouseWheel(wParam, lParam);
        return 0;
    case WM_CAPTURECHANGED:
        view->gestures.captureLost();
        return 0;
    case WM_MOUSELEAVE:
        view->onMouseLeave();
        return 0;
    default:
        return DefWindowProcW(w, message, wParam, lParam);
    }
}

void View::frameTick()
{
    // Cleared before the work, so that the next tick can be posted meanwhile. While it stays set,
    // the ticker posts no other, and the frames would stop.
    ticker.pending = false;
    const HWND w = mainWindow.handle();
    // A minimised window still counts as visible, so the top-level window is asked separately.
    if (w == nullptr || !IsWindowVisible(w) || IsIconic(GetAncestor(w, GA_ROOT)))
    {
        // Idle at the slow rate; the next animation step starts from here rather than jumping.
        ticker.active = false;
        animation.pause(editorClockMs());
        return;
    }
    ticker.active = true;
    if (menu.isOpen())
        menu.animate();
    help.update(menu.isOpen() || gestures.buttonHeld(), windowScale(), state.chinese, state.dark, w);
    // Nothing is drawn here: this leads to WM_PAINT, and paint moves the animation on before it
    // renders.
    invalidate();
}

void View::paint(HDC dc)
{
    // The quantised value the processor uses, not the raw stored one.
    for (int i = 0; i < parameters::count; ++i)
        state.values[i] =
            parameters::normalizedFromPhysical(i, parameters::physicalValue(i, shared.parameters[i].load()));
    advanceVisuals();
    MainWindow::show(dc, renderer.render(state, rect.right - rect.left, rect.bottom - rect.top));
}

void View::advanceVisuals()
{
    animation.advance(state, gestures.dragged() == parameters::sfeThreshold);
}

POINT View::position(LPARAM lParam) const
{
    // Turns client pixels into units of the base layout with the fraction cut off: at a scale of
    // 1.5, pixel 100 becomes 66. The signed reading keeps positions left of or above the window
    // negative while the mouse is captured.
    const double scale = windowScale();
    const auto x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    return {static_cast<LONG>(x / scale), static_cast<LONG>(y / scale)};
}

vst3::tresult View::onWheel(float distance)
{
    gestures.hostWheel(distance);
    return vst3::kResultTrue;
}

void View::onMouseMove(LPARAM lParam)
{
    const float scale = windowScale();
    const auto x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    // The drawing state keeps the fractions of the position, while the gestures and the help
    // target below work with whole units.
    state.pointer[0] = x / scale;
    state.pointer[1] = y / scale;

    const POINT p = position(lParam);
    const HWND w = mainWindow.handle();
    POINT screen{x, y};
    ClientToScreen(w, &screen);
    help.track(HelpTooltip::targetAt(p), screen);
    // One request yields one WM_MOUSELEAVE at most, so it is renewed with each move. Without that
    // message the pointer would keep its last position after the mouse has gone.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, w, 0};
    TrackMouseEvent(&track);
    gestures.move(p);
}

void View::onButtonDown(LPARAM lParam)
{
    help.close();
    help.restartWait();
    gestures.press(position(lParam), mainWindow.handle());
}

void View::onDoubleClick(LPARAM lParam)
{
    // With CS_DBLCLKS the second press of a quick pair arrives as this message in place of
    // WM_LBUTTONDOWN. When gestures answers true it is handled as an ordinary press, which would
    // otherwise be lost.
    if (gestures.doubleClick(position(lParam)))
        onButtonDown(lParam);
}

void View::onButtonUp(LPARAM lParam)
{
    help.restartWait();
    gestures.release(position(lParam));
}

void View::onMouseWheel(WPARAM wParam, LPARAM lParam)
{
    help.close();
    help.restartWait();
    // Unlike the other mouse messages, WM_MOUSEWHEEL carries screen coordinates. They are
    // converted to client pixels and packed again, so that position can scale them.
    POINT client{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ScreenToClient(mainWindow.handle(), &client);
    gestures.wheel(position(MAKELPARAM(client.x, client.y)), GET_WHEEL_DELTA_WPARAM(wParam));
}

void View::onMouseLeave()
{
    // Negative coordinates lie outside the layout, so the next frame has no pointer over any part
    // of it.
    state.pointer[0] = state.pointer[1] = -1.0f;
    help.reset();
}

void View::toggleMenu()
{
    help.reset();
    if (menu.isOpen())
    {
        menu.close();
        return;
    }
    // Filled anew at each opening, so the menu starts from the current settings. It is told the
    // chosen uiScale but drawn at windowScale, the scale the window really has.
    ovalin_ui::MenuState contents;
    contents.dark = state.dark;
    contents.chinese = state.chinese;
    contents.helpTooltips = help.enabled();
    contents.scale = uiScale;
    menu.open(contents, windowScale(), mainWindow.handle());
}

LRESULT CALLBACK View::menuProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam)
{
    View* view = viewOf(popup, message, lParam);
    if (view == nullptr)
        return DefWindowProcW(popup, message, wParam, lParam);
    std::optional<int> chosen;
    const LRESULT result =
        view->menu.handle(popup, message, wParam, lParam, view->mainWindow.handle(), chosen);
    // Acted on only after handle has returned, because chooseMenu closes the popup and changes the
    // menu's state.
    if (chosen)
        view->chooseMenu(*chosen);
    return result;
}

LRESULT CALLBACK View::helpProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam)
{
    View* view = viewOf(popup, message, lParam);
    if (view == nullptr)
        return DefWindowProcW(popup, message, wParam, lParam);
    return view->help.handle(popup, message, wParam, lParam);
}

void View::chooseMenu(int row)
{
    namespace menu_action = ovalin_ui::menu_action;
    const std::int32_t action = menu.actionOf(row);
    menu.close();
    // Return or Space with no highlighted row ends here: the menu is closed and no setting is
    // touched.
    if (action == 0)
        return;
    help.reset();
    switch (action)
    {
    case menu_action::lightTheme:
    case menu_action::darkTheme:
        state.dark = action == menu_action::darkTheme;
        break;
    case menu_action::english:
    case menu_action::chinese:
        state.chinese = action == menu_action::chinese;
        break;
    case menu_action::helpToggle:
        help.setEnabled(!help.enabled());
        break;
    case menu_action::scale100:
    case menu_action::scale125:
    case menu_action::scale150:
        // This needs the three scale actions to be numbered consecutively: scale125 is 1 above
        // scale100 and gives 1.25, scale150 is 2 above and gives 1.5.
        applyScale(1.0f + (action - menu_action::scale100) * 0.25f);
        break;
    default:
        break;
    }
    // All four preferences are written whichever row was chosen. uiScale is read after applyScale,
    // so a size the host refused is stored as the previous scale.
    Preferences& s = shared.preferences;
    s.darkTheme.store(state.dark);
    s.chineseText.store(state.chinese);
    s.helpTooltips.store(help.enabled());
    s.uiScale.store(uiScale);
    // A language change is saved with the project at once, the other preferences with the next save.
    if (action == menu_action::english || action == menu_action::chinese)
        host->markDirty();
    invalidate();
    // The menu took the focus when it opened, so the editor window takes it back.
    SetFocus(mainWindow.handle());
}

void View::applyScale(float scale)
{
    vst3::ViewRect size{0, 0, scaledWidth(scale), scaledHeight(scale)};
    const float previous = uiScale;
    // Set before the host is asked, because it may call checkSizeConstraint from inside
    // resizeView, and that answers from uiScale. Without a frame or a window there is nobody to
    // ask, so rect changes at once and the next attached creates the window at that size.
    uiScale = scale;
    // A host that refuses the size keeps the old one, and so does the editor. The window changes only when
    // the host answers with onSize, which some hosts call from inside resizeView and some only later.
    if (frame != nullptr && mainWindow.handle() != nullptr)
    {
        if (frame->resizeView(this, &size) != vst3::kResultOk)
            uiScale = previous;
    }
    else if (size.right > 0 && size.bottom > 0)
        applySize(size);
}

} // namespace velsa
