#pragma once

#include "engine/CpuFeatures.h"
#include "engine/StateFields.h"

#include <cstring>

namespace velsa
{

/** Per-band noise model: a two-component mixture over the observed band power (noise, and a signal never
    weaker than the noise), learned by a recursive, exponentially weighted expectation-maximisation.
    Plain data: copied and compared bitwise; its learned values are stored and taken over, the constants
    come from preparation. */
struct AdaptiveNoiseModel
{
    /** Retention of the steady models: the weight of the past per update, e^-0.002 (2.5 s per stage at one
        update per 5 ms frame). */
    static constexpr double steadyRetention = 0.9980019986673331;

    // Constants of the band, rebuilt by prepare().
    double shape = 0.0;                  ///< gamma shape k: degrees of freedom of one observation
    double digammaShape = 0.0;           ///< psi(k)
    double digammaThree = 0.0;           ///< psi(3)
    double negLogGammaShape = 0.0;       ///< -lnGamma(k)
    double logBetaNorm = 0.0;            ///< lnGamma(k+3) - lnGamma(k) - lnGamma(3)
    double noiseLogMean = 0.0;           ///< mu0: E[ln a] of the noise component (re-estimated)
    double signalLogMean = 0.0;          ///< mu1: E[ln a] of the signal component before truncation
    double logGammaThree = 0.0;          ///< lnGamma(3)
    double logGammaShapePlusThree = 0.0; ///< lnGamma(k+3)
    double meanCorrection = 0.0;         ///< ln k - psi(k): from the log-mean to the log of the mean

    // Learned statistics.
    double noiseLogSum = 0.0;        ///< weighted sum of ln a for the noise component, first stage
    double noiseLogSumSmooth = 0.0;  ///< the same, second stage
    double signalLogSum = 0.0;       ///< weighted sum of ln a for the signal component, first stage
    double signalLogSumSmooth = 0.0; ///< the same, second stage
    double noiseWeight = 0.0;        ///< posterior weight of the noise component, first stage
    double noiseWeightSmooth = 0.0;  ///< second stage
    double signalWeight = 0.0;       ///< posterior weight of the signal component, first stage
    double signalWeightSmooth = 0.0; ///< second stage

    /** Builds the band constants for gamma shape `k` and resets the learned values. Returns false, leaving
        the model untouched, when `k` is not finite or not above 0 (no gamma distribution has that shape). */
    bool prepare(double k) noexcept;

    /** Returns the two log-means and the eight statistics to their start values; the constants stay. */
    void reset() noexcept;

    /** One learning step with the band power `observation` (clamped at 1e-300 before the logarithm).
        `quiet`: the input was near-silent, so the statistics only forget (and only once they carry more
        than 1/11 of weight). `retention` in (0, 1]: weight of the past per step; 1 keeps the statistics.
        `noiseHeard`: the channel's activity detector hears start-up noise now. A starved noise component
        first starts over at a non-quiet observation (see restartAt): one below its start weight while noise
        is heard, or one below 5 % of a signal component that has taken about 100 updates' worth of weight.
        Returns the total smoothed weight. */
    double update(double observation, bool quiet, double retention, bool noiseHeard) noexcept;

    /** Starts the statistics over at observation `a` > 0: the noise estimate equals `a`, the signal mean
        lies ln 10 above it, all weights at their start value. */
    void restartAt(double a) noexcept;

    /** ln of the noise estimate: noiseLogMean + meanCorrection. */
    double logNoiseEstimate() const noexcept { return noiseLogMean + meanCorrection; }

    /** Every field (engine/StateFields.h): the learned values in the order of the stored model record. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        for (double* constant : {&shape, &digammaShape, &digammaThree, &negLogGammaShape, &logBetaNorm})
            v(kept, *constant);
        v(learned, noiseLogMean, -1000.0, 1000.0);
        v(learned, signalLogMean, -1000.0, 1000.0);
        for (double* constant : {&logGammaThree, &logGammaShapePlusThree, &meanCorrection})
            v(kept, *constant);
        for (double* sum : {&noiseLogSum, &noiseLogSumSmooth, &signalLogSum, &signalLogSumSmooth})
            v(learned, *sum, -bound, bound);
        for (double* weight : {&noiseWeight, &noiseWeightSmooth, &signalWeight, &signalWeightSmooth})
            v(learned, *weight, 0.0, 1.0001);
    }

    /** True when every field has the same bits as in `other`. */
    bool sameBits(const AdaptiveNoiseModel& other) const noexcept
    {
        return std::memcmp(this, &other, sizeof(AdaptiveNoiseModel)) == 0;
    }
};

/** AdaptiveNoiseModel::update of `count` models, model i with `observations[i]` and the same `quiet`,
    `retention` and `noiseHeard`: on the AVX-512 path eight at a time (four for three or four models), on
    the AVX path four, one or two models alone; the same bits as one after another. */
void updateNoiseModels(cpu::Level level, AdaptiveNoiseModel* const* models, const double* observations,
                       int count, bool quiet, double retention, bool noiseHeard) noexcept;
void updateNoiseModelsAvx(AdaptiveNoiseModel* const* models, const double* observations, int count,
                          bool quiet, double retention, bool noiseHeard) noexcept;
void updateNoiseModelsAvx512(AdaptiveNoiseModel* const* models, const double* observations, int count,
                             bool quiet, double retention, bool noiseHeard) noexcept;

/** Weight of the steady model against the quick one after `learnedSeconds` of learning: 0 up to 10 s,
    1 from 60 s, a smoothstep between. */
double steadyBlendWeight(double learnedSeconds) noexcept;

/** Regularised lower incomplete gamma function P(s, x), given lnGamma(s), to about 1 % (series or
    continued fraction), with results below e^-40 (of P, or of 1 - P) held at e^-40.
    Returns x itself for x <= 0. */
double regularizedGammaP(double s, double x, double logGammaS) noexcept;

/** lnGamma(x) for x > 0, to double precision. */
double bandLogGamma(double x) noexcept;

/** The digamma function psi(x) for x > 0: upward recurrence to x >= 6, then the asymptotic series. */
double digamma(double x) noexcept;

} // namespace velsa
