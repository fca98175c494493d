/*
 * Blends four signals into the heard output with weights that move linearly when the choice
 * changes. select is meant for once per block and just starts a fade; process then advances the
 * weights, the below-threshold gate and the mix by one frame. Once a fade back to the processed
 * signal has ended, the frame passes through untouched.
 */
#include "processor/SoloMix.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velsa
{

float SoloMix::thresholdGain(float thresholdDb) noexcept
{
    // -20 dB gives 0.1.
    return static_cast<float>(std::pow(10.0f, thresholdDb * 0.05f));
}

float SoloMix::gateStep(double sampleRate) noexcept
{
    // At 48000 Hz this is 1/96 per sample; the inner maximum keeps the step from exceeding 1.
    return 1.0f / std::max(1.0f, static_cast<float>(sampleRate * 0.002));
}

void SoloMix::prepare(double sampleRate) noexcept
{
    // Rounded up, so 44100 Hz gives 221 samples; at least 1, because advanceFade divides by it.
    monitorFadeLength = std::max(1, static_cast<int>(std::ceil(sampleRate * 0.005)));
    monitorExpander.prepare(sampleRate);
    reset();
}

void SoloMix::reset() noexcept
{
    currentMonitorMode = solo::off;
    belowGate = 0.0f;
    monitorWeights[0] = 1.0f;
    monitorWeights[1] = monitorWeights[2] = monitorWeights[3] = 0.0f;
    monitorFadeRemaining = 0;
    monitorExpander.reset();
}

void SoloMix::select(std::int32_t mode) noexcept
{
    // Without this return, repeating the same mode in each block would restart the fade over and
    // over.
    if (mode == currentMonitorMode)
        return;
    currentMonitorMode = mode;
    monitorFadeRemaining = monitorFadeLength;
    // Starting from the present weights lets a choice made in mid-fade continue without a jump.
    std::copy(std::begin(monitorWeights), std::end(monitorWeights), monitorFadeFrom);
}

void SoloMix::advanceFade() noexcept
{
    if (monitorFadeRemaining <= 0)
        return;
    --monitorFadeRemaining;
    if (monitorFadeRemaining == 0)
    {
        // Exact end values matter: process tests a weight against zero to decide whether the gate
        // runs.
        for (int k = 0; k < solo::signalCount; ++k)
            monitorWeights[k] = k == currentMonitorMode ? 1.0f : 0.0f;
        return;
    }
    // With 240 samples of fade and 180 remaining, t is 0.25.
    const float t = 1.0f - static_cast<float>(monitorFadeRemaining) / static_cast<float>(monitorFadeLength);
    for (int k = 0; k < solo::signalCount; ++k)
    {
        const float target = k == currentMonitorMode ? 1.0f : 0.0f;
        monitorWeights[k] = monitorFadeFrom[k] + (target - monitorFadeFrom[k]) * t;
    }
}

float SoloMix::detectLevel(const float* wet, int channels, float thresholdDb) noexcept
{
    float scratch[2];
    // Run for its envelope; the audio written to scratch is dropped.
    monitorExpander.processSample(wet, wet, channels, thresholdDb, 0.0f, scratch);
    return monitorExpander.envelope;
}

void SoloMix::moveBelowGate(float level, float thresholdGain, float gateStep) noexcept
{
    belowGate = std::clamp(level >= thresholdGain ? belowGate - gateStep : belowGate + gateStep, 0.0f, 1.0f);
}

void SoloMix::process(const float* wet, const float* aligned, float* post, int channels, float thresholdDb,
                      float rangeDb, float thresholdGain, float gateStep,
                      const SfeExpander& slotExpander) noexcept
{
    advanceFade();
    // The gate follows the level while its signal is audible and otherwise returns to closed, so
    // the next use opens it from 0.
    if (monitorWeights[solo::belowThreshold] > 0.0f)
    {
        // At 0 dB range the output-path expander is idle, so a detector of our own follows the level.
        const float level = rangeDb == 0.0f ? detectLevel(wet, channels, thresholdDb) : slotExpander.envelope;
        moveBelowGate(level, thresholdGain, gateStep);
    }
    else
        belowGate = 0.0f;

    if (!engaged())
        return;
    const float* w = monitorWeights;
    for (int c = 0; c < channels; ++c)
    {
        const auto s = signals(wet[c], aligned[c], post[c]);
        post[c] = w[0] * s[0] + w[1] * s[1] + w[2] * s[2] + w[3] * s[3];
    }
}

} // namespace velsa
