/*
 * Blends four signals into `post`, frame by frame, with weights that a mode change moves linearly
 * from where they stand to the new mode alone. `select` keeps the starting weights and loads the
 * countdown, `process` advances it by one per frame, and `prepare` sets the fade length both rely
 * on. Once mode 0 has settled, `post` passes through untouched.
 */
#include "plugin/MonitorMix.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velsa
{

void MonitorMix::prepare(double sampleRate) noexcept
{
    monitorFadeLength = std::max(1, static_cast<int>(std::ceil(sampleRate * 0.005)));
    monitorExpander.prepare(sampleRate);
    reset();
}

void MonitorMix::reset() noexcept
{
    currentMonitorMode = 0;
    belowGate = 0.0f;
    monitorWeights[0] = 1.0f;
    monitorWeights[1] = monitorWeights[2] = monitorWeights[3] = 0.0f;
    monitorFadeRemaining = 0;
    monitorExpander.reset();
}

void MonitorMix::select(std::int32_t mode) noexcept
{
    if (mode == currentMonitorMode)
        return;
    currentMonitorMode = mode;
    monitorFadeRemaining = monitorFadeLength;
    // Starting from the present weights, not the old mode's, lets a change in mid-fade continue
    // without a jump.
    std::copy(std::begin(monitorWeights), std::end(monitorWeights), monitorFadeFrom);
}

void MonitorMix::process(const float* wet, const float* aligned, float* post, int channels, float thresholdDb,
                         float rangeDb, float thresholdGain, float gateStep,
                         const SfeExpander& slotExpander) noexcept
{
    if (monitorFadeRemaining > 0)
    {
        --monitorFadeRemaining;
        if (monitorFadeRemaining == 0)
            for (int k = 0; k < 4; ++k)
                monitorWeights[k] = k == currentMonitorMode ? 1.0f : 0.0f;
        else
        {
            // At 48 kHz a fade lasts 240 samples; its first frame has 239 left, so t is 1/240.
            const float t =
                1.0f - static_cast<float>(monitorFadeRemaining) / static_cast<float>(monitorFadeLength);
            for (int k = 0; k < 4; ++k)
            {
                const float target = k == currentMonitorMode ? 1.0f : 0.0f;
                monitorWeights[k] = monitorFadeFrom[k] + (target - monitorFadeFrom[k]) * t;
            }
        }
    }

    if (monitorWeights[2] > 0.0f)
    {
        float level = slotExpander.envelope;
        if (rangeDb == 0.0f)
        {
            // At 0 dB range the output-path expander is idle, so a detector of our own follows the level.
            float scratch[2];
            monitorExpander.processSample(wet, wet, channels, thresholdDb, 0.0f, scratch);
            level = monitorExpander.envelope;
        }
        // A level exactly at the threshold counts as above it and closes the gate.
        belowGate =
            std::clamp(level >= thresholdGain ? belowGate - gateStep : belowGate + gateStep, 0.0f, 1.0f);
    }
    else
        belowGate = 0.0f;

    if (!engaged())
        return;
    // The right side reads the expander's output in post[c] before the mix overwrites it.
    for (int c = 0; c < channels; ++c)
        post[c] = monitorWeights[0] * post[c] + monitorWeights[1] * (aligned[c] - post[c]) +
                  monitorWeights[2] * (belowGate * wet[c]) + monitorWeights[3] * (wet[c] - post[c]);
}

} // namespace velsa
