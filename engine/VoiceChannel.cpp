#include "engine/VoiceChannel.h"

#include "engine/ChannelPiece.h"
#include "engine/CpuFeatures.h"
#include "engine/SampleAnalysis.h"
#include "engine/StrengthRamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velsa
{
namespace
{
constexpr double levelHeadroom = 22.3872113856834; // 10^1.35: a band 13.5 dB over its noise gets full gain
} // namespace

VoiceChannel::VoiceChannel() noexcept
{
    for (auto& band : bands)
    {
        band.steadyModel.shape = 1.0;
        band.quickModel.shape = 1.0;
    }
    history.reset();
    activity.reset(sampleRate);
}

bool VoiceChannel::prepare(double rate) noexcept
{
    std::memset(static_cast<void*>(this), 0, sizeof(VoiceChannel));
    if (!filterBank.prepare(rate))
        return false;

    blend = EstimateBlend{};
    activityEnabled = true;
    clock.restart(filterBank.frameLength);
    sampleRate = rate;
    useAvx = cpu::active().avx;
    activity.reset(rate);
    history.reset();

    std::fill(gainState, gainState + bandCount, 1.0);
    gainSmoothing = 1.0 - std::exp(-1.0 / (rate * 0.00025));

    const double attack = std::exp(-1.0 / (0.001 * rate));
    for (int b = 0; b < bandCount; ++b)
    {
        bands[b] = VoiceBandState{};
        takeBandDesign(*this, b);
        attackCoef[b] = b >= 50 ? attack : 0.0;
    }

    conditioning.design(std::tan(80.0 / (rate / 2.0) * 3.14159265358979323846));

    setDepth(55.0);
    return true;
}

void VoiceChannel::setDepth(double newDepth) noexcept
{
    depth = newDepth;
    depthFactor = 1.0 - std::pow(10.0, -depth / 800.0);
    updateMapping();
}

void VoiceChannel::resetLearning() noexcept
{
    restartLearning(*this);
    history.reset();
    setDepth(depth);
}

void VoiceChannel::resetSignal() noexcept
{
    clearSignalState(*this);
}

void VoiceChannel::updateMapping() noexcept
{
    const double s = ramp.strength;
    // Equals min(1, amount / 10) for the engine's strength 1 - 10^(-amount/800).
    strengthFactor = std::min(1.0, std::max(0.0, -800.0 * std::log10(1.0 - s) / 10.0));
    const double g = std::min(0.95 * s * 0.85 / 0.15, (1.0 - s) * depthFactor * strengthFactor);
    const double linear = s - 0.15 * g / 0.85;
    const double quadratic = g / 0.85;
    std::fill(gainLinear, gainLinear + bandCount, linear);
    std::fill(gainQuadratic, gainQuadratic + bandCount, quadratic);
}

void VoiceChannel::analyzeSamples(int count, bool feedActivity, const double* bandNorm, double* bandPowerSum,
                                  double& energy, bool& anyNonZero) noexcept
{
    analyzePiece<false, false>(*this, count, feedActivity, bandNorm, bandPowerSum, energy, anyNonZero);
}

__attribute__((target("avx"))) void VoiceChannel::analyzeSamplesAvx(int count, bool feedActivity,
                                                                    const double* bandNorm,
                                                                    double* bandPowerSum, double& energy,
                                                                    bool& anyNonZero) noexcept
{
    analyzePiece<false, true>(*this, count, feedActivity, bandNorm, bandPowerSum, energy, anyNonZero);
}

void VoiceChannel::analyze(const float* input, int count, double newStrength) noexcept
{
    const int frameLength = filterBank.frameLength;
    if (input == nullptr || count < 1 || count > frameLength)
        return;

    ramp.begin(newStrength, sampleRate);

    loadPiece(*this, input, count);

    alignas(32) double bandNorm[bandCount];
    alignas(32) double bandPowerSum[bandCount];
    for (int b = 0; b < bandCount; ++b)
    {
        bandNorm[b] = bands[b].design.powerNorm / (bands[b].noiseEstimate * levelHeadroom);
        bandPowerSum[b] = 0.0;
    }
    double energy = 0.0;
    bool anyNonZero = false;
    const bool feedActivity = !learningComplete && activityEnabled && learnedSeconds < 60.0;
    if (useAvx)
        analyzeSamplesAvx(count, feedActivity, bandNorm, bandPowerSum, energy, anyNonZero);
    else
        analyzeSamples(count, feedActivity, bandNorm, bandPowerSum, energy, anyNonZero);

    keepPieceEnd<false>(*this, count);

    // The caller advances the clock after this piece.
    const FramePiece piece = clock.locate(count, frameLength, bandCount);

    if (!anyNonZero)
    {
        if (!learningComplete)
            history.advanceSaved(count, sampleRate);
        passSilentPiece(*this, piece);
    }
    else
    {
        double levels[bandCount]; // normalised power of the piece, per band
        measurePieceLevels(*this, bandPowerSum, count, levels);
        if (learningComplete)
            passFrozenPiece(*this, piece);
        else
            learn(piece, energy, levels);
    }

    if (!ramp.started)
        start(newStrength);
}

void VoiceChannel::learn(const FramePiece& piece, double energy, const double* levels) noexcept
{
    const int count = piece.count;
    const bool quiet = beginLearningPiece(*this, piece, energy);
    const int end = piece.turnEnd();

    const bool dual = activityEnabled && learnedSeconds < 60.0;
    double quickRetention = AdaptiveNoiseModel::steadyRetention;
    if (dual && activity.hearsStartupNoise())
    {
        // Up to eight times faster adaptation while the detector hears noise.
        const double power = 1.0 + 7.0 * activity.startupShare();
        quickRetention = std::exp(-0.002 * power);
    }
    const double steadyWeight = steadyBlendWeight(learnedSeconds);

    gatherWaitingBands(*this, piece, end, levels);

    for (int b = clock.bandCursor; b < end; ++b)
    {
        VoiceBandState& band = bands[b];
        const double carried = piece.closeTurn(band.observation, levels[b], b);
        if (clock.openingFrames > 0)
        {
            band.observation = FramePiece::reopened(carried);
            continue;
        }
        // Models with the same bits stay alike under the same retention: one update then serves both.
        const bool alike = dual && quickRetention == AdaptiveNoiseModel::steadyRetention &&
                           band.quickModel.sameBits(band.steadyModel);
        band.steadyModel.update(band.observation, quiet, AdaptiveNoiseModel::steadyRetention);
        double logEstimate = band.steadyModel.logNoiseEstimate();
        if (alike)
            band.quickModel = band.steadyModel;
        else if (dual)
        {
            band.quickModel.update(band.observation, quiet, quickRetention);
            const double quick = band.quickModel.logNoiseEstimate();
            logEstimate =
                steadyWeight == 0.0 ? quick : (1.0 - steadyWeight) * quick + steadyWeight * logEstimate;
        }
        band.noiseEstimate = blend.apply(band.blendOrigin, std::exp(logEstimate));
        band.observation = FramePiece::reopened(carried);
    }

    clock.finishTurns(piece, end);

    history.advanceSaved(count, sampleRate);
    if (history.step(*this, levels, count / sampleRate, energy / count))
        return;

    if (learnedEnough(*this))
        learningComplete = true;
}

void VoiceChannel::start(double newStrength) noexcept
{
    ramp.start(newStrength);
    updateMapping();
}

} // namespace velsa
