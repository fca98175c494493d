// The monitor mix of the output: the processed signal or one of three solo signals, cross-faded over 5 ms.
#pragma once

#include "engine/SfeExpander.h"

#include <cstdint>

namespace velsa
{

/** Selects what the user hears, per sample frame of at most two channels:
    0 the processed output, 1 everything removed (aligned dry minus output), 2 the signal below the SFE
    threshold before the expander, 3 only what the expander removed. Owned by the audio thread; prepared by
    the processing set-up. */
class MonitorMix
{
public:
    std::int32_t monitorFadeRemaining = 0; ///< samples left in the running cross-fade
    std::int32_t monitorFadeLength = 1;    ///< cross-fade length in samples (5 ms), at least 1
    SfeExpander monitorExpander;           ///< detects the below-threshold signal when the SFE range is 0 dB
    std::int32_t currentMonitorMode = 0;   ///< the mode the mix is heading to, 0..3
    float belowGate = 0.0f;                ///< gate gain 0..1 of the below-threshold signal
    float monitorWeights[4] = {1.0f, 0.0f, 0.0f, 0.0f}; ///< weights of the four signals
    float monitorFadeFrom[4] = {};                      ///< weights when the running cross-fade began

    /** Sets the 5 ms fade length and the detector for `sampleRate` in Hz, then resets. */
    void prepare(double sampleRate) noexcept;

    /** Back to the processed signal alone at once, with the detector restarted. */
    void reset() noexcept;

    /** True while the mix is not simply the processed signal. */
    bool engaged() const noexcept { return currentMonitorMode != 0 || monitorFadeRemaining > 0; }

    /** Starts a cross-fade towards `mode` (0..3) when it differs from the current one. */
    void select(std::int32_t mode) noexcept;

    /** One frame. `wet` is the limited engine output before the expander, `aligned` the dry input delayed by
        the look-ahead, `post` the expander's output, replaced by the mix. `slotExpander` is the output-path
        expander that already ran on this frame when `rangeDb` < 0. `thresholdGain` is 10^(threshold/20) and
        `gateStep` the gate's change per sample (0 to 1 in 2 ms). */
    void process(const float* wet, const float* aligned, float* post, int channels, float thresholdDb,
                 float rangeDb, float thresholdGain, float gateStep,
                 const SfeExpander& slotExpander) noexcept;
};

} // namespace velsa
