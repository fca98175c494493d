#pragma once

#include "engine/StrengthRamp.h"

#include <algorithm>

namespace velsa
{

/** The input side of one analysis sample, the same in both channel kinds: moves the strength ramp on
    (rebuilding the gain shape), takes the delayed-buffer sample k, feeds the activity detector when
    `feedActivity` and the sample is not 0, adds the sample's high-passed energy to `energy` and returns
    the sample differenced over two samples, which puts the bands' zeros at DC and Nyquist. */
template <class Channel>
[[gnu::always_inline]] inline double nextAnalysisInput(Channel& channel, int k, bool feedActivity,
                                                       double& energy, bool& nonzero) noexcept
{
    if (channel.ramp.step())
        channel.updateMapping();
    const double x = channel.signal[channel.filterBank.lookahead + k];
    nonzero |= (x != 0.0);
    if (feedActivity && x != 0.0)
        channel.activity.push(x);

    return channel.conditioning.next(x, energy);
}

/** One sample of band analysis, band by band: the scalar form of analyzeSampleAvx with the same contract
    and the same operations in the same order. Advances the resonators with the differenced `input`, adds
    each band's power to `bandPowerSum`, follows the band level against `bandNorm` and writes the gains to
    row `sampleIndex` of the channel's gain buffer.

    `Singing` = false: the talk channel (62 resonators, 60 bands, a 1 ms rise through the per-band
    `attackCoef` from band 48, a 0.25 ms gain smoother). `Singing` = true: the sing channel (42
    resonators, 40 bands, a rise through the scalar `attackCoef` from band 33, the gain curve applied
    directly). */
template <bool Singing, class Channel>
inline void analyzeSampleScalar(Channel& channel, double input, const double* bandNorm, double* bandPowerSum,
                                int sampleIndex) noexcept
{
    constexpr int resonators = Singing ? 42 : 62;
    constexpr int bands = resonators - 2;
    constexpr int firstRiseBand = Singing ? 33 : 48;

    const double* pr = channel.filterBank.poleRe;
    const double* pi = channel.filterBank.poleIm;
    double* zRe = channel.resonatorRe;
    double* zIm = channel.resonatorIm;
    for (int j = 0; j < resonators; ++j)
    {
        const double zr = zRe[j], zi = zIm[j];
        zRe[j] = input - (pr[j] * zr - pi[j] * zi);
        zIm[j] = -(pr[j] * zi + pi[j] * zr);
    }
    for (int b = 0; b < bands; ++b)
    {
        const double* zr = zRe + b;
        const double* zi = zIm + b;
        const double yr = (zr[1] + (channel.weightPrevRe[b] * zr[0] - channel.weightPrevIm[b] * zi[0])) +
                          (channel.weightNextRe[b] * zr[2] - channel.weightNextIm[b] * zi[2]);
        const double yi = (zi[1] + (channel.weightPrevRe[b] * zi[0] + channel.weightPrevIm[b] * zr[0])) +
                          (channel.weightNextRe[b] * zi[2] + channel.weightNextIm[b] * zr[2]);
        const double p = yr * yr + yi * yi;
        bandPowerSum[b] += p;

        // Instant rise, exponential fall; the lowest bands rise through their attack coefficient.
        const double u = std::min(1.0, p * bandNorm[b]) - 1.0;
        double* level;
        if constexpr (Singing)
            level = channel.gainEnvelope;
        else
            level = channel.levelState;
        const double before = level[b];
        const double release = channel.releaseCoefs[b];
        double next = release * std::max(before, u) + (1.0 - release) * u;
        if (b >= firstRiseBand)
        {
            if constexpr (Singing)
                next -= std::max(0.0, u - before) * channel.attackCoef;
            else
                next -= std::max(0.0, u - before) * channel.attackCoef[b];
        }
        level[b] = next;

        if constexpr (Singing)
        {
            const double m = 1.0 + next * (channel.gainLinear[b] - next * channel.gainQuadratic[b]);
            const double m2 = m * m;
            channel.gainBuffer[b][sampleIndex] = m2 * m2;
        }
        else
        {
            const double m = (channel.gainLinear[b] - channel.gainQuadratic[b] * next) * next + 1.0;
            const double m2 = m * m;
            const double target = m2 * m2;
            channel.gainState[b] =
                channel.gainState[b] + (target - channel.gainState[b]) * channel.gainSmoothing;
            channel.gainBuffer[b >> 2][sampleIndex][b & 3] = channel.gainState[b];
        }
    }
}

} // namespace velsa
