// The spectrum panel of the editor frame: the input's spectrum, the reduction per band, the threshold line
// and the cursor's readout.
#pragma once

#include "render/EditorState.h"
#include "render/Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace ovalin_ui::spectrum
{

/** Plot area in base coordinates. */
inline constexpr float plotLeft = 100.0f, plotRight = 471.0f, plotTop = 253.0f, plotBottom = 500.0f;

/** Smooths 384 display bands over their neighbours (distance up to 8), normalising by the
    weights actually used so the edge bands stay unbiased. */
void smoothBands(const float* in, float* out) noexcept;

/** SFE Threshold as whole steps 0..60 above -60 dB. */
int thresholdSteps(double value);
/** Top of the threshold line in base coordinates, snapped down to a whole device pixel at `scale`. */
float thresholdLineY(double value, float scale);

/** Cursor readout at base x `x` over the smoothed reduction `reduction` (384 bands, dB):
    frequency 20 x 1000^t Hz and the reduction under it, e.g. "632 Hz    -3.5 dB". */
juce::String cursorText(float x, const float* reduction);

/** The whole panel (layer 20 of a frame) in base coordinates; `scale` is the frame's scale. */
void draw(juce::Graphics& g, const EditorState& state, const Palette& p, float scale);

} // namespace ovalin_ui::spectrum
