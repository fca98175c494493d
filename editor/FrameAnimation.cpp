/*
 * Each step converts the time since the last one into a count of 60 Hz frames and eases the values
 * in the EditorState toward their targets by shares worked out from that count. Targets come from
 * the smoothed analysis, the monitoring and learning atomics, and the hover and press state.
 * takeSnapshot runs first, because the spectrum and the meter both depend on how old the last
 * analysis is.
 */
#include "editor/FrameAnimation.h"

#include "editor/EditorWindow.h"
#include "render/EditorRenderer.h"
#include "render/ParameterDisplay.h"
#include "render/StudioDrawing.h"

#include <algorithm>
#include <cmath>

namespace velsa
{

namespace
{

using ovalin_ui::EditorRenderer;

constexpr double staleAnalysisMs = 200.0; // no fresh audio for this long: the display decays
constexpr double meterHoldMs = 160.0;

// The share of the way to its target a value moves over `frames` frames at a per-frame rate `rate`.
float approach(double rate, double frames)
{
    // The exponential makes motion independent of the tick rate: two steps of one frame leave
    // exp(-rate) squared of the distance, just as one step of two frames does. Zero frames give a
    // share of 0.
    return static_cast<float>(1.0 - std::exp(-rate * frames));
}

void moveToward(float& value, float target, float share)
{
    value += (target - value) * share;
}

} // namespace

FrameAnimation::FrameAnimation(const EditorShare& shared) noexcept
    : snapshots(shared.snapshots), monitoring(shared.monitoring), learning(shared.learning)
{
    snapshot.sampleRate = 48000.0;
    snapshot.channelCount = 2;
}

void FrameAnimation::takeSnapshot(double now)
{
    // While the audio thread writes the newest slot this frame keeps the previous analysis.
    if (!snapshots.tryRead(snapshot))
        return;
    analysis = analyzer.analyze(snapshot);
    lastAnalysisMs = now;
}

void FrameAnimation::advance(ovalin_ui::EditorState& state, bool thresholdDragged)
{
    const double now = editorClockMs();
    // 0.06 frames per ms, so 16.7 ms counts as one frame. The cap of 6 is reached at 100 ms, and a
    // clock that stepped back counts as 0.
    const double n = std::clamp((now - lastFrameMs) * 0.06, 0.0, 6.0);
    lastFrameMs = now;
    state.time = static_cast<float>((now - openedMs) / 1000.0 + 0.8);

    takeSnapshot(now);
    if (now - lastAnalysisMs > staleAnalysisMs)
        analysis = SpectrumValues{};
    display.advance(analysis, state.time);
    std::copy(std::begin(display.level), std::end(display.level), state.spectrumLevel);
    state.spectrumActive = display.hasSignal;

    state.monitorMode = monitoring.monitorMode.load();
    state.thresholdDragged = thresholdDragged;

    const float reductionShare = approach(0.38, n);
    for (int k = 0; k < displayBands; ++k)
        moveToward(state.spectrumReduction[k], display.reduction[k], reductionShare);

    const float hoverShare = approach(0.32, n);
    for (int i = 0; i < ovalin_ui::hoveredControlCount; ++i)
        moveToward(state.hover[i],
                   ovalin_ui::studio::pointerOn(state, ovalin_ui::hoveredControl(i)) ? 1.0f : 0.0f,
                   hoverShare);

    const float soloShare = approach(0.65, n), pressShare = approach(0.64, n);
    // Solo signals count from 1 and the arrays from 0. Mode 0 matches none of them, so all three
    // fade out.
    for (int k = 1; k <= 3; ++k)
    {
        moveToward(state.soloAmount[k - 1], state.monitorMode == k ? 1.0f : 0.0f, soloShare);
        moveToward(state.auditionAmount[k - 1], state.auditionPressed == k ? 1.0f : 0.0f, pressShare);
    }
    moveToward(state.studyAmount, state.studyPressed ? 1.0f : 0.0f, pressShare);

    // Fast rise, slow fall; the meter drops to 0 once the audio stops.
    const float meterTarget = now - lastAnalysisMs < meterHoldMs ? monitoring.reductionDb.load() : 0.0f;
    moveToward(state.reductionDb, meterTarget,
               meterTarget > state.reductionDb ? approach(0.64, n) : approach(0.21, n));

    const int mode = ovalin_ui::parameter_display::modeNumber(state.values[parameters::denoiseMode]);
    const std::int32_t learned = learning.learnedModes.load();
    // Each mode owns two bits, and either one marks it learned: mode 1 tests 3 << 2, which is 12.
    if ((learned & (3 << (2 * mode))) != 0)
    {
        state.modeLearned = true;
        state.learnProgress = 1.0f;
    }
    else
    {
        state.modeLearned = false;
        state.learnProgress = learning.learnProgress[mode].load();
    }

    EditorRenderer::advanceMode(state);
    EditorRenderer::setMode(state, mode, false);
}

} // namespace velsa
