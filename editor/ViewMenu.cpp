// The settings menu and the help tooltip: two layered popups painted from the renderer's images.
#include "editor/View.h"

#include <algorithm>
#include <cmath>

namespace velsa
{

using namespace editor_window;
using ovalin_ui::EditorRenderer;

namespace
{

// Counted from helpChangedMs, which moves, presses, releases and wheel turns set anew.
constexpr double helpDelayMs = 1200.0;
// Share of the distance to its target that a row's highlight keeps after one frame of a sixtieth
// of a second.
constexpr float menuHighlightDecay = 0.77f;
constexpr float menuOpeningSeconds = 0.402f;

// These numbers have to match the `action` of the rows in the renderer's menu layout. The three
// scales must stay consecutive, because chooseMenu computes the factor from the offset to
// scale100.
enum MenuAction
{
    lightTheme = 1,
    darkTheme = 2,
    scale100 = 100,
    scale125 = 101,
    scale150 = 102,
    english = 300,
    chinese = 301,
    helpToggle = 400,
};

void registerPopupClass(const wchar_t* name, WNDPROC procedure, HINSTANCE module, bool withArrow)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module;
    windowClass.hCursor = withArrow ? arrowCursor() : nullptr;
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass); // fails harmlessly when the class exists
}

RECT workAreaAt(POINT p)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // Without monitor data the area shrinks to the point itself, and openMenu's limits then leave
    // the menu where it was asked for.
    if (GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info) == FALSE)
        return {p.x, p.y, p.x, p.y};
    return info.rcWork;
}

// Both popups keep the View in their user data from WM_NCCREATE on.
View* viewOf(HWND popup, UINT message, LPARAM lParam)
{
    // The null result sends this message on to DefWindowProcW, whose answer lets the creation
    // continue. Messages that arrive even earlier find empty user data and take the same way.
    if (message == WM_NCCREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return nullptr;
    }
    return reinterpret_cast<View*>(GetWindowLongPtrW(popup, GWLP_USERDATA));
}

} // namespace

// Takes a snapshot of the settings, lays the menu out, places it, and paints it before showing it,
// so that the layered window never appears without content. Focus brings it the keys, and capture
// the clicks outside it.
void View::openMenu()
{
    menuState = {};
    menuState.dark = state.dark;
    menuState.chinese = state.chinese;
    menuState.helpTooltips = helpTooltips;
    menuState.scale = uiScale;
    menuHighlight = menuPressed = -1;
    // Fixed while the menu is open, so painting and hit tests keep agreeing even if the editor's
    // size changes.
    menuScale = windowScale();
    menuOpenedMs = menuAnimatedMs = editorClockMs();
    menuDirty = true;
    menuLayout = EditorRenderer::menuLayout(menuState);

    // Rounded up so that a fractional last pixel is not cut off: 201 at scale 1.25 is 251.25 and
    // gets 252.
    const int width = static_cast<int>(std::ceil(menuLayout.width * menuScale));
    const int height = static_cast<int>(std::ceil(menuLayout.height * menuScale));
    // To the right of the settings button, pushed back onto the monitor's work area when needed.
    const auto button = EditorRenderer::settingsBounds();
    POINT at{static_cast<LONG>(std::ceil(button.getRight() * menuScale)) + 6,
             static_cast<LONG>(std::floor(button.getY() * menuScale))};
    ClientToScreen(window, &at);
    const RECT work = workAreaAt(at);
    // With a work area of 0 to 1920 and a menu 300 wide, a start at 1700 moves to 1620. When the
    // menu is larger than the area, the inner maximum keeps its left and top edges visible.
    at.x = std::min(std::max(at.x, work.left), std::max(work.left, work.right - width));
    at.y = std::min(std::max(at.y, work.top), std::max(work.top, work.bottom - height));

    registerPopupClass(menuClass, menuProc, module, true);
    // The editor window becomes the popup's owner, which keeps the menu above it and destroys it
    // along with it. `this` reaches viewOf through the creation data.
    menuWindow = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, menuClass, title, WS_POPUP, at.x, at.y,
                                 width, height, window, nullptr, module, this);
    // menuWindow is null again, so the next click on the settings button makes a new attempt.
    if (menuWindow == nullptr)
        return;
    menuState.time = static_cast<float>((editorClockMs() - menuOpenedMs) / 1000.0);
    paintLayered(menuWindow, renderer.renderMenu(menuState, menuScale, &menuLayout), menuSurface, nullptr);
    menuDirty = false;
    ShowWindow(menuWindow, SW_SHOWNORMAL);
    SetFocus(menuWindow);
    SetCapture(menuWindow);
}

