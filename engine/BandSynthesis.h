#pragma once

#include <immintrin.h>

#include <bit>
#include <type_traits>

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

/** One section step of type `type` (2 high shelf, 0 low shelf, otherwise peaking). */
template <class T> inline T section(int type, T x, T g, T a1, T c, T& s1, T& s2) noexcept
{
    if (type == 2)
        return highShelf(x, g, c, s1, s2);
    if (type == 0)
        return lowShelf(x, g, c, s1, s2);
    return peaking(x, g, a1, c, s1, s2);
}

/** Runs `count` samples through the cascade of `bandCount` sections, in place through `io` (load(k),
    store(k, x), gain(b, k)). Each section's recursion is a serial chain, so the bands run as a wavefront:
    at step t band b handles sample t - b, which band b - 1 handled one step earlier. Every band still sees
    its samples in order with the previous band's output as input, so the result is exactly that of running
    the bands one after the other, with many independent chains in flight. */
template <class T, class Io>
inline void cascade(Io& io, int count, int bandCount, const int* type, const T* a1, const T* c, T* s1,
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

/** Gain of band `b` at piece sample `k`: grouped by four for the talk channel, band by band for Sing. */
template <bool Singing, class Channel> inline double bandGain(const Channel& channel, int b, int k) noexcept
{
    if constexpr (Singing)
        return channel.gainBuffer[b][k];
    else
        return channel.gain(b, k);
}

template <class Channel> constexpr int bandsOf() noexcept
{
    return static_cast<int>(std::extent_v<decltype(Channel::bands)>);
}

/** The one-channel cascade with AVX, for the usual layout (band 0 a high shelf, the last band a low shelf,
    peaking bands between). The shelves run on their own; the peaking bands run as the wavefront of
    cascade(), four bands per register: with V registers, lane i of register j holds peaking band
    q = j + V i, so register j takes its input from register j - 1 of the previous step unchanged and only
    register 0 needs a lane shift. Two pass-through lanes (gain 1, coefficients 0) fill the last lanes.
    Same operations per band and sample as the scalar cascade, so the results are identical. Returns false,
    doing nothing, for another layout. */
template <bool Singing, class Channel>
__attribute__((target("avx"))) bool cascadeAvx(Channel& channel, int count) noexcept
{
    constexpr int bandCount = bandsOf<Channel>();
    static_assert(bandCount % 4 == 0, "the peaking bands and two pass-through lanes fill whole registers");
    constexpr int vectors = bandCount / 4;
    constexpr int rows = static_cast<int>(std::extent_v<decltype(Channel::gainBuffer), 1>);
    constexpr int stride = Singing ? 1 : 4;
    const auto index = [](int b, int k)
    { return Singing ? b * rows + k : (b >> 2) * rows * 4 + k * 4 + (b & 3); };

    auto* bands = channel.bands;
    if (bands[0].design.sectionType != 2 || bands[bandCount - 1].design.sectionType != 0)
        return false;
    for (int b = 1; b < bandCount - 1; ++b)
        if (bands[b].design.sectionType != 1)
            return false;

    double* x = channel.signal;
    const double* gains = reinterpret_cast<const double*>(&channel.gainBuffer);
    {
        auto& band = bands[0];
        double s1 = band.synthState1, s2 = band.synthState2;
        for (int k = 0; k < count; ++k)
            x[k] = highShelf(x[k], gains[index(0, k)], band.design.sectionC, s1, s2);
        band.synthState1 = s1;
        band.synthState2 = s2;
    }

    __m256d a1[vectors], c[vectors], oneMinusC[vectors], s1[vectors], s2[vectors], y[vectors];
    int offset[vectors][4];
    for (int j = 0; j < vectors; ++j)
    {
        double la1[4], lc[4], ls1[4], ls2[4], realLane[4];
        for (int i = 0; i < 4; ++i)
        {
            const int q = j + vectors * i;
            const bool real = q < bandCount - 2;
            const int b = real ? q + 1 : bandCount - 1; // pass-through lanes read a valid column, unused
            offset[j][i] = index(b, 0) - stride * q;
            la1[i] = real ? bands[b].design.sectionA1 : 0.0;
            lc[i] = real ? bands[b].design.sectionC : 0.0;
            ls1[i] = real ? bands[b].synthState1 : 0.0;
            ls2[i] = real ? bands[b].synthState2 : 0.0;
            realLane[i] = std::bit_cast<double>(real ? ~0ull : 0ull);
        }
        a1[j] = _mm256_loadu_pd(la1);
        c[j] = _mm256_loadu_pd(lc);
        // In the pass-through lanes a zero factor makes y = x whatever the (unused) gain.
        oneMinusC[j] = _mm256_and_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), c[j]), _mm256_loadu_pd(realLane));
        s1[j] = _mm256_loadu_pd(ls1);
        s2[j] = _mm256_loadu_pd(ls2);
        y[j] = _mm256_setzero_pd();
    }

    const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
    const __m256d laneIndex = _mm256_setr_pd(0.0, vectors, 2.0 * vectors, 3.0 * vectors);
    const __m256d limit = _mm256_set1_pd(count);
    for (int t = 0; t < count + bandCount - 1; ++t)
    {
        const __m256d last = y[vectors - 1];
        for (int j = vectors - 1; j >= 0; --j)
        {
            __m256d in;
            if (j > 0)
                in = y[j - 1];
            else
            {
                // (x[t], last[0], last[1], last[2])
                const __m256d low = _mm256_permute2f128_pd(last, last, 0x08);
                const __m256d shifted = _mm256_shuffle_pd(low, last, 0x4);
                in = _mm256_blend_pd(shifted, _mm256_set1_pd(t < count ? x[t] : 0.0), 0x1);
            }
            const int* off = offset[j];
            const bool allValid = t - (j + 3 * vectors) >= 0 && t - j < count;
            __m256d g;
            __m256d valid;
            if (allValid)
                g = _mm256_setr_pd(gains[off[0] + stride * t], gains[off[1] + stride * t],
                                   gains[off[2] + stride * t], gains[off[3] + stride * t]);
            else
            {
                double lg[4];
                for (int i = 0; i < 4; ++i)
                {
                    const int k = t - (j + vectors * i);
                    lg[i] = (k >= 0 && k < count) ? gains[off[i] + stride * t] : 1.0;
                }
                // Built from registers: a vector load of just-stored scalars would stall.
                g = _mm256_setr_pd(lg[0], lg[1], lg[2], lg[3]);
                // Lanes whose sample lies outside the piece keep their states.
                const __m256d k = _mm256_sub_pd(_mm256_set1_pd(t - j), laneIndex);
                valid = _mm256_and_pd(_mm256_cmp_pd(k, _mm256_setzero_pd(), _CMP_GE_OQ),
                                      _mm256_cmp_pd(k, limit, _CMP_LT_OQ));
            }
            const __m256d u =
                _mm256_sub_pd(_mm256_sub_pd(in, _mm256_mul_pd(a1[j], s2[j])), _mm256_mul_pd(c[j], s1[j]));
            const __m256d scale = _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(one, g), oneMinusC[j]), half);
            y[j] = _mm256_add_pd(in, _mm256_mul_pd(scale, _mm256_sub_pd(s1[j], u)));
            if (allValid)
            {
                s1[j] = s2[j];
                s2[j] = u;
            }
            else
            {
                s1[j] = _mm256_blendv_pd(s1[j], s2[j], valid);
                s2[j] = _mm256_blendv_pd(s2[j], u, valid);
            }
        }
        const int k = t - (bandCount - 1);
        if (k >= 0)
            _mm_storeh_pd(x + k, _mm256_extractf128_pd(y[vectors - 1], 1));
    }

    for (int j = 0; j < vectors; ++j)
    {
        double ls1[4], ls2[4];
        _mm256_storeu_pd(ls1, s1[j]);
        _mm256_storeu_pd(ls2, s2[j]);
        for (int i = 0; i < 4; ++i)
        {
            const int q = j + vectors * i;
            if (q < bandCount - 2)
            {
                bands[q + 1].synthState1 = ls1[i];
                bands[q + 1].synthState2 = ls2[i];
            }
        }
    }

    {
        auto& band = bands[bandCount - 1];
        double t1 = band.synthState1, t2 = band.synthState2;
        for (int k = 0; k < count; ++k)
            x[k] = lowShelf(x[k], gains[index(bandCount - 1, k)], band.design.sectionC, t1, t2);
        band.synthState1 = t1;
        band.synthState2 = t2;
    }
    return true;
}

