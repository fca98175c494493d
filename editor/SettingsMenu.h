// The settings menu: a layered popup beside the settings button, animated on the editor's frame ticks.
#pragma once

#include "editor/LayeredSurface.h"
#include "platform/win32/Win32.h"
#include "render/EditorRenderer.h"

#include <optional>

namespace velsa
{

/** The open menu's contents, row geometry, highlight and popup. A row the user chooses goes back to the
    caller of handle, which carries out its action. All of the user-interface thread. */
class SettingsMenu
{
public:
    /** The popup's class is registered on `module` with `procedure`, which finds `view` in the popup's
        user data. */
    SettingsMenu(const ovalin_ui::EditorRenderer& renderer, HINSTANCE module, WNDPROC procedure, void* view);
    ~SettingsMenu();
    SettingsMenu(const SettingsMenu&) = delete;
    SettingsMenu& operator=(const SettingsMenu&) = delete;

    bool isOpen() const noexcept { return menuWindow != nullptr; }

    /** Opens showing `contents`, at window scale `scale`, to the right of the settings button of the editor
        window `editor` and on its monitor's work area; takes the focus and the mouse capture. */
    void open(const ovalin_ui::MenuState& contents, float scale, HWND editor);
    /** Destroys the popup, releasing the capture it holds; nothing when closed. */
    void close();
    /** A frame tick while open: the highlight moves on, and the popup is painted again when it changed. */
    void animate();
    /** The popup's messages; `editor` gets the focus back on Escape. `chosen` receives the row the user
        chose (-1 for none), whose action the caller then carries out. */
    LRESULT handle(HWND popup, UINT message, WPARAM wParam, LPARAM lParam, HWND editor,
                   std::optional<int>& chosen);
    /** The action of row `row` when it is an enabled row of the open menu, else 0. */
    std::int32_t actionOf(int row) const;

private:
    void renderNow(HDC dc);
    int rowAt(LPARAM lParam) const;
    void moveHighlight(int step);

    const ovalin_ui::EditorRenderer& renderer;
    HINSTANCE module;
    WNDPROC procedure;
    void* view;
    HWND menuWindow = nullptr;
    ovalin_ui::MenuState menuState;   ///< what the menu shows, with its highlight
    ovalin_ui::MenuLayout menuLayout; ///< its rows' geometry
    double menuOpenedMs = 0.0;
    double menuAnimatedMs = 0.0; ///< when the highlight last moved on
    bool menuDirty = false;      ///< the popup must be painted again
    int menuHighlight = -1;      ///< the highlighted row (mouse or keys), -1 for none
    int menuPressed = -1;        ///< the row under a pressed button, -1 for none
    float menuScale = 1.0f;      ///< the window scale when the menu opened
    LayeredSurface menuSurface;
};

} // namespace velsa
