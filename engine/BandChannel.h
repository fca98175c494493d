#pragma once

#include "engine/CpuFeatures.h"
#include "engine/StateFields.h"
#include "engine/analysis/BandAnalysis.h"
#include "engine/analysis/InputConditioning.h"
#include "engine/learning/AdaptiveNoiseModel.h"
#include "engine/learning/EstimateBlend.h"
#include "engine/learning/FrameSchedule.h"
#include "engine/learning/LearningTime.h"
#include "engine/learning/VoiceActivity.h"
#include "engine/synthesis/SectionLanes.h"
#include "engine/synthesis/StrengthRamp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace velsa
{

/** The per-band state both channel kinds keep: the band's design, its two noise models, the observation
    gathered for its next model turn, its synthesis section's states, its noise estimate and what the
    latest piece left. Plain data. */
template <class Design> struct BandState
{
    Design design;                                ///< copy of the bank's record of this band
    AdaptiveNoiseModel steadyModel = unitShape(); ///< long-term model, the same retention at every turn
    AdaptiveNoiseModel quickModel = unitShape();  ///< start-up model, faster while the detector hears noise
    double observation = 0.0;                     ///< normalised band power gathered for the next turn
    double synthState1 = 0.0;                     ///< states of the band's synthesis section
    double synthState2 = 0.0;
    double noiseEstimate = 1e-4; ///< noise power the band's gain is measured against
    double pieceLevel = 0.0;     ///< mean normalised band power of the latest piece, 0 after an all-zero one
    double lastGain = 1.0;       ///< band gain at the last sample of the latest piece
    double blendOrigin = 1e-4;   ///< noise estimate the running blend starts from

    /** Every field (engine/StateFields.h), in the order of the stored band record. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        v(kept, design);
        v.record(learned, steadyModel);
        v.record(learned, quickModel);
        v(running, observation, 0.0, bound);
        v(running, synthState1, -bound, bound);
        v(running, synthState2, -bound, bound);
        v(learned, noiseEstimate, 1e-300, bound);
        v(running, pieceLevel, 0.0, bound);
        v(running, lastGain, 0.0, 1000000.0);
        v(running, blendOrigin, 1e-300, bound);
    }

private:
    static AdaptiveNoiseModel unitShape() noexcept
    {
        AdaptiveNoiseModel model;
        model.shape = 1.0;
        return model;
    }
};

/** What the analysis of one piece reads and gathers, per band: the normaliser of its power (over its
    noise estimate and headroom) and its power sum; and for the piece: its high-passed energy and whether
    any sample was not 0. */
template <int Bands> struct PieceSums
{
    static constexpr int paddedBands = (Bands + 7) / 8 * 8; ///< whole groups of eight for the 8-lane path
    alignas(64) double bandNorm[paddedBands];
    alignas(64) double powerSum[paddedBands];
    double energy = 0.0;
    bool nonzero = false;
};

/** The bands' power normalisers, each band's power over its noise estimate times its headroom (the
    level at which it gets full gain), and what they were computed from: most pieces find every band's
    estimate unchanged (all of them once learning froze) and take them as they are. Transient: a cleared
    cache holds nothing. */
template <int Bands> struct BandNorms
{
    static constexpr int paddedBands = PieceSums<Bands>::paddedBands;
    alignas(64) double norm[paddedBands] = {}; ///< powerNorm / (noiseEstimate x headroom), 0 past the bands
    std::uint64_t estimateBits[Bands] = {};    ///< the estimate and headroom each one was computed from
    std::uint64_t headroomBits[Bands] = {};
    bool computed[Bands] = {};

    /** Recomputes the normalisers whose band's estimate or `headroom(b)` changed. */
    template <class Band, class Headroom> void update(const Band* bands, Headroom headroom) noexcept
    {
        for (int b = 0; b < Bands; ++b)
        {
            const double estimate = bands[b].noiseEstimate, room = headroom(b);
            const std::uint64_t e = std::bit_cast<std::uint64_t>(estimate);
            const std::uint64_t h = std::bit_cast<std::uint64_t>(room);
            if (computed[b] && e == estimateBits[b] && h == headroomBits[b])
                continue;
            norm[b] = bands[b].design.powerNorm / (estimate * room);
            estimateBits[b] = e;
            headroomBits[b] = h;
            computed[b] = true;
        }
    }
};

/** What the Talk and the Sing channel are both made of, and the bookkeeping they share around each piece:
    the bank (`Bank`), the analysis state, the bands (`Band`, a BandState), the delayed piece signal, the
    gain buffer (`Gains`), the frame clock, the strength ramp, the estimate blend, the input conditioning,
    the activity detector and the learning progress. Each channel kind adds its gain stage, its gain curve
    and its learning rule.

    Plain data (several hundred kilobytes, no pointers): copied and cleared as a whole. Owned by the audio
    thread; prepared while no audio runs. */
template <class Bank, class Band, int ResonatorSlots, class Gains> struct BandChannel
{
    using Shared = BandChannel; ///< the shared part of a channel kind
    static constexpr int bandCount = Bank::bandCount;
    static constexpr int resonatorCount = Bank::resonatorCount;
    static constexpr int maxPiece = Gains::rows; ///< rows of the gain buffer; a piece never exceeds a frame
    static constexpr int lookaheadSlots = 64;    ///< room for the look-ahead history
    static constexpr int signalLength = 1088;    ///< room for the look-ahead history and the longest piece
    static_assert(Gains::bandCount == bandCount && Bank::maxFrameLength <= maxPiece);
    static_assert(Bank::maxLookahead <= lookaheadSlots &&
                  lookaheadSlots + Bank::maxFrameLength <= signalLength);

    /// The vector forms the analysis and synthesis use: 4 lanes with AVX, 8 with AVX-512 (what the
    /// processor has, chosen by prepare; setVectorLevel changes it).
    cpu::Level vectorLevel = cpu::Level::scalar;
    Bank filterBank;
    BandAnalysis<ResonatorSlots, bandCount> analysis;
    Band bands[bandCount];
    double lookaheadHistory[lookaheadSlots] =
        {};                                   ///< the last `lookahead` input samples of the previous piece
    double signal[signalLength] = {};         ///< the look-ahead history followed by the current piece
    Gains gainBuffer;                         ///< band gains of the current piece
    FrameClock clock;                         ///< position in the learning frames and the bands' turns
    StrengthRamp ramp;                        ///< the reduction strength and its 5 ms glide
    EstimateBlend blend;                      ///< the 50 ms glide of the noise estimates
    InputConditioning conditioning;           ///< the input's two-sample difference and energy high-pass
    BandNorms<bandCount> norms;               ///< the bands' power normalisers, kept while estimates stay
    SectionLanes<bandCount> sectionLanes;     ///< the synthesis sections' coefficients for the 8-lane path
    VoiceActivity activity = detectorAt48k(); ///< steers the quick models while learning
    double learnedSeconds = 0.0;              ///< seconds of non-quiet input learned, 0..60
    double sampleRate = 48000.0;
    bool learningComplete = false; ///< the noise estimates are learned and stay

    // The shared fields (engine/StateFields.h), in the parts the channel kinds' lists place.

    /** The band records. */
    template <class Visitor> void bandFields(Visitor& v)
    {
        for (Band& band : bands)
            v.record(carry::learned, band);
    }

    /** The look-ahead history. */
    template <class Visitor> void lookaheadFields(Visitor& v)
    {
        v(carry::running, lookaheadHistory, -carry::bound, carry::bound);
    }

    /** The stored timing record: frame position, strength ramp, estimate blend, detector, learned seconds and
        input conditioning. The limits follow the channel's own frame length and sample rate. */
    template <class Visitor> void timingFields(Visitor& v)
    {
        using namespace carry;
        v(running, clock.samplesToFrame, 1, filterBank.frameLength);
        v(running, clock.bandCursor, 0, bandCount - 1);
        v(running, ramp.rampCount, 0, StrengthRamp::length(sampleRate));
        v(running, blend.blendLength, 1, EstimateBlend::length(sampleRate));
        v(running, blend.blendCountdown, 0, blend.blendLength);
        v(running, ramp.started);
        // Only a channel that never ran is known to be opening.
        v.derived(clock.openingFrames, [this] { return ramp.started ? 0 : openingFrameCount; });
        v.record(learned, activity);
        v(learned, learnedSeconds, 0.0, learnedSecondsLimit);
        v(running, clock.frameFraction, 0.0, 1.0);
        v(running, ramp.strength, 0.0, 0.999999);
        v(running, ramp.strengthTarget, 0.0, 0.999999);
        v(running, ramp.strengthStep, -1.0, 1.0);
        v.record(running, conditioning);
    }

    /** The shared fields outside the channel record: the design, the work buffers and caches, and the
        completion flag. */
    template <class Visitor> void sharedFields(Visitor& v)
    {
        using namespace carry;
        v(rebuilt, vectorLevel);
        v(rebuilt, filterBank);
        analysis.designFields(v);
        v(rebuilt, signal);
        v(rebuilt, gainBuffer);
        v(kept, norms);
        v(kept, sectionLanes);
        v(kept, sampleRate);
        v(completion, learningComplete);
    }

    /** Gain of band `b` at piece sample `k` of the latest piece. */
    double gain(int b, int k) const noexcept { return gainBuffer.at(b, k); }

    /** Moves the frame clock on by a piece of `count` samples (the caller does, after each piece). */
    void advanceFrame(int count) noexcept { clock.advance(count, filterBank.frameLength); }

    /** Whether learning may end: learningSeconds of non-quiet input learned and no estimate
        glide still running. */
    bool learnedEnough() const noexcept { return learnedSeconds >= learningSeconds && blend.finished(); }

    /** Runs the analysis and synthesis with the vector forms of `level` from now on (at most what the
        processor has); gains set from now on take that level's layout. */
    void setVectorLevel(cpu::Level level) noexcept
    {
        vectorLevel = level;
        gainBuffer.skewed = level == cpu::Level::avx512;
    }

protected:
    /** After the owner cleared itself: `bank` (designed, not the channel's own) copied into `filterBank`,
        the shared parts' start state at the bank's rate, and every band's design with its models prepared.
        Returns the rate. */
    double prepareParts(const Bank& bank) noexcept
    {
        filterBank = bank;
        const double rate = bank.sampleRate;
        blend = EstimateBlend{};
        clock.restart(filterBank.frameLength);
        sampleRate = rate;
        setVectorLevel(cpu::active().level());
        activity.reset(rate);
        analysis.takePoles(filterBank);
        for (int b = 0; b < bandCount; ++b)
        {
            bands[b] = Band{};
            takeBandDesign(b);
        }
        sectionLanes.take([this](int b) -> const auto& { return bands[b].design; });
        return rate;
    }

    /** Band `b`'s design from the bank: the band's copy of its record, its two noise models prepared for
        the degrees of freedom of one frame, and the analysis' plain copies. */
    void takeBandDesign(int b) noexcept
    {
        Band& band = bands[b];
        band.design = filterBank.bandDesigns[b];
        band.steadyModel.prepare(filterBank.frameLength * band.design.dofRatio + 0.5);
        band.quickModel = band.steadyModel;
        analysis.takeDesign(b, band.design);
    }

    /** Restarts learning: fresh noise models and detector, nothing learned, a new frame, and the 50 ms
        blend of the estimates from their current values. Signal state and gains are kept. */
    void restartLearning() noexcept
    {
        learningComplete = false;
        activity.reset(sampleRate);
        learnedSeconds = 0.0;
        for (Band& band : bands)
        {
            band.steadyModel.reset();
            band.quickModel.reset();
            band.blendOrigin = band.noiseEstimate;
            band.observation = consumedObservation;
        }
        clock.restart(filterBank.frameLength);
        blend.start(sampleRate);
    }

    /** Clears what is carried from piece to piece: resonators, look-ahead history, frame position, input
        conditioning, pending observations and synthesis states. Nothing learned. */
    void clearSignalState() noexcept
    {
        analysis.clearResonators();
        std::fill(std::begin(lookaheadHistory), std::end(lookaheadHistory), 0.0);
        clock.restart(filterBank.frameLength);
        conditioning.clear();
        for (Band& band : bands)
            band.observation = band.synthState1 = band.synthState2 = 0.0;
    }

    /** Opens a piece of `count` input samples with the engine's `strength`: a new strength starts the ramp,
        `signal` takes the previous piece's last `lookahead` samples followed by the new ones (any
        non-finite sample as 0), and `sums` the bands' normalisers, each band's power over its noise
        estimate times `headroom(b)` (the level at which the band gets full gain). False, doing nothing,
        for a count outside 1..frameLength. */
    template <class Headroom>
    bool openPiece(const float* input, int count, double strength, PieceSums<bandCount>& sums,
                   Headroom headroom) noexcept
    {
        if (input == nullptr || count < 1 || count > filterBank.frameLength)
            return false;
        ramp.begin(strength, sampleRate);
        const int delay = filterBank.lookahead;
        std::copy(lookaheadHistory, lookaheadHistory + delay, signal);
        for (int k = 0; k < count; ++k)
        {
            const double x = input[k];
            signal[delay + k] = std::isfinite(x) ? x : 0.0;
        }
        norms.update(bands, headroom);
        std::copy(std::begin(norms.norm), std::end(norms.norm), sums.bandNorm);
        std::fill(std::begin(sums.powerSum), std::end(sums.powerSum), 0.0);
        return true;
    }

    /** Closes the analysis of a piece of `count` samples: each band's gain at the piece's last sample
        becomes its `lastGain`, and the piece's last `lookahead` input samples the next piece's history.
        Returns where the piece lies in its frame (the caller advances the clock afterwards). */
    FramePiece closePiece(int count) noexcept
    {
        for (int b = 0; b < bandCount; ++b)
            bands[b].lastGain = gainBuffer.at(b, count - 1);
        const double* end = signal + count;
        std::copy(end, end + filterBank.lookahead, lookaheadHistory);
        return clock.locate(count, filterBank.frameLength, bandCount);
    }

    /** The bookkeeping that opens a learning piece with high-passed energy `energy`: frame progress, the
        running estimate blend counted on, and the learned seconds advanced unless the piece was quiet (mean
        energy under 1e-9). Returns whether it was. */
    bool beginLearningPiece(const FramePiece& piece, double energy) noexcept
    {
        clock.frameFraction = piece.progress();
        blend.countDown(piece.count);
        const bool quiet = energy / piece.count < 1e-9;
        if (!quiet)
            learnedSeconds = std::min(learnedSecondsLimit, learnedSeconds + piece.count / sampleRate);
        return quiet;
    }

    /** The bands' noise-model turns in a learning piece with band levels `levels`, up to band `end`. Each
        band's observation is its mean normalised power over the frame that ends at its turn: the bands
        whose turn does not fall in this piece gather the whole piece; the bands at their turn complete
        their observations with the samples up to the turn and, outside the opening frames, `learn(first,
        end)` takes them all at once (so that their model updates can run side by side, and it sets the new
        estimates with setNoiseEstimate); the rest of the piece opens each band's next observation, whatever
        the host's block size. */
    template <class Learn>
    void takeTurns(const FramePiece& piece, int end, const double* levels, Learn learn) noexcept
    {
        const int first = clock.bandCursor;
        for (int b = 0; b < bandCount; ++b)
            if (b < first || b >= end)
                piece.gather(bands[b].observation, levels[b]);
        double carried[bandCount];
        for (int b = first; b < end; ++b)
            carried[b] = piece.closeTurn(bands[b].observation, levels[b], b);
        if (clock.openingFrames == 0 && first < end)
            learn(first, end);
        for (int b = first; b < end; ++b)
            bands[b].observation = FramePiece::reopened(carried[b]);
        clock.finishTurns(piece, end);
    }

    /** Steps the steady models (or with `quick` the quick ones) of bands `first` to `end` - 1 with their
        observations, side by side on the channel's vector path. */
    void updateModels(bool quick, int first, int end, bool quiet, double retention, bool noiseHeard) noexcept
    {
        AdaptiveNoiseModel* models[bandCount];
        double observations[bandCount];
        for (int b = first; b < end; ++b)
        {
            models[b - first] = quick ? &bands[b].quickModel : &bands[b].steadyModel;
            observations[b - first] = bands[b].observation;
        }
        updateNoiseModels(vectorLevel, models, observations, end - first, quiet, retention, noiseHeard);
    }

    /** A band's new noise estimate from its models' `learned` one, moved along the running blend from the
        band's origin. */
    void setNoiseEstimate(Band& band, double learned) const noexcept
    {
        band.noiseEstimate = blend.apply(band.blendOrigin, learned);
    }

    /** What an analysed piece leaves for learning: an all-zero piece no band level; otherwise the bands'
        levels are measured from the power sums and, unless learning froze, `learn(levels)` takes the
        learning step. */
    template <class Learn>
    void learnFromPiece(const FramePiece& piece, const PieceSums<bandCount>& sums, Learn learn) noexcept
    {
        if (!sums.nonzero)
        {
            passSilentPiece(piece);
            return;
        }
        double levels[bandCount]; // normalised power of the piece, per band
        measurePieceLevels(sums.powerSum, piece.count, levels);
        if (learningComplete)
            passLearnedPiece(piece);
        else
            learn(static_cast<const double*>(levels));
    }

private:
    /** Each band's mean normalised power over a piece of `count` samples with power sums `powerSum`, into
        `levels` and the band's `pieceLevel`. */
    void measurePieceLevels(const double* powerSum, int count, double* levels) noexcept
    {
        // From the plain copies of the normalisers, so that the divisions run side by side.
        for (int b = 0; b < bandCount; ++b)
            levels[b] = analysis.powerNorms[b] * powerSum[b] / count;
        for (int b = 0; b < bandCount; ++b)
            bands[b].pieceLevel = levels[b];
    }

    /** An all-zero piece: no band has a level, and at a frame end the bands still waiting for their turn
        skip this frame. They keep what they gathered: a longer window only reads high, which the models
        take for signal, while a cut window would read low as noise. */
    void passSilentPiece(const FramePiece& piece) noexcept
    {
        for (Band& band : bands)
            band.pieceLevel = 0.0;
        if (!learningComplete)
            clock.skipTurns(piece);
        clock.frameFraction = piece.progress();
    }

    /** A piece after learning froze: no observation is gathered. */
    void passLearnedPiece(const FramePiece& piece) noexcept
    {
        for (Band& band : bands)
            band.observation = consumedObservation;
        clock.frameFraction = piece.progress();
    }

    static VoiceActivity detectorAt48k() noexcept
    {
        VoiceActivity detector;
        detector.sampleRate = 48000.0;
        return detector;
    }
};

} // namespace velsa
