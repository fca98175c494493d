#include "engine/SingingChannel.h"

#include "engine/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace velsa
{
namespace
{
double power(double x, double y) noexcept
{
    return std::pow(x, y);
}

constexpr double fullStrength = 0.2501057906675441; // 1 - 10^(-1/8): amount 100
constexpr double halfFullStrength = 0.12505289533377206;
} // namespace

bool SingingChannel::prepare(double rate, bool floorTracking)
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    if (!filterBank.prepare(rate))
        return false;

    mappingDirty = true;
    blendLength = 1;
    sampleRate = rate;
    useAvx = cpu::active().avx;
    samplesToFrame = filterBank.frameLength;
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

    for (int j = 0; j < numBands; ++j)
    {
        auto& band = bands[j];
        band = SingingBandState{};
        band.design = filterBank.bandDesigns[j];
        band.noiseEstimate = 1e-4;
        band.blendOrigin = 1e-4;
        band.lastGain = 1.0;
        band.gainScale = snrDivisor;
        band.steadyModel.prepare(filterBank.frameLength * band.design.dofRatio + 0.5);
        band.quickModel = band.steadyModel;
        weightPrevRe[j] = band.design.weightPrev.real();
        weightPrevIm[j] = band.design.weightPrev.imag();
        weightNextRe[j] = band.design.weightNext.real();
        weightNextIm[j] = band.design.weightNext.imag();
        releaseCoefs[j] = band.design.releaseCoef;
        weightedFloor[j] = power(band.noiseEstimate * band.design.frequencyWeight, 0.7);
    }

    // Second-order Butterworth high-pass at 80 Hz: the energy that decides whether a piece is quiet.
    const double sqrt2 = 1.4142135623730951;
    const double k = std::tan(std::numbers::pi * 80.0 / (0.5 * rate));
    const double d = 1.0 + sqrt2 * k + k * k;
    energyB0 = 1.0 / d;
    energyA1 = 2.0 * (k * k - 1.0) / d;
    energyA2 = (1.0 - sqrt2 * k + k * k) / d;
    return true;
}

void SingingChannel::resetLearning() noexcept
{
    learningComplete = false;
    activity.reset(sampleRate);
    learnedSeconds = 0.0;

    const double inf = std::numeric_limits<double>::infinity();
    std::fill(std::begin(trackerLevel), std::end(trackerLevel), 0.0);
    std::fill(std::begin(trackerMinimum), std::end(trackerMinimum), inf);
    for (auto& slot : trackerHistory)
        std::fill(std::begin(slot), std::end(slot), inf);
    trackerCounter = trackerSlot = trackerFill = trackerQuietCount = trackerHold = 0;
    trackerFresh = true;

    for (auto& band : bands)
    {
        band.blendOrigin = band.noiseEstimate;
        band.steadyModel.reset();
        band.quickModel = band.steadyModel;
        band.observation = 1e-20;
        band.gainScale = snrDivisor;
    }
    frameFraction = 0.0;
    bandCursor = 0;
    samplesToFrame = filterBank.frameLength;
    blendLength = blendCountdown = std::max(1, (int)(0.05 * sampleRate));
}

void SingingChannel::resetSignal() noexcept
{
    std::fill(std::begin(resonatorRe), std::end(resonatorRe), 0.0);
    std::fill(std::begin(resonatorIm), std::end(resonatorIm), 0.0);
    std::fill(std::begin(lookaheadHistory), std::end(lookaheadHistory), 0.0);
    inputPrev2 = inputPrev1 = 0.0;
    energyState1 = energyState2 = 0.0;
    frameFraction = 0.0;
    bandCursor = 0;
    samplesToFrame = filterBank.frameLength;
    for (auto& band : bands)
        band.observation = band.synthState1 = band.synthState2 = 0.0;
    trackerQuietCount = 0;
    trackerHold = (int)(0.05 * sampleRate);
}

