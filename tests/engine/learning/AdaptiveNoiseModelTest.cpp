#include "engine/learning/AdaptiveNoiseModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <tuple>

using velsa::AdaptiveNoiseModel;

namespace
{
constexpr double kEulerGamma = 0.57721566490153286061;
constexpr double kLn1000 = 6.907755278982138;

AdaptiveNoiseModel preparedModel(double k)
{
    AdaptiveNoiseModel model;
    model.prepare(k);
    return model;
}

// ln P(s, x) of the exact incomplete gamma function, from long series / continued fractions.
double exactGammaP(double s, double x)
{
    const double h = s * std::log(x) - x - std::lgamma(s);
    if (x < s + 1.0)
    {
        double term = 1.0 / s, sum = term, n = s;
        while (term > 1e-18 * sum)
        {
            n += 1.0;
            term *= x / n;
            sum += term;
        }
        return std::exp(std::log(sum) + h);
    }
    double b = x + 1.0 - s, c = 1e300, d = 1.0 / b, f = d;
    for (int i = 1; i < 100000; ++i)
    {
        const double an = -i * (i - s);
        b += 2.0;
        d = 1.0 / (an * d + b);
        c = b + an / c;
        f *= c * d;
        if (std::abs(c * d - 1.0) < 1e-16)
            break;
    }
    return 1.0 - std::exp(std::log(f) + h);
}

// The log-means from the second-stage statistics, derived afresh: they minimise the weighted squared error
//   Wn (mu0 - Sn / Wn)^2 + Ws (mu1 - Ss / Ws)^2 + 0.01 (mu1 - mu0 - ln 10)^2 + eps (mu0 - ln 1e-4)^2,
// eps = (1 - Wn - Ws) 1e-8, then move apart or together, keeping the mean (Wn + eps) mu0 + Ws mu1, until
// their separation lies in [0, ln 1000].
struct LogMeans
{
    double noise, signal, totalWeight;
};

LogMeans reestimatedLogMeans(const AdaptiveNoiseModel& m)
{
    const double wn = m.noiseWeightSmooth, ws = m.signalWeightSmooth;
    const double sn = m.noiseLogSumSmooth, ss = m.signalLogSumSmooth;
    const double ln10 = std::log(10.0), eps = (1.0 - wn - ws) * 1e-8;
    // Normal equations of the error above: [p q; q r] (mu0, mu1) = (u, v), solved by Cramer's rule.
    const double p = wn + 0.01 + eps, q = -0.01, r = ws + 0.01;
    const double u = sn - 0.01 * ln10 + eps * std::log(1e-4), v = ss + 0.01 * ln10;
    const double det = p * r - q * q;
    const double mu0 = (u * r - q * v) / det, mu1 = (p * v - q * u) / det;

    const double total = wn + eps + ws;
    const double mean = ((wn + eps) * mu0 + ws * mu1) / total;
    const double separation = std::clamp(mu1 - mu0, 0.0, kLn1000);
    return {mean - ws / total * separation, mean + (wn + eps) / total * separation, total};
}

void expectReestimated(const AdaptiveNoiseModel& model, double returned, const char* where)
{
    const LogMeans expected = reestimatedLogMeans(model);
    EXPECT_NEAR(model.noiseLogMean, expected.noise, 1e-11) << where;
    EXPECT_NEAR(model.signalLogMean, expected.signal, 1e-11) << where;
    EXPECT_NEAR(returned, expected.totalWeight, 1e-15) << where;
}
} // namespace

