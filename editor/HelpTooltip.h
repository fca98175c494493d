// The help tooltip: a click-through layered popup that shows what the control under a resting mouse does.
#pragma once

#include "editor/LayeredSurface.h"
#include "platform/win32/Win32.h"
#include "render/EditorRenderer.h"

namespace velsa
{

/** Waits for the mouse to rest on a control for 1.2 s, then shows its help text until the mouse moves on.
    All of the user-interface thread. */
class HelpTooltip
{
public:
    /** The popup's class is registered on `module` with `procedure`, which finds `view` in the popup's
        user data. */
    HelpTooltip(const ovalin_ui::EditorRenderer& renderer, HINSTANCE module, WNDPROC procedure, void* view);
    ~HelpTooltip();
    HelpTooltip(const HelpTooltip&) = delete;
    HelpTooltip& operator=(const HelpTooltip&) = delete;

    /** The help text of the control under a point in base coordinates, -1 for none. */
    static int targetAt(POINT point);

    /** The mouse is over help target `target` (-1 for none) at `screen`: a new target or a jump of more
        than 12 pixels closes the tooltip and starts the wait over. */
    void track(int target, POINT screen);
    /** A frame tick: opens the tooltip once the wait is over, or closes it while `held` (a press or the
        menu holds the mouse) or while tooltips are off. `scale` is the window scale, `owner` the editor
        window. */
    void update(bool held, float scale, bool chinese, bool dark, HWND owner);
    /** Destroys the popup; the wait goes on. */
    void close();
    /** close, and the target starts over: nothing under the mouse as of now. */
    void reset();
    /** The wait starts over from now. */
    void restartWait();
    /** The popup's messages. */
    LRESULT handle(HWND popup, UINT message, WPARAM wParam, LPARAM lParam);

    /** Tooltips wanted: the preference helpTooltips. */
    bool enabled() const noexcept { return helpTooltips; }
    void setEnabled(bool on) noexcept { helpTooltips = on; }

private:
    const ovalin_ui::EditorRenderer& renderer;
    HINSTANCE module;
    WNDPROC procedure;
    void* view;
    bool helpTooltips = true;
    HWND helpWindow = nullptr;
    juce::Image helpImage;      ///< what the popup shows
    bool helpDark = true;       ///< the theme helpImage is drawn in
    int helpIndex = -1;         ///< the help target under the mouse, -1 for none
    POINT helpPoint{};          ///< where on the screen the mouse was last seen
    double helpChangedMs = 0.0; ///< when the wait began
    LayeredSurface helpSurface;
};

} // namespace velsa
