#pragma once

#include "engine/StateFields.h"

#include <cfloat>

namespace velsa
{

/** One second-order section of the expander's detector: direct form I, single precision, a0 = 1. */
struct SidechainFilter
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f; ///< feed-forward coefficients
    float a1 = 0.0f, a2 = 0.0f;            ///< feedback coefficients
    float x1 = 0.0f, x2 = 0.0f;            ///< previous inputs
    float y1 = 0.0f, y2 = 0.0f;            ///< previous outputs

    /** One sample through the section; updates the four states. */
    float process(float x) noexcept
    {
        const float y = b0 * x + (b1 * x1 + b2 * x2) - (a1 * y1 + a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void clearState() noexcept { x1 = x2 = y1 = y2 = 0.0f; }

    /** Every field (engine/StateFields.h): the states are stored, the design rebuilt by preparation. */
    template <class Visitor> void fields(Visitor& v)
    {
        for (float* coefficient : {&b0, &b1, &b2, &a1, &a2})
            v(carry::kept, *coefficient);
        for (float* state : {&x1, &x2, &y1, &y2})
            v(carry::running, *state, -FLT_MAX, FLT_MAX);
    }
};

/** Downward expander with a soft knee, keyed by a band-limited (40 Hz .. 15 kHz) level detector,
    the gain linked across up to two channels. Owned by the audio thread of its processing state. */
struct SfeExpander
{
    double sampleRate = 48000.0;     ///< clamped design rate, Hz
    SidechainFilter highPass;        ///< 40 Hz Butterworth high-pass of the detector
    SidechainFilter lowPass;         ///< Butterworth low-pass at min(15000, 0.49 x rate) Hz
    float envelope = 1e-5f;          ///< detector level, linear amplitude
    float thresholdDb = -60.0f;      ///< clamped threshold of the last call, dB
    float gain = 1.0f;               ///< smoothed gain applied to the output
    float thresholdPower = 0.0f;     ///< fifth power of the threshold amplitude
    float floorBase = 0.0f;          ///< 10^(-depth/12); its 0.6th power is the full-depth gain
    float lastThresholdDb = 1000.0f; ///< threshold the cached terms belong to; 1000 forces a recompute
    float lastDepthDb = 1000.0f;     ///< depth the cached terms belong to; 1000 forces a recompute
    float envelopeAttack = 0.0f;     ///< per-sample detector rise factor (0.1 ms)
    float envelopeRelease = 0.0f;    ///< per-sample detector fall factor (10 ms)
    float gainRise = 0.0f;           ///< per-sample gain rise factor (3 ms)
    float gainFall = 0.0f;           ///< per-sample gain fall factor (100 ms, about 87 dB/s)
    bool firstSample = true;         ///< the next call is the first after a reset

    SfeExpander() noexcept;

    /** Every field (engine/StateFields.h), in the stored order: signal state and the cached threshold terms;
        the design is rebuilt by preparation. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        v(kept, sampleRate);
        v.record(running, highPass);
        v.record(running, lowPass);
        v(running, envelope, 0.0f, FLT_MAX);
        v(running, thresholdDb, -60.0f, 0.0f);
        v(running, gain, 0.0f, 1.0001f);
        v(running, thresholdPower, 0.0f, 1.0f);
        v(running, floorBase, 0.0f, 1.0f);
        v(running, lastThresholdDb, -60.0f, 1000.0f);
        v(running, lastDepthDb, 0.0f, 1000.0f);
        for (float* factor : {&envelopeAttack, &envelopeRelease, &gainRise, &gainFall})
            v(kept, *factor);
        v(running, firstSample);
    }

    /** Designs filters and time constants for sampleRate (clamped to 8 kHz .. 384 kHz; a non-finite
        rate designs for 48 kHz), then resets. Cannot fail. */
    bool prepare(double sampleRate) noexcept;

    /** Clears the signal state; the cached threshold terms are recomputed on the next call. */
    void reset() noexcept;

    /** One sample frame. in[c] and side[c] for c < channels (1 or 2); writes out[0] and out[1]
        (out[1] = 0 for one channel). thresholdDb is clamped to -60..0, rangeDb to -60..0 (0 = off). */
    void processSample(const float* in, const float* side, int channels, float thresholdDb, float rangeDb,
                       float* out) noexcept;
};

} // namespace velsa