TEST(Digamma, MatchesClosedForms)
{
    const double pi = std::numbers::pi, ln2 = std::numbers::ln2;
    const struct
    {
        double x, expected;
    } cases[] = {
        {1.0, -kEulerGamma},
        {0.5, -kEulerGamma - 2.0 * ln2},
        {0.25, -kEulerGamma - pi / 2.0 - 3.0 * ln2},
        {3.0, 1.5 - kEulerGamma},
        {10.0,
         1.0 + 1.0 / 2 + 1.0 / 3 + 1.0 / 4 + 1.0 / 5 + 1.0 / 6 + 1.0 / 7 + 1.0 / 8 + 1.0 / 9 - kEulerGamma},
        {1.0 / 3.0, -kEulerGamma - pi / (2.0 * std::sqrt(3.0)) - 1.5 * std::log(3.0)},
    };
    // Recurrence to x >= 6 and the series up to x^-14 leave about 1.3e-13: the next term, 0.44 / 6^16.
    for (const auto& c : cases)
        EXPECT_NEAR(velsa::digamma(c.x), c.expected, 2e-13) << "x = " << c.x;
    EXPECT_NEAR(velsa::digamma(3.0), 0.9227843351, 1e-10); // as published
}

TEST(BandLogGamma, MatchesTheLibraryAndFactorials)
{
    for (double x = 0.1; x < 80.0; x *= 1.013)
        EXPECT_NEAR(velsa::bandLogGamma(x), std::lgamma(x), 1e-13 * std::max(1.0, std::abs(std::lgamma(x))))
            << "x = " << x;
    EXPECT_NEAR(velsa::bandLogGamma(0.5), 0.5 * std::log(std::numbers::pi), 1e-14);
    double factorial = 1.0;
    for (int n = 1; n < 20; ++n)
    {
        EXPECT_NEAR(velsa::bandLogGamma(n + 1.0), std::log(factorial * n),
                    1e-13 * std::log(factorial * n + 2));
        factorial *= n;
    }
}

TEST(RegularizedGammaP, FollowsClosedFormsWithinItsOnePercentTolerance)
{
    // P(1, x) = 1 - e^-x, P(3, x) = 1 - e^-x (1 + x + x^2 / 2), P(1/2, x) = erf(sqrt x).
    for (double x = 0.02; x < 60.0; x *= 1.11)
    {
        const double closed[][2] = {{1.0, -std::expm1(-x)},
                                    {3.0, 1.0 - std::exp(-x) * (1.0 + x + 0.5 * x * x)},
                                    {0.5, std::erf(std::sqrt(x))}};
        for (const auto& [s, expected] : closed)
        {
            const double p = velsa::regularizedGammaP(s, x, std::lgamma(s));
            const double q = 1.0 - expected;
            // The series gives P to about 1 %, the continued fraction gives Q = 1 - P to about 1 %;
            // both are floored at e^-40.
            if (x < s + 1.0)
                EXPECT_NEAR(p, expected, 0.01 * expected + 1e-17) << "s = " << s << ", x = " << x;
            else
                EXPECT_NEAR(1.0 - p, q, 0.01 * q + 1e-17) << "s = " << s << ", x = " << x;
        }
    }
}

TEST(RegularizedGammaP, AgreesWithTheExactFunctionForBandShapes)
{
    // The series stops at a 1 % term, which leaves up to about 1.3 % of P; the continued fraction stops at a
    // 1 % step and lands well within 1 % of Q.
    for (double s : {3.86, 5.0, 11.9, 14.9})
        for (double x = 0.05; x < 70.0; x *= 1.2)
        {
            const double exact = exactGammaP(s, x);
            const double p = velsa::regularizedGammaP(s, x, std::lgamma(s));
            const double tolerance = x < s + 1.0 ? 0.02 * exact : 0.01 * (1.0 - exact);
            EXPECT_NEAR(p, exact, tolerance + 2e-17) << "s = " << s << ", x = " << x;
        }
}

TEST(RegularizedGammaP, HoldsTinyTailsAtTheFloorAndPassesNonPositiveArguments)
{
    const double floor = std::exp(-40.0);
    EXPECT_EQ(velsa::regularizedGammaP(3.0, 1e-9, std::log(2.0)), floor);
    EXPECT_EQ(velsa::regularizedGammaP(14.0, 0.01, std::lgamma(14.0)), floor);
    EXPECT_EQ(velsa::regularizedGammaP(3.0, 0.0, std::log(2.0)), 0.0);
    EXPECT_EQ(velsa::regularizedGammaP(3.0, -2.0, std::log(2.0)), -2.0);
    EXPECT_EQ(velsa::regularizedGammaP(3.0, 200.0, std::log(2.0)), 1.0);
}