template <bool Singing, class Channel> struct MonoIo
{
    Channel& channel;
    double load(int k) const noexcept { return channel.signal[k]; }
    void store(int k, double x) const noexcept { channel.signal[k] = x; }
    double gain(int b, int k) const noexcept { return bandGain<Singing>(channel, b, k); }
};

template <class Channel> struct StereoIo
{
    Channel& left;
    Channel& right;
    Lanes2 load(int k) const noexcept { return Lanes2(left.signal[k], right.signal[k]); }
    void store(int k, Lanes2 x) const noexcept
    {
        _mm_storel_pd(left.signal + k, x.v);
        _mm_storeh_pd(right.signal + k, x.v);
    }
    Lanes2 gain(int b, int k) const noexcept
    {
        return Lanes2(bandGain<false>(left, b, k), bandGain<false>(right, b, k));
    }
};

/** The scalar one-channel cascade over `signal`[0, count). */
template <bool Singing, class Channel> void cascadeChannel(Channel& channel, int count) noexcept
{
    constexpr int bandCount = synthesis::bandsOf<Channel>();
    int type[bandCount];
    double a1[bandCount], c[bandCount], s1[bandCount], s2[bandCount];
    for (int b = 0; b < bandCount; ++b)
    {
        const auto& band = channel.bands[b];
        type[b] = band.design.sectionType;
        a1[b] = band.design.sectionA1;
        c[b] = band.design.sectionC;
        s1[b] = band.synthState1;
        s2[b] = band.synthState2;
    }
    synthesis::MonoIo<Singing, Channel> io{channel};
    synthesis::cascade(io, count, bandCount, type, a1, c, s1, s2);
    for (int b = 0; b < bandCount; ++b)
    {
        channel.bands[b].synthState1 = s1[b];
        channel.bands[b].synthState2 = s2[b];
    }
}

} // namespace synthesis

