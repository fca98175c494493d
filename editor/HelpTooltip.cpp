/*
 * Opens a popup with help text once the mouse has stayed on one control long enough. track follows
 * the pointer and restarts the wait stamped in helpChangedMs, while update, run at each tick,
 * compares that stamp with the clock and opens or closes the popup. A non-null helpWindow means
 * that it is open, and the image is kept as long as the popup so that it can be painted again on
 * request.
 */
#include "editor/HelpTooltip.h"

#include "editor/EditorWindow.h"
#include "render/Controls.h"

#include <cmath>

namespace velsa
{

using namespace editor_window;
using ovalin_ui::EditorRenderer;

namespace
{

constexpr double helpDelayMs = 1200.0;
constexpr double helpMoveLimit = 12.0;

} // namespace

HelpTooltip::HelpTooltip(const EditorRenderer& editorRenderer, HINSTANCE instance, WNDPROC windowProcedure,
                         void* owner)
    : renderer(editorRenderer), module(instance), procedure(windowProcedure), view(owner)
{
}

HelpTooltip::~HelpTooltip()
{
    helpSurface.release();
}

int HelpTooltip::targetAt(POINT p)
{
    const ovalin_ui::ControlInfo* at = ovalin_ui::controlAt(static_cast<float>(p.x), static_cast<float>(p.y));
    return at != nullptr ? at->helpIndex : -1;
}

void HelpTooltip::track(int target, POINT screen)
{
    const double moved =
        std::hypot(static_cast<double>(screen.x - helpPoint.x), static_cast<double>(screen.y - helpPoint.y));
    // The distance is from the previous call, not from where the wait began: three moves of 5
    // pixels leave the wait running, one of 13 restarts it. Leaving a control changes the target
    // to -1 and closes the popup as well.
    if (target != helpIndex || moved > helpMoveLimit)
    {
        close();
        restartWait();
    }
    helpIndex = target;
    helpPoint = screen;
}

void HelpTooltip::update(bool held, float scale, bool chinese, bool dark, HWND owner)
{
    if (!helpTooltips || held || helpIndex == -1)
    {
        close();
        return;
    }
    if (helpWindow != nullptr || editorClockMs() - helpChangedMs < helpDelayMs)
        return;
    const RECT work = workAreaAt(helpPoint);
    const juce::Rectangle<int> workArea(work.left, work.top, work.right - work.left, work.bottom - work.top);
    const juce::String text = EditorRenderer::helpText(helpIndex, chinese);
    // The bounds are worked out first because the image and the window must have the same size.
    const auto bounds = renderer.helpBounds(text, chinese, dark, scale, {helpPoint.x, helpPoint.y}, workArea);
    helpImage = renderer.renderHelp(text, chinese, dark, scale, bounds.getWidth(), bounds.getHeight(),
                                    workArea.getWidth());
    helpDark = dark;
    registerPopupClass(helpClass, procedure, module, false);
    helpWindow = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                                 helpClass, title, WS_POPUP, bounds.getX(), bounds.getY(), bounds.getWidth(),
                                 bounds.getHeight(), owner, nullptr, module, view);
    if (helpWindow == nullptr)
        return; // tried again at the next tick
    // Painted before it is shown, so the popup never appears empty.
    paintLayered(helpWindow, helpImage, helpSurface, nullptr, helpDark);
    ShowWindow(helpWindow, SW_SHOWNOACTIVATE);
}

void HelpTooltip::close()
{
    if (const HWND popup = helpWindow; popup != nullptr)
    {
        // Cleared first because DestroyWindow sends messages to the window procedure before it
        // returns; a nested close then finds nothing to destroy.
        helpWindow = nullptr;
        DestroyWindow(popup);
    }
    helpImage = {};
}

void HelpTooltip::reset()
{
    close();
    helpIndex = -1;
    restartWait();
}

void HelpTooltip::restartWait()
{
    helpChangedMs = editorClockMs();
}

LRESULT HelpTooltip::handle(HWND popup, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        return HTTRANSPARENT; // mouse input passes through to the editor
    case WM_PRINTCLIENT:
        paintLayered(popup, helpImage, helpSurface, reinterpret_cast<HDC>(wParam), helpDark);
        return 0;
    default:
        return DefWindowProcW(popup, message, wParam, lParam);
    }
}

} // namespace velsa
