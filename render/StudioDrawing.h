// The studio frame: its static background layer and the controls drawn every frame.
#pragma once

#include "render/EditorState.h"
#include "render/Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace ovalin_ui::studio
{

/** Draws `text` without ellipsis: (x, y) is its left-middle when `leftAligned`, else its
    centre; the box is `width` wide and 1.44 `size` high. Font by the ASCII rule. */
void drawLabel(juce::Graphics& g, const juce::String& text, float x, float y, float width, float size,
               juce::Colour colour, bool bold, bool leftAligned);

/** The static layer: background, mark, panel, knob bodies, solo pill and limit dial.
    `mark` may be invalid (the decoration is then left out). */
void drawBackground(juce::Graphics& g, const Palette& p, bool dark, const juce::Image& mark);

/** Every per-frame layer except the spectrum panel, in drawing order. */
void drawControls(juce::Graphics& g, const EditorState& state, const Palette& p);

/** Angle in radians (0 up, clockwise) of the Noise Reduction marker: -2.23 at 0 (and for a
    non-finite value), +2.23 at 1. */
float markerAngle(double value);
/** The total reduction the editor shows, in dB: clamped to 0..60, a non-finite value as 0. */
float shownReduction(float reductionDb);
/** Fill fraction 0..1 of the reduction meter and the limit ring: sqrt(shown dB / 60). */
float meterFill(float reductionDb);
/** Number shown on knob `index`: percent for Noise Reduction (0), dB -60..0 for the others. */
int knobNumber(int index, double value);
/** Unit shown beside the number of knob `index`: "%" for 0, else "dB". */
juce::String knobUnit(int index);
/** The Maximum Reduction readout: "No limit" / "不限" at 1, else whole dB and " dB". */
juce::String limitText(double value, bool chinese);
/** The total reduction readout, one decimal and " dB". */
juce::String reductionText(float reductionDb);
/** True when the pointer lies on the control (left and top edges inclusive). */
bool pointerOn(const EditorState& state, Control control);

} // namespace ovalin_ui::studio