TEST(AdaptiveNoiseModel, PreparationBuildsTheBandConstants)
{
    // k = 1: psi(1) = -gamma, lnGamma(1) = 0, lnGamma(4) - lnGamma(3) = ln 3.
    const AdaptiveNoiseModel one = preparedModel(1.0);
    EXPECT_NEAR(one.digammaShape, -kEulerGamma, 2e-13);
    EXPECT_NEAR(one.negLogGammaShape, 0.0, 1e-14);
    EXPECT_NEAR(one.logBetaNorm, std::log(3.0), 1e-14);
    EXPECT_NEAR(one.logGammaThree, std::log(2.0), 1e-14);
    EXPECT_NEAR(one.logGammaShapePlusThree, std::log(6.0), 1e-14);
    EXPECT_NEAR(one.meanCorrection, kEulerGamma, 2e-13);
    // The noise estimate k exp(mu0 - psi(k)) starts at 1e-4 e^gamma for k = 1.
    EXPECT_NEAR(std::exp(one.logNoiseEstimate()), 1e-4 * std::exp(kEulerGamma), 1e-16);

    const AdaptiveNoiseModel band = preparedModel(11.9);
    EXPECT_EQ(band.shape, 11.9);
    EXPECT_NEAR(band.digammaThree, 0.9227843351, 1e-10);
    EXPECT_NEAR(band.negLogGammaShape, -std::lgamma(11.9), 1e-12);
    EXPECT_EQ(band.noiseLogMean, -9.210340371976182);
    EXPECT_EQ(band.signalLogMean, -6.907755278982139);
    EXPECT_EQ(band.noiseLogSum, -0.04605170185988092);
    EXPECT_EQ(band.noiseLogSumSmooth, -0.04605170185988092);
    EXPECT_EQ(band.signalLogSum, -0.03453877639491069);
    EXPECT_EQ(band.signalLogSumSmooth, -0.03453877639491069);
    for (double w : {band.noiseWeight, band.noiseWeightSmooth, band.signalWeight, band.signalWeightSmooth})
        EXPECT_EQ(w, 0.005);
}

TEST(AdaptiveNoiseModel, PreparationRefusesShapesNoGammaDistributionHasAndKeepsTheModel)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double k : {0.0, -1.5, -inf, inf, std::nan("")})
    {
        AdaptiveNoiseModel model = preparedModel(4.2);
        model.update(3e-4, false, 0.9, false);
        const AdaptiveNoiseModel before = model;
        EXPECT_FALSE(model.prepare(k)) << "k = " << k;
        EXPECT_TRUE(model.sameBits(before)) << "k = " << k;
    }
    AdaptiveNoiseModel model;
    EXPECT_TRUE(model.prepare(1e-3));
    EXPECT_TRUE(model.prepare(2000.0));
}

TEST(AdaptiveNoiseModel, ResetRestoresLearnedValuesAndKeepsConstants)
{
    AdaptiveNoiseModel model = preparedModel(4.2);
    const AdaptiveNoiseModel fresh = model;
    for (int i = 0; i < 50; ++i)
        model.update(0.3 + 0.01 * i, false, std::exp(-0.016), false);
    EXPECT_FALSE(model.sameBits(fresh));
    model.reset();
    EXPECT_TRUE(model.sameBits(fresh));
}

