/*
 * Draws the spectrum panel from one EditorState: grid, filled input level curve, reduction curve,
 * threshold line and a readout under the pointer. Both band arrays are smoothed once per frame,
 * and the smoothed reduction serves the curve as well as the readout, so the two agree. Level
 * rises from the bottom of the plot, while reduction hangs down from the top on a 60 dB scale. The
 * threshold label and the pointer readout exclude each other. Nothing is kept between frames;
 * later layers paint over earlier ones, so the order of drawing matters.
 */
#include "render/SpectrumPanel.h"

#include "render/ParameterDisplay.h"
#include "render/StudioDrawing.h"

#include <algorithm>
#include <cmath>

namespace ovalin_ui::spectrum
{

namespace
{

constexpr int last = spectrumBands - 1;
constexpr float plotWidth = plotRight - plotLeft, plotHeight = plotBottom - plotTop;
constexpr float bandStep = plotWidth / static_cast<float>(last); // 0.9686684 base pixels per band
// Smoothing weights by distance in bands, 0 to 8, used on both sides of the centre.
constexpr float kernel[9] = {1.0f, 0.946f, 0.801f, 0.607f, 0.411f, 0.249f, 0.135f, 0.066f, 0.029f};

float bandX(float l)
{
    return plotLeft + l * bandStep;
}

float reductionY(float db)
{
    // 0 dB lies on the top edge, 30 dB halfway down, and 60 dB or more on the bottom edge.
    return plotTop + std::clamp(db / 60.0f, 0.0f, 1.0f) * plotHeight;
}

// Reduction at base x `x`, interpolated between the two bands around it.
float reductionUnder(float x, const float* reduction)
{
    const float u = static_cast<float>(last) * ((x - plotLeft) / plotWidth);
    // Stops at the last band but one so that `i + 1` stays in the array. At plotRight u is 383, i
    // is 382 and the fraction 1, which gives exactly the last band.
    const int i = std::clamp(static_cast<int>(u), 0, last - 1);
    return reduction[i] + (reduction[i + 1] - reduction[i]) * (u - static_cast<float>(i));
}

// A smooth curve through the midpoints of consecutive band points.
juce::Path curve(const float* y)
{
    juce::Path path;
    path.preallocateSpace(3 * spectrumBands + 8);
    path.startNewSubPath(plotLeft, y[0]);
    // Each band point is only the control point of its segment, which ends halfway to the next
    // one; neighbouring segments share their tangent there, so no corners show. Only the first and
    // last points are met exactly.
    for (int l = 1; l < last; ++l)
        path.quadraticTo(bandX(static_cast<float>(l)), y[l], bandX(static_cast<float>(l) + 0.5f),
                         (y[l] + y[l + 1]) / 2.0f);
    path.lineTo(plotRight, y[last]);
    return path;
}

void drawGrid(juce::Graphics& g, const Palette& p)
{
    for (int j = 0; j <= 10; ++j)
    {
        const float y = plotTop + 24.7f * static_cast<float>(j);
        g.setColour(p.textColour.withAlpha(j == 10 ? 0.23f : 0.066f));
        g.drawLine(plotLeft, y, plotRight, y, 0.9f);
        studio::drawLabel(g, j == 0 ? juce::String("0") : juce::String(-6 * j), 77.0f, y, 36.0f, 15.8f,
                          p.mutedColour, false, false);
    }
    for (int k = 0; k <= 8; ++k)
    {
        // Equal steps on the logarithmic axis: each eighth multiplies the frequency by about 2.37,
        // and k = 4 stands at about 632 Hz.
        const float x = plotLeft + static_cast<float>(k) * plotWidth / 8.0f;
        g.setColour(p.textColour.withAlpha(k == 0 ? 0.22f : 0.055f));
        g.drawLine(x, plotTop, x, plotBottom, 0.9f);
    }
}

void drawThreshold(juce::Graphics& g, const EditorState& s, const Palette& p, float scale, bool active)
{
    const float y = thresholdLineY(s.values[2], scale);
    g.setColour(p.warmColour.withAlpha(active ? 0.54f : 0.29f));
    // One device pixel thick at any scale; thresholdLineY has already put its top on a pixel edge.
    g.fillRect(juce::Rectangle<float>(plotLeft, y, plotWidth, 1.0f / scale));
    if (!active)
        return;
    // The label goes below a line in the upper part of the plot and above a lower one.
    const float yb = y < 283.0f ? y + 15.0f : y - 15.0f;
    g.setColour(p.panelLightColour.withAlpha(0.95f));
    g.fillRoundedRectangle(106.0f, yb - 11.0f, 64.0f, 22.0f, 6.0f);
    studio::drawLabel(g, juce::String(thresholdSteps(s.values[2]) - 60) + " dB", 138.0f, yb, 62.0f, 14.0f,
                      s.dark ? p.warmColour : p.warmColour.darker(0.42f), false, false);
}

void drawCursor(juce::Graphics& g, const EditorState& s, const Palette& p, const float* reduction)
{
    const float x = s.pointer[0];
    const float yr = reductionY(reductionUnder(x, reduction));

    g.setColour(p.textColour.withAlpha(0.24f));
    // Only the line snaps to whole base pixels; the dot and the readout keep the exact position.
    const float lineX = std::floor(x);
    g.drawLine(lineX, plotTop, lineX, plotBottom, 1.0f);
    g.setColour(p.accentColour);
    g.fillEllipse(x - 3.5f, yr - 3.5f, 7.0f, 7.0f);

    // Keeps the 130 px box between x = 104 and 467 while the pointer goes on to the plot's edges.
    const float xb = std::clamp(x, 169.0f, 402.0f);
    // Picks the height that clears the dot: above 311 the box spans 323 to 347, otherwise 267 to
    // 291.
    const float yb = yr < 311.0f ? 335.0f : 279.0f;
    g.setColour(p.backgroundColour);
    g.fillRoundedRectangle(xb - 65.0f, yb - 12.0f, 130.0f, 24.0f, 5.0f);
    studio::drawLabel(g, cursorText(x, reduction), xb, yb, 125.0f, 14.0f, p.textColour, false, false);
}

} // namespace

// `in` and `out` must be different arrays, since each band still reads up to 8 earlier inputs.
void smoothBands(const float* in, float* out) noexcept
{
    for (int l = 0; l < spectrumBands; ++l)
    {
        float sum = 0.0f, weights = 0.0f;
        for (int m = std::max(0, l - 8); m <= std::min(last, l + 8); ++m)
        {
            const float w = kernel[std::abs(m - l)];
            sum += w * in[m];
            weights += w;
        }
        // Dividing by the weights actually used keeps a flat input flat at the ends too, where
        // part of the kernel falls outside the array.
        out[l] = sum / weights;
    }
}

int thresholdSteps(double value)
{
    // Counts whole dB up from -60: a threshold of -18 dB gives 42.
    return static_cast<int>(parameter_display::physicalValue(velsa::parameters::sfeThreshold, value)) + 60;
}

float thresholdLineY(double value, float scale)
{
    const int T = thresholdSteps(value);
    const float y = plotTop + std::clamp((60.0f - static_cast<float>(T)) / 60.0f, 0.0f, 1.0f) * plotHeight;
    // Rounds down to a device pixel: y = 120.7 at scale 1.5 is 181.05, so the line goes to 181 /
    // 1.5 = 120.67.
    return std::floor(y * scale) / scale;
}

juce::String cursorText(float x, const float* reduction)
{
    // Inverse of the axis, 20 Hz times 1000 to the power of the relative position; the middle
    // gives 632 Hz.
    const double f = 20.0 * std::pow(1000.0, static_cast<double>((x - plotLeft) / plotWidth));
    const float r = reductionUnder(x, reduction);
    // Small amounts are written out as "0.0", since negating them would print "-0.0".
    const juce::String db = r < 0.05f ? juce::String("0.0") : juce::String(-r, 1);
    return juce::String(juce::roundToInt(f)) + " Hz    " + db + " dB";
}

void draw(juce::Graphics& g, const EditorState& s, const Palette& p, float scale)
{
    drawGrid(g, p);

    float level[spectrumBands], reduction[spectrumBands], y[spectrumBands];
    smoothBands(s.spectrumLevel, level);
    smoothBands(s.spectrumReduction, reduction);

    for (int l = 0; l < spectrumBands; ++l)
        y[l] = plotBottom - std::clamp(level[l], 0.0f, 1.0f) * plotHeight;
    const auto levelCurve = curve(y);
    // Filled as a copy, so the stroke below follows the open curve and not the closing edges along
    // the bottom.
    auto fill = levelCurve;
    fill.lineTo(plotRight, plotBottom);
    fill.lineTo(plotLeft, plotBottom);
    fill.closeSubPath();
    g.setGradientFill(juce::ColourGradient(p.accentColour.withAlpha(0.84f), 0.0f, plotTop,
                                           p.accentColour.withAlpha(0.015f), 0.0f, plotBottom, false));
    g.fillPath(fill);
    g.setColour(p.accentColour);
    g.strokePath(levelCurve,
                 juce::PathStrokeType(2.45f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // With no signal and practically no reduction, the flat curve along the top edge is left out.
    if (studio::shownReduction(s.reductionDb) > 0.02f || s.spectrumActive)
    {
        for (int l = 0; l < spectrumBands; ++l)
            y[l] = reductionY(reduction[l]);
        g.setColour(p.reductionCurve.withAlpha(0.59f));
        g.strokePath(curve(y),
                     juce::PathStrokeType(1.15f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    const bool active = s.thresholdDragged || studio::pointerOn(s, Control::leftKnob);
    drawThreshold(g, s, p, scale, active);
    const float px = s.pointer[0], py = s.pointer[1];
    // The right and bottom edges are excluded, and a pointer outside the plot gets no readout.
    if (!active && px >= plotLeft && px < plotRight && py >= plotTop && py < plotBottom)
        drawCursor(g, s, p, reduction);
}

} // namespace ovalin_ui::spectrum
