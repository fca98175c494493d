/*
 * Turns mouse input into parameter edits, solo switches and relearn requests. A press is recorded
 * in the EditorState or in dragIndex and, except on a step button, takes the capture until release
 * or captureLost ends it. Step buttons act at once and knobs while they are dragged; the other
 * buttons act on release, and only if the pointer is still on the control. Parameter changes pass
 * through storeParameter inside a begin and end edit pair, which clickValue opens and closes
 * around one value and a drag keeps open until it ends.
 */
#include "editor/GestureTracker.h"

#include "render/EditorRenderer.h"

#include <algorithm>

namespace velsa
{

namespace
{

using ovalin_ui::ControlInfo;
using ovalin_ui::ControlKind;
using ovalin_ui::EditorRenderer;

constexpr double stepButtonAmount = 0.01;
constexpr double dragRange = 200.0; // base pixels of travel for the whole range
constexpr double fineDragFactor = 0.1;

std::uint32_t idOf(int index)
{
    return parameters::ids[index];
}

bool isKind(const ControlInfo* control, ControlKind kind)
{
    return control != nullptr && control->kind == kind;
}

} // namespace

GestureTracker::GestureTracker(EditorHost& editorHost, const EditorShare& shared,
                               ovalin_ui::EditorState& editorState, Owner& editor)
    : host(editorHost), parameters(shared.parameters), monitoring(shared.monitoring),
      learning(shared.learning), state(editorState), owner(editor)
{
}

const ControlInfo* GestureTracker::controlAt(POINT p)
{
    return ovalin_ui::controlAt(static_cast<float>(p.x), static_cast<float>(p.y));
}

int GestureTracker::hit(POINT p)
{
    const ControlInfo* at = controlAt(p);
    return isKind(at, ControlKind::knob) ? at->value : -1;
}

int GestureTracker::auditionHit(POINT p)
{
    const ControlInfo* at = controlAt(p);
    return isKind(at, ControlKind::soloButton) ? at->value : 0;
}

// Expects an edit already begun for this parameter. Callers may pass values beyond the range, as a
// long drag does, since the clamp comes first. The shared value is stored before the host is told,
// so a read during performEdit finds the new one.
void GestureTracker::storeParameter(int index, double value)
{
    value = std::clamp(value, 0.0, 1.0);
    if (index == parameters::maximumReduction)
        value = parameters::snapToSixtieths(value);
    parameters[index].store(value);
    host.performEdit(idOf(index), value);
    owner.invalidate();
}

void GestureTracker::clickValue(int index, double value)
{
    host.beginEdit(idOf(index));
    storeParameter(index, value);
    host.endEdit(idOf(index));
}

// lastKnob outlives its drag, and before any knob has been pressed it is 0, so parameter 0 is
// stepped.
void GestureTracker::hostWheel(float distance)
{
    clickValue(lastKnob, parameters[lastKnob].load() + distance * stepButtonAmount);
}

void GestureTracker::move(POINT p)
{
    if (dragIndex < 0)
        return;
    // Right and up both raise the value: 30 pixels right and 10 up make 40, which adds 40 / 200 =
    // 0.2, or 0.02 with Shift. The sum starts from the value at the press, so clamping and
    // snapping do not build up from move to move.
    const double delta = (p.x - dragStart.x) + (dragStart.y - p.y);
    const double factor = GetKeyState(VK_SHIFT) < 0 ? fineDragFactor : 1.0;
    storeParameter(dragIndex, dragStartValue + delta * factor / dragRange);
}

void GestureTracker::press(POINT p, HWND window)
{
    buttonDown = true;
    const ControlInfo* at = controlAt(p);
    if (at == nullptr)
        return;
    switch (at->kind)
    {
    case ControlKind::settingsButton:
        state.settingsPressed = true;
        SetCapture(window);
        break;
    case ControlKind::stepButton:
        clickValue(parameters::noiseReduction,
                   std::clamp(parameters[parameters::noiseReduction].load() + at->value * stepButtonAmount,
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
    case ControlKind::relearnButton:
        owner.advanceVisuals();
        EditorRenderer::pressStudy(state);
        SetCapture(window);
        owner.invalidate();
        break;
    case ControlKind::knob:
        dragIndex = lastKnob = at->value;
        dragStart = p;
        dragStartValue = parameters[dragIndex].load();
        // This edit stays open for the whole drag; release or captureLost must close it.
        host.beginEdit(idOf(dragIndex));
        SetCapture(window);
        break;
    }
}

bool GestureTracker::doubleClick(POINT p)
{
    const ControlInfo* at = controlAt(p);
    // Buttons take the second click of a double click as a click of its own.
    if (isKind(at, ControlKind::relearnButton) || isKind(at, ControlKind::soloButton) ||
        isKind(at, ControlKind::bypassToggle))
        return true;
    // The reset is a complete edit of its own, and the false below tells the caller that the click
    // is used up.
    if (isKind(at, ControlKind::knob))
        clickValue(at->value, parameters::defaults[at->value]);
    return false;
}

void GestureTracker::release(POINT p)
{
    buttonDown = false;
    const ControlInfo* at = controlAt(p);

    if (const int mode = state.modePressed; mode >= 0)
    {
        // The press is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to the window
        // before it returns. The branches below keep the same order.
        state.modePressed = -1;
        if (isKind(at, ControlKind::modeButton) && at->value == mode)
            clickValue(parameters::denoiseMode, mode * 0.5);
        ReleaseCapture();
        owner.invalidate();
        return;
    }
    if (const int k = state.auditionPressed; k > 0)
    {
        if (auditionHit(p) == k && parameters[parameters::bypass].load() < 0.5)
        {
            // A toggle; another solo button switches straight over.
            std::int32_t current = monitoring.monitorMode.load();
            // A failed exchange reloads current, so the new mode is chosen again from what is
            // really stored: releasing button 2 turns mode 2 into 0 and mode 1 into 2.
            while (!monitoring.monitorMode.compare_exchange_weak(current, current == k ? 0 : k))
            {
            }
        }
        state.auditionPressed = 0;
        if (!state.bypassPressed)
        {
            ReleaseCapture();
            owner.invalidate();
            return;
        }
    }
    if (state.bypassPressed)
    {
        if (isKind(at, ControlKind::bypassToggle))
        {
            // Solo ends whichever way bypass is switched.
            monitoring.monitorMode.store(0);
            clickValue(parameters::bypass, parameters[parameters::bypass].load() < 0.5 ? 1.0 : 0.0);
        }
        state.bypassPressed = false;
        ReleaseCapture();
        owner.invalidate();
        return;
    }
    if (state.studyPressed)
    {
        owner.advanceVisuals();
        EditorRenderer::releaseStudy(state);
        if (isKind(at, ControlKind::relearnButton))
            requestRelearn();
        ReleaseCapture();
        owner.invalidate();
    }
    if (state.settingsPressed)
    {
        state.settingsPressed = false;
        ReleaseCapture();
        if (isKind(at, ControlKind::settingsButton))
            owner.toggleMenu();
    }
    if (const int knob = dragIndex; knob >= 0)
    {
        // The index is kept in knob and cleared first, so a captureLost set off by ReleaseCapture
        // finds no drag and the host gets one end edit, not two.
        dragIndex = -1;
        ReleaseCapture();
        host.endEdit(idOf(knob));
    }
}

void GestureTracker::wheel(POINT p, int delta)
{
    // One notch is 120 / 12000 = 0.01, the same as a step button; finer wheels send smaller deltas
    // and move proportionally less.
    if (const int knob = hit(p); knob >= 0)
        clickValue(knob, parameters[knob].load() + delta / 12000.0);
}

// Cancels instead of completing: no button action is carried out, while a dragged knob keeps the
// value it had reached. With no press running, it only resets what is already at rest.
void GestureTracker::captureLost()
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
        host.endEdit(idOf(knob));
        dragIndex = -1;
    }
}

// With the learned bits cleared, the animation shows the learning progress again, which has been
// set back to 0 for each mode. The request is a counter, so a second one still changes the value
// when the first has not been noticed yet.
void GestureTracker::requestRelearn()
{
    for (auto& progress : learning.learnProgress)
        progress.store(0.0f);
    learning.studyRequests.fetch_add(1);
    learning.learnedModes.store(0);
    host.markDirty();
}

} // namespace velsa
