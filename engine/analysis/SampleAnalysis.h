#pragma once

#include "engine/BandChannel.h"
#include "engine/analysis/SampleAnalysisScalar.h"

#include <immintrin.h>

#include <concepts>

namespace velsa
{

/** One sample of band analysis, four bands per AVX register: advances the resonators of `analysis`
    (poles from `bank`) with the differenced input, forms each band's power, accumulates it into
    `bandPowerSum`, follows the band level against `bandNorm` and hands the gain curve's values to `stage`
    (TalkGainStage or SingGainStage) for row `sampleIndex`. The bands run in groups of four, the
    resonators in groups of four ahead of them and the last two as a pair.

    Same operations in the same order as analyzeSampleScalar, without fused multiply-add, so both paths
    give the same values. Only call it when the processor has AVX (velsa::cpu::active().avx). */
template <class Stage, int Slots, int Bands, int Resonators, class Design>
__attribute__((target("avx"))) inline void
analyzeSampleAvx(BandAnalysis<Slots, Bands>& analysis, const ResonatorBank<Resonators, Design>& bank,
                 const Stage& stage, double input, const double* bandNorm, double* bandPowerSum,
                 int sampleIndex) noexcept
{
    static_assert(Resonators == Bands + 2 && Bands % 4 == 0);
    constexpr int bandGroups = Bands / 4;
    constexpr int pairStart = 4 * bandGroups; // the last two resonators run as a pair
    constexpr int firstRiseBand = Stage::firstRiseBand;

    double* zRe = analysis.resonatorRe;
    double* zIm = analysis.resonatorIm;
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
        const __m256d cr = _mm256_loadu_pd(analysis.weightPrevRe + b);
        const __m256d ci = _mm256_loadu_pd(analysis.weightPrevIm + b);
        const __m256d nr = _mm256_loadu_pd(analysis.weightNextRe + b);
        const __m256d ni = _mm256_loadu_pd(analysis.weightNextIm + b);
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
        double* levelField = stage.level + b;
        const __m256d level = _mm256_loadu_pd(levelField);
        const __m256d release = _mm256_loadu_pd(analysis.releaseCoefs + b);
        __m256d next = _mm256_add_pd(_mm256_mul_pd(release, _mm256_max_pd(u, level)),
                                     _mm256_mul_pd(_mm256_sub_pd(one, release), u));
        if (b + 3 >= firstRiseBand)
            next = _mm256_sub_pd(next,
                                 _mm256_mul_pd(_mm256_max_pd(_mm256_sub_pd(u, level), zero), stage.rise4(b)));
        _mm256_storeu_pd(levelField, next);
        currentRe = nextRe;
        currentIm = nextIm;
    }

    // The gains in a second pass: one long chain per group would leave too few groups in flight.
#pragma GCC unroll 16
    for (int g = 0; g < bandGroups; ++g)
    {
        const int b = 4 * g;
        const __m256d next = _mm256_loadu_pd(stage.level + b);
        const __m256d linear = _mm256_loadu_pd(analysis.gainLinear + b);
        const __m256d quadratic = _mm256_loadu_pd(analysis.gainQuadratic + b);
        const __m256d m =
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(linear, _mm256_mul_pd(quadratic, next)), next), one);
        const __m256d m2 = _mm256_mul_pd(m, m);
        stage.store4(b, sampleIndex, _mm256_mul_pd(m2, m2));
    }
}

/** A channel kind the piece analysis runs: a BandChannel that names the gain stage its band analysis
    leaves its levels and gains with (gainStage) and rebuilds its gain curve (updateMapping). */
template <class Channel>
concept AnalysedChannel = std::derived_from<Channel, typename Channel::Shared> && requires(Channel& channel)
{
    channel.gainStage();
    channel.updateMapping();
};

namespace analysis
{
/** The body of analyzePiece, four bands per register when `Avx`; inlined into a caller that for `Avx` is
    itself compiled with target("avx"). */
template <bool Avx, AnalysedChannel Channel>
[[gnu::always_inline]] inline void runPiece(Channel& channel, int count, bool feedActivity,
                                            PieceSums<Channel::bandCount>& sums) noexcept
{
    const auto stage = channel.gainStage();
    const double* bandNorm = sums.bandNorm;
    double* bandPowerSum = sums.powerSum;
    double energy = sums.energy;
    bool nonzero = sums.nonzero;
    const double* delayed = channel.signal + channel.filterBank.lookahead;
    for (int k = 0; k < count; ++k)
    {
        if (channel.ramp.step())
            channel.updateMapping();
        const double x = delayed[k];
        nonzero |= (x != 0.0);
        if (feedActivity && x != 0.0)
            channel.activity.push(x);
        const double d = channel.conditioning.next(x, energy);
        if constexpr (Avx)
            analyzeSampleAvx(channel.analysis, channel.filterBank, stage, d, bandNorm, bandPowerSum, k);
        else
            analyzeSampleScalar(channel.analysis, channel.filterBank, stage, d, bandNorm, bandPowerSum, k);
    }
    sums.energy = energy;
    sums.nonzero = nonzero;
}

template <AnalysedChannel Channel>
__attribute__((target("avx"))) void runPieceAvx(Channel& channel, int count, bool feedActivity,
                                                PieceSums<Channel::bandCount>& sums) noexcept
{
    runPiece<true>(channel, count, feedActivity, sums);
}

/** The body of analyzePiece eight bands per AVX-512 register, with the gains written in the skewed
    layout. Defined for the two channel kinds in SampleAnalysisAvx512.cpp. */
template <AnalysedChannel Channel>
__attribute__((target("avx512f"))) void runPieceAvx512(Channel& channel, int count, bool feedActivity,
                                                       PieceSums<Channel::bandCount>& sums) noexcept;
} // namespace analysis

/** The analysis of a whole piece of `count` samples of `channel`, per sample: the strength ramp moves on
    (rebuilding the gain curve while it runs), the delayed sample feeds the detector when `feedActivity`
    and it is not 0, passes the input conditioning and then the band analysis, with the vector forms of
    `level` (at most what the processor has). `sums` holds the bands' normalisers and gathers their power,
    the piece's energy and whether any sample was not 0. The gain buffer takes the layout of the level. */
template <AnalysedChannel Channel>
void analyzePiece(Channel& channel, cpu::Level level, int count, bool feedActivity,
                  PieceSums<Channel::bandCount>& sums) noexcept
{
    if (level == cpu::Level::avx512)
    {
        analysis::runPieceAvx512(channel, count, feedActivity, sums);
        return;
    }
    channel.gainBuffer.skewed = false;
    if (level == cpu::Level::avx)
        analysis::runPieceAvx(channel, count, feedActivity, sums);
    else
        analysis::runPiece<false>(channel, count, feedActivity, sums);
}

} // namespace velsa
