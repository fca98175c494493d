// The solo mix of the output: the processed signal or one of three solo signals, cross-faded over 5 ms.
#pragma once

#include "engine/stages/SfeExpander.h"
#include "model/Solo.h"

#include <array>
#include <cstdint>

namespace velsa
{

/** Selects what the user hears, per sample frame of at most two channels: the processed output or one of
    the solo signals (model/Solo.h), by the weights of a linear cross-fade. Owned by the audio thread;
    prepared by the processing set-up. */
class SoloMix
{
public:
    std::int32_t monitorFadeRemaining = 0; ///< samples left in the running cross-fade
    std::int32_t monitorFadeLength = 1;    ///< cross-fade length in samples (5 ms), at least 1
    SfeExpander monitorExpander;           ///< detects the below-threshold signal when the SFE range is 0 dB
    std::int32_t currentMonitorMode = 0;   ///< the solo signal the mix is heading to, 0 (none)..3
    float belowGate = 0.0f;                ///< gate gain 0..1 of the below-threshold signal
    float monitorWeights[solo::signalCount] = {1.0f, 0.0f, 0.0f, 0.0f}; ///< weights of the four signals
    float monitorFadeFrom[solo::signalCount] = {};                      ///< weights when the fade began

    /** 10^(thresholdDb / 20) in single precision: the level the below-threshold gate compares with. */
    static float thresholdGain(float thresholdDb) noexcept;

    /** The below-threshold gate's change per sample at `sampleRate` Hz: from closed to open in 2 ms. */
    static float gateStep(double sampleRate) noexcept;

    /** Sets the 5 ms fade length and the detector for `sampleRate` in Hz, then resets. */
    void prepare(double sampleRate) noexcept;

    /** Back to the processed signal alone at once, with the detector restarted. */
    void reset() noexcept;

    /** True while the mix is not simply the processed signal. */
    bool engaged() const noexcept { return currentMonitorMode != solo::off || monitorFadeRemaining > 0; }

    /** Starts a cross-fade towards solo signal `mode` (0..3) when it differs from the current one. */
    void select(std::int32_t mode) noexcept;

    /** One frame. `wet` is the limited engine output before the expander, `aligned` the dry input delayed by
        the look-ahead, `post` the expander's output, replaced by the mix. `slotExpander` is the output-path
        expander that already ran on this frame when `rangeDb` < 0. `thresholdGain` and `gateStep` come
        from the functions above. */
    void process(const float* wet, const float* aligned, float* post, int channels, float thresholdDb,
                 float rangeDb, float thresholdGain, float gateStep,
                 const SfeExpander& slotExpander) noexcept;

    /** Runs the mix's own detector (for a frame the idle output-path expander does not follow) on the
        signal before the expander and returns its level. */
    float detectLevel(const float* wet, int channels, float thresholdDb) noexcept;

    /** Moves the below-threshold gate one frame on: closing while `level` (an expander's envelope) is at
        or above `thresholdGain`, opening below it. */
    void moveBelowGate(float level, float thresholdGain, float gateStep) noexcept;

    /** One channel's signals, indexed by solo::Signal, from its `wet`, `aligned` and `post` samples. */
    std::array<float, solo::signalCount> signals(float wet, float aligned, float post) const noexcept
    {
        return {post, aligned - post, belowGate * wet, wet - post};
    }

private:
    void advanceFade() noexcept;
};

} // namespace velsa
