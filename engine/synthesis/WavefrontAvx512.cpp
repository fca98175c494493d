#include "engine/Lanes.h"
#include "engine/synthesis/BandSynthesis.h"

#include "engine/SingingChannel.h"
#include "engine/VoiceChannel.h"

#include <immintrin.h>

#include <utility>

// From here on compiled for AVX-512F, and only called when the processor has it. The engine's flags keep
// multiplications and additions apart, which AVX-512 would otherwise allow to fuse, so that the 8-lane
// cascade computes exactly what the scalar cascade computes.
VELSA_TARGET_AVX512

namespace velsa::synthesis
{
namespace
{

constexpr int lanes = 8;

/** Lane i of register j holds band 8 j + i, which at step t handles sample t - 8 j - i: every register
    takes its input from itself and its lower neighbour one step earlier, shifted up by one lane. The
    shelves (band 0 and the last band) run as scalars at the two ends of the cascade; their lanes, and
    the lanes past the last band, carry zero coefficients and nothing reads them. */
template <class Band, class Gains> struct Wavefront8
{
    static constexpr int bandCount = Gains::bandCount;
    static constexpr int registers = (bandCount + lanes - 1) / lanes;
    static constexpr int lastPeaking = bandCount - 2;
    using Skewed = typename Gains::Skewed;
    static_assert(Skewed::groups == registers);

    const SectionLanes<bandCount>& coefficients;
    __m512d s1[registers], s2[registers], y[registers];
    __m512d top; ///< the high shelf's latest output, in lane 0

    static constexpr bool peaking(int b) noexcept { return b >= 1 && b <= lastPeaking; }
    /** The first and last peaking band of register `j`. */
    static constexpr int firstBand(int j) noexcept { return lanes * j > 1 ? lanes * j : 1; }
    static constexpr int lastBand(int j) noexcept
    {
        return lanes * j + lanes - 1 < lastPeaking ? lanes * j + lanes - 1 : lastPeaking;
    }
};

/** Lanes of register `j` whose sample lies in [0, count) at step `t`. */
[[gnu::always_inline]] inline __mmask8 validLanes(int j, int t, int count) noexcept
{
    const int newest = t - lanes * j; // lane i handles sample newest - i
    const int low = newest - count + 1 > 0 ? newest - count + 1 : 0;
    const int high = newest < lanes - 1 ? newest : lanes - 1;
    if (low > high)
        return 0;
    return static_cast<__mmask8>(((2u << high) - 1u) & ~((1u << low) - 1u));
}

// GCC 12 takes the undefined pass-through operand of the unmasked alignr for an uninitialised read.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

[[gnu::always_inline]] inline __m512d shiftIn(__m512d self, __m512d lower) noexcept
{
    // (lower[7], self[0], ..., self[6])
    return _mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(self), _mm512_castpd_si512(lower), 7));
}

/** Register `J`'s part of step `t`. `Checked`: the register may hold no sample of the piece (then it is
    skipped) or only some (lanes outside the piece keep their states). */
template <int J, bool Checked, class W>
[[gnu::always_inline]] inline void stepRegister(W& w, const double* gains, int t, int count,
                                                __m512d one) noexcept
{
    using Skewed = typename W::Skewed;
    const int newest = t - lanes * J; // lane i handles sample newest - i
    bool full = true;
    if constexpr (Checked)
    {
        if (t < W::firstBand(J) || t > W::lastBand(J) + count - 1)
            return;
        full = newest >= lanes - 1 && newest <= count - 1;
    }
    __m512d in;
    if constexpr (J > 0)
        in = shiftIn(w.y[J], w.y[J - 1]);
    else // band 1 takes band 0's output, the high shelf's of sample t - 1, from `top`
        in = _mm512_permutex2var_pd(w.y[0], _mm512_setr_epi64(0, 8, 1, 2, 3, 4, 5, 6), w.top);
    const __m512d g = _mm512_load_pd(gains + Skewed::row(J, newest));
    const __m512d s1 = w.s1[J], s2 = w.s2[J];
    const __m512d u =
        _mm512_sub_pd(_mm512_sub_pd(in, _mm512_mul_pd(_mm512_load_pd(w.coefficients.a1[J]), s2)),
                      _mm512_mul_pd(_mm512_load_pd(w.coefficients.c[J]), s1));
    // (1 - g) * ((1 - c) * 0.5) equals ((1 - g) * (1 - c)) * 0.5 exactly: halving is exact.
    const __m512d scale = _mm512_mul_pd(_mm512_sub_pd(one, g), _mm512_load_pd(w.coefficients.half[J]));
    w.y[J] = _mm512_add_pd(in, _mm512_mul_pd(scale, _mm512_sub_pd(s1, u)));
    if (full)
    {
        w.s1[J] = s2;
        w.s2[J] = u;
    }
    else
    {
        const __mmask8 valid = validLanes(J, t, count);
        w.s1[J] = _mm512_mask_mov_pd(s1, valid, s2);
        w.s2[J] = _mm512_mask_mov_pd(s2, valid, u);
    }
}

