/*
 * Renders whole editor frames off screen from a hand-built EditorState and compares single pixels
 * with colours worked out from the theme; layout, text formatting, fonts and embedded resources
 * are checked beside that. Frame tests start from defaultState, change the few fields under test,
 * draw through the shared renderer() or one of their own, and sample the image with pixel and
 * onCircle. Coordinates belong to the 1068 x 600 base size; 1335 x 750 and 1602 x 900 are the same
 * layout at 1.25 and 1.5. The renderer reuses the storage of a released frame, so a frame kept for
 * comparison is held or copied before the next render call.
 */
#include "render/EditorRenderer.h"
#include "render/Fonts.h"
#include "render/SpectrumPanel.h"
#include "render/StudioDrawing.h"
#include "render/Texts.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ovalin_ui;

namespace
{
const juce::Colour darkBackground(0xff191b20), lightBackground(0xfff5f5f7);
const juce::Colour darkAccent(0xff74bbff), lightAccent(0xff0076da);
const juce::Colour darkPanelDark(0xff454953), darkMuted(0xffb1b8c2);

// Plug-in defaults: SFE Range 0 dB, Balance, no limit; the mode fields initialised.
EditorState defaultState(bool dark)
{
    EditorState s;
    s.dark = dark;
    const double values[7] = {0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 1.0};
    std::copy(std::begin(values), std::end(values), s.values);
    // The immediate switch settles the mode weights at once, so a frame drawn from this state does
    // not depend on a cross-fade or on the state's time.
    EditorRenderer::setMode(s, 2, true);
    return s;
}

// One renderer serves the tests that need no private one, so the font and images are loaded once.
// It must not be used where storage identity or the loader itself is under test; those tests
// construct their own.
EditorRenderer& renderer()
{
    static EditorRenderer r(velsa::resource);
    return r;
}

// The outline `face` draws `c` with: outlines are asked for by glyph number, the font's own glyph index on
// Windows, which the layout of the one-character text gives.
juce::Path outlineOf(juce::Typeface& face, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
    juce::Path outline;
    // A character that lays out to no glyph leaves the path empty, and the callers test for
    // exactly that. If there are several glyphs, the first alone counts.
    if (!glyphs.isEmpty())
        face.getOutlineForGlyph(glyphs.getFirst(), outline);
    return outline;
}

juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

// Compares the three colour channels one by one and ignores alpha. The tolerance absorbs rounding
// and antialiasing; `where` names the sample when a loop or a theme makes the failing line
// ambiguous.
void expectColourNear(juce::Colour actual, juce::Colour expected, int tolerance, const char* where)
{
    EXPECT_NEAR(actual.getRed(), expected.getRed(), tolerance) << where;
    EXPECT_NEAR(actual.getGreen(), expected.getGreen(), tolerance) << where;
    EXPECT_NEAR(actual.getBlue(), expected.getBlue(), tolerance) << where;
}

// Pixel containing the point at `angle` (0 up, clockwise) on a circle.
juce::Point<int> onCircle(float cx, float cy, float r, float angle)
{
    // The cosine is subtracted because y grows downwards: centre (684, 345), radius 123 and angle
    // 0 give (684, 222), straight above the centre. Flooring turns the point into the index of the
    // pixel that contains it.
    return {(int)std::floor(cx + r * std::sin(angle)), (int)std::floor(cy - r * std::cos(angle))};
}
} // namespace

TEST(StudioLayout, UnknownNamesAreEmptyAndBypassLeavesOutPower)
{
    EXPECT_TRUE(EditorRenderer::studioBounds("nothing").isEmpty());
    EXPECT_EQ(EditorRenderer::studioBounds("nothing"), juce::Rectangle<float>());
    EXPECT_EQ(EditorRenderer::studioBounds("Bypass"), juce::Rectangle<float>()); // exact names only
    const auto bypass = EditorRenderer::studioBounds("bypass"), power = EditorRenderer::studioBounds("power");
    EXPECT_EQ(bypass, juce::Rectangle<float>(632, 511, 113, 42));
    EXPECT_FALSE(bypass.intersects(power));
    // The centre is tested besides the intersection because an empty rectangle intersects nothing;
    // together with the exact bounds above, this shows that the two areas really lie apart.
    EXPECT_FALSE(bypass.contains(power.getCentre()));
    EXPECT_EQ(EditorRenderer::settingsBounds(), juce::Rectangle<float>(979, 52, 40, 40));
    // The ring tests below use this centre as a literal, so moving the knob means changing their
    // coordinates as well.
    EXPECT_EQ(EditorRenderer::studioBounds("mainKnob").getCentre(), juce::Point<float>(684, 345));
}

