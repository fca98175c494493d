#include "engine/Lanes.h"
#include "engine/SingingChannel.h"
#include "engine/VoiceChannel.h"
#include "engine/synthesis/BandSynthesis.h"

#include <immintrin.h>

#include <utility>

// From here on compiled for AVX, and only called when the processor has it.
VELSA_TARGET_AVX

namespace velsa::synthesis
{
namespace
{
/** Where the AVX cascade finds its data. The peaking bands run in passes of four registers (16 lanes);
    within a pass, lane i of register j holds peaking band q = 16 p + j + 4 i and lags register j - 1 by
    one step, so register j takes its input from register j - 1 of the previous step unchanged and only
    register 0 needs a lane shift. Lanes past the last peaking band pass their input through. With four
    registers a pass's states and gains stay in registers; three to five measured alike, six spill. */
template <class Gains> struct WavefrontLayout
{
    static constexpr int bandCount = Gains::bandCount;
    static constexpr int peakingCount = bandCount - 2;
    static constexpr int registers = 4;
    static constexpr int lanes = 4 * registers;
    static constexpr int passes = (peakingCount + lanes - 1) / lanes;
    static constexpr int stride = Gains::Portable::stride;

    /** Offset of the gain of band `b` at piece sample `k` from the start of the gain buffer. */
    static constexpr int index(int b, int k) { return Gains::Portable::index(b, k); }
    /** Band of lane `i` of register `j` in pass `p`, or -1 for a pass-through lane. */
    static constexpr int band(int p, int j, int i)
    {
        const int q = lanes * p + j + registers * i;
        return q < peakingCount ? q + 1 : -1;
    }
    /** Gain offset of that lane at step 0 (it handles sample t - j - 4 i at step t). */
    static constexpr int gainOffset(int p, int j, int i)
    {
        return index(band(p, j, i), 0) - stride * (j + registers * i);
    }
};

/** Section states and coefficients of one pass, four bands per register. */
template <int Registers> struct WavefrontRegisters
{
    __m256d a1[Registers], c[Registers], half[Registers], s1[Registers], s2[Registers], y[Registers];
};

/** One step of a pass at step `t`; `input` enters lane 0 of register 0. `Masked`: lanes whose sample lies
    outside [0, count) read gain 1 and keep their states (the fill and drain of the wavefront). */
template <class Layout, int Pass, bool Masked>
[[gnu::always_inline]] inline void wavefrontStep(WavefrontRegisters<Layout::registers>& r,
                                                 const double* gains, int t, int count, double input) noexcept
{
    constexpr int registers = Layout::registers;
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d last = r.y[registers - 1];
    // (input, last[0], last[1], last[2])
    const __m256d low = _mm256_permute2f128_pd(last, _mm256_castpd128_pd256(_mm_set_sd(input)), 0x02);
    const __m256d shifted = _mm256_shuffle_pd(low, last, 0x4);
#pragma GCC unroll 8
    for (int j = registers - 1; j >= 0; --j)
    {
        const __m256d in = j > 0 ? r.y[j - 1] : shifted;
        double lane[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
        {
            const bool real = Layout::band(Pass, j, i) >= 0;
            const int offset = real ? Layout::gainOffset(Pass, j, i) : 0;
            if constexpr (Masked)
            {
                const int k = t - (j + registers * i);
                lane[i] = real && k >= 0 && k < count ? gains[offset + Layout::stride * t] : 1.0;
            }
            else
                lane[i] = real ? gains[offset + Layout::stride * t] : 1.0;
        }
        // Built from registers: a vector load of just-stored scalars would stall.
        const __m256d g = _mm256_setr_pd(lane[0], lane[1], lane[2], lane[3]);
        const __m256d u =
            _mm256_sub_pd(_mm256_sub_pd(in, _mm256_mul_pd(r.a1[j], r.s2[j])), _mm256_mul_pd(r.c[j], r.s1[j]));
        // (1 - g) * ((1 - c) * 0.5) equals ((1 - g) * (1 - c)) * 0.5 exactly: halving is exact.
        const __m256d scale = _mm256_mul_pd(_mm256_sub_pd(one, g), r.half[j]);
        r.y[j] = _mm256_add_pd(in, _mm256_mul_pd(scale, _mm256_sub_pd(r.s1[j], u)));
        if constexpr (Masked)
        {
            const __m256d k = _mm256_sub_pd(_mm256_set1_pd(t - j),
                                            _mm256_setr_pd(0.0, registers, 2.0 * registers, 3.0 * registers));
            const __m256d valid = _mm256_and_pd(_mm256_cmp_pd(k, _mm256_setzero_pd(), _CMP_GE_OQ),
                                                _mm256_cmp_pd(k, _mm256_set1_pd(count), _CMP_LT_OQ));
            r.s1[j] = _mm256_blendv_pd(r.s1[j], r.s2[j], valid);
            r.s2[j] = _mm256_blendv_pd(r.s2[j], u, valid);
        }
        else
        {
            r.s1[j] = r.s2[j];
            r.s2[j] = u;
        }
    }
}

/** The shelf sections, run inside the first and the last pass. */
struct WavefrontShelves
{
    double topC, bottomC;
    double top1, top2, bottom1, bottom2;
};

/** Step `t` of a pass with its input and output: the input of sample t (through the high shelf in the
    first pass, 0 past the piece) and the output of sample t - 15 (through the low shelf in the last). */
template <class Layout, int Pass, bool Masked>
[[gnu::always_inline]] inline void wavefrontColumn(WavefrontRegisters<Layout::registers>& r,
                                                   WavefrontShelves& shelves, double* x, const double* gains,
                                                   int t, int count) noexcept
{
    double input = 0.0;
    if (!Masked || t < count)
        input = Pass == 0
                    ? highShelf(x[t], gains[Layout::index(0, t)], shelves.topC, shelves.top1, shelves.top2)
                    : x[t];
    wavefrontStep<Layout, Pass, Masked>(r, gains, t, count, input);
    const int k = t - (Layout::lanes - 1);
    if (Masked && k < 0)
        return;
    const __m128d high = _mm256_extractf128_pd(r.y[Layout::registers - 1], 1);
    double y = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
    if (Pass == Layout::passes - 1)
        y = lowShelf(y, gains[Layout::index(Layout::bandCount - 1, k)], shelves.bottomC, shelves.bottom1,
                     shelves.bottom2);
    x[k] = y;
}

/** Pass `Pass` of the peaking bands over `signal`[0, count), in place. The first pass takes its input
    through the high shelf, the last one sends its output through the low shelf. */
template <int Pass, class Band, class Gains> void wavefrontPass(Parts<Band, Gains> parts, int count) noexcept
{
    using Layout = WavefrontLayout<Gains>;
    constexpr int registers = Layout::registers;
    constexpr int bandCount = Layout::bandCount;
    Band* bands = parts.bands;
    double* x = parts.signal;
    const double* gains = parts.gains.data();

    WavefrontRegisters<registers> r;
    for (int j = 0; j < registers; ++j)
    {
        double la1[4], lc[4], lhalf[4], ls1[4], ls2[4];
        for (int i = 0; i < 4; ++i)
        {
            const int b = Layout::band(Pass, j, i);
            // In the pass-through lanes a zero factor makes y = x.
            la1[i] = b >= 0 ? bands[b].design.sectionA1 : 0.0;
            lc[i] = b >= 0 ? bands[b].design.sectionC : 0.0;
            lhalf[i] = b >= 0 ? (1.0 - bands[b].design.sectionC) * 0.5 : 0.0;
            ls1[i] = b >= 0 ? bands[b].synthState1 : 0.0;
            ls2[i] = b >= 0 ? bands[b].synthState2 : 0.0;
        }
        r.a1[j] = _mm256_loadu_pd(la1);
        r.c[j] = _mm256_loadu_pd(lc);
        r.half[j] = _mm256_loadu_pd(lhalf);
        r.s1[j] = _mm256_loadu_pd(ls1);
        r.s2[j] = _mm256_loadu_pd(ls2);
        r.y[j] = _mm256_setzero_pd();
    }

    auto& top = bands[0];
    auto& bottom = bands[bandCount - 1];
    WavefrontShelves shelves{top.design.sectionC, bottom.design.sectionC, top.synthState1,
                             top.synthState2,     bottom.synthState1,     bottom.synthState2};
    const int fill = Layout::lanes - 1 < count ? Layout::lanes - 1 : count;
    int t = 0;
    for (; t < fill; ++t)
        wavefrontColumn<Layout, Pass, true>(r, shelves, x, gains, t, count);
    for (; t < count; ++t)
        wavefrontColumn<Layout, Pass, false>(r, shelves, x, gains, t, count);
    for (; t < count + Layout::lanes - 1; ++t)
        wavefrontColumn<Layout, Pass, true>(r, shelves, x, gains, t, count);

    for (int j = 0; j < registers; ++j)
    {
        double ls1[4], ls2[4];
        _mm256_storeu_pd(ls1, r.s1[j]);
        _mm256_storeu_pd(ls2, r.s2[j]);
        for (int i = 0; i < 4; ++i)
        {
            const int b = Layout::band(Pass, j, i);
            if (b >= 0)
            {
                bands[b].synthState1 = ls1[i];
                bands[b].synthState2 = ls2[i];
            }
        }
    }
    if (Pass == 0)
    {
        top.synthState1 = shelves.top1;
        top.synthState2 = shelves.top2;
    }
    if (Pass == Layout::passes - 1)
    {
        bottom.synthState1 = shelves.bottom1;
        bottom.synthState2 = shelves.bottom2;
    }
}

template <class Band, class Gains, int... Pass>
void wavefrontPasses(Parts<Band, Gains> parts, int count, std::integer_sequence<int, Pass...>) noexcept
{
    (wavefrontPass<Pass>(parts, count), ...);
}
} // namespace

template <class Band, class Gains> bool cascadeAvx(Parts<Band, Gains> parts, int count) noexcept
{
    if (!usualLayout(parts))
        return false;
    wavefrontPasses(parts, count, std::make_integer_sequence<int, WavefrontLayout<Gains>::passes>());
    return true;
}

template bool cascadeAvx<VoiceBandState, TalkGains>(Parts<VoiceBandState, TalkGains>, int) noexcept;
template bool cascadeAvx<SingingBandState, SingGains>(Parts<SingingBandState, SingGains>, int) noexcept;

} // namespace velsa::synthesis

VELSA_TARGET_END
