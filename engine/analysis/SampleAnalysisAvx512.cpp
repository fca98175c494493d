#include "engine/analysis/SampleAnalysis.h"

#include "engine/SingingChannel.h"
#include "engine/VoiceChannel.h"

#include <immintrin.h>

#include <type_traits>

// The 8-lane analysis, compiled here only, where the engine's flags keep multiplications and additions
// apart (no fused multiply-add): AVX-512 would allow fusing them and the results would differ from the
// other paths.

namespace velsa::analysis
{
namespace
{
#define VELSA_AVX512 [[gnu::always_inline]] __attribute__((target("avx512f"))) inline

constexpr int lanes = 8;

/** The lanes of group `g` that hold one of `n` values. */
constexpr __mmask8 lanesHolding(int g, int n) noexcept
{
    const int left = n - lanes * g;
    return left >= lanes ? 0xFF : left <= 0 ? 0 : static_cast<__mmask8>((1 << left) - 1);
}

/** Group `g` of an array of `n` values, lanes past the end read as 0. */
VELSA_AVX512 __m512d loadGroup(const double* values, int g, int n) noexcept
{
    const __mmask8 held = lanesHolding(g, n);
    return held == 0xFF ? _mm512_loadu_pd(values + lanes * g)
                        : _mm512_maskz_loadu_pd(held, values + lanes * g);
}

/** Stores group `g` of an array of `n` values, nothing past the end. */
VELSA_AVX512 void storeGroup(double* values, int g, int n, __m512d v) noexcept
{
    const __mmask8 held = lanesHolding(g, n);
    if (held == 0xFF)
        _mm512_storeu_pd(values + lanes * g, v);
    else
        _mm512_mask_storeu_pd(values + lanes * g, held, v);
}

// GCC 12 takes the undefined pass-through operand of the unmasked alignr for an uninitialised read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

/** (self[n], ..., self[7], next[0], ..., next[n - 1]): the eight values from lane n of `self` on. */
template <int N> VELSA_AVX512 __m512d shiftedIn(__m512d self, __m512d next) noexcept
{
    return _mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(next), _mm512_castpd_si512(self), N));
}

VELSA_AVX512 __m512d negate(__m512d v) noexcept
{
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(INT64_MIN)));
}

/** Where the two channel kinds differ in the 8-lane analysis: the rise coefficients of a group, the step
    from the gain curve's value to the band gain, and the state that step keeps. */
template <class Stage> struct Lanes8Stage;

/** Talk: per-band rise coefficients; the band gain is the curve's value through the one-pole smoother,
    whose state is the band's previous gain. */
template <> struct Lanes8Stage<TalkGainStage>
{
    static constexpr int firstRiseBand = TalkGainStage::firstRiseBand;
    static constexpr bool smooths = true;
    const TalkGainStage& stage;

    double* smoothed() const noexcept { return stage.smoothed; }
    VELSA_AVX512 __m512d rise(int g) const noexcept
    {
        return loadGroup(stage.attack, g, VoiceChannel::bandCount);
    }
    VELSA_AVX512 __m512d gain(__m512d target, __m512d previous) const noexcept
    {
        return _mm512_add_pd(previous,
                             _mm512_mul_pd(_mm512_sub_pd(target, previous), _mm512_set1_pd(stage.smoothing)));
    }
};

/** Sing: one rise coefficient in the lowest bands; the band gain is the curve's value. */
template <> struct Lanes8Stage<SingGainStage>
{
    static constexpr int firstRiseBand = SingGainStage::firstRiseBand;
    static constexpr bool smooths = false;
    const SingGainStage& stage;

    double* smoothed() const noexcept { return nullptr; }
    VELSA_AVX512 __m512d rise(int g) const noexcept
    {
        const int first = firstRiseBand - lanes * g;
        const __mmask8 rising = first <= 0 ? 0xFF : static_cast<__mmask8>(0xFF << first);
        return _mm512_maskz_mov_pd(rising, _mm512_set1_pd(stage.attack));
    }
    VELSA_AVX512 __m512d gain(__m512d target, __m512d) const noexcept { return target; }
};

/** What one sample of the 8-lane analysis works on: the resonator states and band levels, kept in
    registers over a piece, and the piece's fixed inputs. */
template <class Channel> struct Lanes8
{
    using Analysis = decltype(Channel::analysis);
    using Gains = decltype(Channel::gainBuffer);
    using Skewed = typename Gains::Skewed;
    static constexpr int bandCount = Channel::bandCount;
    static constexpr int resonatorCount = Channel::resonatorCount;
    static constexpr int bandGroups = (bandCount + lanes - 1) / lanes;
    static constexpr int resonatorGroups = (resonatorCount + lanes - 1) / lanes;
    static_assert(Skewed::groups == bandGroups);

    __m512d zRe[resonatorGroups], zIm[resonatorGroups];
    __m512d level[bandGroups];
};

/** Row `k` of plane `g` of the skewed layout from the gains `gain` of sample k and `previous` of sample
    k - 1: lane i delayed by i samples, in three steps that delay the lanes with bit 0, 1 and 2 of i set by
    1, 2 and 4 samples. */