TEST(StudioLayout, NoTwoButtonsNorTwoKnobsOverlapAndButtonsOnKnobsComeFirst)
{
    // Which control a point belongs to is decided by kind alone only because of this.
    for (const ControlInfo& a : controls)
        for (const ControlInfo& b : controls)
        {
            // Controls fall into just two groups here, knobs and everything else, so two buttons
            // of different kinds still count as the same. A knob may overlap a button; those pairs
            // are settled by the order of lookup, checked further down.
            const bool sameKind = (a.kind == ControlKind::knob) == (b.kind == ControlKind::knob);
            EXPECT_FALSE(&a != &b && sameKind && bounds(a.control).intersects(bounds(b.control)))
                << a.name << " " << b.name;
        }
    // A solo button on the SFE Threshold knob, a step button on the Noise Reduction knob.
    EXPECT_EQ(controlAt(980, 310)->control, Control::below);
    // Twenty pixels to the left the point has left the solo button but is still on the knob, so
    // the lookup falls through to the knob.
    EXPECT_EQ(controlAt(960, 310)->control, Control::leftKnob);
    EXPECT_EQ(controlAt(600, 440)->control, Control::minus);
    EXPECT_EQ(controlAt(600, 410)->control, Control::mainKnob);
    // Edges: left and top inside, right and bottom outside.
    EXPECT_EQ(controlAt(159, 519)->control, Control::talk);
    // The mode buttons adjoin: x = 243 is the right edge of one and the left edge of the next, and
    // half-open rectangles give it to exactly one of them.
    EXPECT_EQ(controlAt(243, 519)->control, Control::sing);
    EXPECT_EQ(controlAt(159, 557), nullptr);
    EXPECT_EQ(controlAt(500, 150), nullptr);
    // The names, rectangles and help texts the layout gives them.
    EXPECT_EQ(EditorRenderer::studioBounds("removed"), bounds(Control::removed));
    EXPECT_EQ(bounds(Control::removed), juce::Rectangle<float>(979, 445, 30, 30));
    EXPECT_EQ(controlInfo(Control::maxKnob).helpIndex, 10);
    EXPECT_EQ(controlInfo(Control::power).helpIndex, controlInfo(Control::bypass).helpIndex);
    EXPECT_EQ(controlInfo(Control::plus).helpIndex, -1);
    // The meaning of `value` depends on the kind of control: a solo mode for a solo button, a
    // parameter index for a knob.
    EXPECT_EQ(controlInfo(Control::below).value, velsa::solo::belowThreshold);
    EXPECT_EQ(controlInfo(Control::rightKnob).value, velsa::parameters::sfeRange);
    // hoverIndex and hoveredControl must be inverses over the whole range, otherwise the hover
    // state of one control would end up on another.
    for (int i = 0; i < hoveredControlCount; ++i)
        EXPECT_EQ(hoverIndex(hoveredControl(i)), i);
    EXPECT_EQ(hoveredControl(4), Control::monitor);
}