void View::closeMenu()
{
    const HWND popup = menuWindow;
    if (popup == nullptr)
        return;
    // Cleared first: the capture change and the destruction below come back to the menu's procedure.
    menuWindow = nullptr;
    // Capture that has already passed to another window is left alone.
    if (GetCapture() == popup)
        ReleaseCapture();
    DestroyWindow(popup);
}

void View::animateMenu()
{
    const double now = editorClockMs();
    // 0.06 frames per millisecond is 60 per second, so the fade keeps its speed at any tick rate:
    // 50 ms count as 3 frames. The upper limit of 6 stops a long pause from finishing the fade in
    // one jump.
    const double frames = std::clamp((now - menuAnimatedMs) * 0.06, 0.0, 6.0);
    menuAnimatedMs = now;
    // `time` is the moment of the last painted image, so repainting goes on until one at or past
    // the end of the opening has been drawn.
    bool repaint = menuDirty || menuState.time < menuOpeningSeconds;
    const float decay = static_cast<float>(std::pow(menuHighlightDecay, frames));
    // A layout with more rows than the highlight array has slots leaves the surplus rows without a
    // fade.
    const int rows = std::min<int>(static_cast<int>(menuLayout.rows.size()), std::size(menuState.highlight));
    for (int i = 0; i < rows; ++i)
    {
        const float target = i == menuHighlight ? 1.0f : 0.0f;
        float& h = menuState.highlight[i];
        // From 0 towards 1, one frame gives 1 - 0.77 = 0.23 and the next about 0.41.
        float next = target + (h - target) * decay;
        // The decay alone only approaches its target; snapping ends the fade and with it the
        // repainting.
        if (std::abs(next - target) <= 0.002f)
            next = target;
        repaint = repaint || next != h;
        h = next;
    }
    if (repaint)
        renderMenuNow(nullptr);
}

void View::renderMenuNow(HDC dc)
{
    menuState.time = static_cast<float>((editorClockMs() - menuOpenedMs) / 1000.0);
    paintLayered(menuWindow, renderer.renderMenu(menuState, menuScale, &menuLayout), menuSurface, dc);
    menuDirty = false;
}

// Gives -1 for disabled rows, gaps and positions outside, which occur because the popup holds the
// capture. A row's lower edge belongs to the next row, so two adjoining rows never both match.
int View::menuRowAt(LPARAM lParam) const
{
    const float x = static_cast<short>(LOWORD(lParam)) / menuScale;
    const float y = static_cast<short>(HIWORD(lParam)) / menuScale;
    if (x < 0.0f || x >= static_cast<float>(menuLayout.width))
        return -1;
    for (std::size_t i = 0; i < menuLayout.rows.size(); ++i)
    {
        const auto& row = menuLayout.rows[i];
        if (row.enabled && y >= row.y && y < row.y + row.height)
            return static_cast<int>(i);
    }
    return -1;
}

void View::moveMenuHighlight(int step)
{
    const int count = static_cast<int>(menuLayout.rows.size());
    if (count == 0)
        return;
    int row = menuHighlight;
    if (row < 0)
        row = step > 0 ? -1 : count; // Down starts at the first row, Up at the last
    for (int tries = 0; tries < count; ++tries)
    {
        // The second modulo is needed because % keeps the sign in C++: with 5 rows, one step up
        // from row 0 gives -1, then 4. Disabled rows are stepped over, and if none is enabled the
        // loop ends after one round with the highlight unchanged.
        row = ((row + step) % count + count) % count;
        if (menuLayout.rows[static_cast<std::size_t>(row)].enabled)
        {
            menuHighlight = row;
            break;
        }
    }
    // Only marks the change; animateMenu paints it.
    menuDirty = true;
}

