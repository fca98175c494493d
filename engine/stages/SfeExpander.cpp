#include "engine/stages/SfeExpander.h"
#include "engine/maths/Power.h"
#include "engine/maths/Trigonometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velsa
{
namespace
{
// e^-1 truncated to eleven digits; all four time constants use this same value.
constexpr double inverseE = 0.36787944117;
constexpr double sqrt2 = 1.4142135623730951;
constexpr double pi = 3.14159265358979323846;

float finiteOrZero(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

/** The feedback of a second-order Butterworth section by the bilinear transform with K = tan(pi fc / fs);
    returns 1 / a0 for the feed-forward coefficients. */
double setButterworthFeedback(SidechainFilter& filter, double k) noexcept
{
    const double n = 1.0 / (1.0 + sqrt2 * k + k * k);
    filter.a1 = (float)(2.0 * (k * k - 1.0) * n);
    filter.a2 = (float)((1.0 - sqrt2 * k + k * k) * n);
    return n;
}
} // namespace

SfeExpander::SfeExpander() noexcept
{
    prepare(48000.0);
}

bool SfeExpander::prepare(double rate) noexcept
{
    const double fs = std::isfinite(rate) ? std::clamp(rate, 8000.0, 384000.0) : 48000.0;
    sampleRate = fs;

    // 125.66... = 40 pi: the 40 Hz corner.
    double k = maths::tan(125.66370614359172 / fs);
    double n = setButterworthFeedback(highPass, k);
    highPass.b0 = (float)n;
    highPass.b1 = (float)(-2.0 * n);
    highPass.b2 = (float)n;

    const double fc = 0.49 * fs > 15000.0 ? 15000.0 : 0.49 * fs;
    k = maths::tan(pi * fc / fs);
    n = setButterworthFeedback(lowPass, k);
    lowPass.b0 = (float)(k * k * n);
    lowPass.b1 = (float)(2.0 * k * k * n);
    lowPass.b2 = (float)(k * k * n);

    envelopeAttack = (float)maths::pow(inverseE, 1.0 / (0.0001 * fs));
    envelopeRelease = (float)maths::pow(inverseE, 1.0 / (0.01 * fs));
    gainRise = (float)maths::pow(inverseE, 1.0 / (0.003 * fs));
    gainFall = (float)maths::pow(inverseE, 1.0 / (0.1 * fs));
    reset();
    return true;
}

void SfeExpander::reset() noexcept
{
    gain = 1.0f;
    envelope = 1e-5f;
    thresholdDb = -60.0f;
    lastThresholdDb = 1000.0f;
    lastDepthDb = 1000.0f;
    firstSample = true;
    highPass.clearState();
    lowPass.clearState();
}

void SfeExpander::processSample(const float* in, const float* side, int channels, float thresholdIn,
                                float rangeDb, float* out) noexcept
{
    const float t = std::isfinite(thresholdIn) ? std::clamp(thresholdIn, -60.0f, 0.0f) : -60.0f;
    float d;
    if (!std::isfinite(rangeDb) || rangeDb > 0.0f)
        d = 0.0f;
    else if (rangeDb < -60.0f)
        d = 60.0f;
    else
        d = -rangeDb;
    thresholdDb = t;

    if (t != lastThresholdDb || d != lastDepthDb)
    {
        thresholdPower = (float)maths::pow(10.0, (double)t * 5.0 * 0.05);
        floorBase = (float)maths::pow(10.0, (double)d * (-1.6666666666666667) * 0.05);
        lastThresholdDb = t;
        lastDepthDb = d;
    }
    if (firstSample)
    {
        firstSample = false;
        gain = floorBase;
    }

    const float s =
        channels >= 2 ? (finiteOrZero(side[0]) + finiteOrZero(side[1])) / 2.0f : finiteOrZero(side[0]);
    float z = lowPass.process(highPass.process(s));
    if (!std::isfinite(z))
    {
        // A huge finite input overflowed the detector; start it afresh rather than keep a NaN state.
        highPass.clearState();
        lowPass.clearState();
        z = 0.0f;
    }

    const float p = std::fabs(z) + 1e-5f;
    // Bounded so that a detector level near the float limit cannot become infinite.
    const float q = std::min(p * std::clamp(p / envelope, 1e-7f, 16.0f), FLT_MAX);
    const float c = q > envelope ? envelopeAttack : envelopeRelease;
    envelope = (envelope - q) * c + q;

    float g = 1.0f;
    if (floorBase != 1.0f)
    {
        const float e = envelope;
        const float e5 = e * e * e * e * e;
        // An envelope far above the threshold overflows e^5; the knee is then fully open.
        const float k = std::isinf(e5) ? 1.0f : e5 / (thresholdPower + e5);
        // In double through our own x^y, so that every platform's C library rounds the same; then to float.
        g = (float)maths::pow((double)(floorBase + k - floorBase * k), 0.6);
    }

    const float smoothed = g > gain ? (gain - g) * gainRise + g : std::max(gain * gainFall, g);

    if (d != 0.0f)
    {
        gain = smoothed;
        out[0] = smoothed * in[0];
        out[1] = channels >= 2 ? smoothed * in[1] : 0.0f;
    }
    else
    {
        gain = 1.0f;
        out[0] = in[0];
        out[1] = channels >= 2 ? in[1] : 0.0f;
    }
}

} // namespace velsa