TEST(ModeTransition, ClampsTheIndexAndSnapsFirstThenCrossFades)
{
    EditorState s;
    EditorRenderer::setMode(s, 7, false);
    EXPECT_TRUE(s.modeInitialised);
    EXPECT_EQ(s.mode, 2);
    EXPECT_FLOAT_EQ(s.modeWeights[2], 1.0f); // the first call snaps even without `immediate`
    EditorRenderer::setMode(s, -3, true);
    EXPECT_EQ(s.mode, 0);
    EXPECT_FLOAT_EQ(s.modeWeights[0], 1.0f);
    EXPECT_FLOAT_EQ(s.modeWeights[2], 0.0f);

    // The fade starts at the state's own time, so the test steers it by writing `time`. It takes
    // 0.18 s: 0.09 s after the start both weights are one half, and later times stay at the end
    // value instead of overshooting.
    s.time = 5.0f;
    EditorRenderer::setMode(s, 1, false);
    EXPECT_FLOAT_EQ(s.modeChangedAt, 5.0f);
    const struct
    {
        float time, w0, w1;
    } steps[] = {{5.0f, 1.0f, 0.0f}, {5.09f, 0.5f, 0.5f}, {5.18f, 0.0f, 1.0f}, {6.0f, 0.0f, 1.0f}};
    for (const auto& step : steps)
    {
        s.time = step.time;
        EditorRenderer::advanceMode(s);
        EXPECT_NEAR(s.modeWeights[0], step.w0, 1e-4f) << step.time;
        EXPECT_NEAR(s.modeWeights[1], step.w1, 1e-4f) << step.time;
        EXPECT_NEAR(s.modeWeights[2], 0.0f, 1e-6f) << step.time;
    }
    // Asking again for the running mode changes nothing.
    EditorRenderer::setMode(s, 1, false);
    // The clock stands at 6.0 after the last step, so a restarted fade would show up here as 6.0.
    EXPECT_FLOAT_EQ(s.modeChangedAt, 5.0f);
}

TEST(FrameImage, IsReusedWhenReleasedAndReallocatedWhenHeldOrResized)
{
    EditorRenderer r(velsa::resource);
    const auto s = defaultState(true);
    auto first = r.render(s, 1068, 600);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.getWidth(), 1068);
    const auto* storage = first.getPixelData();
    // juce::Image is a counted reference to its pixels. Dropping this one leaves the renderer as
    // the sole owner, which is the condition for drawing into the same storage again; `storage` is
    // kept as a bare address for comparison.
    first = {};
    auto second = r.render(s, 1068, 600);
    EXPECT_EQ(second.getPixelData(), storage);
    const auto third = r.render(s, 1068, 600); // `second` still held
    // Drawing into the storage of a frame that the caller still holds would change that frame
    // under its hands, so a new one has to be allocated.
    EXPECT_NE(third.getPixelData(), second.getPixelData());
    const auto larger = r.render(s, 1335, 750);
    EXPECT_EQ(larger.getWidth(), 1335);
    EXPECT_EQ(larger.getHeight(), 750);
    EXPECT_FALSE(r.render(s, 0, 600).isValid());
}

TEST(FrameImage, SwitchingThemeRebuildsTheBackgroundAtTheSameSize)
{
    EditorRenderer r(velsa::resource);
    auto s = defaultState(true);
    EXPECT_EQ(pixel(r.render(s, 1068, 600), 5, 5), darkBackground);
    // Only the theme changes between these two frames, so a background kept by size alone would
    // still show the dark colour.
    s.dark = false;
    EXPECT_EQ(pixel(r.render(s, 1068, 600), 5, 5), lightBackground);
    s.dark = true;
    // The sample lies five pixels from the far corner of a larger frame, where a background still
    // built for 1068 x 600 would not reach.
    EXPECT_EQ(pixel(r.render(s, 1602, 900), 1597, 895), darkBackground);
}

TEST(FramePixels, PanelFollowsItsDiagonalGradientInBothThemes)
{
    // The inner panel fill runs from the panel colour at (19.5, 180.5) to the background
    // mixed 42 % toward the dark panel colour at (1049.5, 580.5).
    const struct
    {
        bool dark;
        juce::Colour panel, background, panelDark;
    } themes[] = {{true, juce::Colour(0xff23262d), darkBackground, darkPanelDark},
                  {false, juce::Colour(0xffefeff1), lightBackground, juce::Colour(0xffdedee1)}};
    for (const auto& theme : themes)
    {
        const auto frame = renderer().render(defaultState(theme.dark), 1068, 600);
        for (const auto& point : {juce::Point<int>(540, 195), juce::Point<int>(300, 560)})
        {
            // The position along the gradient is the projection of the pixel's centre on its axis,
            // (1049.5 - 19.5, 580.5 - 180.5), divided by the squared length. For (540, 195) that
            // is (521 x 1030 + 15 x 400) / 1220900, about 0.44; for (300, 560) it is about 0.36.
            const float dx = 1030.0f, dy = 400.0f;
            const float t = (((float)point.x + 0.5f - 19.5f) * dx + ((float)point.y + 0.5f - 180.5f) * dy) /
                            (dx * dx + dy * dy);
            const auto expected =
                theme.panel.interpolatedWith(theme.background.interpolatedWith(theme.panelDark, 0.42f), t);
            expectColourNear(pixel(frame, point.x, point.y), expected, 2, theme.dark ? "dark" : "light");
        }
    }
}

