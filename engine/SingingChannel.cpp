#include "engine/SingingChannel.h"

#include "engine/BandSynthesis.h"
#include "engine/ChannelPiece.h"
#include "engine/CpuFeatures.h"
#include "engine/SampleAnalysis.h"
#include "engine/StrengthRamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace velsa
{
namespace
{
constexpr double fullStrength = 0.2501057906675441; // 1 - 10^(-1/8): amount 100
constexpr double halfFullStrength = 0.12505289533377206;
} // namespace

bool SingingChannel::prepare(double rate, bool floorTracking)
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    if (!filterBank.prepare(rate))
        return false;

    mappingDirty = true;
    blend = EstimateBlend{};
    sampleRate = rate;
    useAvx = cpu::active().avx;
    clock.restart(filterBank.frameLength);
    depth = 115.0;
    attackCoef = std::exp(-1.0 / (0.004 * rate));
    trackFloor = floorTracking;

    activity.reset(rate);

    trackerPeriod = (int)std::ceil(0.125 * rate);
    const double inf = std::numeric_limits<double>::infinity();
    std::fill(std::begin(trackerMinimum), std::end(trackerMinimum), inf);
    for (auto& slot : trackerHistory)
        std::fill(std::begin(slot), std::end(slot), inf);
    trackerFresh = true;

    std::fill(std::begin(noiseShape), std::end(noiseShape), 1.0);

    for (int j = 0; j < bandCount; ++j)
    {
        bands[j] = SingingBandState{};
        bands[j].gainScale = snrDivisor;
        takeBandDesign(*this, j);
        updateWeightedFloor(j);
    }

    conditioning.design(std::tan(std::numbers::pi * 80.0 / (0.5 * rate)));
    return true;
}

void SingingChannel::resetLearning() noexcept
{
    restartLearning(*this);

    const double inf = std::numeric_limits<double>::infinity();
    std::fill(std::begin(trackerLevel), std::end(trackerLevel), 0.0);
    std::fill(std::begin(trackerMinimum), std::end(trackerMinimum), inf);
    for (auto& slot : trackerHistory)
        std::fill(std::begin(slot), std::end(slot), inf);
    trackerCounter = trackerSlot = trackerFill = trackerQuietCount = trackerHold = 0;
    trackerFresh = true;

    for (auto& band : bands)
        band.gainScale = snrDivisor;
}

void SingingChannel::resetSignal() noexcept
{
    clearSignalState(*this);
    trackerQuietCount = 0;
    trackerHold = (int)(0.05 * sampleRate);
}

void SingingChannel::updateMapping() noexcept
{
    const double s = ramp.strength;
    const double q16 = std::pow(1.0 - s, 16.0);
    const double amount = -800.0 * std::log10(1.0 - s);
    const double lift = 0.8 * std::clamp((fullStrength - s) / halfFullStrength, 0.0, 1.0);
    const double cap = std::clamp(amount / 10.0, 0.0, 1.0);
    const double k = 1.0 - std::pow(10.0, -depth * (0.01 * amount + 1.0) / 800.0);
    for (int j = 0; j < bandCount; ++j)
    {
        const double pb = bands[j].design.presenceBlend;
        double o = noiseShape[j];
        if (variantSelector == 1)
            o += lift * pb * std::max(0.0, 1.0 - o);
        const double q = 1.0 - std::pow(q16 / (o * (1.0 - q16) + q16), 1.0 / 16.0);
        const double r = 0.1 * pb + 0.15;
        const double m = std::min((1.0 - 0.75 * pb) * (1.0 - q) * k * cap, 0.95 * q * (1.0 - r) / r);
        gainQuadratic[j] = m / (1.0 - r);
        gainLinear[j] = q - r * m / (1.0 - r);
    }
    mappingDirty = false;
}

void SingingChannel::updateWeightedFloor(int b) noexcept
{
    weightedFloor[b] = std::pow(bands[b].noiseEstimate * bands[b].design.frequencyWeight, 0.7);
}

