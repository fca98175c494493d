/*
 * Runs a popup menu from its opening to the user's choice. open lays out the rows, creates and
 * paints the layered window and takes focus and capture; after that handle turns mouse and key
 * messages into a highlighted row, and animate eases the drawn highlight towards it, repainting
 * when something changed. A choice is only reported to the caller, which looks up its meaning with
 * actionOf. Whether menuWindow is null decides between open and closed, and messages that arrive
 * while the popup is being destroyed rely on that.
 */
#include "editor/SettingsMenu.h"

#include "editor/EditorWindow.h"

#include <algorithm>
#include <cmath>

namespace velsa
{

using namespace editor_window;
using ovalin_ui::EditorRenderer;

namespace
{

// The share of its distance to the target that a highlight keeps per 1/60 s: after three such
// frames 0.77^3, about 46 %, is left.
constexpr float menuHighlightDecay = 0.77f;
// Until the menu's time reaches this, animate repaints on each tick even when no highlight moves.
constexpr float menuOpeningSeconds = 0.402f;

} // namespace

SettingsMenu::SettingsMenu(const EditorRenderer& editorRenderer, HINSTANCE instance, WNDPROC windowProcedure,
                           void* owner)
    : renderer(editorRenderer), module(instance), procedure(windowProcedure), view(owner)
{
}

SettingsMenu::~SettingsMenu()
{
    // Frees only the drawing surface; the popup must have been closed by then.
    menuSurface.release();
}

void SettingsMenu::open(const ovalin_ui::MenuState& contents, float scale, HWND editor)
{
    menuState = contents;
    menuHighlight = menuPressed = -1;
    menuScale = scale;
    menuOpenedMs = menuAnimatedMs = editorClockMs();
    menuDirty = true;
    menuLayout = EditorRenderer::menuLayout(menuState);

    const int width = static_cast<int>(std::ceil(menuLayout.width * menuScale));
    const int height = static_cast<int>(std::ceil(menuLayout.height * menuScale));
    // To the right of the settings button, pushed back onto the monitor's work area when needed.
    const auto button = EditorRenderer::settingsBounds();
    POINT at{static_cast<LONG>(std::ceil(button.getRight() * menuScale)) + 6,
             static_cast<LONG>(std::floor(button.getY() * menuScale))};
    ClientToScreen(editor, &at);
    const RECT work = workAreaAt(at);
    // The inner max keeps the upper bound from falling below the left edge when the menu is wider
    // than the work area, which std::max then resolves to that edge. With a work area from 0 to
    // 1920 and a width of 300, x = 1800 becomes 1620.
    at.x = std::min(std::max(at.x, work.left), std::max(work.left, work.right - width));
    at.y = std::min(std::max(at.y, work.top), std::max(work.top, work.bottom - height));

    registerPopupClass(menuClass, procedure, module, true);
    menuWindow = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, menuClass, title, WS_POPUP, at.x, at.y,
                                 width, height, editor, nullptr, module, view);
    if (menuWindow == nullptr)
        return;
    menuState.time = static_cast<float>((editorClockMs() - menuOpenedMs) / 1000.0);
    paintLayered(menuWindow, renderer.renderMenu(menuState, menuScale, &menuLayout), menuSurface, nullptr,
                 menuState.dark);
    menuDirty = false;
    ShowWindow(menuWindow, SW_SHOWNORMAL);
    SetFocus(menuWindow);
    // With the capture, clicks outside the popup reach handle as well, which closes the menu on
    // them.
    SetCapture(menuWindow);
}

void SettingsMenu::close()
{
    const HWND popup = menuWindow;
    if (popup == nullptr)
        return;
    // Cleared first: the capture change and the destruction below come back to the menu's procedure.
    menuWindow = nullptr;
    if (GetCapture() == popup)
        ReleaseCapture();
    DestroyWindow(popup);
}

void SettingsMenu::animate()
{
    const double now = editorClockMs();
    // Milliseconds times 0.06 give frames of 1/60 s, so the easing has the same speed at any tick
    // rate: 33 ms count as 1.98 frames. The cap of 6 limits the step after a gap of more than 100
    // ms.
    const double frames = std::clamp((now - menuAnimatedMs) * 0.06, 0.0, 6.0);
    menuAnimatedMs = now;
    bool repaint = menuDirty || menuState.time < menuOpeningSeconds;
    const float decay = static_cast<float>(std::pow(menuHighlightDecay, frames));
    // The highlight array has a fixed size, so a row beyond its end is not animated.
    const int rows = std::min<int>(static_cast<int>(menuLayout.rows.size()), std::size(menuState.highlight));
    for (int i = 0; i < rows; ++i)
    {
        const float target = i == menuHighlight ? 1.0f : 0.0f;
        float& h = menuState.highlight[i];
        float next = target + (h - target) * decay;
        // Snapping ends the approach; otherwise ever smaller changes would keep the popup
        // repainting long after they could be seen.
        if (std::abs(next - target) <= 0.002f)
            next = target;
        repaint = repaint || next != h;
        h = next;
    }
    if (repaint)
        renderNow(nullptr);
}