TEST(FramePixels, ModeUnderlineSitsUnderTheSelectedModeInAccent)
{
    for (const bool dark : {true, false})
    {
        auto s = defaultState(dark);
        const auto accent = dark ? darkAccent : lightAccent;
        // The mode buttons start at x = 159 and are 84 wide, so their centres are 42 further on:
        // 201 for the first and 159 + 2 x 84 + 42 = 369 for the third.
        expectColourNear(pixel(renderer().render(s, 1068, 600), 369, 552), accent, 1, "balance");
        EditorRenderer::setMode(s, 0, true);
        const auto talk = renderer().render(s, 1068, 600);
        expectColourNear(pixel(talk, 201, 552), accent, 1, "talk");
        // The underline has to leave its old place as well; drawing it under both modes would pass
        // the check before this one.
        EXPECT_NE(pixel(talk, 369, 552), accent);
    }
}

TEST(FramePixels, MarkerRidesTheMeterRingFromLowerLeftToLowerRight)
{
    EXPECT_FLOAT_EQ(studio::markerAngle(0.0), -2.23f);
    EXPECT_FLOAT_EQ(studio::markerAngle(0.5), 0.0f);
    EXPECT_FLOAT_EQ(studio::markerAngle(1.0), 2.23f);
    EXPECT_FLOAT_EQ(studio::markerAngle(std::nan("")), -2.23f); // non-finite reads as the minimum
    for (const double value : {0.0, 0.5, 1.0})
    {
        auto s = defaultState(true);
        s.values[0] = value;
        // The angle is computed here without markerAngle, so the drawing is checked against the
        // geometry and not against the helper it may share. A value of 1.0 gives 2.23 rad and the
        // pixel (781, 420), to the lower right of the knob.
        const auto at = onCircle(684.0f, 345.0f, 123.0f, (float)(2.0 * value - 1.0) * 2.23f);
        expectColourNear(pixel(renderer().render(s, 1068, 600), at.x, at.y), darkAccent, 2, "marker");
    }
}

TEST(FramePixels, FifteenDecibelsFillHalfTheMeterAndHalfTheLimitRing)
{
    EXPECT_FLOAT_EQ(studio::meterFill(15.0f), 0.5f);
    EXPECT_FLOAT_EQ(studio::meterFill(-3.0f), 0.0f);
    EXPECT_FLOAT_EQ(studio::meterFill(90.0f), 1.0f);
    auto s = defaultState(true);
    s.values[0] = 1.0; // marker at the far end, away from the tested segments
    s.reductionDb = 15.0f;
    const auto frame = renderer().render(s, 1068, 600);
    // The ring spans 2 x 2.23 = 4.46 rad in six equal segments of about 0.743 rad. Samples are
    // taken at the middle of a segment, the first at -2.23 + 0.372 = -1.858, clear of the gaps and
    // of antialiased ends.
    const float segment = 4.46f / 6.0f;
    const auto filled = darkPanelDark.interpolatedWith(darkAccent, 0.65f);
    // Half of six segments is three, so indices 0 to 2 are filled and 3 and 4 are not. The sixth
    // is left out because the marker sits at its end.
    for (int j = 0; j < 5; ++j)
    {
        const auto at = onCircle(684.0f, 345.0f, 123.0f, -2.23f + ((float)j + 0.5f) * segment);
        expectColourNear(pixel(frame, at.x, at.y), j < 3 ? filled : darkPanelDark, 3, "segment");
    }
    // The ring covers the left half, from six o'clock through nine to twelve.
    const auto empty = renderer().render(defaultState(true), 1068, 600);
    const auto left = onCircle(853.0f, 468.0f, 31.0f, -juce::MathConstants<float>::halfPi);
    const auto right = onCircle(853.0f, 468.0f, 31.0f, juce::MathConstants<float>::halfPi);
    const auto frame2 = renderer().render(s, 1068, 600);
    // The left sample is only required to gain clearly in blue, while the right one must match the
    // frame without reduction exactly: the fill may not reach past twelve o'clock.
    EXPECT_GT(pixel(frame2, left.x, left.y).getBlue() - pixel(empty, left.x, left.y).getBlue(), 40);
    EXPECT_EQ(pixel(frame2, right.x, right.y), pixel(empty, right.x, right.y));
}

