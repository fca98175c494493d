// Mouse gestures on the editor's controls, from the press to the release or the loss of the capture, and
// the edits, solo switches and relearn requests they make.
#pragma once

#include "editor/EditorHost.h"
#include "platform/win32/Win32.h"
#include "render/Controls.h"
#include "render/EditorState.h"

namespace velsa
{

/** Holds the press in progress (the knob being dragged; the buttons' presses are in the EditorState the
    renderer draws) and carries out what a gesture does. Points are in base coordinates. All of the
    user-interface thread. */
class GestureTracker
{
public:
    /** What a gesture needs of the editor around it. */
    class Owner
    {
    public:
        /** One animation step, so that a press on the relearn button starts from the frame the user sees. */
        virtual void advanceVisuals() = 0;
        /** Opens the settings menu, or closes it when it is open. */
        virtual void toggleMenu() = 0;
        /** Repaints the editor window soon. */
        virtual void invalidate() = 0;

    protected:
        ~Owner() = default;
    };

    /** `state` receives the presses the renderer draws; `owner` outlives the tracker. */
    GestureTracker(EditorHost& host, const EditorShare& shared, ovalin_ui::EditorState& state, Owner& owner);

    /** A left button press on `window`, the editor window, which takes the mouse capture while a press
        lasts. */
    void press(POINT p, HWND window);
    /** A double click: true when it is a press of its own (on the relearn, solo and bypass buttons), which
       the caller then hands to press; on a knob it resets the knob's parameter. */
    bool doubleClick(POINT p);
    void release(POINT p);
    /** The mouse moved: drags the knob held. */
    void move(POINT p);
    /** The mouse wheel, `delta` 120 a notch, over the point: steps the knob there. */
    void wheel(POINT p, int delta);
    /** The host's wheel: steps the last knob pressed by `distance` notches. */
    void hostWheel(float distance);
    /** The capture went elsewhere: whatever press was running ends. */
    void captureLost();

    /** A left button press on the editor window is in progress. */
    bool buttonHeld() const noexcept { return buttonDown; }
    /** The knob being dragged, -1 for none. */
    int dragged() const noexcept { return dragIndex; }

private:
    /** The control under a point, null for none. */
    static const ovalin_ui::ControlInfo* controlAt(POINT point);
    /** The parameter of the knob under the point, -1 for none. */
    static int hit(POINT point);
    /** The solo signal of the solo button under the point, 0 for none. */
    static int auditionHit(POINT point);
    void clickValue(int index, double value);
    void storeParameter(int index, double value);
    void requestRelearn();

    EditorHost& host;
    ParameterValues& parameters;
    Monitoring& monitoring;
    Learning& learning;
    ovalin_ui::EditorState& state;
    Owner& owner;
    int dragIndex = -1;          ///< the parameter of the knob being dragged, -1 for none
    int lastKnob = 0;            ///< the last knob pressed, which the host's wheel steps
    POINT dragStart{};           ///< where the drag began
    double dragStartValue = 0.0; ///< the dragged parameter's value then
    bool buttonDown = false;     ///< a left button press on the editor window is in progress
};

} // namespace velsa
