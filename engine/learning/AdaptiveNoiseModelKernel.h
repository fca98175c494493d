#pragma once

// One learning step of the noise models written once over a lane type: double for one model
// (AdaptiveNoiseModel::update), Lanes4 and Lanes8 for four or eight models side by side (the bands whose
// turns fall in one piece). Each lane takes its own branches through masks: the quiet forgetting, the
// restart, the series or the continued fraction of the incomplete gamma function with its own stop, so
// every lane gives the bits the scalar step gives. Compiled for the vector target of the file that
// includes it: include it only after every header it needs (engine/Lanes.h, the maths headers,
// AdaptiveNoiseModel.h), inside the target region of AdaptiveNoiseModelAvx.cpp or
// AdaptiveNoiseModelAvx512.cpp, or in AdaptiveNoiseModel.cpp for the scalar step.

namespace velsa::noisemodel
{

constexpr double logStartNoise = -9.210340371976182;  // ln 1e-4
constexpr double logStartSignal = -6.907755278982139; // ln 1e-3
constexpr double startNoiseLogSum = -0.04605170185988092;
constexpr double startSignalLogSum = -0.03453877639491069;
constexpr double startWeight = 0.005;
constexpr double maxSeparation = 6.907755278982138; // ln 1000: the signal lies at most 30 dB above the noise
constexpr double tenthLogTen = 0.02302585092994046; // 0.01 x ln 10
constexpr double logTen = 2.302585092994046;
constexpr double tiny = 2.2250738585072014e-306;
constexpr double huge = 4.49423283715579e305;

/** std::max(a, b) and std::min(a, b) lane by lane, NaN and signed zeros as they treat them. */
template <class L> VELSA_LANES_INLINE L largerOf(L a, L b) noexcept
{
    return select(a < b, b, a);
}
template <class L> VELSA_LANES_INLINE L smallerOf(L a, L b) noexcept
{
    return select(b < a, b, a);
}

/** The fields of AdaptiveNoiseModel, in its order, one lane a model. */
template <class L> struct ModelLanes
{
    L shape, digammaShape, digammaThree, negLogGammaShape, logBetaNorm, noiseLogMean, signalLogMean,
        logGammaThree, logGammaShapePlusThree, meanCorrection, noiseLogSum, noiseLogSumSmooth, signalLogSum,
        signalLogSumSmooth, noiseWeight, noiseWeightSmooth, signalWeight, signalWeightSmooth;
};
static_assert(sizeof(ModelLanes<double>) == sizeof(AdaptiveNoiseModel));

/** regularizedGammaP lane by lane: each lane runs the series or the continued fraction, and stops, as the
    scalar function does; the loops run until the last lane has stopped. */
template <class L> VELSA_LANES_INLINE L gammaP(L s, L x, L logGammaS) noexcept
{
    // Every lane but those with x <= 0 runs one of the two loops (a NaN x the continued fraction).
    const MaskOf<L> live = either(x > 0.0, x != x);
    const L safeX = select(x <= 0.0, L(1.0), x);
    const L h = s * maths::log(safeX) - safeX - logGammaS;
    const MaskOf<L> bySeries = x < s + 1.0;

    // Series, in the lanes that take it.
    L term = 1.0 / s, sum = term, n = s;
    MaskOf<L> running = both(live, bySeries);
    for (int i = 0; i < 100 && anyOf(running); ++i)
    {
        n = select(running, n + 1.0, n);
        term = select(running, term * safeX / n, term);
        sum = select(running, sum + term, sum);
        running = bothNot(running, absolute(term) < 0.01 * absolute(sum));
    }

    // Continued fraction for Q = 1 - P, modified Lentz method, in the others.
    L b = safeX + 1.0 - s;
    L cTerm = huge;
    L dTerm = 1.0 / b;
    L f = dTerm;
    running = bothNot(live, bySeries);
    for (int i = 1; i <= 100 && anyOf(running); ++i)
    {
        const double id = i;
        const L an = id * (s - id);
        b = select(running, b + 2.0, b);
        const L c = an / cTerm + b;
        const L denominator = dTerm * an + b;
        const MaskOf<L> flat = absolute(denominator) < tiny, cTiny = absolute(c) < tiny;
        const MaskOf<L> stopped = both(running, both(flat, cTiny));
        running = bothNot(running, stopped);
        cTerm = select(running, select(flat, c, select(cTiny, L(tiny), c)), cTerm);
        dTerm = select(running, select(flat, L(huge), 1.0 / denominator), dTerm);
        f = select(running, f * (cTerm * dTerm), f);
        running = bothNot(running, absolute(cTerm * dTerm - 1.0) < 0.01);
    }

    // e^max(-40, ln(sum) + h) from the series, 1 - e^max(-40, ln(f) + h) from the fraction.
    const L tail = maths::exp(largerOf(L(-40.0), maths::log(select(bySeries, sum, f)) + h));
    return select(x <= 0.0, x, select(bySeries, tail, 1.0 - tail));
}

/** AdaptiveNoiseModel::restartAt in the lanes of `at`. */
template <class L> VELSA_LANES_INLINE void restartWhere(ModelLanes<L>& m, MaskOf<L> at, L a) noexcept
{
    const L noise = maths::log(select(at, a, L(1.0))) - m.meanCorrection;
    const L signal = noise + logTen;
    m.noiseLogMean = select(at, noise, m.noiseLogMean);
    m.signalLogMean = select(at, signal, m.signalLogMean);
    m.noiseLogSum = select(at, startWeight * noise, m.noiseLogSum);
    m.noiseLogSumSmooth = select(at, startWeight * noise, m.noiseLogSumSmooth);
    m.signalLogSum = select(at, startWeight * signal, m.signalLogSum);
    m.signalLogSumSmooth = select(at, startWeight * signal, m.signalLogSumSmooth);
    for (L* weight : {&m.noiseWeight, &m.noiseWeightSmooth, &m.signalWeight, &m.signalWeightSmooth})
        *weight = select(at, L(startWeight), *weight);
}

/** AdaptiveNoiseModel::update in every lane; returns the total smoothed weight. */
template <class L>
VELSA_LANES_INLINE L updateLanes(ModelLanes<L>& m, L a, bool quiet, double rho, bool noiseHeard) noexcept
{
    const double c = 1.0 - rho;
    if (quiet)
    {
        const MaskOf<L> forget = m.noiseWeightSmooth + m.signalWeightSmooth > 0.09090909090909091;
        const auto forgotten = [&](L value) { return select(forget, rho * value, value); };
        const auto smoothed = [&](L smooth, L value)
        { return select(forget, rho * smooth + c * value, smooth); };
        m.noiseLogSum = forgotten(m.noiseLogSum);
        m.signalLogSum = forgotten(m.signalLogSum);
        m.noiseWeight = forgotten(m.noiseWeight);
        m.signalWeight = forgotten(m.signalWeight);
        m.noiseLogSumSmooth = smoothed(m.noiseLogSumSmooth, m.noiseLogSum);
        m.signalLogSumSmooth = smoothed(m.signalLogSumSmooth, m.signalLogSum);
        m.noiseWeightSmooth = smoothed(m.noiseWeightSmooth, m.noiseWeight);
        m.signalWeightSmooth = smoothed(m.signalWeightSmooth, m.signalWeight);
    }
    else
    {
        // A noise component starved at the fixed start level, which says nothing about how loud this
        // recording is, never recovers once its likelihood dies many deviations out. Loud steady noise
        // starves it for good; speech only for a moment, so start over only on noise the detector hears,
        // or once the signal component has taken about 100 updates' worth of weight and the noise almost
        // none. A restart sets the signal weight back to the start, so the second cannot fire again soon.
        if (rho < 1.0)
        {
            const MaskOf<L> starved = m.noiseWeight < startWeight;
            // rho^100 only where it can matter, as the scalar condition's order would have it.
            const MaskOf<L> faint = m.noiseWeight < 0.05 * m.signalWeight;
            const MaskOf<L> outweighed =
                anyOf(faint) ? both(faint, m.signalWeight > 1.0 - maths::pow(rho, 100.0)) : faint;
            const MaskOf<L> restart = both(a > 1e-300, noiseHeard ? either(starved, outweighed) : outweighed);
            if (anyOf(restart))
                restartWhere(m, restart, a);
        }

        // Likelihood ratio of the truncated gamma / inverse-gamma signal against the gamma noise.
        const L k = m.shape;
        const L logTheta0 = m.noiseLogMean - m.digammaShape;
        const L logD = m.signalLogMean + m.digammaThree - m.digammaShape;
        const L theta0 = maths::exp(logTheta0);
        const L scaleD = maths::exp(logD);
        const L ratio = scaleD / theta0;
        const MaskOf<L> untruncated = ratio >= 64.0;
        L truncation = 1.0;
        if (anyOf(either(ratio < 64.0, ratio != ratio)))
            truncation = select(untruncated, L(1.0),
                                gammaP(L(3.0), select(untruncated, L(1.0), ratio), m.logGammaThree));
        const L tail = gammaP(3.0 + k, (scaleD + a) / theta0, m.logGammaShapePlusThree);
        L j = maths::log((tail + 1e-100) / (truncation + 1e-100)) + m.logBetaNorm - k * logD -
              (3.0 + k) * maths::log1p(a / scaleD) - (m.negLogGammaShape - k * logTheta0 - a / theta0);
        j = select(j < -40.0, L(-40.0), select(j > 40.0, L(40.0), j));
        const L likelihood = maths::exp(j);
        const L noisePosterior = 1.0 / (1.0 + likelihood);
        const L signalPosterior = likelihood / (1.0 + likelihood);

        const L logA = maths::log(largerOf(a, L(1e-300)));
        m.noiseLogSum = noisePosterior * logA * c + rho * m.noiseLogSum;
        m.signalLogSum = signalPosterior * logA * c + rho * m.signalLogSum;
        m.noiseWeight = noisePosterior * c + rho * m.noiseWeight;
        m.signalWeight = signalPosterior * c + rho * m.signalWeight;
        m.noiseLogSumSmooth = rho * m.noiseLogSumSmooth + c * m.noiseLogSum;
        m.signalLogSumSmooth = rho * m.signalLogSumSmooth + c * m.signalLogSum;
        m.noiseWeightSmooth = rho * m.noiseWeightSmooth + c * m.noiseWeight;
        m.signalWeightSmooth = rho * m.signalWeightSmooth + c * m.signalWeight;
    }

    // Re-estimate both log-means. A prior of weight 0.01 ties the signal mean to ln 10 above the noise mean;
    // a prior of weight eps pulls the noise mean towards ln 1e-4.
    const L wn = m.noiseWeightSmooth, ws = m.signalWeightSmooth;
    const L eps = (1.0 - wn - ws) * 1e-8;
    const L l = wn + 0.01 + eps;
    const L d = ws + 0.01;
    const L sn = m.noiseLogSumSmooth - tenthLogTen - eps * 4.0 * logTen;
    const L ss = m.signalLogSumSmooth + tenthLogTen;
    const L inverse = 1.0 / (d * l - 1e-4);
    const L mu0 = (d * sn + 0.01 * ss) * inverse;
    const L mu1 = (l * ss + 0.01 * sn) * inverse;

    // Shift both means against each other, each by the other component's weight, to the allowed separation.
    const L diff = mu1 - mu0;
    const L target = smallerOf(largerOf(diff, L(0.0)), L(maxSeparation));
    const L total = wn + eps + ws;
    const L r = (target - diff) / total;
    m.noiseLogMean = mu0 - r * ws;
    m.signalLogMean = mu1 + r * (wn + eps);
    return total;
}

/** Steps `count` models, L::lanes at a time: model i with observation `observations[i]`. The lanes past
    the last model repeat model 0 and are not stored. */
template <class L>
VELSA_LANES_INLINE void updateGroups(AdaptiveNoiseModel* const* models, const double* observations, int count,
                                     bool quiet, double rho, bool noiseHeard) noexcept
{
    constexpr int lanes = L::lanes;
    constexpr int fields = sizeof(AdaptiveNoiseModel) / sizeof(double);
    for (int first = 0; first < count; first += lanes)
    {
        const int n = count - first < lanes ? count - first : lanes;
        alignas(64) double columns[fields][lanes];
        alignas(64) double a[lanes];
        for (int i = 0; i < lanes; ++i)
        {
            const int from = first + (i < n ? i : 0);
            const double* model = reinterpret_cast<const double*>(models[from]);
            for (int f = 0; f < fields; ++f)
                columns[f][i] = model[f];
            a[i] = observations[from];
        }
        ModelLanes<L> m;
        L* mf = reinterpret_cast<L*>(&m);
        for (int f = 0; f < fields; ++f)
            mf[f] = L::load(columns[f]);
        updateLanes(m, L::load(a), quiet, rho, noiseHeard);
        for (int f = 0; f < fields; ++f)
            mf[f].store(columns[f]);
        for (int i = 0; i < n; ++i)
        {
            double* model = reinterpret_cast<double*>(models[first + i]);
            for (int f = 0; f < fields; ++f)
                model[f] = columns[f][i];
        }
    }
}

} // namespace velsa::noisemodel
