// The view's host interface, its window lifecycle and its painting.
#include "editor/View.h"

#include "platform/ProcessExit.h"
#include "render/Palette.h"
#include "resources/Resources.h"

#if !defined(_WIN32)
#include "platform/win32/X11Embedding.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace velsa
{

namespace editor_window
{

int scaledWidth(float scale)
{
    return static_cast<int>(std::nearbyint(baseWidth * static_cast<double>(scale)));
}

int scaledHeight(float scale)
{
    return static_cast<int>(std::nearbyint(baseHeight * static_cast<double>(scale)));
}

HCURSOR arrowCursor()
{
    // IDC_ARROW in its wide form, whether or not the build defines UNICODE.
    return LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
}

} // namespace editor_window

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

void describe32BitTopDown(BITMAPINFO& info, int width, int height)
{
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
}

} // namespace

double editorClockMs()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

EditorView* createEditorView(EditorHost& host, HINSTANCE module)
{
    try
    {
        return new View(host, module);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

View::View(EditorHost& editorHost, HINSTANCE instance)
    : host(&editorHost), shared(editorHost.editorShare()), module(instance), renderer(velsa::resource)
{
    const Preferences& s = shared.preferences;
    const float stored = s.uiScale.load();
    uiScale = std::abs(stored - legacyFullScale) <= 1e-5f ? 1.0f : stored;
    rect = {0, 0, scaledWidth(uiScale), scaledHeight(uiScale)};
    state.dark = s.darkTheme.load();
    state.chinese = s.chineseText.load();
    helpTooltips = s.helpTooltips.load();
    state.time = 0.8f;
    openedMs = lastFrameMs = editorClockMs();
    ticker.active = true;
    snapshot.sampleRate = 48000.0;
    snapshot.channelCount = 2;
    host->addHostReference();
}

View::~View()
{
    closeWindows();
    if (frame != nullptr)
        frame->release();
    frame = nullptr;
    host->viewClosed(this);
    host->releaseHostReference();
    menuSurface.release();
    helpSurface.release();
}

tresult View::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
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
    const std::int32_t count = refCount.fetch_sub(1) - 1;
    if (count == 0 && !processExiting()) // at exit the windows and what they reach may be gone already
        delete this;
    return static_cast<uint32>(count);
}

tresult View::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, nativePlatformType) == 0 ? kResultTrue : kResultFalse;
}