/** Step `t` of all registers, the highest first: each reads its lower neighbour's output of step t - 1. */
template <bool Checked, class W, int... J>
[[gnu::always_inline]] inline void stepRegisters(W& w, const double* gains, int t, int count, __m512d one,
                                                 std::integer_sequence<int, J...>) noexcept
{
    (stepRegister<W::registers - 1 - J, Checked>(w, gains, t, count, one), ...);
}

template <class Band, class Gains> void cascade8(Parts<Band, Gains> parts, int count) noexcept
{
    using W = Wavefront8<Band, Gains>;
    using Skewed = typename W::Skewed;
    constexpr int registers = W::registers;
    constexpr int bandCount = W::bandCount;
    Band* bands = parts.bands;
    double* x = parts.signal;
    const double* gains = parts.gains.data();

    W w{parts.lanes, {}, {}, {}, {}};
    for (int j = 0; j < registers; ++j)
    {
        alignas(64) double ls1[lanes], ls2[lanes];
        for (int i = 0; i < lanes; ++i)
        {
            const int b = lanes * j + i;
            const bool real = W::peaking(b); // the shelves' lanes and those past the last band hold 0
            ls1[i] = real ? bands[b].synthState1 : 0.0;
            ls2[i] = real ? bands[b].synthState2 : 0.0;
        }
        w.s1[j] = _mm512_load_pd(ls1);
        w.s2[j] = _mm512_load_pd(ls2);
        w.y[j] = _mm512_setzero_pd();
    }
    w.top = _mm512_setzero_pd();
    Band& top = bands[0];
    Band& bottom = bands[bandCount - 1];
    const double topC = top.design.sectionC, bottomC = bottom.design.sectionC;
    double top1 = top.synthState1, top2 = top.synthState2;
    double bottom1 = bottom.synthState1, bottom2 = bottom.synthState2;

    constexpr int outRegister = W::lastPeaking / lanes, outLane = W::lastPeaking % lanes;
    const __m512d one = _mm512_set1_pd(1.0);
    const int steps = count + W::lastPeaking;
    // Every lane of every register holds a sample of the piece from the step at which the last register's
    // last lane takes the first sample to the one at which the first register's first lane takes the last.
    constexpr int filled = lanes * registers - 1;
    constexpr auto order = std::make_integer_sequence<int, registers>();
    for (int t = 0; t < steps; ++t)
    {
        if (t >= filled && t < count)
            stepRegisters<false>(w, gains, t, count, one, order);
        else
            stepRegisters<true>(w, gains, t, count, one, order);
        if (t < count)
        {
            const double hs = highShelf(x[t], gains[Skewed::index(0, t)], topC, top1, top2);
            w.top = _mm512_castpd128_pd512(_mm_set_sd(hs));
        }
        const int k = t - W::lastPeaking;
        if (k >= 0)
        {
            alignas(64) double out[lanes];
            _mm512_store_pd(out, w.y[outRegister]);
            x[k] = lowShelf(out[outLane], gains[Skewed::index(bandCount - 1, k)], bottomC, bottom1, bottom2);
        }
    }

    for (int j = 0; j < registers; ++j)
    {
        alignas(64) double ls1[lanes], ls2[lanes];
        _mm512_store_pd(ls1, w.s1[j]);
        _mm512_store_pd(ls2, w.s2[j]);
        for (int i = 0; i < lanes; ++i)
        {
            const int b = lanes * j + i;
            if (W::peaking(b))
            {
                bands[b].synthState1 = ls1[i];
                bands[b].synthState2 = ls2[i];
            }
        }
    }
    top.synthState1 = top1;
    top.synthState2 = top2;
    bottom.synthState1 = bottom1;
    bottom.synthState2 = bottom2;
}
} // namespace

template <class Band, class Gains> bool cascadeAvx512(Parts<Band, Gains> parts, int count) noexcept
{
    if (!usualLayout(parts) || !parts.gains.skewed)
        return false;
    cascade8(parts, count);
    return true;
}

template bool cascadeAvx512<VoiceBandState, TalkGains>(Parts<VoiceBandState, TalkGains>, int) noexcept;
template bool cascadeAvx512<SingingBandState, SingGains>(Parts<SingingBandState, SingGains>, int) noexcept;

} // namespace velsa::synthesis

VELSA_TARGET_END
