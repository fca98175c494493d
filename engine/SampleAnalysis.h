#pragma once

#include "engine/SampleAnalysisScalar.h"

#include <immintrin.h>

namespace velsa
{

/** One sample of band analysis, four bands per AVX register: advances the resonators with the differenced
    input, forms each band's power, accumulates it into `bandPowerSum`, follows the band level against
    `bandNorm` and writes the band gains to row `sampleIndex` of the channel's gain buffer.

    `Singing` = false: the talk channel (62 resonators, 60 bands in 15 groups, a 1 ms rise through the
    per-band `attackCoef` in groups 12..14, a 0.25 ms gain smoother, gains in groups of four per row).
    `Singing` = true: the sing channel (42 resonators, 40 bands in 10 groups, a rise through the scalar
    `attackCoef` for bands 33..39, the gain curve applied directly, gains stored band by band).

    Same operations in the same order as the scalar loops, without fused multiply-add, so both paths give
    the same values. Only call it when the processor has AVX (velsa::cpu::active().avx). */
template <bool Singing, class Channel>
__attribute__((target("avx"))) inline void analyzeSampleAvx(Channel& channel, double input,
                                                            const double* bandNorm, double* bandPowerSum,
                                                            int sampleIndex) noexcept
{
    constexpr int bandGroups = Singing ? 10 : 15;
    constexpr int pairStart = 4 * bandGroups; // the last two resonators run as a pair
    constexpr int firstRiseBand = Singing ? 33 : 48;

    const auto& bank = channel.filterBank;
    double* zRe = channel.resonatorRe;
    double* zIm = channel.resonatorIm;
    const __m256d d4 = _mm256_set1_pd(input);
    const __m256d sign4 = _mm256_set1_pd(-0.0);

    // Resonators: z <- d - p z, one group ahead of the band sums that read it. The new states stay in
    // registers for the band sums: reloading them at offsets 1 and 2 right after the stores would defeat
    // store forwarding.
    const auto advance = [&](int g, __m256d& re, __m256d& im) __attribute__((always_inline, target("avx")))
    {
        const int j = 4 * g;
        if (g < bandGroups)
        {
            const __m256d pr = _mm256_loadu_pd(bank.poleRe + j);
            const __m256d pi = _mm256_loadu_pd(bank.poleIm + j);
            const __m256d zr = _mm256_loadu_pd(zRe + j);
            const __m256d zi = _mm256_loadu_pd(zIm + j);
            re = _mm256_sub_pd(d4, _mm256_sub_pd(_mm256_mul_pd(pr, zr), _mm256_mul_pd(pi, zi)));
            im = _mm256_xor_pd(_mm256_add_pd(_mm256_mul_pd(pr, zi), _mm256_mul_pd(pi, zr)), sign4);
            _mm256_storeu_pd(zRe + j, re);
            _mm256_storeu_pd(zIm + j, im);
            return;
        }
        // The last two resonators run as a pair.
        const __m128d d2 = _mm_set1_pd(input);
        const __m128d pr = _mm_loadu_pd(bank.poleRe + pairStart);
        const __m128d pi = _mm_loadu_pd(bank.poleIm + pairStart);
        const __m128d zr = _mm_loadu_pd(zRe + pairStart);
        const __m128d zi = _mm_loadu_pd(zIm + pairStart);
        const __m128d r = _mm_sub_pd(d2, _mm_sub_pd(_mm_mul_pd(pr, zr), _mm_mul_pd(pi, zi)));
        const __m128d i = _mm_xor_pd(_mm_add_pd(_mm_mul_pd(pr, zi), _mm_mul_pd(pi, zr)), _mm_set1_pd(-0.0));
        _mm_storeu_pd(zRe + pairStart, r);
        _mm_storeu_pd(zIm + pairStart, i);
        re = _mm256_insertf128_pd(_mm256_setzero_pd(), r, 0);
        im = _mm256_insertf128_pd(_mm256_setzero_pd(), i, 0);
    };

    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    __m256d currentRe, currentIm, nextRe, nextIm;
    advance(0, currentRe, currentIm);
#pragma GCC unroll 16
    for (int g = 0; g < bandGroups; ++g)
    {
        const int b = 4 * g;
        advance(g + 1, nextRe, nextIm);
        // y = z[b+1] + c z[b] + d z[b+2]; the shifted vectors come from two neighbouring groups.
        const __m256d z0r = currentRe, z0i = currentIm;
        const __m256d z2r = _mm256_permute2f128_pd(currentRe, nextRe, 0x21);
        const __m256d z2i = _mm256_permute2f128_pd(currentIm, nextIm, 0x21);
        const __m256d z1r = _mm256_shuffle_pd(z0r, z2r, 0x5);
        const __m256d z1i = _mm256_shuffle_pd(z0i, z2i, 0x5);
        const __m256d cr = _mm256_loadu_pd(channel.weightPrevRe + b);
        const __m256d ci = _mm256_loadu_pd(channel.weightPrevIm + b);
        const __m256d nr = _mm256_loadu_pd(channel.weightNextRe + b);
        const __m256d ni = _mm256_loadu_pd(channel.weightNextIm + b);
        const __m256d yr =
            _mm256_add_pd(_mm256_add_pd(z1r, _mm256_sub_pd(_mm256_mul_pd(cr, z0r), _mm256_mul_pd(ci, z0i))),
                          _mm256_sub_pd(_mm256_mul_pd(nr, z2r), _mm256_mul_pd(ni, z2i)));
        const __m256d yi =
            _mm256_add_pd(_mm256_add_pd(z1i, _mm256_add_pd(_mm256_mul_pd(cr, z0i), _mm256_mul_pd(ci, z0r))),
                          _mm256_add_pd(_mm256_mul_pd(nr, z2i), _mm256_mul_pd(ni, z2r)));
        const __m256d p = _mm256_add_pd(_mm256_mul_pd(yr, yr), _mm256_mul_pd(yi, yi));
        _mm256_storeu_pd(bandPowerSum + b, _mm256_add_pd(_mm256_loadu_pd(bandPowerSum + b), p));

        // min(x, 1) and max(u, A) in this operand order match std::min(1, x) and std::max(A, u).
        const __m256d u =
            _mm256_sub_pd(_mm256_min_pd(_mm256_mul_pd(p, _mm256_loadu_pd(bandNorm + b)), one), one);
        double* levelField;
        if constexpr (Singing)
            levelField = channel.gainEnvelope + b;
        else
            levelField = channel.levelState + b;
        const __m256d level = _mm256_loadu_pd(levelField);
        const __m256d release = _mm256_loadu_pd(channel.releaseCoefs + b);
        __m256d next = _mm256_add_pd(_mm256_mul_pd(release, _mm256_max_pd(u, level)),
                                     _mm256_mul_pd(_mm256_sub_pd(one, release), u));
        if (b + 3 >= firstRiseBand)
        {
            __m256d attack;
            if constexpr (Singing)
            {
                const double a = channel.attackCoef;
                attack = _mm256_setr_pd(b >= firstRiseBand ? a : 0.0, b + 1 >= firstRiseBand ? a : 0.0,
                                        b + 2 >= firstRiseBand ? a : 0.0, a);
            }
            else
                attack = _mm256_loadu_pd(channel.attackCoef + b);
            next = _mm256_sub_pd(next, _mm256_mul_pd(_mm256_max_pd(_mm256_sub_pd(u, level), zero), attack));
        }
        _mm256_storeu_pd(levelField, next);
        currentRe = nextRe;
        currentIm = nextIm;
    }

    // The gains in a second pass: one long chain per group would leave too few groups in flight.
#pragma GCC unroll 16
    for (int g = 0; g < bandGroups; ++g)
    {
        const int b = 4 * g;
        __m256d next;
        if constexpr (Singing)
            next = _mm256_loadu_pd(channel.gainEnvelope + b);
        else
            next = _mm256_loadu_pd(channel.levelState + b);
        const __m256d linear = _mm256_loadu_pd(channel.gainLinear + b);
        const __m256d quadratic = _mm256_loadu_pd(channel.gainQuadratic + b);
        if constexpr (Singing)
        {
            const __m256d m = _mm256_add_pd(
                one, _mm256_mul_pd(next, _mm256_sub_pd(linear, _mm256_mul_pd(next, quadratic))));
            const __m256d m2 = _mm256_mul_pd(m, m);
            const __m256d gain = _mm256_mul_pd(m2, m2);
            double lanes[4];
            _mm256_storeu_pd(lanes, gain);
            for (int i = 0; i < 4; ++i)
                channel.gainBuffer[b + i][sampleIndex] = lanes[i];
        }
        else
        {
            const __m256d m = _mm256_add_pd(
                _mm256_mul_pd(_mm256_sub_pd(linear, _mm256_mul_pd(quadratic, next)), next), one);
            const __m256d m2 = _mm256_mul_pd(m, m);
            const __m256d target = _mm256_mul_pd(m2, m2);
            const __m256d state = _mm256_loadu_pd(channel.gainState + b);
            const __m256d smoothed = _mm256_add_pd(
                state, _mm256_mul_pd(_mm256_sub_pd(target, state), _mm256_set1_pd(channel.gainSmoothing)));
            _mm256_storeu_pd(channel.gainState + b, smoothed);
            _mm256_storeu_pd(channel.gainBuffer[g][sampleIndex], smoothed);
        }
    }
}

/** The analysis of a whole piece: per sample the input side (nextAnalysisInput) and the band analysis,
    four bands per register when `Avx`. Inlined into its caller, which for `Avx` must itself be compiled
    with target("avx") and only run when the processor has AVX. */
template <bool Singing, bool Avx, class Channel>
[[gnu::always_inline]] inline void analyzePiece(Channel& channel, int count, bool feedActivity,
                                                const double* bandNorm, double* bandPowerSum, double& energy,
                                                bool& nonzero) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const double d = nextAnalysisInput(channel, k, feedActivity, energy, nonzero);
        if constexpr (Avx)
            analyzeSampleAvx<Singing, Channel>(channel, d, bandNorm, bandPowerSum, k);
        else
            analyzeSampleScalar<Singing, Channel>(channel, d, bandNorm, bandPowerSum, k);
    }
}

} // namespace velsa
