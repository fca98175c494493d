#include "engine/learning/AdaptiveNoiseModel.h"
#include "engine/maths/ExpLog.h"
#include "engine/maths/LogGamma.h"
#include "engine/maths/Power.h"

#include <algorithm>
#include <cmath>

namespace velsa
{
namespace
{
constexpr double kLogStartNoise = -9.210340371976182;  // ln 1e-4
constexpr double kLogStartSignal = -6.907755278982139; // ln 1e-3
constexpr double kStartNoiseLogSum = -0.04605170185988092;
constexpr double kStartSignalLogSum = -0.03453877639491069;
constexpr double kStartWeight = 0.005;
constexpr double kMaxSeparation = 6.907755278982138; // ln 1000: the signal lies at most 30 dB above the noise
constexpr double kTenthLogTen = 0.02302585092994046; // 0.01 x ln 10
constexpr double kLogTen = 2.302585092994046;
constexpr double kTiny = 2.2250738585072014e-306;
constexpr double kHuge = 4.49423283715579e305;
} // namespace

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
    logBetaNorm = logGammaShapePlusThree - logGammaShape - logGammaThree;
    meanCorrection = maths::log(k) - digammaShape;
    reset();
    return true;
}

void AdaptiveNoiseModel::reset() noexcept
{
    noiseLogMean = kLogStartNoise;
    signalLogMean = kLogStartSignal;
    noiseLogSum = noiseLogSumSmooth = kStartNoiseLogSum;
    signalLogSum = signalLogSumSmooth = kStartSignalLogSum;
    noiseWeight = noiseWeightSmooth = signalWeight = signalWeightSmooth = kStartWeight;
}

void AdaptiveNoiseModel::restartAt(double a) noexcept
{
    noiseLogMean = maths::log(a) - meanCorrection;
    signalLogMean = noiseLogMean + kLogTen;
    noiseLogSum = noiseLogSumSmooth = kStartWeight * noiseLogMean;
    signalLogSum = signalLogSumSmooth = kStartWeight * signalLogMean;
    noiseWeight = noiseWeightSmooth = signalWeight = signalWeightSmooth = kStartWeight;
}

double AdaptiveNoiseModel::update(double a, bool quiet, double rho, bool noiseHeard) noexcept
{
    const double c = 1.0 - rho;
    if (quiet)
    {
        if (noiseWeightSmooth + signalWeightSmooth > 0.09090909090909091)
        {
            noiseLogSum = rho * noiseLogSum;
            signalLogSum = rho * signalLogSum;
            noiseWeight = rho * noiseWeight;
            signalWeight = rho * signalWeight;
            noiseLogSumSmooth = rho * noiseLogSumSmooth + c * noiseLogSum;
            signalLogSumSmooth = rho * signalLogSumSmooth + c * signalLogSum;
            noiseWeightSmooth = rho * noiseWeightSmooth + c * noiseWeight;
            signalWeightSmooth = rho * signalWeightSmooth + c * signalWeight;
        }
    }
    else
    {
        // A noise component starved at the fixed start level, which says nothing about how loud this
        // recording is, never recovers once its likelihood dies many deviations out. Loud steady noise
        // starves it for good; speech only for a moment, so start over only on noise the detector hears,
        // or once the signal component has taken about 100 updates' worth of weight and the noise almost
        // none. A restart sets the signal weight back to the start, so the second cannot fire again soon.
        if (rho < 1.0 && a > 1e-300 &&
            ((noiseHeard && noiseWeight < kStartWeight) ||
             (noiseWeight < 0.05 * signalWeight && signalWeight > 1.0 - maths::pow(rho, 100.0))))
            restartAt(a);

        // Likelihood ratio of the truncated gamma / inverse-gamma signal against the gamma noise.
        const double k = shape;
        const double logTheta0 = noiseLogMean - digammaShape;
        const double logD = signalLogMean + digammaThree - digammaShape;
        const double theta0 = maths::exp(logTheta0);
        const double scaleD = maths::exp(logD);
        const double ratio = scaleD / theta0;
        const double truncation = ratio >= 64.0 ? 1.0 : regularizedGammaP(3.0, ratio, logGammaThree);
        const double tail = regularizedGammaP(3.0 + k, (scaleD + a) / theta0, logGammaShapePlusThree);
        double j = maths::log((tail + 1e-100) / (truncation + 1e-100)) + logBetaNorm - k * logD -
                   (3.0 + k) * maths::log1p(a / scaleD) - (negLogGammaShape - k * logTheta0 - a / theta0);
        j = std::clamp(j, -40.0, 40.0);
        const double likelihood = maths::exp(j);
        const double noisePosterior = 1.0 / (1.0 + likelihood);
        const double signalPosterior = likelihood / (1.0 + likelihood);

        const double logA = maths::log(std::max(a, 1e-300));
        noiseLogSum = noisePosterior * logA * c + rho * noiseLogSum;
        signalLogSum = signalPosterior * logA * c + rho * signalLogSum;
        noiseWeight = noisePosterior * c + rho * noiseWeight;
        signalWeight = signalPosterior * c + rho * signalWeight;
        noiseLogSumSmooth = rho * noiseLogSumSmooth + c * noiseLogSum;
        signalLogSumSmooth = rho * signalLogSumSmooth + c * signalLogSum;
        noiseWeightSmooth = rho * noiseWeightSmooth + c * noiseWeight;
        signalWeightSmooth = rho * signalWeightSmooth + c * signalWeight;
    }

    // Re-estimate both log-means. A prior of weight 0.01 ties the signal mean to ln 10 above the noise mean;
    // a prior of weight eps pulls the noise mean towards ln 1e-4.
    const double wn = noiseWeightSmooth, ws = signalWeightSmooth;
    const double eps = (1.0 - wn - ws) * 1e-8;
    const double l = wn + 0.01 + eps;
    const double d = ws + 0.01;
    const double sn = noiseLogSumSmooth - kTenthLogTen - eps * 4.0 * kLogTen;
    const double ss = signalLogSumSmooth + kTenthLogTen;
    const double m = 1.0 / (d * l - 1e-4);
    const double mu0 = (d * sn + 0.01 * ss) * m;
    const double mu1 = (l * ss + 0.01 * sn) * m;

    // Shift both means against each other, each by the other component's weight, to the allowed separation.
    const double diff = mu1 - mu0;
    const double target = std::min(std::max(diff, 0.0), kMaxSeparation);
    const double total = wn + eps + ws;
    const double r = (target - diff) / total;
    noiseLogMean = mu0 - r * ws;
    signalLogMean = mu1 + r * (wn + eps);
    return total;
}

