#pragma once

#include "engine/StateFields.h"

#include <cfloat>

namespace velsa
{

/** Limits how far below the look-ahead-aligned dry input the de-noised output may fall: whenever the
    smoothed de-noised energy drops under L^2 times the dry energy, the smallest mix of the aligned dry
    signal that restores exactly that floor is added back. Owned by the audio thread of its processing
    state. */
struct MaximumReduction
{
    static constexpr int historyLength = 64; ///< dry ring length; delays 0..63 are exact
    static constexpr int maxChannels = 2;

    float dryHistory[maxChannels][historyLength] = {}; ///< per channel, the last 64 dry input samples
    int writeIndex = 0;                                ///< ring position the next frame writes, 0..63
    int rampLeft = 0;                                  ///< frames left in the running limit ramp
    double dryEnergy = 0.0;    ///< smoothed energy of the aligned dry frame (sum over channels)
    double wetEnergy = 0.0;    ///< smoothed energy of the de-noised frame
    double crossEnergy = 0.0;  ///< smoothed sum over channels of aligned dry x de-noised
    double outputEnergy = 0.0; ///< smoothed energy of the frame the stage outputs
    double limitCurrent = 0.0; ///< limit in effect, linear amplitude ratio 0..1 (0 = no limit)
    double limitTarget = 0.0;  ///< limit the ramp heads for
    double limitStep = 0.0;    ///< per-frame increment of the ramp
    double smoothing = 0.0;    ///< one-pole coefficient of the 15 ms energy smoothing
    bool initialised = false;  ///< a limit has been set since the stage was cleared

    /** Every field (engine/StateFields.h), in the stored order. A stored stage has had a limit. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        for (auto& history : dryHistory)
            v(running, history, -FLT_MAX, FLT_MAX);
        v(running, writeIndex, 0, historyLength - 1);
        v(running, rampLeft, 0, 960);
        v(running, dryEnergy, 0.0, bound);
        v(running, wetEnergy, 0.0, bound);
        v(running, crossEnergy, -bound, bound);
        v(running, outputEnergy, 0.0, bound);
        v(running, limitCurrent, 0.0, 1.0);
        v(running, limitTarget, 0.0, 1.0);
        v(running, limitStep, -1.0, 1.0);
        v(kept, smoothing);
        v.derived(initialised, [] { return true; });
    }

    /** Clears the whole stage (no limit, not initialised) and sets the 15 ms smoothing for
        sampleRate in Hz. Returns false, leaving the stage cleared with no smoothing, for a rate
        that is not finite and positive. */
    bool prepare(double sampleRate) noexcept;

    /** Sets the limit from the "Maximum Reduction" value in dB (truncated to whole dB, 0..60; above
        59 or not finite means unlimited). The first limit after clearing applies at once; later
        changes ramp linearly over rampLength frames (at least 1). */
    void setLimit(float reductionDb, int rampLength) noexcept;

    /** One sample frame: dry[c] the input, wet[c] the de-noised sample, replaced in place by the
        limited output, alignedDry[c] receives dry delayed by delay frames (0..63). channels is 1
        or 2; with one channel wet[1] and alignedDry[1] are not touched. */
    void process(const float* dry, float* wet, float* alignedDry, int channels, int delay) noexcept;
};

} // namespace velsa