tresult View::attached(void* parent, FIDString type)
{
    // On Linux, tests and tools attach to a window of the headless layer as "HWND".
    if (parent == nullptr || type == nullptr ||
        (std::strcmp(type, kPlatformTypeHWND) != 0 && std::strcmp(type, nativePlatformType) != 0) ||
        window != nullptr)
        return kInvalidArgument;
    HWND parentWindow = static_cast<HWND>(parent);
#if !defined(_WIN32)
    // A Linux host hands over an X window id and drives us from its run loop, which its frame offers.
    const bool embedded = std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0;
    IRunLoop* loop = nullptr;
    if (embedded)
    {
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
    openedMs = lastFrameMs = editorClockMs();

    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = module;
    windowClass.hCursor = arrowCursor();
    windowClass.lpszClassName = editorClass;
    RegisterClassW(&windowClass); // fails harmlessly when the class exists
    const HWND created = CreateWindowExW(
        WS_EX_CONTROLPARENT, editorClass, title, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
        rect.right - rect.left, rect.bottom - rect.top, parentWindow, nullptr, module, this);
    if (created == nullptr)
        return giveUp();
    window = created;

    ovalin_ui::EditorRenderer::setMode(
        state, static_cast<int>(std::nearbyint(shared.parameters[parameters::denoiseMode].load() * 2.0)),
        true);
#if !defined(_WIN32)
    if (embedded)
    {
        if (!ticker.start(created, loop, parentWindow, win32::x11::connectionFd(parentWindow)))
        {
            DestroyWindow(created);
            window = nullptr;
            return giveUp();
        }
        loop->release(); // the ticker holds its own reference
        hostWindow = parentWindow;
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
    ticker.stop();
    resetHelp();
    closeMenu();
    if (const HWND w = window; w != nullptr)
    {
        KillTimer(w, fallbackTimerId);
        // A gesture still held ends here with its end edit, before the window goes.
        if (GetCapture() == w)
            ReleaseCapture();
        DestroyWindow(w);
        window = nullptr;
    }
#if !defined(_WIN32)
    if (hostWindow != nullptr)
    {
        win32::x11::closeHostWindow(hostWindow);
        hostWindow = nullptr;
    }
#endif
}

tresult View::onKeyDown(char16, int16, int16)
{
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
    if (newSize == nullptr || newSize->left >= newSize->right || newSize->top >= newSize->bottom)
        return kInvalidArgument;
    applySize(*newSize);
    return kResultOk;
}

void View::applySize(const ViewRect& size)
{
    resetHelp();
    rect = size;
    if (const HWND w = window; w != nullptr)
        SetWindowPos(w, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    invalidate();
}

tresult View::onFocus(TBool)
{
    return kResultOk;
}

tresult View::setFrame(IPlugFrame* newFrame)
{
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
    float nearest = 1.0f;
    for (const float scale : {1.25f, 1.5f})
        if (std::abs(factor - scale) < std::abs(factor - nearest))
            nearest = scale;
    if (nearest != uiScale)
    {
        applyScale(nearest);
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
    r->right = r->left + scaledWidth(uiScale);
    r->bottom = r->top + scaledHeight(uiScale);
    return kResultOk;
}

void View::invalidate()
{
    if (const HWND w = window.load(); w != nullptr)
        InvalidateRect(w, nullptr, FALSE);
}

float View::windowScale() const
{
    return std::min(static_cast<float>(rect.bottom - rect.top) / baseHeight,
                    static_cast<float>(rect.right - rect.left) / baseWidth);
}

LRESULT CALLBACK View::proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(w, message, wParam, lParam);
    }
    auto* view = reinterpret_cast<View*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (view == nullptr)
        return DefWindowProcW(w, message, wParam, lParam);
    switch (message)
    {
    case WM_KILLFOCUS:
        view->resetHelp();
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
        view->onCaptureLost();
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
    ticker.pending = false;
    const HWND w = window;
    if (w == nullptr || !IsWindowVisible(w) || IsIconic(GetAncestor(w, GA_ROOT)))
    {
        // Idle at the slow rate; the next animation step starts from here rather than jumping.
        ticker.active = false;
        lastFrameMs = editorClockMs();
        return;
    }
    ticker.active = true;
    if (menuWindow != nullptr)
        animateMenu();
    updateHelp();
    invalidate();
}

void View::paint(HDC dc)
{
    // The quantised value the processor uses, not the raw stored one.
    for (int i = 0; i < parameters::count; ++i)
        state.values[i] =
            parameters::normalizedFromPhysical(i, parameters::physicalValue(i, shared.parameters[i].load()));
    advanceVisuals();
    const juce::Image image = renderer.render(state, rect.right - rect.left, rect.bottom - rect.top);
    if (!image.isValid())
        return;
    const int width = image.getWidth(), height = image.getHeight();
    BITMAPINFO info;
    describe32BitTopDown(info, width, height);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    const void* pixels = data.data;
    std::vector<std::uint8_t> packed;
    if (data.lineStride != width * 4)
    {
        packed.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        for (int y = 0; y < height; ++y)
            std::memcpy(&packed[static_cast<std::size_t>(y) * width * 4], data.getLinePointer(y),
                        static_cast<std::size_t>(width) * 4);
        pixels = packed.data();
    }
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
}

void View::LayeredSurface::release()
{
    if (dc != nullptr)
    {
        if (previous != nullptr)
            SelectObject(dc, previous);
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        DeleteDC(dc);
    }
    *this = LayeredSurface{};
}

void View::paintLayered(HWND target, const juce::Image& image, LayeredSurface& surface, HDC dc)
{
    if (target == nullptr || !image.isValid())
        return;
    const juce::Image argb = image.convertedToFormat(juce::Image::ARGB);
    const int width = argb.getWidth(), height = argb.getHeight();
    if (surface.dc == nullptr || surface.pixels == nullptr || surface.width != width ||
        surface.height != height)
    {
        surface.release();
        BITMAPINFO info;
        describe32BitTopDown(info, width, height);
        surface.dc = CreateCompatibleDC(nullptr);
        if (surface.dc != nullptr)
            surface.bitmap = CreateDIBSection(surface.dc, &info, DIB_RGB_COLORS, &surface.pixels, nullptr, 0);
        if (surface.bitmap == nullptr || surface.pixels == nullptr)
        {
            surface.release();
            return;
        }
        surface.previous = SelectObject(surface.dc, surface.bitmap);
        surface.width = width;
        surface.height = height;
    }
    {
        const juce::Image::BitmapData data(argb, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(surface.pixels) + static_cast<std::size_t>(y) * width * 4,
                        data.getLinePointer(y), static_cast<std::size_t>(width) * 4);
    }
    if (dc != nullptr)
    {
        BitBlt(dc, 0, 0, width, height, surface.dc, 0, 0, SRCCOPY);
        return;
    }
#if !defined(_WIN32)
    // An X server without a compositing manager shows the popup opaque, on the theme's background.
    win32::x11::setOpaqueBackdrop(target, ovalin_ui::palette(state.dark).backgroundColour.getARGB());
#endif
    RECT placed{};
    GetWindowRect(target, &placed);
    POINT topLeft{placed.left, placed.top};
    SIZE size{width, height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(target, nullptr, &topLeft, &size, surface.dc, &origin, 0, &blend, ULW_ALPHA);
}

} // namespace velsa
