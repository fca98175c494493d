// The editor's controls: one enumeration, and one table of where each lies in the studio layout and what it
// acts on, read by the drawing, the hover animation, the hit tests and the help tooltips.
#pragma once

#include "model/Parameters.h"
#include "model/Solo.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace ovalin_ui
{

/** The controls, the ones with a hover animation first, in the order of EditorState::hover. "monitor",
    "below" and "removed" are the solo buttons 1, 2, 3; "bypass" and "power" are one toggle. */
enum class Control : std::int32_t
{
    talk,
    sing,
    balance,
    study,
    monitor,
    bypass,
    below,
    removed,
    mainKnob,
    maxKnob,
    leftKnob,
    rightKnob,
    power,
    settings,
    minus,
    plus,
};

inline constexpr int controlCount = 16;
inline constexpr int hoveredControlCount = 8; ///< talk .. removed

/** What pressing a control does. */
enum class ControlKind : std::int32_t
{
    knob,           ///< drags, wheels and double clicks its parameter
    stepButton,     ///< steps Noise Reduction
    modeButton,     ///< selects a Denoise Mode
    bypassToggle,   ///< toggles Bypass and ends solo listening
    soloButton,     ///< toggles a solo signal
    relearnButton,  ///< asks for relearning ("study" in the layout)
    settingsButton, ///< opens and closes the settings menu
};

struct ControlInfo
{
    Control control;
    const char* name;          ///< its name in the layout (EditorRenderer::studioBounds)
    float x, y, width, height; ///< its rectangle in base coordinates
    ControlKind kind;
    /** Knob: its parameter index; mode button: its mode number; solo button: its solo::Signal; step
        button: the sign of its step. */
    std::int32_t value;
    std::int32_t helpIndex; ///< its help text (EditorRenderer::helpText), -1 for none
};

/** By Control. */
inline constexpr ControlInfo controls[controlCount] = {
    {Control::talk, "talk", 159, 519, 84, 38, ControlKind::modeButton, 0, 0},
    {Control::sing, "sing", 243, 519, 84, 38, ControlKind::modeButton, 1, 1},
    {Control::balance, "balance", 327, 519, 84, 38, ControlKind::modeButton, 2, 2},
    {Control::study, "study", 54, 206, 105, 36, ControlKind::relearnButton, 0, 7},
    {Control::monitor, "monitor", 863, 503, 143, 54, ControlKind::soloButton, velsa::solo::allRemoved, 8},
    {Control::bypass, "bypass", 632, 511, 113, 42, ControlKind::bypassToggle, 0, 9},
    {Control::below, "below", 979, 298, 30, 30, ControlKind::soloButton, velsa::solo::belowThreshold, 11},
    {Control::removed, "removed", 979, 445, 30, 30, ControlKind::soloButton, velsa::solo::expanderRemoved,
     12},
    {Control::mainKnob, "mainKnob", 557, 218, 254, 254, ControlKind::knob, velsa::parameters::noiseReduction,
     3},
    {Control::maxKnob, "maxKnob", 821, 435, 64, 66, ControlKind::knob, velsa::parameters::maximumReduction,
     10},
    {Control::leftKnob, "leftKnob", 893, 222, 96, 96, ControlKind::knob, velsa::parameters::sfeThreshold, 4},
    {Control::rightKnob, "rightKnob", 893, 369, 96, 96, ControlKind::knob, velsa::parameters::sfeRange, 5},
    {Control::power, "power", 49, 518, 40, 40, ControlKind::bypassToggle, 0, 9},
    {Control::settings, "settings", 979, 52, 40, 40, ControlKind::settingsButton, 0, 6},
    {Control::minus, "minus", 572, 422, 32, 32, ControlKind::stepButton, -1, -1},
    {Control::plus, "plus", 765, 422, 32, 32, ControlKind::stepButton, 1, -1},
};

static_assert(
    []
    {
        for (int i = 0; i < controlCount; ++i)
            if (static_cast<int>(controls[i].control) != i)
                return false;
        return true;
    }(),
    "the table is in the order of the enumeration");

inline const ControlInfo& controlInfo(Control control)
{
    return controls[static_cast<int>(control)];
}

/** The index of a hovered control (talk .. removed) in EditorState::hover, and the control at an index. */
inline constexpr int hoverIndex(Control control)
{
    return static_cast<int>(control);
}
inline constexpr Control hoveredControl(int index)
{
    return static_cast<Control>(index);
}

/** The control's rectangle; left and top edges inside, right and bottom outside. */
juce::Rectangle<float> bounds(Control control);

/** The control under a point in base coordinates, null for none. The solo and step buttons lie on the knob
    areas and take precedence; no two buttons overlap, nor do two knobs. */
const ControlInfo* controlAt(float x, float y);

} // namespace ovalin_ui