TEST(FramePixels, GearTurnsAccentOnlyUnderThePointer)
{
    auto s = defaultState(true);
    expectColourNear(pixel(renderer().render(s, 1068, 600), 999, 64), darkMuted, 2, "idle");
    // The pointer is inside the settings rectangle (979 to 1019 by 52 to 92) but not on the
    // sampled pixel, so the whole rectangle counts as hovered and not just the spot under the
    // pointer.
    s.pointer[0] = 990.0f, s.pointer[1] = 60.0f;
    expectColourNear(pixel(renderer().render(s, 1068, 600), 999, 64), darkAccent, 2, "hover");
}

TEST(FramePixels, SoloBelowThresholdHighlightsItsIcon)
{
    auto s = defaultState(true);
    // The copy has its own pixels, so the reference frame stays as it is whatever the shared
    // renderer draws next.
    const auto quiet = renderer().render(s, 1068, 600).createCopy();
    s.monitorMode = 2;
    // With the amount at 1.0 the highlight has its full strength, which the 16 % mix expected
    // below relies on.
    s.soloAmount[1] = 1.0f;
    const auto solo = renderer().render(s, 1068, 600);
    // Inside the 13-pixel highlight disc of (994, 313), clear of the headphone drawing.
    for (const auto& at : {juce::Point<int>(1004, 313), juce::Point<int>(994, 323)})
        expectColourNear(pixel(solo, at.x, at.y),
                         pixel(quiet, at.x, at.y).interpolatedWith(darkAccent, 0.16f), 2, "highlight");
    // The icon for solo mode 3 stays as it was.
    EXPECT_EQ(pixel(solo, 1004, 460), pixel(quiet, 1004, 460));
    // The status line above the spectrum, centred on (384, 224), is written in the accent colour.
    int accentPixels = 0, changedOutside = 0;
    for (int y = 216; y < 233; ++y)
        for (int x = 250; x < 520; ++x)
        {
            const auto c = pixel(solo, x, y);
            accentPixels += std::abs(c.getRed() - darkAccent.getRed()) < 24 &&
                            std::abs(c.getBlue() - darkAccent.getBlue()) < 24;
            // The 184-pixel box centred on x = 384 covers 292 up to but not including 476. The
            // strips scanned on either side, 250 to 291 and 476 to 519, must equal the quiet
            // frame.
            changedOutside += (x < 292 || x >= 476) && c != pixel(quiet, x, y);
        }
    EXPECT_GT(accentPixels, 60);
    EXPECT_EQ(changedOutside, 0); // within its 184-pixel box
}

TEST(SpectrumPanel, ThresholdBubbleReadsTheThresholdAndStaysInsideThePlot)
{
    // Near the top the bubble hangs 15 below the line, elsewhere it rides 15 above it
    // (threshold 0.75: line at floor(253 + 247 / 4) = 314).
    const struct
    {
        double value;
        int bubbleY, otherY;
    } cases[] = {{1.0, 268, 238}, {0.0, 485, 515}, {0.75, 299, 329}};
    const auto lightPanel = juce::Colour(0xff383c44);
    for (const auto& c : cases)
    {
        auto s = defaultState(true);
        s.values[2] = c.value;
        const auto idle = renderer().render(s, 1068, 600).createCopy();
        s.thresholdDragged = true;
        // The bubble is nearly opaque, so its expected colour is the idle pixel at the same place
        // mixed 95 % toward the panel colour. The mirrored position on the other side of the line
        // must not change, which shows the bubble is drawn on one side only.
        const auto dragged = renderer().render(s, 1068, 600);
        // Left of the text, inside the 64 x 22 box at x 106..170.
        expectColourNear(pixel(dragged, 109, c.bubbleY),
                         pixel(idle, 109, c.bubbleY).interpolatedWith(lightPanel, 0.95f), 3, "bubble");
        EXPECT_EQ(pixel(dragged, 109, c.otherY), pixel(idle, 109, c.otherY));
    }
}

