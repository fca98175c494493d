#pragma once

#include "engine/AdaptiveNoiseModel.h"
#include "engine/EstimateBlend.h"
#include "engine/FrameSchedule.h"
#include "engine/InputConditioning.h"
#include "engine/SingingFilterBank.h"
#include "engine/StrengthRamp.h"
#include "engine/VoiceActivity.h"

namespace velsa
{

/** Learned and signal state of one Sing band. Field order is the learned-state order. */
struct SingingBandState
{
    SingingBandDesign design;                     ///< copy of the bank's record of this band
    AdaptiveNoiseModel steadyModel = unitShape(); ///< long-term model, retention 0.9992003199325509
    AdaptiveNoiseModel quickModel = unitShape();  ///< start-up model, faster while the detector hears noise
    double observation = 0.0;    ///< normalised band power gathered since the band's last update
    double synthState1 = 0.0;    ///< first state of the band's equaliser section
    double synthState2 = 0.0;    ///< second state of the band's equaliser section
    double noiseEstimate = 1e-4; ///< noise power the gain is measured against
    double pieceLevel = 0.0;     ///< normalised band power of the latest piece, 0 after an all-zero piece
    double lastGain = 1.0;       ///< band gain at the last sample of the latest piece
    double blendOrigin = 1e-4;   ///< estimate at the last learning reset: start of the 50 ms glide
    double gainScale = 0.0;      ///< divisor of the band's signal-to-noise ratio, 10^1.4 once prepared

private:
    static AdaptiveNoiseModel unitShape() noexcept
    {
        AdaptiveNoiseModel model;
        model.shape = 1.0;
        return model;
    }
};

/** Sing-mode de-noiser for one audio channel: 40 bands from 42 complex resonators, one envelope and gain
    curve per band applied per sample through a cascade of 40 equaliser sections to the input delayed by
    the look-ahead, and a per-band noise estimate learned once per 5 ms frame until 3.2 s of non-quiet
    input were heard. Plain data (several hundred kilobytes, no pointers): copied as a whole.
    Owned and run by the engine on the audio thread; prepared on a control thread while audio is stopped. */
struct SingingChannel
{
    static constexpr int bandCount = SingingFilterBank::bandCount;
    static constexpr int resonatorCount = SingingFilterBank::resonatorCount;
    static constexpr int maxPiece = 1032; ///< rows of gainBuffer; pieces never exceed a frame (960)
    static constexpr int maxLookahead = 64;
    static constexpr int signalLength = 1088;
    static constexpr double steadyRetention = 0.9992003199325509;
    static constexpr double quickRetentionLog =
        -0.0007999999821186101;                              ///< ln of the quick retention at boost 1
    static constexpr double snrDivisor = 25.118864315095795; ///< 10^1.4

    bool useAvx = false; ///< the 4-wide analysis is used (processor has AVX)
    SingingFilterBank filterBank;
    alignas(32) double resonatorRe[resonatorCount]{};
    alignas(32) double resonatorIm[resonatorCount]{};
    alignas(32) double weightPrevRe[bandCount]{};
    alignas(32) double weightPrevIm[bandCount]{};
    alignas(32) double weightNextRe[bandCount]{};
    alignas(32) double weightNextIm[bandCount]{};
    alignas(32) double releaseCoefs[bandCount]{};
    alignas(32) double gainEnvelope[bandCount]{}; ///< per-band envelope E in [-1, 0]
    alignas(32) double gainLinear[bandCount]{};
    alignas(32) double gainQuadratic[bandCount]{};
    double noiseShape[bandCount]{};    ///< weightedFloor over its mean across bands
    double weightedFloor[bandCount]{}; ///< (noiseEstimate x frequencyWeight)^0.7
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
    int variantSelector = 0; ///< 1: the gain curve lifts bands whose noise lies below the mean
    VoiceActivity activity = activityAt48k();
    double learnedSeconds = 0.0; ///< seconds of non-quiet input since the last learning reset, 0..60
    SingingBandState bands[bandCount];
    double lookaheadHistory[maxLookahead]{};  ///< the last `lookahead` input samples of the previous piece
    double signal[signalLength]{};            ///< look-ahead history followed by the current piece
    double gainBuffer[bandCount][maxPiece]{}; ///< per band, per piece sample
    FrameClock clock;                         ///< position in the learning frames and the bands' turns
    EstimateBlend blend;                      ///< the 50 ms glide of the noise estimates
    bool learningComplete = false;            ///< estimates are frozen
    double sampleRate = 48000.0;              ///< Hz
    StrengthRamp ramp;                        ///< the reduction strength and its 5 ms glide
    InputConditioning conditioning; ///< two-sample difference and 160 Hz energy high-pass of the input
    double attackCoef = 0.0;        ///< exp(-1 / (0.004 x rate))
    double depth = 115.0;           ///< depth constant of the gain curve; the engine sets 75

    /** Builds the channel for a rate in [38000, 192000] Hz; false (channel all zero) otherwise.
        `trackFloor` is stored; the floor tracker itself is not run. */
    bool prepare(double sampleRate, bool trackFloor);

    /** Processes `count` samples in place; 1 <= count <= samplesToFrame <= frameLength, which the engine
        guarantees. `newStrength` is 1 - 10^(-amount / 800); changes ramp over 5 ms. Non-finite input
        samples count as 0. The first piece after prepare runs at strength 0. */
    void process(float* buffer, int count, double newStrength) noexcept;

    /** Restarts learning; the signal path continues and the estimates glide over 50 ms. */
    void resetLearning() noexcept;

    /** Rebuilds gainLinear and gainQuadratic from the current strength and noiseShape. */
    void updateMapping() noexcept;

    /** Recomputes band `b`'s `weightedFloor` from its noise estimate. */
    void updateWeightedFloor(int b) noexcept;

    /** Recomputes `noiseShape` from `weightedFloor`: each band's floor over the mean across all bands. */
    void updateNoiseShape() noexcept;

    /** Moves the frame counter on by a piece of `count` samples, starting a new frame when it runs out. */
    void advanceFrame(int count) noexcept { clock.advance(count, filterBank.frameLength); }

    /** Clears the signal state (resonators, look-ahead, filters, frame position, pending observations);
        nothing learned is touched. */
    void resetSignal() noexcept;

private:
    static VoiceActivity activityAt48k() noexcept
    {
        VoiceActivity a;
        a.sampleRate = 48000.0;
        return a;
    }
    void analyzeSamples(int count, bool feedActivity, const double* scale, double* powerSum, double& energy,
                        bool& nonzero) noexcept;
    __attribute__((target("avx"))) void analyzeSamplesAvx(int count, bool feedActivity, const double* scale,
                                                          double* powerSum, double& energy,
                                                          bool& nonzero) noexcept;
    void learn(const double* powerSum, const FramePiece& piece, double energy, bool nonzero) noexcept;
};

} // namespace velsa
