// Mouse input: hit tests on the studio layout, knob drags, buttons, the wheel and the edits they report.
#include "editor/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velsa
{

namespace
{

using ovalin_ui::ControlKind;
using ovalin_ui::EditorRenderer;

// One step on a parameter's 0..1 range, so a hundred steps cover it; shared by the step buttons
// and the host's wheel call.
constexpr double stepButtonAmount = 0.01;
constexpr double dragRange = 200.0; // base pixels of travel for the whole range
// With Shift held, the whole range takes 2000 base pixels instead of 200.
constexpr double fineDragFactor = 0.1;
// Measured in screen pixels, so it does not grow with the editor's scale.
constexpr double helpMoveLimit = 12.0;

std::uint32_t idOf(int index)
{
    return parameters::ids[index];
}

} // namespace

// Expects base coordinates, as position() returns them, not window pixels.
const ovalin_ui::ControlInfo* View::controlAt(POINT p)
{
    return ovalin_ui::controlAt(static_cast<float>(p.x), static_cast<float>(p.y));
}

bool View::isKind(const ovalin_ui::ControlInfo* control, ovalin_ui::ControlKind kind)
{
    return control != nullptr && control->kind == kind;
}

// -1 stands for no control, which updateHelp takes as nothing to explain.
int View::helpTarget(POINT p)
{
    const ovalin_ui::ControlInfo* at = controlAt(p);
    return at != nullptr ? at->helpIndex : -1;
}

POINT View::position(LPARAM lParam) const
{
    const double scale = windowScale();
    // The casts to short keep the sign: while the mouse is captured, positions left of or above
    // the window arrive as negative numbers. At scale 1.25, window pixel 251 becomes 200.8 and is
    // cut to 200.
    const auto x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    return {static_cast<LONG>(x / scale), static_cast<LONG>(y / scale)};
}

int View::hit(POINT p)
{
    const ovalin_ui::ControlInfo* at = controlAt(p);
    return isKind(at, ControlKind::knob) ? at->value : -1;
}

// 0 means no solo button, matching the 0 that monitorMode holds when nothing is soloed; a solo
// button's value therefore has to be above 0.
int View::auditionHit(POINT p)
{
    const ovalin_ui::ControlInfo* at = controlAt(p);
    return isKind(at, ControlKind::soloButton) ? at->value : 0;
}

// Must run between beginEdit and endEdit for the same parameter; clickValue supplies both, a knob
// drag opens its edit in onButtonDown. The value is clamped and snapped before it is stored, so
// the shared parameter and the host receive the same number.
void View::storeParameter(int index, double value)
{
    value = std::clamp(value, 0.0, 1.0);
    if (index == parameters::maximumReduction)
        value = parameters::snapToSixtieths(value);
    shared.parameters[index].store(value);
    host->performEdit(idOf(index), value);
    invalidate();
}

// One complete edit for changes without a drag. Callers may pass a value outside 0..1, since
// storeParameter clamps it.
void View::clickValue(int index, double value)
{
    host->beginEdit(idOf(index));
    storeParameter(index, value);
    host->endEdit(idOf(index));
}

vst3::tresult View::onWheel(float distance)
{
    // The host's call brings no position, so it turns the knob last pressed; a distance of 1 moves
    // it by 0.01.
    clickValue(lastKnob, shared.parameters[lastKnob].load() + distance * stepButtonAmount);
    return vst3::kResultTrue;
}

void View::onMouseMove(LPARAM lParam)
{
    const float scale = windowScale();
    const auto x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    // The pointer keeps its fractions here, while the hit test below uses the truncated position.
    state.pointer[0] = x / scale;
    state.pointer[1] = y / scale;

    const POINT p = position(lParam);
    const int target = helpTarget(p);

    // The tooltip waits for a resting mouse: a new target or a jump of more than 12 pixels starts over.
    POINT screen{x, y};
    // Kept in screen coordinates because updateHelp looks up the monitor and places the popup with
    // this point.
    ClientToScreen(window, &screen);
    const double moved =
        std::hypot(static_cast<double>(screen.x - helpPoint.x), static_cast<double>(screen.y - helpPoint.y));
    if (target != helpIndex || moved > helpMoveLimit)
    {
        closeHelp();
        helpChangedMs = editorClockMs();
    }
    // Updated at every move, so the distance above is between two successive messages: a slow
    // drift over one control lets the delay run on, a jump of 9 by 9 pixels (12.7) restarts it.
    helpIndex = target;
    helpPoint = screen;

    // Windows delivers one leave message per request, so the request is renewed with each move.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
    TrackMouseEvent(&track);

    if (dragIndex >= 0)
    {
        // Right and up both raise the value: 30 pixels right and 20 up give 50 / 200 = +0.25, or
        // +0.025 with Shift. The travel is counted from the press and added to the starting value,
        // so neither truncation nor clamping accumulates over the drag.
        const double delta = (p.x - dragStart.x) + (dragStart.y - p.y);
        const double factor = GetKeyState(VK_SHIFT) < 0 ? fineDragFactor : 1.0;
        storeParameter(dragIndex, dragStartValue + delta * factor / dragRange);
    }
}

void View::onButtonDown(LPARAM lParam)
{
    closeHelp();
    // Set before the hit test, so a press beside the controls holds the tooltip back as well.
    buttonDown = true;
    helpChangedMs = editorClockMs();
    const ovalin_ui::ControlInfo* at = controlAt(position(lParam));
    if (at == nullptr)
        return;
    switch (at->kind)
    {
    case ControlKind::settingsButton:
        state.settingsPressed = true;
        // Capture brings the release to this window even when the mouse has left it, so the press
        // can be ended.
        SetCapture(window);
        break;
    case ControlKind::stepButton:
        // Acts on the press and needs no capture, unlike the buttons that wait for their release.
        clickValue(
            parameters::noiseReduction,
            std::clamp(shared.parameters[parameters::noiseReduction].load() + at->value * stepButtonAmount,
                       0.0, 1.0));
        break;
    case ControlKind::soloButton:
        state.auditionPressed = at->value;
        SetCapture(window);
        break;
    case ControlKind::bypassToggle:
        state.bypassPressed = true;
        SetCapture(window);
        break;
    case ControlKind::modeButton:
        state.modePressed = at->value;
        SetCapture(window);
        break;
    case ControlKind::studyButton:
        advanceVisuals();
        EditorRenderer::pressStudy(state);
        SetCapture(window);
        invalidate();
        break;
    case ControlKind::knob:
        // dragIndex lasts until the release, lastKnob stays behind as the target of onWheel.
        dragIndex = lastKnob = at->value;
        dragStart = position(lParam);
        dragStartValue = shared.parameters[dragIndex].load();
        // This edit stays open through the drag; onButtonUp or onCaptureLost closes it.
        host->beginEdit(idOf(dragIndex));
        SetCapture(window);
        break;
    }
}

void View::onDoubleClick(LPARAM lParam)
{
    const ovalin_ui::ControlInfo* at = controlAt(position(lParam));
    // Buttons take the second click of a double click as a click of its own.
    if (isKind(at, ControlKind::studyButton) || isKind(at, ControlKind::soloButton) ||
        isKind(at, ControlKind::bypassToggle))
    {
        onButtonDown(lParam);
        return;
    }
    if (isKind(at, ControlKind::knob))
        clickValue(at->value, parameters::defaults[at->value]);
}

// A button acts only when the release lands on the control that was pressed. Each press mark is
// cleared before ReleaseCapture, which sends the capture change at once.
void View::onButtonUp(LPARAM lParam)
{
    buttonDown = false;
    helpChangedMs = editorClockMs();
    const POINT p = position(lParam);
    const ovalin_ui::ControlInfo* at = controlAt(p);
    ParameterValues& values = shared.parameters;
    Monitoring& s = shared.monitoring;

    if (const int mode = state.modePressed; mode >= 0)
    {
        state.modePressed = -1;
        if (isKind(at, ControlKind::modeButton) && at->value == mode)
            clickValue(parameters::denoiseMode, mode * 0.5);
        ReleaseCapture();
        invalidate();
        return;
    }
    if (const int k = state.auditionPressed; k > 0)
    {
        if (auditionHit(p) == k && values[parameters::bypass].load() < 0.5)
        {
            // A toggle; another solo button switches straight over.
            std::int32_t current = s.monitorMode.load();
            // A failed exchange reloads `current`, so the toggle is decided on the value it really
            // replaces: with k = 2, a 2 becomes 0 and a 1 becomes 2.
            while (!s.monitorMode.compare_exchange_weak(current, current == k ? 0 : k))
            {
            }
        }
        state.auditionPressed = 0;
        if (!state.bypassPressed)
        {
            ReleaseCapture();
            invalidate();
            return;
        }
    }
    if (state.bypassPressed)
    {
        if (isKind(at, ControlKind::bypassToggle))
        {
            // Switching bypass either way ends a solo; the solo branch above refuses new ones
            // while bypass is on.
            s.monitorMode.store(0);
            clickValue(parameters::bypass, values[parameters::bypass].load() < 0.5 ? 1.0 : 0.0);
        }
        state.bypassPressed = false;
        ReleaseCapture();
        invalidate();
        return;
    }
    if (state.studyPressed)
    {
        advanceVisuals();
        EditorRenderer::releaseStudy(state);
        if (isKind(at, ControlKind::studyButton))
            requestRelearn();
        ReleaseCapture();
        invalidate();
    }
    if (state.settingsPressed)
    {
        state.settingsPressed = false;
        // Released before openMenu, which captures the mouse for the popup; losing that capture
        // would close the menu again.
        ReleaseCapture();
        if (isKind(at, ControlKind::settingsButton))
        {
            resetHelp();
            if (menuWindow != nullptr)
                closeMenu();
            else
                openMenu();
        }
    }
    if (const int knob = dragIndex; knob >= 0)
    {
        // Cleared before the release, so a capture change arriving inside ReleaseCapture finds no
        // drag and endEdit is sent once.
        dragIndex = -1;
        ReleaseCapture();
        host->endEdit(idOf(knob));
    }
}

void View::onMouseWheel(WPARAM wParam, LPARAM lParam)
{
    closeHelp();
    helpChangedMs = editorClockMs();
    // Wheel messages carry screen coordinates, unlike the other mouse messages, and these are
    // negative on monitors left of or above the primary one.
    POINT client{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ScreenToClient(window, &client);
    const POINT p = position(MAKELPARAM(client.x, client.y));
    if (const int knob = hit(p); knob >= 0)
        clickValue(knob, shared.parameters[knob].load() + GET_WHEEL_DELTA_WPARAM(wParam) / 12000.0);
}

void View::onMouseLeave()
{
    state.pointer[0] = state.pointer[1] = -1.0f;
    resetHelp();
}

// Unlike onButtonUp, this carries out no button's action; a dragged knob keeps the value it
// reached.
void View::onCaptureLost()
{
    // Whatever press was running ends here, and a drag's begin edit gets its end edit.
    buttonDown = false;
    state.auditionPressed = 0;
    state.modePressed = -1;
    state.bypassPressed = false;
    state.settingsPressed = false;
    EditorRenderer::releaseStudy(state);
    if (const int knob = dragIndex; knob >= 0)
    {
        host->endEdit(idOf(knob));
        dragIndex = -1;
    }
}

// The request is passed on through shared atomics, with a counter rather than a flag, so a second
// request still changes the value. Nothing here waits for the learning to restart.
void View::requestRelearn()
{
    Learning& s = shared.learning;
    for (auto& progress : s.learnProgress)
        progress.store(0.0f);
    s.studyRequests.fetch_add(1);
    s.learnedModes.store(0);
    host->markDirty();
}

} // namespace velsa