TEST(FramePixels, ThresholdLineCoversExactlyOneDevicePixelRow)
{
    const float scale = 1.25f;
    auto s = defaultState(false);
    s.values[2] = 0.55; // -27 dB, clear of the grid lines
    // At 1.25 the line falls at 364.15 x 1.25 = 455.19 device pixels and is snapped to row 455,
    // which is y = 364 in layout units. Without snapping its colour would be spread over two rows
    // and match neither check below.
    const float y = spectrum::thresholdLineY(s.values[2], scale);
    EXPECT_FLOAT_EQ(y * scale, std::floor(y * scale));
    const int row = (int)std::lround(y * scale), column = (int)(120.0f * scale);
    const auto frame = renderer().render(s, 1335, 750);
    const auto above = pixel(frame, column, row - 1), line = pixel(frame, column, row),
               below = pixel(frame, column, row + 1);
    expectColourNear(line, above.interpolatedWith(juce::Colour(0xffdf8732), 0.29f), 2, "line");
    expectColourNear(below, above, 1, "below");
}

TEST(SpectrumPanel, SilentDisplayDrawsAFlatLevelLineAndNoReductionCurve)
{
    auto s = defaultState(true);
    const auto silent = renderer().render(s, 1068, 600).createCopy();
    expectColourNear(pixel(silent, 300, 499), darkAccent, 1, "level line along the bottom");
    expectColourNear(pixel(silent, 300, 470), pixel(silent, 300, 440), 1, "nothing above it");
    // With signal the reduction curve appears; at zero reduction it runs along the top (0 dB).
    s.spectrumActive = true;
    const auto active = renderer().render(s, 1068, 600);
    EXPECT_GT(pixel(active, 300, 253).getGreen() - pixel(silent, 300, 253).getGreen(), 20);
    // The curve has two triggers: an active spectrum, or a reduction above zero without one. Both
    // must lead to the same pixel on the 0 dB line.
    s.spectrumActive = false;
    s.reductionDb = 0.5f;
    EXPECT_EQ(pixel(renderer().render(s, 1068, 600), 300, 253), pixel(active, 300, 253));
}

TEST(SpectrumPanel, ThresholdRunsFromTheBottomToTheTopOfThePlot)
{
    EXPECT_FLOAT_EQ(spectrum::thresholdLineY(0.0, 1.0f), 500.0f);
    EXPECT_FLOAT_EQ(spectrum::thresholdLineY(1.0, 1.0f), 253.0f);
    // The threshold has 60 steps of 1 dB, counted from the bottom; subtracting 60 turns the count
    // into decibels.
    EXPECT_EQ(spectrum::thresholdSteps(0.0) - 60, -60);
    EXPECT_EQ(spectrum::thresholdSteps(1.0) - 60, 0);
    EXPECT_FLOAT_EQ(spectrum::thresholdLineY(0.5, 1.0f), 376.0f); // 376.5 snapped down
}

TEST(SpectrumPanel, CursorReadoutShowsFrequencyAndReduction)
{
    float reduction[spectrumBands];
    std::fill(std::begin(reduction), std::end(reduction), 0.03f);
    // The plot spans x = 100 to 471 and 20 Hz to 20 kHz on a logarithmic scale. The middle, 285.5,
    // gives 20 x 1000^0.5 = 632 Hz. A reduction that rounds to zero is shown without a minus sign.
    EXPECT_EQ(spectrum::cursorText(285.5f, reduction), "632 Hz    0.0 dB");
    std::fill(std::begin(reduction), std::end(reduction), 12.34f);
    EXPECT_EQ(spectrum::cursorText(100.0f, reduction), "20 Hz    -12.3 dB");
    EXPECT_TRUE(spectrum::cursorText(470.99f, reduction).startsWith("19996 Hz")); // 20 x 1000^0.999973
}