// Windows needs a static procedure, so the View is fetched from the popup's user data and the
// message handed to its handleMenu.
LRESULT CALLBACK View::menuProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam)
{
    View* view = viewOf(popup, message, lParam);
    if (view == nullptr)
        return DefWindowProcW(popup, message, wParam, lParam);
    return view->handleMenu(popup, message, wParam, lParam);
}

LRESULT View::handleMenu(HWND popup, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_MOUSEMOVE:
        // Mouse and arrow keys move the same highlight; leaving the rows sets it to -1.
        if (const int row = menuRowAt(lParam); row != menuHighlight)
        {
            menuHighlight = row;
            menuDirty = true;
        }
        return 0;
    case WM_LBUTTONDOWN:
        // The press is only remembered, and the choice is made on a release over the same row, so
        // sliding off before letting go cancels it.
        if (const int row = menuRowAt(lParam); row >= 0)
            menuPressed = row;
        else
        {
            menuPressed = -1;
            RECT client{};
            GetClientRect(popup, &client);
            const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // Capture delivers clicks from beyond the popup with coordinates outside its client
            // area. A click on a gap or a disabled row inside it leaves the menu open.
            if (p.x < client.left || p.x >= client.right || p.y < client.top || p.y >= client.bottom)
                closeMenu(); // a click outside the menu closes it
        }
        return 0;
    case WM_LBUTTONUP:
        if (const int pressed = menuPressed; pressed >= 0 && menuRowAt(lParam) == pressed)
            chooseMenu(pressed);
        menuPressed = -1;
        return 0;
    case WM_KEYDOWN:
        switch (wParam)
        {
        case VK_RETURN:
        case VK_SPACE:
            // With nothing highlighted this passes -1, and chooseMenu then just closes the menu.
            chooseMenu(menuHighlight);
            return 0;
        case VK_ESCAPE:
            closeMenu();
            SetFocus(window);
            return 0;
        case VK_UP:
            moveMenuHighlight(-1);
            return 0;
        case VK_DOWN:
            moveMenuHighlight(1);
            return 0;
        default:
            return DefWindowProcW(popup, message, wParam, lParam);
        }
    // Switching to another window closes the menu.
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            closeMenu();
        return 0;
    case WM_CAPTURECHANGED:
        // closeMenu clears menuWindow before it releases the capture, so its own release fails
        // this test and only a loss from elsewhere closes the menu.
        if (popup == menuWindow)
            closeMenu();
        return 0;
    case WM_PAINT:
        // Without validation Windows would keep sending WM_PAINT.
        ValidateRect(popup, nullptr); // the content comes from UpdateLayeredWindow
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PRINTCLIENT:
        // Draws into the device context the sender supplied.
        if (popup == menuWindow)
            renderMenuNow(reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        return DefWindowProcW(popup, message, wParam, lParam);
    }
}

void View::chooseMenu(int row)
{
    // Return and Space can arrive without a highlighted row, so the index is checked here.
    if (row < 0 || row >= static_cast<int>(menuLayout.rows.size()) ||
        !menuLayout.rows[static_cast<std::size_t>(row)].enabled)
    {
        closeMenu();
        return;
    }
    const int action = menuLayout.rows[static_cast<std::size_t>(row)].action;
    // Closed before the action, so the popup is gone when a new scale resizes the editor.
    closeMenu();
    resetHelp();
    switch (action)
    {
    case lightTheme:
    case darkTheme:
        state.dark = action == darkTheme;
        break;
    case english:
    case chinese:
        state.chinese = action == chinese;
        break;
    case helpToggle:
        helpTooltips = !helpTooltips;
        break;
    case scale100:
    case scale125:
    case scale150:
        // 100 gives 1.0, 101 gives 1.25 and 102 gives 1.5.
        applyScale(1.0f + (action - scale100) * 0.25f);
        break;
    default:
        break;
    }
    Preferences& s = shared.preferences;
    s.darkTheme.store(state.dark);
    s.chineseText.store(state.chinese);
    s.helpTooltips.store(helpTooltips);
    // Written after applyScale, so when the host refuses a scale the old one is stored.
    s.uiScale.store(uiScale);
    // A language change is saved with the project at once, the other preferences with the next save.
    if (action == english || action == chinese)
        host->markDirty();
    invalidate();
    SetFocus(window);
}