void SettingsMenu::renderNow(HDC dc)
{
    // The time is taken from the clock at each painting, so the opening lasts equally long however
    // many frames are drawn. dc is null for an animation step and the message's own for
    // WM_PRINTCLIENT.
    menuState.time = static_cast<float>((editorClockMs() - menuOpenedMs) / 1000.0);
    paintLayered(menuWindow, renderer.renderMenu(menuState, menuScale, &menuLayout), menuSurface, dc,
                 menuState.dark);
    menuDirty = false;
}

int SettingsMenu::rowAt(LPARAM lParam) const
{
    // The halves are read as signed because the captured mouse can be left of or above the popup.
    // Dividing by the scale gives layout units.
    const float x = static_cast<short>(LOWORD(lParam)) / menuScale;
    const float y = static_cast<short>(HIWORD(lParam)) / menuScale;
    if (x < 0.0f || x >= static_cast<float>(menuLayout.width))
        return -1;
    for (std::size_t i = 0; i < menuLayout.rows.size(); ++i)
    {
        const auto& row = menuLayout.rows[i];
        // Disabled rows are passed over, so the mouse can neither highlight nor press them.
        if (row.enabled && y >= row.y && y < row.y + row.height)
            return static_cast<int>(i);
    }
    return -1;
}

void SettingsMenu::moveHighlight(int step)
{
    const int count = static_cast<int>(menuLayout.rows.size());
    if (count == 0)
        return;
    int row = menuHighlight;
    if (row < 0)
        row = step > 0 ? -1 : count; // Down starts at the first row, Up at the last
    // Tries each row at most once, so with no enabled row the loop ends and the highlight stays.
    // Adding count before the second modulo wraps negative values: with 5 rows, Up from row 0
    // gives (-1 + 5) % 5 = 4.
    for (int tries = 0; tries < count; ++tries)
    {
        row = ((row + step) % count + count) % count;
        if (menuLayout.rows[static_cast<std::size_t>(row)].enabled)
        {
            menuHighlight = row;
            break;
        }
    }
    menuDirty = true;
}

LRESULT SettingsMenu::handle(HWND popup, UINT message, WPARAM wParam, LPARAM lParam, HWND editor,
                             std::optional<int>& chosen)
{
    switch (message)
    {
    case WM_MOUSEMOVE:
        if (const int row = rowAt(lParam); row != menuHighlight)
        {
            menuHighlight = row;
            menuDirty = true;
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (const int row = rowAt(lParam); row >= 0)
            menuPressed = row;
        else
        {
            menuPressed = -1;
            RECT client{};
            GetClientRect(popup, &client);
            const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (p.x < client.left || p.x >= client.right || p.y < client.top || p.y >= client.bottom)
                close(); // a click outside the menu closes it
        }
        return 0;
    case WM_LBUTTONUP:
        // The button must come up over the row it went down on; dragging to another row chooses
        // nothing.
        if (const int pressed = menuPressed; pressed >= 0 && rowAt(lParam) == pressed)
            chosen = pressed;
        menuPressed = -1;
        return 0;
    case WM_KEYDOWN:
        switch (wParam)
        {
        case VK_RETURN:
        case VK_SPACE:
            // This is -1 when no row is highlighted; actionOf answers 0 for it.
            chosen = menuHighlight;
            return 0;
        case VK_ESCAPE:
            close();
            SetFocus(editor);
            return 0;
        case VK_UP:
            moveHighlight(-1);
            return 0;
        case VK_DOWN:
            moveHighlight(1);
            return 0;
        default:
            return DefWindowProcW(popup, message, wParam, lParam);
        }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            close();
        return 0;
    case WM_CAPTURECHANGED:
        // close has already cleared menuWindow when it releases the capture itself, so this acts
        // only when the capture is lost in another way.
        if (popup == menuWindow)
            close();
        return 0;
    case WM_PAINT:
        ValidateRect(popup, nullptr); // the content comes from UpdateLayeredWindow
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PRINTCLIENT:
        if (popup == menuWindow)
            renderNow(reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        return DefWindowProcW(popup, message, wParam, lParam);
    }
}

std::int32_t SettingsMenu::actionOf(int row) const
{
    if (row < 0 || row >= static_cast<int>(menuLayout.rows.size()) ||
        !menuLayout.rows[static_cast<std::size_t>(row)].enabled)
        return 0;
    return menuLayout.rows[static_cast<std::size_t>(row)].action;
}

} // namespace velsa