TEST(SpectrumPanel, SmoothingRenormalisesAtTheEdges)
{
    float in[spectrumBands] = {}, out[spectrumBands];
    std::fill(std::begin(in), std::end(in), 0.7f);
    // A constant input must come out unchanged. At bands 0 and 383 half of the smoothing window is
    // missing, so dividing by the full weight sum would pull the ends down.
    spectrum::smoothBands(in, out);
    EXPECT_NEAR(out[0], 0.7f, 1e-6f);
    EXPECT_NEAR(out[191], 0.7f, 1e-6f);
    EXPECT_NEAR(out[383], 0.7f, 1e-6f);

    std::fill(std::begin(in), std::end(in), 0.0f);
    in[0] = 1.0f;
    spectrum::smoothBands(in, out);
    // The one-sided sum is 4.244, so band 0 keeps 1 / 4.244 = 0.236 of the impulse. A full window
    // counts the centre once and both sides: 2 x 4.244 - 1 = 7.488. Band 9 is out of reach of band
    // 0 and must be exactly zero.
    const float edgeWeights = 1.0f + 0.946f + 0.801f + 0.607f + 0.411f + 0.249f + 0.135f + 0.066f + 0.029f;
    EXPECT_NEAR(out[0], 1.0f / edgeWeights, 1e-6f);
    EXPECT_NEAR(out[8], 0.029f / (2.0f * edgeWeights - 1.0f), 1e-6f); // band 8 sees bands 0..16
    EXPECT_EQ(out[9], 0.0f);
}

TEST(Readouts, KnobsLimitAndMeterShowWholeUnits)
{
    EXPECT_EQ(studio::knobNumber(0, 0.337), 34);
    EXPECT_EQ(studio::knobUnit(0), "%");
    // The decibel knobs map 0..1 to -60..0, so 0.25 gives -60 + 15 = -45. For the limit text 0.5
    // means 30 dB, and the top of the range reads as no limit instead of a number.
    EXPECT_EQ(studio::knobNumber(2, 0.25), -45);
    EXPECT_EQ(studio::knobUnit(2), "dB");
    EXPECT_EQ(studio::knobNumber(3, 1.0), 0);
    EXPECT_EQ(studio::knobNumber(0, 0.505), 51);
    EXPECT_EQ(studio::limitText(1.0, false), "No limit");
    EXPECT_EQ(studio::limitText(1.0, true), juce::String::fromUTF8("不限"));
    EXPECT_EQ(studio::limitText(0.5, false), "30 dB");
    EXPECT_EQ(studio::limitText(0.0, false), "0 dB");
    EXPECT_EQ(studio::reductionText(14.04f), "14.0 dB");
    EXPECT_EQ(studio::reductionText(-1.0f), "0.0 dB");
    EXPECT_EQ(studio::reductionText(std::nanf("")), "0.0 dB");
    EXPECT_FLOAT_EQ(studio::meterFill(std::nanf("")), 0.0f);
}

TEST(Texts, EveryChineseLabelHasChineseGlyphs)
{
    const auto face = fonts::chinese(20.0f, false).getTypefacePtr();
    const auto latinFace = fonts::latin(20.0f, false).getTypefacePtr();
    ASSERT_NE(face, nullptr);
    const juce::Path missing = outlineOf(*face, 0xe000); // no font maps this private-use code point
    std::vector<juce::String> texts;
    for (const auto& label : labels::all)
        texts.push_back(label.text(true));
    for (int i = 0; i <= 12; ++i)
        texts.push_back(EditorRenderer::helpText(i, true));
    for (const auto& row : EditorRenderer::menuRows(MenuState{false, true}))
        texts.push_back(row.text);
    int chineseCharacters = 0;
    // The loop steps by whole characters, not bytes, so each Chinese character is looked up once.
    // A character counts as missing if its outline is empty or has the bounds of the font's
    // placeholder glyph.
    for (const auto& text : texts)
        for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        {
            if (juce::CharacterFunctions::isWhitespace(*p))
                continue;
            const juce::Path glyph = outlineOf(*face, *p);
            EXPECT_FALSE(glyph.isEmpty()) << text;
            EXPECT_NE(glyph.getBounds(), missing.getBounds()) << text;
            chineseCharacters += *p >= 0x4e00 && *p <= 0x9fff;
        }
    // Guards against passing on nothing: with empty texts, or texts without ideographs, the loop
    // above would have checked little or nothing.
    EXPECT_GT(chineseCharacters, 0);
    // Mixed texts take the Chinese font, which must draw their Latin letters too.
    EXPECT_FALSE(fonts::isPlainAscii(labels::soloBelowThreshold.text(false)));
    EXPECT_FALSE(outlineOf(*face, 'S').isEmpty());
    EXPECT_NE(latinFace, nullptr);
}

