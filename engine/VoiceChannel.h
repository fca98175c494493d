#pragma once

#include "engine/BandChannel.h"
#include "engine/analysis/GainStage.h"
#include "engine/analysis/VoiceFilterBank.h"
#include "engine/learning/VoiceHistory.h"

namespace velsa
{

/** Per-band state of a talk-mode channel: the shared band state. Its steady model is always updated with
    retention e^-0.002, its quick model with the activity-dependent retention. */
using VoiceBandState = BandState<BandDesign>;

/** The speech de-noiser of one audio channel (Talk and Balance modes). Per piece of input it computes one
    gain per band and sample into `gainBuffer` and leaves the delayed input in `signal`; the band synthesis
    (engine/BandSynthesis.h) then applies the gains. Learns each band's noise for 3.2 s of non-quiet input,
    then keeps the learned estimates until resetLearning().

    What Talk adds to the shared channel: band levels with a 1 ms rise in the bottom ten bands and a
    0.25 ms gain smoother (TalkGainStage), a gain curve alike in all bands, the learning history, and an
    activity detector that can be switched off.

    Several hundred kilobytes of plain data: allocate it on the heap. All fields are owned by the audio
    thread; prepare() and the learning transfer run when no audio runs. */
struct VoiceChannel : BandChannel<VoiceFilterBank, VoiceBandState, 64, TalkGains>
{
    alignas(32) double levelState[bandCount] = {}; ///< band level follower, in [-1, 0]
    alignas(32) double gainState[bandCount] = {};  ///< smoothed band gain
    double gainSmoothing = 0.0;                    ///< coefficient of the 0.25 ms gain smoother
    VoiceHistory history;
    bool activityEnabled = false;                  ///< the voice activity detector steers learning
    double depth = 55.0;                           ///< extra reduction setting (the engine sets 35)
    double depthFactor = 0.0;                      ///< 1 - 10^(-depth / 800)
    double strengthFactor = 0.0;                   ///< min(1, amount / 10) of the current strength
    alignas(32) double attackCoef[bandCount] = {}; ///< 1 ms rise of the bottom ten bands, else 0

    /** Neutral, unprepared defaults; prepare() replaces everything. */
    VoiceChannel() noexcept;

    /** Builds the channel for `sampleRate` (38000..192000 Hz). On a refused rate returns false and leaves
        the channel all zero. Not for the audio thread's hot path (designs a bank). */
    bool prepare(double sampleRate) noexcept;

    /** The same with `bank` already designed for the rate (not this channel's own bank), copied in. False,
        the channel all zero, when the bank has not been designed. */
    bool prepare(const VoiceFilterBank& bank) noexcept;

    /** Restarts learning: fresh noise models, history and detector, a new frame, and a 50 ms glide of the
        estimates from their current values. Signal state and gains are kept. */
    void resetLearning() noexcept;

    /** Clears the signal state (resonators, look-ahead, frame position, input conditioning, pending
        observations, synthesis states); nothing learned is touched. */
    void resetSignal() noexcept;

    /** Sets the extra reduction `depth` (the engine uses 35, a prepared channel starts at 55), its
        `depthFactor` and the gain shape. */
    void setDepth(double newDepth) noexcept;

    /** Rebuilds the gain curve (`gainLinear`, `gainQuadratic` of the analysis) from the strength and
        `depthFactor`. */
    void updateMapping() noexcept;

    /** Analyses one piece of `count` samples (1 <= count <= samplesToFrame) with the engine's `strength`
        (1 - 10^(-amount/800)). Non-finite samples count as 0. Afterwards `gainBuffer` holds `count` rows
        and `signal`[0, count) the input delayed by `lookahead`. The caller advances the frame afterwards
        (advanceFrame). Out-of-contract counts are ignored. */
    void analyze(const float* input, int count, double strength) noexcept;

    /** Every field (engine/StateFields.h), in the order of the stored voice record, then the ones outside
        it. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        analysis.resonatorFields(v);
        v(running, levelState, -bound, bound);
        v(running, gainState, -bound, bound);
        bandFields(v);
        v.record(running, history);
        lookaheadFields(v);
        timingFields(v);
        v(running, depth, 0.0, 1000.0);
        v(running, depthFactor, 0.0, 1.0);
        v(running, strengthFactor, 0.0, 1.0);
        analysis.gainCurveFields(v);
        v(kept, gainSmoothing);
        v(kept, activityEnabled);
        v(kept, attackCoef);
        sharedFields(v);
    }

    /** Where the band analysis leaves this channel's levels and gains. */
    TalkGainStage gainStage() noexcept
    {
        return {levelState, attackCoef, gainState, gainSmoothing, gainBuffer};
    }

private:
    void learn(const FramePiece& piece, double energy, const double* levels) noexcept;
    void start(double newStrength) noexcept;
};

} // namespace velsa
