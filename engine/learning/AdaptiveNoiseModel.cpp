/*
 * Learns each band's noise level with a two-component mixture, one observation at a time. prepare
 * derives the constants from the gamma shape and must succeed before the first update. The
 * learning step itself lives in the kernel header, so the single-model update here and the vector
 * paths chosen by updateNoiseModels share one formula. The gamma-related functions at the end
 * supply the constants.
 */
#include "engine/learning/AdaptiveNoiseModel.h"
#include "engine/maths/ExpLog.h"
#include "engine/maths/LogGamma.h"
#include "engine/maths/Power.h"

#include "engine/learning/AdaptiveNoiseModelKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velsa
{
using namespace noisemodel;

bool AdaptiveNoiseModel::prepare(double k) noexcept
{
    // No gamma distribution has such a shape; digamma's upward recurrence would never end at -inf.
    if (!std::isfinite(k) || k <= 0.0)
        return false;
    shape = k;
    digammaShape = digamma(k);
    digammaThree = digamma(3.0);
    const double logGammaShape = bandLogGamma(k);
    negLogGammaShape = -logGammaShape;
    logGammaThree = bandLogGamma(3.0);
    logGammaShapePlusThree = bandLogGamma(k + 3.0);
    // Minus the log of the beta function B(k, 3), the constant term of the signal likelihood.
    logBetaNorm = logGammaShapePlusThree - logGammaShape - logGammaThree;
    meanCorrection = maths::log(k) - digammaShape;
    reset();
    return true;
}

void AdaptiveNoiseModel::reset() noexcept
{
    noiseLogMean = logStartNoise;
    signalLogMean = logStartSignal;
    // Each sum is start weight times start mean, here 0.005 x ln 1e-4 = -0.04605, so sum over
    // weight gives back the mean.
    noiseLogSum = noiseLogSumSmooth = startNoiseLogSum;
    signalLogSum = signalLogSumSmooth = startSignalLogSum;
    noiseWeight = noiseWeightSmooth = signalWeight = signalWeightSmooth = startWeight;
}

void AdaptiveNoiseModel::restartAt(double a) noexcept
{
    // Taking meanCorrection off makes logNoiseEstimate return exactly ln a, up to rounding.
    // restartWhere in the kernel does the same per lane, so the two must change together.
    noiseLogMean = maths::log(a) - meanCorrection;
    signalLogMean = noiseLogMean + logTen;
    noiseLogSum = noiseLogSumSmooth = startWeight * noiseLogMean;
    signalLogSum = signalLogSumSmooth = startWeight * signalLogMean;
    noiseWeight = noiseWeightSmooth = signalWeight = signalWeightSmooth = startWeight;
}

double AdaptiveNoiseModel::update(double a, bool quiet, double rho, bool noiseHeard) noexcept
{
    ModelLanes<double> m;
    // The copy relies on ModelLanes listing the fields in the same order as this class; the
    // kernel's static_assert checks only the size.
    std::memcpy(&m, this, sizeof m);
    const double total = updateLanes(m, a, quiet, rho, noiseHeard);
    std::memcpy(this, &m, sizeof m);
    return total;
}

void updateNoiseModels(cpu::Level level, AdaptiveNoiseModel* const* models, const double* observations,
                       int count, bool quiet, double retention, bool noiseHeard) noexcept
{
    // A group costs about what two scalar steps cost (most of it the slowest lane's loops), and four lanes
    // cost less than eight: one or two models step alone, up to four on four lanes.
    if (level == cpu::Level::avx512 && count > 4)
        return updateNoiseModelsAvx512(models, observations, count, quiet, retention, noiseHeard);
    // The pointers must be distinct: a lane group loads all its models before it stores any, so a
    // repeated model would lose a step.
    if (level != cpu::Level::scalar && count > 2)
        return updateNoiseModelsAvx(models, observations, count, quiet, retention, noiseHeard);
    for (int i = 0; i < count; ++i)
        models[i]->update(observations[i], quiet, retention, noiseHeard);
}

double steadyBlendWeight(double learnedSeconds) noexcept
{
    // 25 s gives t = 0.25 and a weight of 0.15625; 35 s gives 0.5.
    const double t = std::clamp((learnedSeconds - 10.0) / 50.0, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double regularizedGammaP(double s, double x, double logGammaS) noexcept
{
    return gammaP(s, x, logGammaS);
}

double bandLogGamma(double x) noexcept
{
    // Written as a negated range so that NaN also takes the general function.
    if (!(x >= 0.5 && x < 54.0))
        return maths::logGamma(x);
    // Shift up to z >= 15 with lnGamma(x) = lnGamma(x + n) - ln(x (x+1) ... (x+n-1)), then Stirling's series.
    double product = 1.0, z = x;
    // x = 0.5 takes 15 steps to z = 15.5; from x = 15 on there are none and the product stays 1.
    while (z < 15.0)
    {
        product *= z;
        z += 1.0;
    }
    const double r = 1.0 / z, r2 = r * r;
    const double series =
        r * (1.0 / 12.0 - r2 * (1.0 / 360.0 - r2 * (1.0 / 1260.0 - r2 * (1.0 / 1680.0 - r2 / 1188.0))));
    // The constant is half of ln(2 pi).
    return (z - 0.5) * maths::log(z) - z + 0.91893853320467274178 + series - maths::log(product);
}

double digamma(double x) noexcept
{
    double result = 0.0;
    // Uses psi(x) = psi(x + 1) - 1/x. For x = 3 it subtracts 1/3 + 1/4 + 1/5 and evaluates the
    // series at 6, giving about 0.9228.
    while (x < 6.0)
    {
        result -= 1.0 / x;
        x += 1.0;
    }
    const double r = 1.0 / x, r2 = r * r;
    const double series =
        r2 * (1.0 / 12.0 -
              r2 * (1.0 / 120.0 -
                    r2 * (1.0 / 252.0 -
                          r2 * (1.0 / 240.0 - r2 * (1.0 / 132.0 - r2 * (691.0 / 32760.0 - r2 / 12.0))))));
    return result + maths::log(x) - 0.5 * r - series;
}

} // namespace velsa