TEST(AdaptiveNoiseModel, PosteriorMatchesTheMixtureIntegratedNumerically)
{
    // The signal likelihood integrates Gamma(a; k, theta) against an inverse-gamma(3, D) prior on theta,
    // truncated to theta >= theta0; the noise likelihood is Gamma(a; k, theta0).
    const double k = 5.3;
    AdaptiveNoiseModel model = preparedModel(k);
    model.noiseLogMean = std::log(2e-4);
    model.signalLogMean = std::log(2e-3);
    const double theta0 = std::exp(model.noiseLogMean - model.digammaShape);
    const double scaleD = std::exp(model.signalLogMean + model.digammaThree - model.digammaShape);
    const double logGammaK = std::lgamma(k);
    auto gammaPdf = [&](double a, double theta)
    { return std::exp((k - 1.0) * std::log(a) - a / theta - k * std::log(theta) - logGammaK); };

    for (double a : {1e-4, 2e-4, 4e-4, 8e-4, 1.6e-3})
    {
        double signal = 0.0, mass = 0.0;
        const double lo = std::log(theta0), hi = std::log(theta0) + 25.0;
        const int steps = 200000;
        for (int i = 0; i < steps; ++i)
        {
            const double theta = std::exp(lo + (i + 0.5) * (hi - lo) / steps);
            const double prior =
                std::pow(scaleD, 3.0) / 2.0 * std::pow(theta, -4.0) * std::exp(-scaleD / theta);
            const double w = prior * theta * (hi - lo) / steps; // d theta = theta d ln theta
            signal += gammaPdf(a, theta) * w;
            mass += w;
        }
        const double ratio = (signal / mass) / gammaPdf(a, theta0);
        const double expectedNoise = 1.0 / (1.0 + ratio);

        AdaptiveNoiseModel stepped = model;
        const double rho = 0.9;
        stepped.update(a, false, rho, false);
        const double noisePosterior = (stepped.noiseWeight - rho * model.noiseWeight) / (1.0 - rho);
        // The incomplete gamma ratios are good to about 1 %, so the likelihood ratio to about 2 %.
        EXPECT_NEAR(noisePosterior, expectedNoise, 0.02 * expectedNoise * (1.0 - expectedNoise) + 1e-12)
            << "a = " << a;
    }
}

TEST(AdaptiveNoiseModel, LogMeansAreTheDoublyPenalisedFitOfTheSmoothedStatisticsWithinThirtyDecibels)
{
    // Statistics set directly; retention 1 keeps them, so only the re-estimation acts.
    struct Case
    {
        double noiseWeight, signalWeight, noiseLog, signalLog; ///< weights and mean ln a per component
        const char* what;
    };
    const Case cases[] = {
        {0.6, 0.3, std::log(2e-4), std::log(4e-3), "separation inside the range"},
        {0.5, 0.4, std::log(1e-3), std::log(1e-5), "signal fit below the noise: separation raised to 0"},
        {0.7, 0.2, std::log(1e-6), std::log(1e2), "separation beyond ln 1000: lowered to it"},
        {0.005, 0.005, std::log(1e-4), std::log(1e-3), "the start values"},
        {0.0, 0.0, 0.0, 0.0, "no weight: the priors alone"},
        {0.98, 0.0, std::log(3e-5), 0.0, "noise only"},
    };
    for (const Case& c : cases)
    {
        AdaptiveNoiseModel model = preparedModel(5.5);
        model.noiseWeightSmooth = c.noiseWeight;
        model.signalWeightSmooth = c.signalWeight;
        model.noiseLogSumSmooth = c.noiseWeight * c.noiseLog;
        model.signalLogSumSmooth = c.signalWeight * c.signalLog;
        const double returned = model.update(1e-3, false, 1.0, false);
        expectReestimated(model, returned, c.what);
    }

    // Learning steps on noise with bursts of a loud signal: every step ends with the re-estimate of the
    // statistics it just updated.
    AdaptiveNoiseModel model = preparedModel(11.9);
    std::mt19937 rng(3);
    std::gamma_distribution<double> noise(11.9, 2e-4 / 11.9);
    for (int i = 0; i < 600; ++i)
    {
        const double a = (i / 50) % 3 == 2 ? 1e4 * noise(rng) : noise(rng);
        const double returned = model.update(a, false, std::exp(-0.016), false);
        expectReestimated(model, returned, "learning step");
    }
}

