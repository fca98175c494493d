// Mouse input: hit tests on the studio layout, knob drags, buttons, the wheel and the edits they report.
#include "editor/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velsa
{

namespace
{

using ovalin_ui::EditorRenderer;

constexpr double stepButtonAmount = 0.01;
constexpr double dragRange = 200.0; // base pixels of travel for the whole range
constexpr double fineDragFactor = 0.1;
constexpr double helpMoveLimit = 12.0;

std::uint32_t idOf(int index)
{
    return parameters::ids[index];
}

struct HelpTarget
{
    const char* control;
    int index;
};

// Help texts of the buttons, first match wins.
constexpr HelpTarget buttonHelp[] = {{"settings", 6}, {"study", 7},    {"monitor", 8},
                                     {"below", 11},   {"removed", 12}, {"bypass", 9},
                                     {"talk", 0},     {"sing", 1},     {"balance", 2}};
// Help texts of the knobs by parameter index (-1: no help text).
constexpr int knobHelp[parameters::count] = {3, -1, 4, 5, -1, -1, 10};

} // namespace

int View::helpTarget(POINT p)
{
    for (const HelpTarget& t : buttonHelp)
        if (contains(t.control, p))
            return t.index;
    const int knob = hit(p);
    return knob >= 0 ? knobHelp[knob] : -1;
}

POINT View::position(LPARAM lParam) const
{
    const double scale = windowScale();
    const auto x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    return {static_cast<LONG>(x / scale), static_cast<LONG>(y / scale)};
}

bool View::contains(const char* name, POINT p)
{
    // Left and top edges inside, right and bottom outside; "bypass" and "power" are one toggle.
    const bool found =
        EditorRenderer::studioBounds(name).contains(static_cast<float>(p.x), static_cast<float>(p.y));
    return found || (std::strcmp(name, "bypass") == 0 && contains("power", p));
}

int View::hit(POINT p)
{
    // The solo and step buttons lie on the knob areas and take precedence.
    for (const char* name : {"monitor", "below", "removed", "minus", "plus"})
        if (contains(name, p))
            return -1;
    if (contains("mainKnob", p))
        return parameters::noiseReduction;
    if (contains("maxKnob", p))
        return parameters::maximumReduction;
    if (contains("leftKnob", p))
        return parameters::sfeThreshold;
    if (contains("rightKnob", p))
        return parameters::sfeRange;
    return -1;
}

int View::auditionHit(POINT p)
{
    if (contains("monitor", p))
        return 1;
    if (contains("below", p))
        return 2;
    if (contains("removed", p))
        return 3;
    return 0;
}

void View::storeParameter(int index, double value)
{
    value = std::clamp(value, 0.0, 1.0);
    if (index == parameters::maximumReduction)
        value = parameters::snapToSixtieths(value);
    shared.parameters[index].store(value);
    host->performEdit(idOf(index), value);
    invalidate();
}

void View::clickValue(int index, double value)
{
    host->beginEdit(idOf(index));
    storeParameter(index, value);
    host->endEdit(idOf(index));
}

vst3::tresult View::onWheel(float distance)
{
    clickValue(lastKnob, shared.parameters[lastKnob].load() + distance * stepButtonAmount);
    return vst3::kResultTrue;
}

void View::onMouseMove(LPARAM lParam)
{
    const float scale = windowScale();
    const auto x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    state.pointer[0] = x / scale;
    state.pointer[1] = y / scale;

    const POINT p = position(lParam);
    const int target = helpTarget(p);

    // The tooltip waits for a resting mouse: a new target or a jump of more than 12 pixels starts over.
    POINT screen{x, y};
    ClientToScreen(window, &screen);
    const double moved =
        std::hypot(static_cast<double>(screen.x - helpPoint.x), static_cast<double>(screen.y - helpPoint.y));
    if (target != helpIndex || moved > helpMoveLimit)
    {
        closeHelp();
        helpChangedMs = editorClockMs();
    }
    helpIndex = target;
    helpPoint = screen;

    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
    TrackMouseEvent(&track);

    if (dragIndex >= 0)
    {
        const double delta = (p.x - dragStart.x) + (dragStart.y - p.y);
        const double factor = GetKeyState(VK_SHIFT) < 0 ? fineDragFactor : 1.0;
        storeParameter(dragIndex, dragStartValue + delta * factor / dragRange);
    }
}

void View::onButtonDown(LPARAM lParam)
{
    closeHelp();
    buttonDown = true;
    helpChangedMs = editorClockMs();
    const POINT p = position(lParam);
    if (contains("settings", p))
    {
        state.settingsPressed = true;
        SetCapture(window);
    }
    else if (contains("minus", p) || contains("plus", p))
    {
        const double step = contains("minus", p) ? -stepButtonAmount : stepButtonAmount;
        clickValue(parameters::noiseReduction,
                   std::clamp(shared.parameters[parameters::noiseReduction].load() + step, 0.0, 1.0));
    }
    else if (const int k = auditionHit(p); k > 0)
    {
        state.auditionPressed = k;
        SetCapture(window);
    }
    else if (contains("bypass", p))
    {
        state.bypassPressed = true;
        SetCapture(window);
    }
    else if (contains("talk", p) || contains("sing", p) || contains("balance", p))
    {
        state.modePressed = contains("talk", p) ? 0 : contains("sing", p) ? 1 : 2;
        SetCapture(window);
    }
    else if (contains("study", p))
    {
        advanceVisuals();
        EditorRenderer::pressStudy(state);
        SetCapture(window);
        invalidate();
    }
    else if (const int knob = hit(p); knob >= 0)
    {
        dragIndex = lastKnob = knob;
        dragStart = p;
        dragStartValue = shared.parameters[knob].load();
        host->beginEdit(idOf(knob));
        SetCapture(window);
    }
}

void View::onDoubleClick(LPARAM lParam)
{
    const POINT p = position(lParam);
    // Buttons take the second click of a double click as a click of its own.
    if (contains("study", p) || auditionHit(p) > 0 || contains("bypass", p))
    {
        onButtonDown(lParam);
        return;
    }
    if (const int knob = hit(p); knob >= 0)
        clickValue(knob, parameters::defaults[knob]);
}

void View::onButtonUp(LPARAM lParam)
{
    buttonDown = false;
    helpChangedMs = editorClockMs();
    const POINT p = position(lParam);
    ParameterValues& values = shared.parameters;
    Monitoring& s = shared.monitoring;

    if (const int mode = state.modePressed; mode >= 0)
    {
        state.modePressed = -1;
        const char* names[3] = {"talk", "sing", "balance"};
        if (contains(names[mode], p))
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
        if (contains("bypass", p))
        {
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
        if (contains("study", p))
            requestRelearn();
        ReleaseCapture();
        invalidate();
    }
    if (state.settingsPressed)
    {
        state.settingsPressed = false;
        ReleaseCapture();
        if (contains("settings", p))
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
        dragIndex = -1;
        ReleaseCapture();
        host->endEdit(idOf(knob));
    }
}

void View::onMouseWheel(WPARAM wParam, LPARAM lParam)
{
    closeHelp();
    helpChangedMs = editorClockMs();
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
