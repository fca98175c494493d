#pragma once

#include "engine/StateFields.h"

namespace velsa
{

/** One second-order section, transposed direct form II, with state for two audio channels. */
struct EqualizerSection
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0; ///< feed-forward coefficients
    double a1 = 0.0, a2 = 0.0;           ///< feedback coefficients, a0 normalised to 1
    double state1[2]{};                  ///< first state per audio channel
    double state2[2]{};                  ///< second state per audio channel

    /** Every field (engine/StateFields.h): the states are stored, the design rebuilt by preparation. */
    template <class Visitor> void fields(Visitor& v)
    {
        for (double* coefficient : {&b0, &b1, &b2, &a1, &a2})
            v(carry::kept, *coefficient);
        v(carry::running, state1, -carry::bound, carry::bound);
        v(carry::running, state2, -carry::bound, carry::bound);
    }

    /** One sample of audio channel `channel` (0 or 1). */
    double process(double x, int channel) noexcept
    {
        const double y = b0 * x + state1[channel];
        state1[channel] = b1 * x - a1 * y + state2[channel];
        state2[channel] = b2 * x - a2 * y;
        return y;
    }
};

/** Fixed tone shaping in front of the Balance mode: two low resonant contributions added to the input, then
    four gentle treble shelves added in parallel, blended with the dry signal by a mix that follows the Noise
    Reduction amount (full from amount 10) through a 5 ms linear ramp. Plain data. */
struct BalancedEqualizer
{
    EqualizerSection lowSections[2];   ///< resonances near 9.45 Hz and 38.85 Hz, added to the input
    EqualizerSection shelfSections[4]; ///< treble shelves at 3, 5, 12 and 22 kHz, each stored as shelf - 1
    double sampleRate = 0.0;           ///< design rate after clamping into [8000, 192000] Hz
    double mixCurrent = 0.0;           ///< mix of the shaped signal now in effect, 0..1
    double mixTarget = 0.0;            ///< mix the ramp is heading for, 0..1
    double mixStep = 0.0;              ///< per-sample ramp increment
    int rampLength = 1;                ///< 5 ms in samples, at least 1
    int rampLeft = 0;                  ///< samples left in the running ramp, 0 when none runs

    /** Every field (engine/StateFields.h), in the stored order: the filter states and the mix ramp. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        for (EqualizerSection& section : lowSections)
            v.record(running, section);
        for (EqualizerSection& section : shelfSections)
            v.record(running, section);
        v(kept, sampleRate);
        v(running, mixCurrent, 0.0, 1.0001);
        v(running, mixTarget, 0.0, 1.0);
        v(running, mixStep, -1.0, 1.0);
        v(kept, rampLength);
        v(running, rampLeft, 0, rampLength);
    }

    /** Designs all sections and clears states and mix. A non-finite rate designs for 48 kHz; rates are
        clamped into [8000, 192000] Hz. Cannot fail: always returns true. */
    bool prepare(double sampleRate) noexcept;

    /** Filters 1 or 2 buffers of `numSamples` floats in place. `amount` is the Noise Reduction amount
        0..100 (non-finite counts as 0): mix = clamp(amount / 10, 0, 1). Non-finite samples count as 0. */
    void process(float* const* channels, int numChannels, int numSamples, float amount) noexcept;

    /** Clears the section states and the mix ramp (mix 0, no ramp); keeps the design. */
    void resetSignal() noexcept;
};

} // namespace velsa