TEST(AdaptiveNoiseModel, QuietStepsStillReestimateTheLogMeansFromTheStatistics)
{
    // Log-means overwritten before the quiet step: only the re-estimation can bring them back.
    AdaptiveNoiseModel fresh = preparedModel(3.0);
    fresh.noiseLogMean = fresh.signalLogMean = 0.0;
    double returned = fresh.update(7.0, true, 0.5, false);
    expectReestimated(fresh, returned, "quiet step, statistics too light to forget");
    EXPECT_LT(fresh.noiseLogMean, -9.0);

    AdaptiveNoiseModel learned = preparedModel(3.0);
    std::mt19937 rng(5);
    std::gamma_distribution<double> noise(3.0, 1e-5 / 3.0);
    for (int i = 0; i < 400; ++i)
        learned.update(i % 7 == 0 ? 500.0 * noise(rng) : noise(rng), false, std::exp(-0.016), false);
    ASSERT_GT(learned.noiseWeightSmooth + learned.signalWeightSmooth, 1.0 / 11.0);
    for (int i = 0; i < 5; ++i)
    {
        const double before = learned.noiseWeightSmooth;
        learned.noiseLogMean = learned.signalLogMean = 1.0;
        returned = learned.update(0.0, true, 0.8, false);
        EXPECT_LT(learned.noiseWeightSmooth, before);
        expectReestimated(learned, returned, "quiet step that forgets");
    }
}

TEST(AdaptiveNoiseModel, SeparationOfLogMeansStaysWithinThirtyDecibels)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> logLevel(std::log(1e-14), std::log(1e6));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double k : {11.9, 3.0, 0.86})
        for (double rho : {AdaptiveNoiseModel::steadyRetention, std::exp(-0.016), 0.5})
        {
            AdaptiveNoiseModel model = preparedModel(k);
            for (int i = 0; i < 3000; ++i)
            {
                const double a = unit(rng) < 0.05 ? 0.0 : std::exp(logLevel(rng));
                model.update(a, unit(rng) < 0.1, rho, false);
                const double separation = model.signalLogMean - model.noiseLogMean;
                ASSERT_GE(separation, -1e-9) << "k = " << k << ", step " << i;
                ASSERT_LE(separation, kLn1000 + 1e-9) << "k = " << k << ", step " << i;
                ASSERT_TRUE(std::isfinite(model.noiseLogMean) && std::isfinite(model.signalLogMean));
            }
        }
}

TEST(AdaptiveNoiseModel, FullRetentionKeepsStatisticsWhateverTheObservation)
{
    AdaptiveNoiseModel model = preparedModel(6.0);
    for (int i = 0; i < 40; ++i)
        model.update(1e-3 * (1 + i % 5), false, std::exp(-0.016), false);
    const AdaptiveNoiseModel before = model;
    AdaptiveNoiseModel a = model, b = model;
    a.update(1e-9, false, 1.0, false);
    b.update(1e3, false, 1.0, false);
    for (const AdaptiveNoiseModel* m : {&a, &b})
    {
        EXPECT_EQ(m->noiseLogSum, before.noiseLogSum);
        EXPECT_EQ(m->noiseLogSumSmooth, before.noiseLogSumSmooth);
        EXPECT_EQ(m->signalLogSum, before.signalLogSum);
        EXPECT_EQ(m->signalLogSumSmooth, before.signalLogSumSmooth);
        EXPECT_EQ(m->noiseWeight, before.noiseWeight);
        EXPECT_EQ(m->noiseWeightSmooth, before.noiseWeightSmooth);
        EXPECT_EQ(m->signalWeight, before.signalWeight);
        EXPECT_EQ(m->signalWeightSmooth, before.signalWeightSmooth);
    }
    EXPECT_TRUE(a.sameBits(b));
}

