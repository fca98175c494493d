#pragma once

#include "engine/BandChannel.h"
#include "engine/analysis/BandDesign.h"

#include <immintrin.h>

#include <utility>

namespace velsa
{
namespace synthesis
{

/** Two doubles, one per audio channel, in one SSE2 register: lets the stereo synthesis run the same
    section arithmetic as the one-channel form, with identical results per lane. */
struct Lanes2
{
    __m128d v;
    Lanes2() noexcept = default;
    explicit Lanes2(__m128d value) noexcept : v(value) {}
    Lanes2(double value) noexcept : v(_mm_set1_pd(value)) {}
    Lanes2(double left, double right) noexcept : v(_mm_setr_pd(left, right)) {}
    friend Lanes2 operator+(Lanes2 a, Lanes2 b) noexcept { return Lanes2(_mm_add_pd(a.v, b.v)); }
    friend Lanes2 operator-(Lanes2 a, Lanes2 b) noexcept { return Lanes2(_mm_sub_pd(a.v, b.v)); }
    friend Lanes2 operator*(Lanes2 a, Lanes2 b) noexcept { return Lanes2(_mm_mul_pd(a.v, b.v)); }
};

// The three section forms. Each first-order shelf stage adds (g - 1) times the high-pass (high shelf) or
// low-pass (low shelf) part of the first-order all-pass with coefficient c; two stages give g^2 far from
// the corner. The peaking form adds (g - 1) times the band-pass part of a second-order all-pass, giving
// g at the band centre. A gain of exactly 1 returns x unchanged. (x * 0.5 equals x / 2 exactly.)

template <class T> inline T highShelf(T x, T g, T c, T& s1, T& s2) noexcept
{
    const T h = (g - T(1.0)) * (T(1.0) - c) * T(0.5);
    const T w1 = x - c * s1;
    const T y1 = x + h * (w1 - s1);
    s1 = w1;
    const T w2 = y1 - c * s2;
    const T y = y1 + h * (w2 - s2);
    s2 = w2;
    return y;
}

template <class T> inline T lowShelf(T x, T g, T c, T& s1, T& s2) noexcept
{
    const T h = (g - T(1.0)) * (T(1.0) + c) * T(0.5);
    const T w1 = x - c * s1;
    const T y1 = x + h * (w1 + s1);
    s1 = w1;
    const T w2 = y1 - c * s2;
    const T y = y1 + h * (w2 + s2);
    s2 = w2;
    return y;
}

template <class T> inline T peaking(T x, T g, T a1, T c, T& s1, T& s2) noexcept
{
    const T u = x - a1 * s2 - c * s1;
    const T y = x + (T(1.0) - g) * (T(1.0) - c) * T(0.5) * (s1 - u);
    s1 = s2;
    s2 = u;
    return y;
}

/** One section step of a section of type `type`. */
template <class T> inline T section(SectionType type, T x, T g, T a1, T c, T& s1, T& s2) noexcept
{
    if (type == SectionType::highShelf)
        return highShelf(x, g, c, s1, s2);
    if (type == SectionType::lowShelf)
        return lowShelf(x, g, c, s1, s2);
    return peaking(x, g, a1, c, s1, s2);
}

/** Runs `count` samples through the cascade of `bandCount` sections, in place through `io` (load(k),
    store(k, x), gain(b, k)). Each section's recursion is a serial chain, so the bands run as a wavefront:
    at step t band b handles sample t - b, which band b - 1 handled one step earlier. Every band still sees
    its samples in order with the previous band's output as input, so the result is exactly that of running
    the bands one after the other, with many independent chains in flight. */
template <class T, class Io>
inline void cascade(Io& io, int count, int bandCount, const SectionType* type, const T* a1, const T* c, T* s1,
                    T* s2) noexcept
{
    for (int t = 0; t < count + bandCount - 1; ++t)
    {
        const int first = t - count + 1 > 0 ? t - count + 1 : 0;
        const int last = t < bandCount - 1 ? t : bandCount - 1;
        for (int b = first; b <= last; ++b)
        {
            const int k = t - b;
            io.store(k, section(type[b], io.load(k), io.gain(b, k), a1[b], c[b], s1[b], s2[b]));
        }
    }
}

/** What the synthesis takes of a channel: its bands, each with its section's design and states, the piece
    signal it filters in place and the gains of the piece, in either layout. */
template <class Band, class Gains> struct Parts
{
    static constexpr int bandCount = Gains::bandCount;
    Band* bands;
    double* signal;
    const Gains& gains;
    const SectionLanes<bandCount>& lanes; ///< the sections' coefficients as the 8-lane path loads them
};

template <class Bank, class Band, int Slots, class Gains>
Parts<Band, Gains> partsOf(BandChannel<Bank, Band, Slots, Gains>& channel) noexcept
{
    return {channel.bands, channel.signal, channel.gainBuffer, channel.sectionLanes};
}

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
[[gnu::always_inline]] __attribute__((target("avx"))) inline void
wavefrontStep(WavefrontRegisters<Layout::registers>& r, const double* gains, int t, int count,
              double input) noexcept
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
[[gnu::always_inline]] __attribute__((target("avx"))) inline void
wavefrontColumn(WavefrontRegisters<Layout::registers>& r, WavefrontShelves& shelves, double* x,
                const double* gains, int t, int count) noexcept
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
template <int Pass, class Band, class Gains>
__attribute__((target("avx"))) void wavefrontPass(Parts<Band, Gains> parts, int count) noexcept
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
__attribute__((target("avx"))) void wavefrontPasses(Parts<Band, Gains> parts, int count,
                                                    std::integer_sequence<int, Pass...>) noexcept
{
    (wavefrontPass<Pass>(parts, count), ...);
}

template <class Band, class Gains> struct MonoIo
{
    Parts<Band, Gains> parts;
    double load(int k) const noexcept { return parts.signal[k]; }
    void store(int k, double x) const noexcept { parts.signal[k] = x; }
    double gain(int b, int k) const noexcept { return parts.gains.at(b, k); }
};

template <class Band, class Gains> struct StereoIo
{
    Parts<Band, Gains> left;
    Parts<Band, Gains> right;
    Lanes2 load(int k) const noexcept { return Lanes2(left.signal[k], right.signal[k]); }
    void store(int k, Lanes2 x) const noexcept
    {
        _mm_storel_pd(left.signal + k, x.v);
        _mm_storeh_pd(right.signal + k, x.v);
    }
    Lanes2 gain(int b, int k) const noexcept { return Lanes2(left.gains.at(b, k), right.gains.at(b, k)); }
};

/** Whether the bands have the usual section layout: band 0 a high shelf, the last band a low shelf,
    peaking bands between. */
template <class Band, class Gains> bool usualLayout(Parts<Band, Gains> parts) noexcept
{
    return parts.lanes.usual;
}

/** The one-channel cascade with AVX, for the usual layout: the shelves and the peaking bands in the
    passes of WavefrontLayout. Every band still sees its samples in order with the previous band's output
    as input, through the same operations as the scalar cascade, so the results are identical. Returns
    false, doing nothing, for another layout. */
template <class Band, class Gains>
__attribute__((target("avx"))) bool cascadeAvx(Parts<Band, Gains> parts, int count) noexcept
{
    if (!usualLayout(parts))
        return false;
    wavefrontPasses(parts, count, std::make_integer_sequence<int, WavefrontLayout<Gains>::passes>());
    return true;
}

/** The one-channel cascade with AVX-512 for the usual layout and gains in the skewed layout: all bands in
    one wavefront of 8-lane registers, each band still seeing its samples in order with the previous band's
    output as input, through the same operations as the scalar cascade, so the results are identical.
    Returns false, doing nothing, otherwise. Only call it when the processor has AVX-512. Defined for the
    two channel kinds in WavefrontAvx512.cpp. */
template <class Band, class Gains> bool cascadeAvx512(Parts<Band, Gains> parts, int count) noexcept;

/** The one-channel cascade over `signal`[0, count) with the vector forms of `level` that fit the gains'
    layout. */
template <class Band, class Gains>
void cascadeAt(cpu::Level level, Parts<Band, Gains> parts, int count) noexcept;

/** The scalar stereo cascade: both channels in one pass, two values per vector operation. */
template <class Band, class Gains>
void cascadeStereo(Parts<Band, Gains> left, Parts<Band, Gains> right, int count) noexcept
{
    constexpr int bandCount = Parts<Band, Gains>::bandCount;
    SectionType type[bandCount];
    Lanes2 a1[bandCount], c[bandCount], s1[bandCount], s2[bandCount];
    for (int b = 0; b < bandCount; ++b)
    {
        const auto& l = left.bands[b];
        const auto& r = right.bands[b];
        type[b] = l.design.sectionType;
        a1[b] = Lanes2(l.design.sectionA1, r.design.sectionA1);
        c[b] = Lanes2(l.design.sectionC, r.design.sectionC);
        s1[b] = Lanes2(l.synthState1, r.synthState1);
        s2[b] = Lanes2(l.synthState2, r.synthState2);
    }
    StereoIo<Band, Gains> io{left, right};
    cascade(io, count, bandCount, type, a1, c, s1, s2);
    for (int b = 0; b < bandCount; ++b)
    {
        double lanes[2];
        _mm_storeu_pd(lanes, s1[b].v);
        left.bands[b].synthState1 = lanes[0];
        right.bands[b].synthState1 = lanes[1];
        _mm_storeu_pd(lanes, s2[b].v);
        left.bands[b].synthState2 = lanes[0];
        right.bands[b].synthState2 = lanes[1];
    }
}

/** The scalar one-channel cascade over `signal`[0, count). */
template <class Band, class Gains> void cascadeChannel(Parts<Band, Gains> parts, int count) noexcept
{
    constexpr int bandCount = Parts<Band, Gains>::bandCount;
    SectionType type[bandCount];
    double a1[bandCount], c[bandCount], s1[bandCount], s2[bandCount];
    for (int b = 0; b < bandCount; ++b)
    {
        const Band& band = parts.bands[b];
        type[b] = band.design.sectionType;
        a1[b] = band.design.sectionA1;
        c[b] = band.design.sectionC;
        s1[b] = band.synthState1;
        s2[b] = band.synthState2;
    }
    MonoIo<Band, Gains> io{parts};
    cascade(io, count, bandCount, type, a1, c, s1, s2);
    for (int b = 0; b < bandCount; ++b)
    {
        parts.bands[b].synthState1 = s1[b];
        parts.bands[b].synthState2 = s2[b];
    }
}

/** The synthesised piece `signal`[0, count) as float into `out`. */
inline void storeSignal(const double* signal, float* out, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<float>(signal[k]);
}

template <class Band, class Gains>
void cascadeAt(cpu::Level level, Parts<Band, Gains> parts, int count) noexcept
{
    if (parts.gains.skewed && level == cpu::Level::avx512 && cascadeAvx512(parts, count))
        return;
    if (!parts.gains.skewed && level >= cpu::Level::avx && cascadeAvx(parts, count))
        return;
    cascadeChannel(parts, count);
}

} // namespace synthesis

/** One-channel band synthesis: runs `signal`[0, count) of `channel` through its cascade of band sections
    (band 0, the high shelf, first; the last band, the low shelf, last) with the gains of the latest piece,
    in place, and stores the result as float to `out`[0, count). Real-time safe. */
template <class Bank, class Band, int Slots, class Gains>
void synthesizeChannel(BandChannel<Bank, Band, Slots, Gains>& channel, float* out, int count) noexcept
{
    synthesis::cascadeAt(channel.vectorLevel, synthesis::partsOf(channel), count);
    synthesis::storeSignal(channel.signal, out, count);
}

/** Stereo band synthesis: both channels' cascades in one call, each with its own gains, states and
    coefficients (section types are read from `left`; both channels are prepared for the same rate). With
    AVX or AVX-512 each channel runs the wavefront cascade of synthesizeChannel, which outruns two channels
    in one two-lane register; otherwise both run in one pass, two values per vector operation. Per channel
    the result equals synthesizeChannel's. Real-time safe. */
template <class Bank, class Band, int Slots, class Gains>
void synthesizeStereo(BandChannel<Bank, Band, Slots, Gains>& left,
                      BandChannel<Bank, Band, Slots, Gains>& right, float* outLeft, float* outRight,
                      int count) noexcept
{
    const auto l = synthesis::partsOf(left), r = synthesis::partsOf(right);
    const bool vector = left.vectorLevel >= cpu::Level::avx && right.vectorLevel >= cpu::Level::avx &&
                        synthesis::usualLayout(l) && synthesis::usualLayout(r);
    if (vector || l.gains.skewed || r.gains.skewed)
    {
        synthesis::cascadeAt(left.vectorLevel, l, count);
        synthesis::cascadeAt(right.vectorLevel, r, count);
    }
    else
        synthesis::cascadeStereo(l, r, count);
    synthesis::storeSignal(left.signal, outLeft, count);
    synthesis::storeSignal(right.signal, outRight, count);
}

} // namespace velsa
