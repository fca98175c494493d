#pragma once

#include "engine/BandChannel.h"
#include "engine/Lanes.h"
#include "engine/analysis/BandDesign.h"

#include <immintrin.h>

namespace velsa
{
namespace synthesis
{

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

/** The one-channel cascade with AVX, for the usual layout: the shelves and the peaking bands in passes of
    four 4-lane registers. Every band still sees its samples in order with the previous band's output as
    input, through the same operations as the scalar cascade, so the results are identical. Returns false,
    doing nothing, for another layout. Only call it when the processor has AVX. Defined for the two channel
    kinds in WavefrontAvx.cpp. */
template <class Band, class Gains> bool cascadeAvx(Parts<Band, Gains> parts, int count) noexcept;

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