TEST(AdaptiveNoiseModel, QuietStepsForgetOnlyOnceEnoughWeightWasLearned)
{
    // Fresh statistics carry 0.01 of weight (at most 1/11): a quiet step changes none of them.
    AdaptiveNoiseModel fresh = preparedModel(3.0);
    AdaptiveNoiseModel quiet = fresh;
    quiet.update(5.0, true, 0.5, false);
    EXPECT_EQ(quiet.noiseLogSum, fresh.noiseLogSum);
    EXPECT_EQ(quiet.noiseWeightSmooth, fresh.noiseWeightSmooth);
    EXPECT_EQ(quiet.signalWeight, fresh.signalWeight);
    EXPECT_EQ(quiet.signalLogSumSmooth, fresh.signalLogSumSmooth);

    AdaptiveNoiseModel learned = preparedModel(3.0);
    for (int i = 0; i < 400; ++i)
        learned.update(2e-4, false, std::exp(-0.016), false);
    ASSERT_GT(learned.noiseWeightSmooth + learned.signalWeightSmooth, 1.0 / 11.0);
    AdaptiveNoiseModel forgot = learned;
    const double rho = 0.8;
    forgot.update(123.0, true, rho, false);
    EXPECT_DOUBLE_EQ(forgot.noiseWeight, rho * learned.noiseWeight);
    EXPECT_DOUBLE_EQ(forgot.signalLogSum, rho * learned.signalLogSum);
    EXPECT_DOUBLE_EQ(forgot.noiseWeightSmooth,
                     rho * learned.noiseWeightSmooth + (1.0 - rho) * rho * learned.noiseWeight);
}

TEST(AdaptiveNoiseModel, ZeroObservationCountsAsTheSmallestPower)
{
    AdaptiveNoiseModel zero = preparedModel(2.0), tiny = preparedModel(2.0);
    zero.update(0.0, false, 0.9, false);
    tiny.update(1e-300, false, 0.9, false);
    EXPECT_TRUE(zero.sameBits(tiny));
    EXPECT_TRUE(std::isfinite(zero.noiseLogMean));
}

TEST(AdaptiveNoiseModel, LearnsStationaryNoiseNearItsMeanAndScalesWithIt)
{
    // Gamma-distributed observations of the band's shape, from far below to far above the start level:
    // the estimate lands a little under the mean (the upper tail is credited to the signal component) and
    // scales with it, so what is learned does not depend on how loud the recording is.
    for (double k : {11.9, 3.0, 0.86})
    {
        double ratio[4];
        const double means[4] = {1e-4, 1e-7, 1e-1, 1e3};
        for (int m = 0; m < 4; ++m)
        {
            AdaptiveNoiseModel model = preparedModel(k);
            std::mt19937 rng(11);
            std::gamma_distribution<double> noise(k, means[m] / k);
            for (int i = 0; i < 2000; ++i)
                model.update(noise(rng), false, std::exp(-0.016), false);
            for (int i = 0; i < 2000; ++i)
                model.update(noise(rng), false, AdaptiveNoiseModel::steadyRetention, false);
            ratio[m] = std::exp(model.logNoiseEstimate()) / means[m];
        }
        EXPECT_GT(ratio[0], 0.6) << "k = " << k;
        EXPECT_LT(ratio[0], 1.05) << "k = " << k;
        for (int m = 1; m < 4; ++m)
            EXPECT_NEAR(ratio[m], ratio[0], 0.01 * ratio[0]) << "k = " << k << ", mean " << means[m];
    }
}

