// What follows the engine in a block: the reduction limiter, the expander, the display feed, the monitor
// mix and the reduction meter.
#pragma once

#include "model/SharedState.h"
#include "processor/SoloMix.h"
#include "state/ProcessingState.h"

namespace velsa
{

/** What one block asks of the output chain, read from the parameters at its start. */
struct OutputSettings
{
    bool bypassed = false;            ///< no expansion, no measured reduction, no solo signal
    bool offline = false;             ///< offline processing (set-up or block): no solo signal either
    float amount = 0.0f;              ///< Noise Reduction of the block, 0..100; 0 when bypassed
    float thresholdDb = -60.0f;       ///< SFE Threshold, -60..0
    float rangeDb = 0.0f;             ///< SFE Range, -60..0; 0 (expander off) when bypassed
    float maximumReductionDb = 60.0f; ///< Maximum Reduction in whole dB, 0..60; 60 means no limit
};

/** Turns the engine's output into the block's output, per sample frame: the reduction limiter (which also
    gives the input aligned with the engine's look-ahead), the expander, the display rings and the monitor
    mix; per block: the expander's arming, the limit, the solo choice, the reduction meter and the editor's
    snapshot. Uses the slot's expander and limiter; holds the solo mix, which does not travel with a
    processing state. Owned by the audio thread; prepared by the processing set-up. */
class OutputChain
{
public:
    /** Prepares for `sampleRate` Hz (the solo mix's 5 ms fade and detector), then resets. */
    void prepare(double sampleRate) noexcept;

    /** The solo mix back to the processed signal alone, at once (a state was loaded). */
    void reset() noexcept { soloMix.reset(); }

    /** One block of `samples` frames of `channels` channels: `dry` the input, `wet` the engine's output.
        Writes `output` (which may be the host's input buffers) and feeds `shared`: the display rings, the
        snapshot, the measured reduction, and `monitorMode` set back to 0 while no solo signal may be heard.
     */
    void process(ProcessingState& ps, State& shared, const OutputSettings& settings, const float* const* dry,
                 const float* const* wet, float* const* output, int channels, int samples) noexcept;

private:
    /** The slot's expander restarts whenever it starts working again: when the range goes from 0 dB to a
        negative value, and when bypass ends with a negative range. */
    static void armExpander(ProcessingState& ps, const OutputSettings& settings) noexcept;

    SoloMix soloMix;
    double sampleRate = 48000.0;
};

} // namespace velsa