double steadyBlendWeight(double learnedSeconds) noexcept
{
    const double t = std::clamp((learnedSeconds - 10.0) / 50.0, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double regularizedGammaP(double s, double x, double logGammaS) noexcept
{
    if (x <= 0.0)
        return x;
    const double h = s * maths::log(x) - x - logGammaS;
    if (x < s + 1.0)
    {
        double term = 1.0 / s, sum = term, n = s;
        for (int i = 0; i < 100; ++i)
        {
            n += 1.0;
            term = term * x / n;
            sum += term;
            if (std::abs(term) < 0.01 * std::abs(sum))
                break;
        }
        return maths::exp(std::max(-40.0, maths::log(sum) + h));
    }

    // Continued fraction for Q = 1 - P, modified Lentz method.
    double b = x + 1.0 - s;
    double cTerm = kHuge;
    double dTerm = 1.0 / b;
    double f = dTerm;
    for (int i = 1; i <= 100; ++i)
    {
        const double an = i * (s - i);
        b += 2.0;
        cTerm = an / cTerm + b;
        const double denominator = dTerm * an + b;
        if (std::abs(denominator) < kTiny)
        {
            if (std::abs(cTerm) < kTiny)
                break;
            dTerm = kHuge;
        }
        else
        {
            if (std::abs(cTerm) < kTiny)
                cTerm = kTiny;
            dTerm = 1.0 / denominator;
        }
        f *= cTerm * dTerm;
        if (std::abs(cTerm * dTerm - 1.0) < 0.01)
            break;
    }
    return 1.0 - maths::exp(std::max(-40.0, maths::log(f) + h));
}

double bandLogGamma(double x) noexcept
{
    if (!(x >= 0.5 && x < 54.0))
        return maths::logGamma(x);
    // Shift up to z >= 15 with lnGamma(x) = lnGamma(x + n) - ln(x (x+1) ... (x+n-1)), then Stirling's series.
    double product = 1.0, z = x;
    while (z < 15.0)
    {
        product *= z;
        z += 1.0;
    }
    const double r = 1.0 / z, r2 = r * r;
    const double series =
        r * (1.0 / 12.0 - r2 * (1.0 / 360.0 - r2 * (1.0 / 1260.0 - r2 * (1.0 / 1680.0 - r2 / 1188.0))));
    return (z - 0.5) * maths::log(z) - z + 0.91893853320467274178 + series - maths::log(product);
}

double digamma(double x) noexcept
{
    double result = 0.0;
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
