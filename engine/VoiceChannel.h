#pragma once

#include "engine/AdaptiveNoiseModel.h"
#include "engine/EstimateBlend.h"
#include "engine/FrameSchedule.h"
#include "engine/InputConditioning.h"
#include "engine/StrengthRamp.h"
#include "engine/VoiceActivity.h"
#include "engine/VoiceFilterBank.h"
#include "engine/VoiceHistory.h"

namespace velsa
{

/** Per-band state of a talk-mode channel. Plain data; the field order is the stored order. */
struct VoiceBandState
{
    BandDesign design;              ///< copy of the bank's record of this band
    AdaptiveNoiseModel steadyModel; ///< always updated with retention e^-0.002
    AdaptiveNoiseModel quickModel;  ///< updated with the activity-dependent retention
    double observation = 0.0;       ///< normalised band power gathered for the next model update
    double synthState1 = 0.0;       ///< synthesis section state
    double synthState2 = 0.0;       ///< synthesis section state
    double noiseEstimate = 1e-4;    ///< normalised noise power used by the gain computation
    double pieceLevel = 0.0;        ///< mean normalised band power of the latest piece (0 after silence)
    double lastGain = 1.0;          ///< band gain at the last sample of the latest piece
    double blendOrigin = 1e-4;      ///< noise estimate at the start of the running blend
};

/** The speech de-noiser of one audio channel (Talk and Balance modes). Per piece of input it computes one
    gain per band and sample into `gainBuffer` and leaves the delayed input in `signal`; the band synthesis
    (engine/BandSynthesis.h) then applies the gains. Learns each band's noise for 3.2 s of non-quiet input,
    then freezes the estimates until resetLearning().

    Several hundred kilobytes of plain data: allocate it on the heap. All fields are owned by the audio
    thread; prepare() and the learning transfer run when no audio runs. */
struct VoiceChannel
{
    static constexpr int bandCount = VoiceFilterBank::bandCount;
    static constexpr int bandGroups = bandCount / 4;
    static constexpr int maxPiece = 1032;   ///< rows of the gain buffer; a piece never exceeds a frame (960)
    static constexpr int signalSize = 1089; ///< look-ahead history plus the longest piece

    VoiceFilterBank filterBank;
    alignas(32) double resonatorRe[64] = {}; ///< analysis resonator states (62 used)
    alignas(32) double resonatorIm[64] = {};
    /** Plain copies of the band weights, for the vector path. */
    alignas(32) double weightPrevRe[bandCount] = {};
    alignas(32) double weightPrevIm[bandCount] = {};
    alignas(32) double weightNextRe[bandCount] = {};
    alignas(32) double weightNextIm[bandCount] = {};
    alignas(32) double releaseCoefs[bandCount] = {}; ///< per-sample decay of the band levels
    alignas(32) double levelState[bandCount] = {};   ///< band level follower, in [-1, 0]
    alignas(32) double gainState[bandCount] = {};    ///< smoothed band gain
    double gainSmoothing = 0.0;                      ///< coefficient of the 0.25 ms gain smoother
    VoiceBandState bands[bandCount];
    VoiceHistory history;
    double lookaheadHistory[64] = {}; ///< the last `lookahead` input samples of the previous piece
    double signal[signalSize] = {};   ///< look-ahead history followed by the current piece
    /** Band gains of the current piece: band b at piece sample k in [b / 4][k][b % 4]. */
    alignas(32) double gainBuffer[bandGroups][maxPiece][4] = {};
    FrameClock clock;              ///< position in the learning frames and the bands' turns
    EstimateBlend blend;           ///< the 50 ms glide of the noise estimates
    bool activityEnabled = false;  ///< the voice activity detector steers learning
    bool useAvx = false;           ///< analyse with analyzeSampleAvx
    bool learningComplete = false; ///< noise estimates are frozen
    VoiceActivity activity;
    double learnedSeconds = 0.0; ///< seconds of non-quiet input learned, 0..60
    double sampleRate = 48000.0;
    StrengthRamp ramp;              ///< the reduction strength and its 5 ms glide
    InputConditioning conditioning; ///< two-sample difference and 160 Hz energy high-pass of the input
    double depth = 55.0;            ///< extra reduction setting (the engine sets 35)
    double depthFactor = 0.0;       ///< 1 - 10^(-depth / 800)
    double strengthFactor = 0.0;    ///< min(1, amount / 10) of the current strength
    alignas(32) double attackCoef[bandCount] = {}; ///< 1 ms rise of the bottom ten bands, else 0
    alignas(32) double gainLinear[bandCount] = {}; ///< gain shape: M = (linear - quadratic A) A + 1
    alignas(32) double gainQuadratic[bandCount] = {};

    /** Neutral, unprepared defaults; prepare() replaces everything. */
    VoiceChannel() noexcept;

    /** Builds the channel for `sampleRate` (38000..192000 Hz). On a refused rate returns false and leaves
        the channel all zero. Not for the audio thread's hot path (runs the bank integration). */
    bool prepare(double sampleRate) noexcept;

    /** Restarts learning: fresh noise models, history and detector, a new frame, and a 50 ms glide of the
        estimates from their current values. Signal state and gains are kept. */
    void resetLearning() noexcept;

    /** Clears the signal state (resonators, look-ahead, frame position, input and energy filter states,
        pending observations, synthesis states); nothing learned is touched. */
    void resetSignal() noexcept;

    /** Sets the extra reduction `depth` (the engine uses 35, a prepared channel starts at 55), its
        `depthFactor` and the gain shape. */
    void setDepth(double newDepth) noexcept;

    /** Rebuilds `gainLinear` and `gainQuadratic` from `strength` and `depthFactor`. */
    void updateMapping() noexcept;

    /** Analyses one piece of `count` samples (1 <= count <= samplesToFrame) with the engine's `strength`
        (1 - 10^(-amount/800)). Non-finite samples count as 0. Afterwards `gainBuffer` holds `count` rows
        and `signal`[0, count) the input delayed by `lookahead`. The caller advances the frame afterwards
        (advanceFrame). Out-of-contract counts are ignored. */
    void analyze(const float* input, int count, double strength) noexcept;

    /** Moves the frame counter on by a piece of `count` samples, starting a new frame when it runs out. */
    void advanceFrame(int count) noexcept { clock.advance(count, filterBank.frameLength); }

    /** Gain of band `b` at piece sample `k` of the latest piece. */
    double gain(int b, int k) const noexcept { return gainBuffer[b >> 2][k][b & 3]; }

private:
    void analyzeSamples(int count, bool feedActivity, const double* bandNorm, double* bandPowerSum,
                        double& energy, bool& anyNonZero) noexcept;
    __attribute__((target("avx"))) void analyzeSamplesAvx(int count, bool feedActivity,
                                                          const double* bandNorm, double* bandPowerSum,
                                                          double& energy, bool& anyNonZero) noexcept;
    void learn(const FramePiece& piece, double energy, const double* levels) noexcept;
    void start(double newStrength) noexcept;
};

} // namespace velsa