void SingingChannel::updateNoiseShape() noexcept
{
    double floorSum = 0.0;
    for (double f : weightedFloor)
        floorSum += f;
    const double floorMean = floorSum / bandCount;
    for (int j = 0; j < bandCount; ++j)
        noiseShape[j] = weightedFloor[j] / floorMean;
}

void SingingChannel::analyzeSamples(int count, bool feedActivity, const double* scale, double* powerSum,
                                    double& energy, bool& nonzero) noexcept
{
    analyzePiece<true, false>(*this, count, feedActivity, scale, powerSum, energy, nonzero);
}

__attribute__((target("avx"))) void SingingChannel::analyzeSamplesAvx(int count, bool feedActivity,
                                                                      const double* scale, double* powerSum,
                                                                      double& energy, bool& nonzero) noexcept
{
    analyzePiece<true, true>(*this, count, feedActivity, scale, powerSum, energy, nonzero);
}

void SingingChannel::process(float* buffer, int count, double newStrength) noexcept
{
    const int frameLength = filterBank.frameLength;
    if (buffer == nullptr || count < 1 || count > frameLength)
        return;
    ramp.begin(newStrength, sampleRate);

    loadPiece(*this, buffer, count);

    alignas(32) double scale[bandCount];
    alignas(32) double powerSum[bandCount];
    for (int j = 0; j < bandCount; ++j)
    {
        scale[j] = bands[j].design.powerNorm / (bands[j].noiseEstimate * bands[j].gainScale);
        powerSum[j] = 0.0;
    }
    double energy = 0.0;
    bool nonzero = false;

    if (mappingDirty)
        updateMapping();
    const bool feedActivity = !learningComplete && learnedSeconds < 60.0;
    if (useAvx && !trackFloor)
        analyzeSamplesAvx(count, feedActivity, scale, powerSum, energy, nonzero);
    else
        analyzeSamples(count, feedActivity, scale, powerSum, energy, nonzero);

    synthesizeChannel<true, SingingChannel>(*this, buffer, count);

    keepPieceEnd<true>(*this, count);

    // The engine advances the clock after this piece.
    const FramePiece piece = clock.locate(count, frameLength, bandCount);
    learn(powerSum, piece, energy, nonzero);

    if (!ramp.started)
    {
        mappingDirty = true;
        ramp.start(newStrength);
    }
}

void SingingChannel::learn(const double* powerSum, const FramePiece& piece, double energy,
                           bool nonzero) noexcept
{
    if (!nonzero)
    {
        passSilentPiece(*this, piece);
        return;
    }
    double levels[bandCount]; // mean normalised power of the piece
    measurePieceLevels(*this, powerSum, piece.count, levels);
    if (learningComplete)
    {
        passFrozenPiece(*this, piece);
        return;
    }

    const bool quiet = beginLearningPiece(*this, piece, energy);
    const int end = piece.turnEnd();

    double boost = 1.0;
    if (activity.hearsStartupNoise())
        boost = 1.0 + 31.0 * activity.startupShare();

    gatherWaitingBands(*this, piece, end, levels);

    for (int b = clock.bandCursor; b < end; ++b)
    {
        auto& band = bands[b];
        const double carried = piece.closeTurn(band.observation, levels[b], b);
        if (clock.openingFrames > 0)
        {
            band.observation = FramePiece::reopened(carried);
            continue;
        }

        band.steadyModel.update(band.observation, quiet, steadyRetention);
        double e = std::exp(band.steadyModel.logNoiseEstimate());
        if (learnedSeconds < 60.0)
        {
            band.quickModel.update(band.observation, quiet, std::exp(quickRetentionLog * boost));
            const double w = steadyBlendWeight(learnedSeconds);
            const double quick = std::exp(band.quickModel.logNoiseEstimate());
            e = std::exp((1.0 - w) * std::log(quick) + w * std::log(e));
        }
        band.noiseEstimate = blend.apply(band.blendOrigin, e);
        updateWeightedFloor(b);
        band.gainScale = snrDivisor;
        band.observation = FramePiece::reopened(carried);
    }

    updateNoiseShape();
    if (end > clock.bandCursor)
        mappingDirty = true;
    clock.finishTurns(piece, end);

    if (learnedEnough(*this))
        learningComplete = true;
}

} // namespace velsa
