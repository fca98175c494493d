#pragma once

#include "engine/BandChannel.h"
#include "engine/analysis/GainStage.h"
#include "engine/analysis/SingingFilterBank.h"

namespace velsa
{

/** Learned and signal state of one Sing band: the shared band state, whose steady model learns with
    retention 0.9992003199325509 and whose quick model learns up to 32 times faster while the detector
    hears noise, plus the band's gain scale. */
struct SingingBandState : BandState<SingingBandDesign>
{
    double gainScale = 0.0; ///< divisor of the band's signal-to-noise ratio, 10^1.4 once prepared

    /** Every field (engine/StateFields.h), in the order of the stored sing band record. */
    template <class Visitor> void fields(Visitor& v)
    {
        BandState::fields(v);
        v(carry::running, gainScale, 1e-300, carry::bound);
    }
};

/** Sing-mode de-noiser for one audio channel: 40 bands from 42 complex resonators, one envelope and gain
    curve per band applied per sample through a cascade of 40 equaliser sections to the input delayed by
    the look-ahead, and a per-band noise estimate learned once per 5 ms frame until 3.2 s of non-quiet
    input were heard.

    What Sing adds to the shared channel: one envelope per band with a 4 ms rise in the seven lowest bands
    and no gain smoother (SingGainStage), a gain curve shaped per band by the learned noise floor, its own
    retentions, and the floor tracker's fields.

    Plain data (several hundred kilobytes, no pointers): copied as a whole. Owned and run by the engine on
    the audio thread; prepared on a control thread while audio is stopped. */
struct SingingChannel
    : BandChannel<SingingFilterBank, SingingBandState, SingingFilterBank::resonatorCount, SingGains>
{
    static constexpr double steadyRetention = 0.9992003199325509;
    static constexpr double quickRetentionLog =
        -0.0007999999821186101;                              ///< ln of the quick retention at boost 1
    static constexpr double snrDivisor = 25.118864315095795; ///< 10^1.4
    /// The variantSelector the engine runs: below full strength a band whose noise lies under the mean is
    /// reduced closer to the others (as far as its presence blend allows), not by far less.
    static constexpr int liftingCurve = 1;

    alignas(32) double gainEnvelope[bandCount]{}; ///< per-band envelope E in [-1, 0]
    double noiseShape[bandCount]{};               ///< weightedFloor over its mean across bands
    double weightedFloor[bandCount]{};            ///< (noiseEstimate x frequencyWeight)^0.7
    // Per-band floor tracker: not run in this system (prepare always gets false), only carried.
    double trackerShape[bandCount]{};
    double trackerLevel[bandCount]{};
    double trackerMinimum[bandCount]{};
    double trackerFloor[bandCount]{};
    double trackerGate[bandCount]{};
    double trackerHistory[8][bandCount]{};
    int trackerCounter = 0;
    int trackerSlot = 0;
    int trackerFill = 0;
    int trackerPeriod = 0; ///< ceil(0.125 x rate) samples per history slot
    int trackerQuietCount = 0;
    int trackerHold = 0;
    bool trackerFresh = true;
    bool mappingDirty = true; ///< rebuild the gain curve before the next sample
    bool trackFloor = true;
    /// Which gain curve: liftingCurve lifts the bands whose noise lies below the mean, any other value not.
    int variantSelector = 0;
    double attackCoef = 0.0; ///< exp(-1 / (0.004 x rate))
    double depth = 115.0;    ///< depth constant of the gain curve; the engine sets 75

    /** Builds the channel for a rate in [38000, 192000] Hz; false (channel all zero) otherwise.
        `trackFloor` is stored; the floor tracker itself is not run. */
    bool prepare(double sampleRate, bool trackFloor);

    /** The same with `bank` already designed for the rate (not this channel's own bank), copied in. False,
        the channel all zero, when the bank has not been designed. */
    bool prepare(const SingingFilterBank& bank, bool trackFloor);

    /** Processes `count` samples in place; 1 <= count <= samplesToFrame <= frameLength, which the engine
        guarantees. `newStrength` is 1 - 10^(-amount / 800); changes ramp over 5 ms. Non-finite input
        samples count as 0. The first piece after prepare runs at strength 0. */
    void process(float* buffer, int count, double newStrength) noexcept;

    /** Restarts learning; the signal path continues and the estimates glide over 50 ms. */
    void resetLearning() noexcept;

    /** Rebuilds the gain curve (`gainLinear`, `gainQuadratic` of the analysis) from the current strength
        and noiseShape. */
    void updateMapping() noexcept;

    /** Recomputes band `b`'s `weightedFloor` from its noise estimate. */
    void updateWeightedFloor(int b) noexcept;

    /** Recomputes `noiseShape` from `weightedFloor`: each band's floor over the mean across all bands. */
    void updateNoiseShape() noexcept;

    /** Clears the signal state (resonators, look-ahead, filters, frame position, pending observations);
        nothing learned is touched. */
    void resetSignal() noexcept;

    /** Every field (engine/StateFields.h), in the order of the stored sing record, then the ones outside it.
     */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        analysis.resonatorFields(v);
        v(running, gainEnvelope, -bound, bound);
        analysis.gainCurveFields(v);
        // Non-negative by construction; a negative shape takes the 16th root of a negative number in the
        // gain curve and turns a learned channel's output into NaN.
        v(running, noiseShape, 0.0, bound);
        v(running, weightedFloor, -bound, bound);
        for (auto* tracked : {&trackerShape, &trackerLevel})
            v(running, *tracked, -bound, bound);
        v(running, trackerMinimum, 0.0, unbounded);
        for (auto* tracked : {&trackerFloor, &trackerGate})
            v(running, *tracked, -bound, bound);
        for (auto& slot : trackerHistory)
            v(running, slot, 0.0, unbounded);
        v(running, trackerCounter, 0, trackerPeriod);
        v(running, trackerSlot, 0, 7);
        v(running, trackerFill, 0, 8);
        v(running, trackerQuietCount, 0, (std::int64_t)sampleRate);
        v(running, trackerHold, 0, (std::int64_t)sampleRate);
        v(running, trackerFresh);
        v(running, mappingDirty);
        bandFields(v);
        lookaheadFields(v);
        timingFields(v);
        v(running, depth, 0.0, 1000.0);
        v(kept, trackerPeriod);
        v(kept, trackFloor);
        v(kept, variantSelector);
        v(kept, attackCoef);
        sharedFields(v);
    }

    /** Where the band analysis leaves this channel's envelopes and gains. */
    SingGainStage gainStage() noexcept { return {gainEnvelope, attackCoef, gainBuffer}; }

private:
    /** The vector forms of the analysis: with the floor tracker on, the band-by-band form. */
    cpu::Level analysisLevel() const noexcept { return trackFloor ? cpu::Level::scalar : vectorLevel; }
    /** The floor tracker's start: no level, empty minima, fresh. */
    void restartFloorTracker() noexcept;
    void learn(const FramePiece& piece, double energy, const double* levels) noexcept;
};

} // namespace velsa
