#include "render/StudioDrawing.h"

#include "render/EditorRenderer.h"
#include "render/Fonts.h"
#include "render/ParameterDisplay.h"
#include "render/SpectrumPanel.h"
#include "render/Texts.h"

#include "model/Solo.h"

#include <algorithm>
#include <cmath>

namespace ovalin_ui::studio
{

namespace
{

using juce::Colour;
using juce::Rectangle;

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float meterCentreX = 684.0f, meterCentreY = 345.0f, meterRadius = 123.0f;
constexpr float meterSweep = 2.23f; // half the meter's span, radians either side of straight up

Rectangle<float> circle(float cx, float cy, float r)
{
    return {cx - r, cy - r, 2.0f * r, 2.0f * r};
}

// The gradient runs from corner to corner, but a circle inscribed in a square box covers only the
// middle 71% of that diagonal, so neither end colour is reached in full on a disc.
juce::ColourGradient diagonal(Colour from, Colour to, Rectangle<float> box)
{
    return juce::ColourGradient(from, box.getX(), box.getY(), to, box.getRight(), box.getBottom(), false);
}

void fillCircle(juce::Graphics& g, Rectangle<float> box, const juce::ColourGradient& gradient)
{
    g.setGradientFill(gradient);
    g.fillEllipse(box);
}

// Angles are in radians, clockwise from straight up, as JUCE defines them. The arc takes the
// colour already set on `g`, and its butt ends stop exactly at `from` and `to`, which keeps the
// gaps between meter segments clear.
void strokeArc(juce::Graphics& g, float cx, float cy, float r, float from, float to, float width)
{
    juce::Path arc;
    arc.addCentredArc(cx, cy, r, r, 0.0f, from, to, true);
    g.strokePath(arc, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

// Soft shadow to the lower right, a faint light to the upper left. The opaque rim covers the
// middle afterwards, so its inscribed square is left out of the 68 translucent fills.
void drawKnobShadow(juce::Graphics& g, bool dark, float cx, float cy, float R)
{
    juce::Graphics::ScopedSaveState saved(g);
    g.excludeClipRegion(circle(cx, cy, R * 0.7f).getSmallestIntegerContainer().reduced(1));
    for (int n = 34; n >= 1; --n)
    {
        const float d = static_cast<float>(n) / 34.0f;
        g.setColour(juce::Colours::black.withAlpha((dark ? 0.027f : 0.013f) * (1.0f - d)));
        g.fillEllipse(circle(cx + 0.107f * R, cy + 0.164f * R, (0.885f + 0.59f * d) * R));
        g.setColour(juce::Colours::white.withAlpha((dark ? 0.004f : 0.044f) * (1.0f - d)));
        g.fillEllipse(circle(cx - 0.12f * R, cy - 0.14f * R, (0.91f + 0.4f * d) * R));
    }
}

void drawKnobBody(juce::Graphics& g, const Palette& p, bool dark, Control knob, float R)
{
    const auto centre = bounds(knob).getCentre();
    const float cx = centre.x, cy = centre.y;
    drawKnobShadow(g, dark, cx, cy, R);
    const auto rim = circle(cx, cy, R);
    fillCircle(g, rim, diagonal(p.panelDarkColour, p.shadowColour, rim));

    const float fx = cx - 0.024f * R, fy = cy - 0.024f * R, r1 = 0.944f * R;
    const auto face = circle(fx, fy, r1);
    fillCircle(g, face, diagonal(p.edgeColour, p.panelDarkColour, face));
    g.setColour(p.edgeColour.withAlpha(0.6f));
    g.drawEllipse(circle(fx, fy, r1 - 0.6f), 1.0f);

    const float capR = r1 - 0.059f * R;
    const auto cap = circle(fx, fy, capR);
    fillCircle(g, cap,
               diagonal(p.shadowColour.interpolatedWith(p.panelLightColour, 0.3f), p.edgeColour, cap));
    const auto top = circle(fx, fy, capR - 1.45f);
    fillCircle(g, top,
               diagonal(p.panelLightColour, p.panelDarkColour.interpolatedWith(p.panelColour, 0.43f), top));
    const auto ring = circle(fx, fy, capR - 2.0f);
    g.setGradientFill(diagonal(p.edgeColour.withAlpha(0.8f), p.edgeColour.withAlpha(0.36f), ring));
    g.drawEllipse(ring, 1.0f);
}

// Recessed pill or dial: a rim gradient, a darker inside and six faint inner glows.
void drawWell(juce::Graphics& g, const Palette& p, Rectangle<float> box, float corner)
{
    const auto from = box.getTopLeft(), to = box.getBottomRight();
    g.setGradientFill(juce::ColourGradient(p.shadowColour.interpolatedWith(p.panelColour, 0.53f), from,
                                           p.edgeColour, to, false));
    g.fillRoundedRectangle(box, corner);
    g.setGradientFill(juce::ColourGradient(p.panelDarkColour, from, p.panelColour, to, false));
    g.fillRoundedRectangle(box.reduced(1.0f), corner - 1.0f);
    g.setColour(p.edgeColour.withAlpha(0.042f));
    for (int i = 1; i <= 6; ++i)
        g.fillRoundedRectangle(box.reduced(static_cast<float>(i)), corner - static_cast<float>(i));
}

void drawHeadphone(juce::Graphics& g, float x, float y, float r, Colour colour)
{
    g.setColour(colour);
    // The band spans 99 degrees to either side of straight up, ending just below the centre line
    // where the ear cups cover its ends. strokeArc and both cups share the colour set above.
    strokeArc(g, x, y, r, -1.7278761f, 1.7278761f, 1.55f);
    g.fillRoundedRectangle(x - (r - 1.0f) - 1.75f, y - 0.7f, 3.5f, 0.85f * r, 1.5f);
    g.fillRoundedRectangle(x + (r - 1.0f) - 1.75f, y - 0.7f, 3.5f, 0.85f * r, 1.5f);
}

void drawSoloIcon(juce::Graphics& g, const EditorState& s, const Palette& p, Control button, float x, float y,
                  float R)
{
    const int k = controlInfo(button).value - velsa::solo::allRemoved;
    const auto colour = p.mutedColour.interpolatedWith(
        p.accentColour, std::max(0.68f * s.hover[hoverIndex(button)], s.soloAmount[k]));
    g.setColour(p.accentColour.withAlpha(0.16f * s.soloAmount[k]));
    g.fillEllipse(circle(x, y, 13.0f));
    drawHeadphone(g, x, y, R - s.auditionAmount[k], colour);
}

// `on` fades the accent tint in, up to 0.29. Everything but the shadow's offset follows R, so
// callers show a press just by passing a smaller radius.
void drawThumb(juce::Graphics& g, const Palette& p, float x, float y, float R, float on)
{
    g.setColour(juce::Colours::black.withAlpha(0.12f));
    g.fillEllipse(circle(x + 1.0f, y + 2.0f, R));
    const auto body = circle(x, y, R);
    fillCircle(g, body, diagonal(p.panelDarkColour, p.shadowColour, body));
    const auto face = circle(x, y, R - 2.0f);
    fillCircle(g, face,
               diagonal(p.panelLightColour.interpolatedWith(p.accentColour, 0.29f * on), p.edgeColour, face));
    g.setColour(p.edgeColour);
    g.drawEllipse(circle(x, y, R - 2.5f), 0.8f);
}

void drawGear(juce::Graphics& g, const EditorState& s, const Palette& p)
{
    g.setColour(pointerOn(s, Control::settings) ? p.accentColour : p.mutedColour);
    g.drawEllipse(991.2f, 64.2f, 15.6f, 15.6f, 1.6f);
    g.drawEllipse(996.0f, 69.0f, 6.0f, 6.0f, 1.6f);
    for (int k = 0; k < 8; ++k)
    {
        const float a = static_cast<float>(k) * pi / 4.0f;
        g.drawLine(999.0f + 7.5f * std::sin(a), 72.0f + 7.5f * std::cos(a), 999.0f + 10.4f * std::sin(a),
                   72.0f + 10.4f * std::cos(a), 2.1f);
    }
}

void drawMeter(juce::Graphics& g, const EditorState& s, const Palette& p)
{
    const float h = meterFill(s.reductionDb);
    const float segment = 2.0f * meterSweep / 6.0f;
    for (int j = 0; j < 6; ++j)
    {
        const float a0 = -meterSweep + static_cast<float>(j) * segment + 0.031f;
        const float a1 = a0 + segment - 0.062f;
        g.setColour(p.panelDarkColour);
        strokeArc(g, meterCentreX, meterCentreY, meterRadius, a0, a1, 6.0f);
        const float e = std::min(2.0f * meterSweep * h - meterSweep, a1);
        if (a0 < e)
        {
            g.setColour(p.accentColour.withAlpha(0.65f));
            strokeArc(g, meterCentreX, meterCentreY, meterRadius, a0, e, 6.0f);
        }
    }
    const float t = markerAngle(s.values[0]);
    const float mx = meterCentreX + meterRadius * std::sin(t), my = meterCentreY - meterRadius * std::cos(t);
    g.setColour(p.panelColour);
    g.fillEllipse(circle(mx, my, 7.0f));
    g.setColour(p.accentColour);
    g.fillEllipse(circle(mx, my, 3.8f));
}

void drawKnobReadout(juce::Graphics& g, const EditorState& s, const Palette& p, Control knob,
                     const Label& label)
{
    const int index = controlInfo(knob).value;
    const auto centre = bounds(knob).getCentre();
    const float cx = centre.x - 1.0f, cy = centre.y - 1.0f;
    const bool small = index != 0;
    drawLabel(g, label.text(s.chinese), cx, small ? cy - 7.0f : cy - 18.0f, small ? 78.0f : 155.0f,
              small ? 14.5f : 20.0f, pointerOn(s, knob) ? p.accentColour : p.textColour, false, false);

    const juce::String number(knobNumber(index, s.values[index]));
    const auto font = fonts::latin(small ? 27.0f : 56.0f, true);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, number, 0.0f, 0.0f);
    const float W = glyphs.getBoundingBox(0, -1, true).getWidth();
    const float u = small ? 15.0f : 24.0f;
    const float left = cx - (u + W + 2.0f) / 2.0f;
    g.setColour(p.textColour);
    g.setFont(font);
    g.drawText(number, Rectangle<float>(left, small ? cy - 25.0f : cy - 19.0f, W + 1.0f, 70.0f),
               juce::Justification::centredLeft, false);
    drawLabel(g, knobUnit(index), left + W + 2.0f, small ? cy + 13.0f : cy + 22.0f, u + 5.0f,
              small ? 14.5f : 30.0f, p.textColour, false, true);
}

void drawSteps(juce::Graphics& g, const EditorState& s, const Palette& p)
{
    for (const Control step : {Control::minus, Control::plus})
    {
        const auto c = bounds(step).getCentre();
        g.setColour(pointerOn(s, step) ? p.accentColour : p.mutedColour);
        g.fillRoundedRectangle(c.x - 6.0f, c.y - 0.8f, 12.0f, 1.6f, 0.8f);
        if (c.x > meterCentreX)
            g.fillRoundedRectangle(c.x - 0.8f, c.y - 6.0f, 1.6f, 12.0f, 0.8f);
    }
}

void drawLimit(juce::Graphics& g, const EditorState& s, const Palette& p)
{
    drawLabel(g, labels::limit.text(s.chinese), 853.0f, 458.0f, 58.0f, 13.7f,
              pointerOn(s, Control::maxKnob) ? p.accentColour : p.textColour, false, false);
    drawLabel(g, limitText(s.values[6], s.chinese), 853.0f, 476.0f, 57.0f, 18.0f, p.textColour, true, false);
    const float end = 2.0f * pi * meterFill(s.reductionDb) - pi;
    if (end > -pi)
    {
        g.setColour(p.accentColour.withAlpha(0.8f));
        strokeArc(g, 853.0f, 468.0f, 31.0f, -pi, end, 1.65f);
    }
    drawLabel(g, reductionText(s.reductionDb), 684.0f, 478.0f, 130.0f, 15.0f, p.mutedColour, false, false);
}

void drawSolo(juce::Graphics& g, const EditorState& s, const Palette& p)
{
    drawSoloIcon(g, s, p, Control::below, 994.0f, 313.0f, 6.6f);
    drawSoloIcon(g, s, p, Control::removed, 994.0f, 460.0f, 6.6f);

    const float solo = s.soloAmount[0];
    drawHeadphone(g, 887.0f, 531.0f, 9.0f - s.auditionAmount[0],
                  p.mutedColour.interpolatedWith(
                      p.accentColour, std::max(0.68f * s.hover[hoverIndex(Control::monitor)], solo)));
    drawLabel(g, "SOLO", 940.0f, 530.0f, 61.0f, 17.0f, p.textColour.interpolatedWith(p.accentColour, solo),
              s.monitorMode == velsa::solo::allRemoved, false);
    drawThumb(g, p, 982.0f, 531.0f, 14.0f - s.auditionAmount[0], solo);
    if (solo > 0.01f)
    {
        g.setColour(p.accentColour.withAlpha(solo));
        g.fillEllipse(977.0f, 526.0f, 10.0f, 10.0f);
    }
}

void drawBypass(juce::Graphics& g, const EditorState& s, const Palette& p)
{
    const bool bypassed = s.values[5] >= 0.5;
    g.setColour(pointerOn(s, Control::power) || bypassed ? p.accentColour : p.mutedColour);
    strokeArc(g, 69.0f, 539.0f, 10.0f, 0.5f, 5.7831855f, 1.6f);
    g.drawLine(69.0f, 526.0f, 69.0f, 538.0f, 1.6f);

    drawLabel(g, labels::bypass.text(s.chinese), 661.0f, 531.0f, 63.0f, 18.0f,
              pointerOn(s, Control::bypass) || bypassed ? p.accentColour : p.textColour, false, false);

    g.setGradientFill(
        juce::ColourGradient(p.shadowColour, 695.0f, 517.0f, p.edgeColour, 736.0f, 546.0f, false));
    g.fillRoundedRectangle(695.0f, 517.0f, 41.0f, 29.0f, 14.5f);
    g.setGradientFill(juce::ColourGradient(
        bypassed ? p.accentColour.darker(0.46f) : p.shadowColour, 695.0f, 517.0f,
        bypassed ? p.accentColour.brighter(0.72f) : p.panelDarkColour, 736.0f, 546.0f, false));
    g.fillRoundedRectangle(696.7f, 518.7f, 37.6f, 25.6f, 13.0f);
    drawThumb(g, p, bypassed ? 721.0f : 710.0f, 531.5f, s.bypassPressed ? 10.3f : 11.5f,
              bypassed ? 1.0f : 0.0f);
}

void drawModes(juce::Graphics& g, const EditorState& s, const Palette& p)
{
    float w[3] = {0.0f, 0.0f, 0.0f};
    if (s.modeInitialised)
        std::copy(std::begin(s.modeWeights), std::end(s.modeWeights), w);
    else
        w[parameter_display::modeNumber(s.values[4])] = 1.0f;
    const Label* names[3] = {&labels::speech, &labels::singing, &labels::balanced};
    for (const ControlInfo& button : controls)
    {
        if (button.kind != ControlKind::modeButton)
            continue;
        const int j = button.value;
        const float hover = s.hover[hoverIndex(button.control)];
        drawLabel(g, names[j]->text(s.chinese), 201.0f + 84.0f * static_cast<float>(j),
                  s.modePressed == j ? 538.0f : 537.0f, 81.0f, 16.3f,
                  p.mutedColour.interpolatedWith(p.accentColour, std::max(0.7f * hover, w[j])), w[j] > 0.7f,
                  false);
    }
    g.setColour(p.accentColour);
    g.fillRoundedRectangle(189.0f + 84.0f * (w[1] + 2.0f * w[2]), 552.0f, 24.0f, 1.6f, 0.8f);
}

void drawLearn(juce::Graphics& g, const EditorState& s, const Palette& p)
{
    const float hover = s.hover[hoverIndex(Control::study)], q = s.studyAmount;
    const auto box = bounds(Control::study);
    const float inset = 1.5f + q;
    const Rectangle<float> button(box.getX() + inset, box.getY() + inset + q,
                                  std::max(box.getWidth() - 2.0f * inset, 0.0f),
                                  std::max(box.getHeight() - 2.0f * inset, 0.0f));
    g.setGradientFill(diagonal(p.panelLightColour.interpolatedWith(p.accentColour, 0.085f * hover),
                               p.panelDarkColour.interpolatedWith(p.accentColour, 0.12f * hover), button));
    g.fillRoundedRectangle(button, button.getHeight() / 2.0f);
    g.setColour(p.mutedColour.interpolatedWith(p.accentColour, hover).withAlpha(0.38f * hover + 0.26f));
    g.drawRoundedRectangle(button, button.getHeight() / 2.0f, 0.9f);

    g.setColour(p.mutedColour.interpolatedWith(p.accentColour, hover));
    juce::Path note;
    note.startNewSubPath(78.0f, 215.0f);
    note.lineTo(78.0f, 228.0f);
    note.cubicTo(78.0f, 238.0f, 62.0f, 234.0f, 67.0f, 224.0f);
    note.closeSubPath();
    g.strokePath(note, juce::PathStrokeType(1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.drawRoundedRectangle(79.5f, 221.0f, 3.7f, 11.0f, 1.8f, 1.1f);

    drawLabel(g, (s.modeLearned ? labels::relearn : labels::learn).text(s.chinese), 120.0f, 224.0f + q, 66.0f,
              15.5f, p.textColour.interpolatedWith(p.accentColour, hover), false, false);
    const Label& status = s.modeLearned      ? labels::learned
                          : s.spectrumActive ? labels::learning
                                             : labels::waiting;
    drawLabel(g, status.text(s.chinese), 172.0f, 224.0f, 90.0f, 14.5f,
              s.modeLearned ? p.accentColour : p.mutedColour, false, true);
    if (!s.modeLearned)
    {
        g.setColour(p.panelDarkColour);
        g.fillRoundedRectangle(172.0f, 236.0f, 76.0f, 2.5f, 1.25f);
        if (s.learnProgress > 0.0f)
        {
            g.setColour(p.accentColour);
            g.fillRoundedRectangle(172.0f, 236.0f, 76.0f * std::min(s.learnProgress, 1.0f), 2.5f, 1.25f);
        }
    }
}

void drawSoloStatus(juce::Graphics& g, const EditorState& s, const Palette& p)
{
    const Label* status[3] = {&labels::soloAllRemoved, &labels::soloBelowThreshold,
                              &labels::soloExpanderRemoved};
    if (s.monitorMode >= velsa::solo::allRemoved && s.monitorMode <= velsa::solo::expanderRemoved)
        drawLabel(g, status[s.monitorMode - velsa::solo::allRemoved]->text(s.chinese), 384.0f, 224.0f, 184.0f,
                  15.0f, p.accentColour, true, false);
}

} // namespace

// `y` is the vertical centre of the line, while `x` is the centre or, for left-aligned text, the
// left edge. Size 20 at y = 100 gives a box from 85.6 to 114.4.
void drawLabel(juce::Graphics& g, const juce::String& text, float x, float y, float width, float size,
               juce::Colour colour, bool bold, bool leftAligned)
{
    // A label wider than its box overflows it rather than losing characters.
    g.setColour(colour);
    fonts::drawLine(
        g, text, fonts::forText(text, size, bold),
        Rectangle<float>(leftAligned ? x : x - width / 2.0f, y - 0.72f * size, width, 1.44f * size),
        leftAligned ? juce::Justification::centredLeft : juce::Justification::centred);
}

void drawBackground(juce::Graphics& g, const Palette& p, bool dark, const juce::Image& mark)
{
    if (mark.isValid())
    {
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.setColour(p.textColour.withAlpha(dark ? 0.83f : 0.81f));
        g.drawImage(mark, Rectangle<float>(774.0f, 77.0f, 190.0f, 70.5f), juce::RectanglePlacement::centred,
                    true);
    }
    {
        // The opaque panel covers the shadow's middle: leave it out of the 18 fills.
        juce::Graphics::ScopedSaveState saved(g);
        g.excludeClipRegion({40, 201, 988, 358});
        for (int n = 18; n >= 1; --n)
        {
            const float f = static_cast<float>(n);
            g.setColour(juce::Colours::black.withAlpha((19.0f - f) * (dark ? 0.026f : 0.008f) / 18.0f));
            g.fillRoundedRectangle(23.5f - f, 191.5f - f, 1030.0f + 2.0f * f, 400.0f + 2.0f * f, f + 19.0f);
        }
    }
    g.setGradientFill(
        juce::ColourGradient(p.panelLightColour, 19.5f, 180.5f, p.panelColour, 1049.5f, 580.5f, false));
    g.fillRoundedRectangle(19.5f, 180.5f, 1030.0f, 400.0f, 19.0f);
    g.setGradientFill(juce::ColourGradient(p.panelColour, 19.5f, 180.5f,
                                           p.backgroundColour.interpolatedWith(p.panelDarkColour, 0.42f),
                                           1049.5f, 580.5f, false));
    g.fillRoundedRectangle(20.5f, 181.5f, 1028.0f, 398.0f, 18.0f);
    for (int i = 1; i <= 9; ++i)
    {
        const float f = static_cast<float>(i);
        g.setColour(juce::Colours::black.withAlpha(0.054f / f));
        g.drawRoundedRectangle(19.5f + f, 180.5f + f, 1030.0f - 2.0f * f, 400.0f - 2.0f * f, 19.0f - f, 1.0f);
    }
    g.setColour(p.edgeColour.withAlpha(0.76f));
    g.drawRoundedRectangle(19.1f, 180.1f, 1030.8f, 400.8f, 19.4f, 1.0f);

    drawKnobBody(g, p, dark, Control::mainKnob, 102.0f);
    drawKnobBody(g, p, dark, Control::leftKnob, 47.0f);
    drawKnobBody(g, p, dark, Control::rightKnob, 47.0f);
    const auto monitor = bounds(Control::monitor);
    drawWell(g, p, monitor, monitor.getHeight() / 2.0f);
    drawWell(g, p, Rectangle<float>(821.0f, 436.0f, 64.0f, 64.0f), 32.0f);
}

void drawControls(juce::Graphics& g, const EditorState& s, const Palette& p)
{
    drawLabel(g, "Velsa De-Noise", 47.0f, 71.0f, 780.0f, 57.0f, p.textColour, true, true);
    drawLabel(g, "Adaptive Noise Reduction", 49.0f, 115.0f, 600.0f, 28.0f, p.textColour, false, true);
    drawGear(g, s, p);
    drawMeter(g, s, p);
    drawKnobReadout(g, s, p, Control::mainKnob, labels::reduction);
    drawKnobReadout(g, s, p, Control::leftKnob, labels::threshold);
    drawKnobReadout(g, s, p, Control::rightKnob, labels::range);
    drawSteps(g, s, p);
    drawLimit(g, s, p);
    drawSolo(g, s, p);
    drawBypass(g, s, p);
    drawModes(g, s, p);
    drawLearn(g, s, p);
    drawSoloStatus(g, s, p);
}

float markerAngle(double value)
{
    // Non-finite values read as the minimum, as everywhere else in the editor.
    const float v = std::isfinite(value) ? static_cast<float>(std::clamp(value, 0.0, 1.0)) : 0.0f;
    return (2.0f * v - 1.0f) * meterSweep;
}

float shownReduction(float reductionDb)
{
    // The finite check has to come first, because std::clamp would pass a NaN straight through to
    // the meter and the text.
    return std::isfinite(reductionDb) ? std::clamp(reductionDb, 0.0f, 60.0f) : 0.0f;
}

float meterFill(float reductionDb)
{
    // The square root gives small reductions more room: 2.4 dB already fills 0.2 of the meter, 15
    // dB half and 60 dB all of it.
    return std::sqrt(shownReduction(reductionDb) / 60.0f);
}

int knobNumber(int index, double value)
{
    return static_cast<int>(parameter_display::physicalValue(index, value));
}

juce::String knobUnit(int index)
{
    return index == 0 ? "%" : "dB";
}

juce::String limitText(double value, bool chinese)
{
    if (value >= 1.0)
        return labels::noLimit.text(chinese);
    return juce::String(static_cast<int>(
               parameter_display::physicalValue(velsa::parameters::maximumReduction, value))) +
           " dB";
}

juce::String reductionText(float reductionDb)
{
    return juce::String(shownReduction(reductionDb), 1) + " dB";
}

bool pointerOn(const EditorState& state, Control control)
{
    return bounds(control).contains(state.pointer[0], state.pointer[1]);
}

} // namespace ovalin_ui::studio