/** One-channel band synthesis: runs `signal`[0, count) of `channel` through its cascade of band sections
    (band 0, the high shelf, first; the last band, the low shelf, last) with the gains of the latest piece,
    in place, and stores the result as float to `out`[0, count). Real-time safe. */
template <bool Singing, class Channel>
void synthesizeChannel(Channel& channel, float* out, int count) noexcept
{
    if (!channel.useAvx || !synthesis::cascadeAvx<Singing>(channel, count))
        synthesis::cascadeChannel<Singing>(channel, count);
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<float>(channel.signal[k]);
}

/** Stereo band synthesis: both channels' cascades in one pass, two values per vector operation, each with
    its own gains, states and coefficients (section types are read from `left`; both channels are prepared
    for the same rate). Per channel the result equals synthesizeChannel's. Real-time safe. */
template <class Channel>
void synthesizeStereo(Channel& left, Channel& right, float* outLeft, float* outRight, int count) noexcept
{
    using synthesis::Lanes2;
    constexpr int bandCount = synthesis::bandsOf<Channel>();
    int type[bandCount];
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
    synthesis::StereoIo<Channel> io{left, right};
    synthesis::cascade(io, count, bandCount, type, a1, c, s1, s2);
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
    for (int k = 0; k < count; ++k)
    {
        outLeft[k] = static_cast<float>(left.signal[k]);
        outRight[k] = static_cast<float>(right.signal[k]);
    }
}

} // namespace velsa