template <class Gains>
VELSA_AVX512 __m512d skew(Gains& gains, int g, int k, __m512d gain, __m512d previous) noexcept
{
    const __m512d odd = _mm512_mask_blend_pd(0xAA, gain, previous);
    double* oddSlot = gains.delayedOdd[k & 1][g];
    const __m512d pairs = _mm512_mask_blend_pd(0xCC, odd, _mm512_load_pd(oddSlot));
    _mm512_store_pd(oddSlot, odd);
    double* pairSlot = gains.delayedPairs[k & 3][g];
    const __m512d skewed = _mm512_mask_blend_pd(0xF0, pairs, _mm512_load_pd(pairSlot));
    _mm512_store_pd(pairSlot, pairs);
    return skewed;
}

/** One sample `k` of the piece with differenced input `input`: resonators, band powers, levels and
    gains, the same operations in the same order as analyzeSampleScalar. The gains go to the recent rows
    and, skewed, to row k of each plane: lane i of plane j takes band 8 j + i from sample k - i. */
template <class Channel, class Stage>
VELSA_AVX512 void analyzeSample(Lanes8<Channel>& r, const typename Lanes8<Channel>::Analysis& a,
                                const Stage& stage, double input, const double* bandNorm, double* powerSum,
                                typename Lanes8<Channel>::Gains& gains, int k) noexcept
{
    using L = Lanes8<Channel>;
    using Skewed = typename L::Skewed;
    const __m512d d = _mm512_set1_pd(input);
#pragma GCC unroll 8
    for (int h = 0; h < L::resonatorGroups; ++h)
    {
        const __m512d pr = _mm512_load_pd(a.poleRe + lanes * h);
        const __m512d pi = _mm512_load_pd(a.poleIm + lanes * h);
        const __m512d zr = r.zRe[h], zi = r.zIm[h];
        r.zRe[h] = _mm512_sub_pd(d, _mm512_sub_pd(_mm512_mul_pd(pr, zr), _mm512_mul_pd(pi, zi)));
        r.zIm[h] = negate(_mm512_add_pd(_mm512_mul_pd(pr, zi), _mm512_mul_pd(pi, zr)));
    }

    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d zero = _mm512_setzero_pd();
    auto& recent = gains.recent;
    const int now = k & (lanes - 1);
#pragma GCC unroll 8
    for (int g = 0; g < L::bandGroups; ++g)
    {
        // Band b sums resonators b, b + 1 and b + 2: the group's own and the next one, shifted.
        const int nextGroup = g + 1 < L::resonatorGroups ? g + 1 : g;
        const __m512d z0r = r.zRe[g], z0i = r.zIm[g];
        const __m512d n0r = r.zRe[nextGroup], n0i = r.zIm[nextGroup];
        const __m512d z1r = shiftedIn<1>(z0r, n0r), z1i = shiftedIn<1>(z0i, n0i);
        const __m512d z2r = shiftedIn<2>(z0r, n0r), z2i = shiftedIn<2>(z0i, n0i);
        const int b = lanes * g;
        const __m512d cr = _mm512_load_pd(a.weightPrevRe + b);
        const __m512d ci = _mm512_load_pd(a.weightPrevIm + b);
        const __m512d nr = _mm512_load_pd(a.weightNextRe + b);
        const __m512d ni = _mm512_load_pd(a.weightNextIm + b);
        const __m512d yr =
            _mm512_add_pd(_mm512_add_pd(z1r, _mm512_sub_pd(_mm512_mul_pd(cr, z0r), _mm512_mul_pd(ci, z0i))),
                          _mm512_sub_pd(_mm512_mul_pd(nr, z2r), _mm512_mul_pd(ni, z2i)));
        const __m512d yi =
            _mm512_add_pd(_mm512_add_pd(z1i, _mm512_add_pd(_mm512_mul_pd(cr, z0i), _mm512_mul_pd(ci, z0r))),
                          _mm512_add_pd(_mm512_mul_pd(nr, z2i), _mm512_mul_pd(ni, z2r)));
        const __m512d p = _mm512_add_pd(_mm512_mul_pd(yr, yr), _mm512_mul_pd(yi, yi));
        _mm512_store_pd(powerSum + b, _mm512_add_pd(_mm512_load_pd(powerSum + b), p));

        // min(x, 1) and max(u, A) in this operand order match std::min(1, x) and std::max(A, u).
        const __m512d u =
            _mm512_sub_pd(_mm512_min_pd(_mm512_mul_pd(p, _mm512_load_pd(bandNorm + b)), one), one);
        const __m512d before = r.level[g];
        __m512d next =
            _mm512_add_pd(_mm512_mul_pd(_mm512_load_pd(a.releaseCoefs + b), _mm512_max_pd(u, before)),
                          _mm512_mul_pd(_mm512_load_pd(a.releaseComplements + b), u));
        if (b + lanes - 1 >= Stage::firstRiseBand)
            next = _mm512_sub_pd(next,
                                 _mm512_mul_pd(_mm512_max_pd(_mm512_sub_pd(u, before), zero), stage.rise(g)));
        r.level[g] = next;

        const __m512d linear = loadGroup(a.gainLinear, g, L::bandCount);
        const __m512d quadratic = loadGroup(a.gainQuadratic, g, L::bandCount);
        const __m512d m =
            _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(linear, _mm512_mul_pd(quadratic, next)), next), one);
        const __m512d m2 = _mm512_mul_pd(m, m);
        __m512d gain = _mm512_mul_pd(m2, m2);
        const __m512d previous = _mm512_load_pd(recent[(k - 1) & (lanes - 1)][g]);
        if constexpr (Stage::smooths)
            gain = stage.gain(gain, previous);
        _mm512_store_pd(recent[now][g], gain);
        _mm512_store_pd(gains.values + Skewed::row(g, k), skew(gains, g, k, gain, previous));
    }
}