TEST(AdaptiveNoiseModel, AStarvedNoiseComponentStartsOverOnHeardNoiseOrWhenItStaysStarved)
{
    // Noise 40 dB above the start level: the first update runs from the start values and gives the noise
    // component nothing; the second, with the detector hearing noise, finds it starved and starts over at
    // the observation.
    const double loud = 1.0, rho = AdaptiveNoiseModel::steadyRetention;
    const double startEstimateLimit = std::log(1e-3);
    AdaptiveNoiseModel model = preparedModel(11.9);
    model.update(loud, false, rho, true);
    EXPECT_LT(model.logNoiseEstimate(), startEstimateLimit);
    ASSERT_LT(model.noiseWeight, 0.005);

    // Not on a quiet step, without forgetting, on a zero observation, or without the verdict.
    for (auto [a, quiet, retention, heard] :
         {std::tuple{loud, true, 0.99, true}, std::tuple{loud, false, 1.0, true},
          std::tuple{0.0, false, 0.99, true}, std::tuple{loud, false, rho, false}})
    {
        AdaptiveNoiseModel kept = model;
        kept.update(a, quiet, retention, heard);
        EXPECT_LT(kept.logNoiseEstimate(), startEstimateLimit) << a << " " << quiet << " " << retention;
    }

    AdaptiveNoiseModel restarted = model;
    restarted.update(loud, false, rho, true);
    EXPECT_NEAR(restarted.logNoiseEstimate(), std::log(loud), std::log(2.0));
    EXPECT_GT(restarted.noiseWeight, 0.005);

    // Without the verdict the loud observations all go to the signal, whose weight after n updates is
    // 1 - 0.995 rho^n. It first exceeds 1 - rho^100 after n = 98 (rho^-2.5 = 1/0.995), so the 99th update
    // starts over, and its noise estimate is then the observation's.
    AdaptiveNoiseModel unheard = preparedModel(11.9);
    int restartedAt = 0;
    for (int n = 1; n <= 200 && restartedAt == 0; ++n)
    {
        unheard.update(loud, false, rho, false);
        if (unheard.logNoiseEstimate() > std::log(loud / 2.0))
            restartedAt = n;
    }
    EXPECT_EQ(restartedAt, 99);
    // The restart took the signal weight back to its start, so the starved clause stays off for a while.
    EXPECT_LT(unheard.signalWeight, 0.01);

    // Loud first observations and then noise at the start level: the noise component takes weight again
    // without a restart, which would have set the signal weight back below rho times its last value.
    std::mt19937 rng(4);
    std::gamma_distribution<double> startNoise(11.9, 1e-4 / 11.9);
    AdaptiveNoiseModel recovers = preparedModel(11.9);
    for (int n = 0; n < 5; ++n)
        recovers.update(loud, false, rho, false);
    for (int n = 0; n < 1000; ++n)
    {
        const AdaptiveNoiseModel before = recovers;
        recovers.update(startNoise(rng), false, rho, false);
        ASSERT_GE(recovers.signalWeight, rho * before.signalWeight) << "update " << n;
    }
    EXPECT_GT(recovers.noiseWeight, 10.0 * recovers.signalWeight);
    EXPECT_NEAR(recovers.logNoiseEstimate(), std::log(1e-4), std::log(2.0));

    // A model that has learned its noise keeps it through a long loud stretch rather than start over, with
    // the detector's verdict or without it.
    for (bool heard : {false, true})
    {
        AdaptiveNoiseModel learned = preparedModel(11.9);
        std::gamma_distribution<double> noise(11.9, 1e-5 / 11.9);
        for (int i = 0; i < 600; ++i)
            learned.update(noise(rng), false, rho, heard);
        const double before = learned.logNoiseEstimate();
        for (int i = 0; i < 600; ++i) // 3 s of a signal 20 dB above the noise
            learned.update(1e2 * noise(rng), false, rho, heard);
        EXPECT_NEAR(learned.logNoiseEstimate(), before, std::log(2.0)) << "heard " << heard;
    }
}

TEST(SteadyBlendWeight, IsASmoothstepFromTenToSixtySeconds)
{
    EXPECT_EQ(velsa::steadyBlendWeight(0.0), 0.0);
    EXPECT_EQ(velsa::steadyBlendWeight(10.0), 0.0);
    EXPECT_DOUBLE_EQ(velsa::steadyBlendWeight(35.0), 0.5);
    EXPECT_DOUBLE_EQ(velsa::steadyBlendWeight(20.0), 0.04 * 3.0 - 0.008 * 2.0);
    EXPECT_EQ(velsa::steadyBlendWeight(60.0), 1.0);
    EXPECT_EQ(velsa::steadyBlendWeight(75.0), 1.0);
}