void SingingChannel::updateMapping() noexcept
{
    const double s = strength;
    const double q16 = power(1.0 - s, 16.0);
    const double amount = -800.0 * std::log10(1.0 - s);
    const double lift = 0.8 * std::clamp((fullStrength - s) / halfFullStrength, 0.0, 1.0);
    const double cap = std::clamp(amount / 10.0, 0.0, 1.0);
    const double k = 1.0 - power(10.0, -depth * (0.01 * amount + 1.0) / 800.0);
    for (int j = 0; j < numBands; ++j)
    {
        const double pb = bands[j].design.presenceBlend;
        double o = noiseShape[j];
        if (variantSelector == 1)
            o += lift * pb * std::max(0.0, 1.0 - o);
        const double q = 1.0 - power(q16 / (o * (1.0 - q16) + q16), 1.0 / 16.0);
        const double r = 0.1 * pb + 0.15;
        const double m = std::min((1.0 - 0.75 * pb) * (1.0 - q) * k * cap, 0.95 * q * (1.0 - r) / r);
        gainQuadratic[j] = m / (1.0 - r);
        gainLinear[j] = q - r * m / (1.0 - r);
    }
    mappingDirty = false;
}

void SingingChannel::analyzeSample(double d, const double* scale, double* powerSum, int index) noexcept
{
    for (int k = 0; k < numResonators; ++k)
    {
        const double re = resonatorRe[k], im = resonatorIm[k];
        const double pr = filterBank.poleRe[k], pi = filterBank.poleIm[k];
        resonatorRe[k] = d - (pr * re - pi * im);
        resonatorIm[k] = -(pr * im + pi * re);
    }
    for (int j = 0; j < numBands; ++j)
    {
        const double re = resonatorRe[j + 1] +
                          (weightPrevRe[j] * resonatorRe[j] - weightPrevIm[j] * resonatorIm[j]) +
                          (weightNextRe[j] * resonatorRe[j + 2] - weightNextIm[j] * resonatorIm[j + 2]);
        const double im = resonatorIm[j + 1] +
                          (weightPrevRe[j] * resonatorIm[j] + weightPrevIm[j] * resonatorRe[j]) +
                          (weightNextRe[j] * resonatorIm[j + 2] + weightNextIm[j] * resonatorRe[j + 2]);
        const double p = re * re + im * im;
        powerSum[j] += p;
        const double u = std::min(1.0, p * scale[j]) - 1.0;
        const double e = gainEnvelope[j], r = releaseCoefs[j];
        double next = std::max(e, u) * r + (1.0 - r) * u;
        if (j >= firstAttackBand)
            next -= std::max(0.0, u - e) * attackCoef;
        gainEnvelope[j] = next;
        const double m = 1.0 + next * (gainLinear[j] - next * gainQuadratic[j]);
        const double m2 = m * m;
        gainBuffer[j][index] = m2 * m2;
    }
}

void SingingChannel::synthesize(float* buffer, int count) noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[b];
        const double alpha = band.design.sectionA1, beta = band.design.sectionC;
        double a = band.synthState1, bb = band.synthState2;
        const double* gains = gainBuffer[b];
        for (int i = 0; i < count; ++i)
        {
            const double x = signal[i], g = gains[i];
            double y;
            if (band.design.sectionType == 1)
            {
                const double w = x - alpha * bb - beta * a;
                y = x + (g - 1.0) * (1.0 - beta) / 2.0 * (w - a);
                a = bb;
                bb = w;
            }
            else if (band.design.sectionType == 0)
            {
                const double c = (g - 1.0) * (1.0 + beta) / 2.0;
                const double e1 = x - beta * a;
                const double t = x + c * (a + e1);
                a = e1;
                const double e2 = t - beta * bb;
                y = t + c * (bb + e2);
                bb = e2;
            }
            else
            {
                const double c = (g - 1.0) * (1.0 - beta) / 2.0;
                const double e1 = x - beta * a;
                const double t = x + c * (e1 - a);
                a = e1;
                const double e2 = t - beta * bb;
                y = t + c * (e2 - bb);
                bb = e2;
            }
            signal[i] = y;
        }
        band.synthState1 = a;
        band.synthState2 = bb;
    }
    for (int i = 0; i < count; ++i)
        buffer[i] = (float)signal[i];
}