void View::applyScale(float scale)
{
    vst3::ViewRect size{0, 0, scaledWidth(scale), scaledHeight(scale)};
    const float previous = uiScale;
    // Set before the request, because an onSize called from inside resizeView already has to find
    // the new scale.
    uiScale = scale;
    // A host that refuses the size keeps the old one, and so does the editor. The window changes only when
    // the host answers with onSize, which some hosts call from inside resizeView and some only later.
    if (frame != nullptr && window != nullptr)
    {
        if (frame->resizeView(this, &size) != vst3::kResultOk)
            uiScale = previous;
    }
    else if (size.right > 0 && size.bottom > 0)
        applySize(size);
}

// Meant to be called repeatedly: each call closes the tooltip, leaves it as it is, or opens it
// once the mouse has rested long enough. An open menu, a held button or no control under the mouse
// closes it.
void View::updateHelp()
{
    if (!helpTooltips || menuWindow != nullptr || buttonDown || helpIndex == -1)
    {
        closeHelp();
        return;
    }
    if (helpWindow != nullptr || editorClockMs() - helpChangedMs < helpDelayMs)
        return;
    const float scale = windowScale();
    const RECT work = workAreaAt(helpPoint);
    const juce::Rectangle<int> workArea(work.left, work.top, work.right - work.left, work.bottom - work.top);
    const juce::String text = EditorRenderer::helpText(helpIndex, state.chinese);
    // The same bounds size the image and the window, so the two fit each other.
    const auto bounds =
        renderer.helpBounds(text, state.chinese, state.dark, scale, {helpPoint.x, helpPoint.y}, workArea);
    // Kept after painting because WM_PRINTCLIENT draws it again.
    helpImage = renderer.renderHelp(text, state.chinese, state.dark, scale, bounds.getWidth(),
                                    bounds.getHeight(), workArea.getWidth());
    registerPopupClass(helpClass, helpProc, module, false);
    // The popup must take neither focus nor mouse input. If it caught the mouse, the editor would
    // get a leave message, and that closes the tooltip.
    helpWindow = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                                 helpClass, title, WS_POPUP, bounds.getX(), bounds.getY(), bounds.getWidth(),
                                 bounds.getHeight(), window, nullptr, module, this);
    if (helpWindow == nullptr)
        return; // tried again at the next tick
    paintLayered(helpWindow, helpImage, helpSurface, nullptr);
    ShowWindow(helpWindow, SW_SHOWNOACTIVATE);
}

// Leaves helpIndex and the start of the delay alone, so a caller that wants the tooltip to stay
// away has to set helpChangedMs too; otherwise updateHelp may reopen it at once.
void View::closeHelp()
{
    if (const HWND popup = helpWindow; popup != nullptr)
    {
        // Cleared before the destruction, so messages sent during it no longer find an open
        // tooltip in the View.
        helpWindow = nullptr;
        DestroyWindow(popup);
    }
    helpImage = {};
}

// Also forgets the control, so even after the delay no tooltip opens until the mouse moves over a
// control again.
void View::resetHelp()
{
    closeHelp();
    helpIndex = -1;
    helpChangedMs = editorClockMs();
}

LRESULT CALLBACK View::helpProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam)
{
    View* view = viewOf(popup, message, lParam);
    if (view == nullptr)
        return DefWindowProcW(popup, message, wParam, lParam);
    switch (message)
    {
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        // A click must not make the tooltip the active window.
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        return HTTRANSPARENT; // mouse input passes through to the editor
    case WM_PRINTCLIENT:
        view->paintLayered(popup, view->helpImage, view->helpSurface, reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        return DefWindowProcW(popup, message, wParam, lParam);
    }
}

} // namespace velsa