TEST(Texts, BoldLabelsDrawHeavierStrokesInBothScripts)
{
    // Total coverage of a line of text drawn in white: bold must lay down clearly more ink.
    const auto ink = [](const juce::String& text, bool bold)
    {
        juce::Image image(juce::Image::ARGB, 200, 40, true);
        {
            // The inner block ends the Graphics before the pixels are read, so that all drawing
            // has reached the image.
            juce::Graphics g(image);
            g.setColour(juce::Colours::white);
            fonts::drawLine(g, text, fonts::forText(text, 20.0f, bold), {0.0f, 0.0f, 200.0f, 40.0f},
                            juce::Justification::centredLeft);
        }
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt(x, y).getAlpha();
        return sum;
    };
    for (const char* text : {"均衡", "Balanced", "Solo · 门限移除"})
    {
        const auto t = juce::String::fromUTF8(text);
        // The factor demands at least 15 % more ink, so a bold request that silently falls back to
        // the regular weight fails. The samples cover Chinese, plain ASCII and mixed text.
        EXPECT_GT(ink(t, true), 1.15 * ink(t, false)) << text;
    }
}

TEST(Resources, FontAndMarkAreEmbeddedAndLoaded)
{
    EXPECT_FALSE(velsa::resource(8099).empty());
    EXPECT_TRUE(velsa::resource(1234).empty());
    EditorRenderer r(velsa::resource);
    ASSERT_NE(r.uiTypeface(), nullptr);
    EXPECT_FALSE(outlineOf(*r.uiTypeface(), 'A').isEmpty());
    const auto mark = r.image(9207);
    ASSERT_TRUE(mark.isValid());
    EXPECT_EQ(mark.getWidth(), 286);
    EXPECT_EQ(mark.getHeight(), 106);
    EXPECT_EQ(mark.getPixelAt(0, 0).getAlpha(), 0);
    const auto centre = mark.getPixelAt(143, 53);
    EXPECT_EQ(centre.getAlpha(), 255);
    EXPECT_EQ(centre.getRed(), 255);
    // `mark` still holds the first result, so an equal pixel address means the same image was
    // handed out and not decoded a second time.
    EXPECT_EQ(r.image(9207).getPixelData(), mark.getPixelData()); // cached
}

TEST(Resources, MissingResourcesLeaveOutTheirDecorationOnly)
{
    int asked = 0;
    // The constructor itself asks the loader for the font, which is why the count below includes
    // it and why an empty loader, at the end of this test, throws during construction.
    EditorRenderer r(
        [&](int)
        {
            ++asked;
            return std::vector<std::uint8_t>{};
        });
    EXPECT_EQ(r.uiTypeface(), nullptr);
    EXPECT_FALSE(r.image(9207).isValid());
    EXPECT_FALSE(r.image(9207).isValid());
    EXPECT_EQ(asked, 2); // the font once, the mark once: invalid results are cached too
    const auto frame = r.render(defaultState(true), 1068, 600);
    EXPECT_EQ(pixel(frame, 869, 112), darkBackground); // where the mark would be
    // The counter-check: with the real resources this pixel differs from the background, so the
    // sample above does lie on the mark.
    EXPECT_NE(pixel(renderer().render(defaultState(true), 1068, 600), 869, 112), darkBackground);

    // The second input starts with the signature of an OpenType font and ends after ten bytes, so
    // looking at the signature alone would not be enough to refuse it.
    for (const std::vector<std::uint8_t>& damaged :
         {std::vector<std::uint8_t>{1, 2, 3, 4},
          std::vector<std::uint8_t>{'O', 'T', 'T', 'O', 0, 9, 0, 0x80, 0, 3}})
    {
        EditorRenderer garbage([&](int) { return damaged; });
        EXPECT_EQ(garbage.uiTypeface(), nullptr);
        EXPECT_FALSE(garbage.image(9207).isValid());
    }
    EXPECT_THROW(EditorRenderer(EditorRenderer::Loader{}), std::bad_function_call);
}