void SingingChannel::process(float* buffer, int count, double newStrength) noexcept
{
    const int lookahead = filterBank.lookahead;
    if (started && newStrength != strengthTarget)
    {
        strengthTarget = newStrength;
        rampCount = std::max(1, (int)(0.005 * sampleRate));
        strengthStep = (newStrength - strength) / rampCount;
    }

    std::copy(lookaheadHistory, lookaheadHistory + lookahead, signal);
    for (int i = 0; i < count; ++i)
        signal[lookahead + i] = std::abs(buffer[i]) <= 3.4028234663852886e38 ? (double)buffer[i] : 0.0;

    double scale[numBands], powerSum[numBands];
    for (int j = 0; j < numBands; ++j)
    {
        scale[j] = bands[j].design.powerNorm / (bands[j].noiseEstimate * bands[j].gainScale);
        powerSum[j] = 0.0;
    }
    double energy = 0.0;
    bool nonzero = false;

    if (mappingDirty)
        updateMapping();

    for (int i = 0; i < count; ++i)
    {
        if (rampCount > 0)
        {
            --rampCount;
            strength = rampCount == 0 ? strengthTarget : strength + strengthStep;
            updateMapping();
        }
        const double h = signal[lookahead + i];
        const double d = h - inputPrev2;
        nonzero |= h != 0.0;
        if (!learningComplete && learnedSeconds < 60.0 && h != 0.0)
            activity.push(h);

        const double y = energyB0 * h + energyState1;
        energyState1 = -2.0 * energyB0 * h - energyA1 * y + energyState2;
        energyState2 = energyB0 * h - energyA2 * y;
        energy += y * y;
        inputPrev2 = inputPrev1;
        inputPrev1 = h;

        analyzeSample(d, scale, powerSum, i);
    }

    synthesize(buffer, count);

    for (int j = 0; j < numBands; ++j)
        bands[j].lastGain = gainBuffer[j][count - 1];
    std::copy(signal + count, signal + count + lookahead, lookaheadHistory);

    learn(powerSum, count, energy, nonzero);

    if (!started)
    {
        mappingDirty = true;
        started = true;
        strength = strengthTarget = newStrength;
    }
}

void SingingChannel::learn(const double* powerSum, int count, double energy, bool nonzero) noexcept
{
    if (!nonzero)
    {
        for (auto& band : bands)
            band.pieceLevel = 0.0;
        return;
    }
    for (int j = 0; j < numBands; ++j)
    {
        auto& band = bands[j];
        band.observation = (band.observation + band.design.powerNorm * powerSum[j]) / count;
        band.pieceLevel = band.observation;
    }
    if (learningComplete)
    {
        for (auto& band : bands)
            band.observation = 1e-20;
        return;
    }

    frameFraction += (double)count / filterBank.frameLength;
    if (blendCountdown > 0)
        blendCountdown = std::max(0, blendCountdown - count);
    const int end = (int)std::round(std::min(1.0, frameFraction) * numBands);
    const bool quiet = energy / count < 1e-9;
    if (!quiet)
        learnedSeconds = std::min(60.0, learnedSeconds + count / sampleRate);

    double boost = 1.0;
    if (activity.activeSeconds < 20.0 && activity.noiseSeconds < 4.0 && activity.noiseLike &&
        activity.hold <= 0.0)
        boost = 1.0 + 31.0 * std::min(1.0, (4.0 - activity.noiseSeconds) / 3.0);

    for (int b = bandCursor; b < end; ++b)
    {
        auto& band = bands[b];
        band.steadyModel.update(band.observation, quiet, steadyRetention);
        double e = std::exp(band.steadyModel.logNoiseEstimate());
        if (learnedSeconds < 60.0)
        {
            band.quickModel.update(band.observation, quiet, std::exp(quickRetentionLog * boost));
            const double w = steadyBlendWeight(learnedSeconds);
            const double quick = std::exp(band.quickModel.logNoiseEstimate());
            e = std::exp((1.0 - w) * std::log(quick) + w * std::log(e));
        }
        if (blendCountdown > 0)
            e = band.blendOrigin + (e - band.blendOrigin) * (1.0 - (double)blendCountdown / blendLength);
        band.noiseEstimate = e;
        weightedFloor[b] = power(e * band.design.frequencyWeight, 0.7);
        band.gainScale = snrDivisor;
        band.observation = 1e-20;
    }

    frameFraction = std::fmod(frameFraction, 1.0);
    double floorSum = 0.0;
    for (double f : weightedFloor)
        floorSum += f;
    const double floorMean = floorSum / numBands;
    for (int j = 0; j < numBands; ++j)
        noiseShape[j] = weightedFloor[j] / floorMean;
    if (end > bandCursor)
        mappingDirty = true;
    bandCursor = end % numBands;

    if (learnedSeconds >= 3.2 && blendCountdown == 0)
        learningComplete = true;
}

} // namespace velsa