/** The skewed rows count .. count + 6 of a piece of `count` samples: the lanes whose sample lies in the
    piece come out of the delays; the others take 0. */
template <class Channel>
__attribute__((target("avx512f"))) void drainRows(typename Lanes8<Channel>::Gains& gains, int count) noexcept
{
    using L = Lanes8<Channel>;
    using Skewed = typename L::Skewed;
    for (int g = 0; g < L::bandGroups; ++g)
    {
        __m512d previous = _mm512_load_pd(gains.recent[(count - 1) & (lanes - 1)][g]);
        for (int row = count; row < count + lanes - 1; ++row)
        {
            const __m512d none = _mm512_setzero_pd();
            _mm512_store_pd(gains.values + Skewed::row(g, row), skew(gains, g, row, none, previous));
            previous = none;
        }
    }
}

} // namespace

template <AnalysedChannel Channel>
__attribute__((target("avx512f"))) void runPieceAvx512(Channel& channel, int count, bool feedActivity,
                                                       PieceSums<Channel::bandCount>& sums) noexcept
{
    using L = Lanes8<Channel>;

    // The detector first: a call would make the vector loop save and restore its registers.
    const double* delayed = channel.signal + channel.filterBank.lookahead;
    bool nonzero = sums.nonzero;
    for (int k = 0; k < count; ++k)
        nonzero |= (delayed[k] != 0.0);
    sums.nonzero = nonzero;
    if (feedActivity)
        for (int k = 0; k < count; ++k)
            if (delayed[k] != 0.0)
                channel.activity.push(delayed[k]);
    double energy = sums.energy;
    InputConditioning conditioning = channel.conditioning;

    auto& analysis = channel.analysis;
    auto& gains = channel.gainBuffer;
    gains.skewed = true;
    const auto stage = channel.gainStage();
    const Lanes8Stage<std::remove_const_t<decltype(stage)>> view{stage};

    L r;
    for (int h = 0; h < L::resonatorGroups; ++h)
    {
        r.zRe[h] = loadGroup(analysis.resonatorRe, h, L::resonatorCount);
        r.zIm[h] = loadGroup(analysis.resonatorIm, h, L::resonatorCount);
    }
    for (int g = 0; g < L::bandGroups; ++g)
        r.level[g] = loadGroup(stage.level, g, L::bandCount);
    // The smoother's state is the previous sample's gain.
    if constexpr (view.smooths)
        for (int g = 0; g < L::bandGroups; ++g)
            _mm512_store_pd(gains.recent[lanes - 1][g], loadGroup(view.smoothed(), g, L::bandCount));

    int k = 0;
    // While the strength ramp runs the gain curve changes with every sample.
    for (; k < count && channel.ramp.rampCount > 0; ++k)
    {
        channel.ramp.step();
        channel.updateMapping();
        const double d = conditioning.next(delayed[k], energy);
        analyzeSample<Channel>(r, analysis, view, d, sums.bandNorm, sums.powerSum, gains, k);
    }
    for (; k < count; ++k)
    {
        const double d = conditioning.next(delayed[k], energy);
        analyzeSample<Channel>(r, analysis, view, d, sums.bandNorm, sums.powerSum, gains, k);
    }
    drainRows<Channel>(gains, count);
    channel.conditioning = conditioning;
    sums.energy = energy;

    for (int h = 0; h < L::resonatorGroups; ++h)
    {
        storeGroup(analysis.resonatorRe, h, L::resonatorCount, r.zRe[h]);
        storeGroup(analysis.resonatorIm, h, L::resonatorCount, r.zIm[h]);
    }
    for (int g = 0; g < L::bandGroups; ++g)
        storeGroup(stage.level, g, L::bandCount, r.level[g]);
    if constexpr (view.smooths)
        for (int g = 0; g < L::bandGroups; ++g)
            storeGroup(view.smoothed(), g, L::bandCount,
                       _mm512_load_pd(gains.recent[(count - 1) & (lanes - 1)][g]));
}

template void runPieceAvx512<VoiceChannel>(VoiceChannel&, int, bool,
                                           PieceSums<VoiceChannel::bandCount>&) noexcept;
template void runPieceAvx512<SingingChannel>(SingingChannel&, int, bool,
                                             PieceSums<SingingChannel::bandCount>&) noexcept;

} // namespace velsa::analysis
