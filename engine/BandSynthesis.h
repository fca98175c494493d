#pragma once

#include <emmintrin.h>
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

} // namespace synthesis

/** One-channel band synthesis: runs `signal`[0, count) of `channel` through its cascade of band sections
    (high shelf first, low shelf last) with the gains of the latest piece, in place, and stores the result
    as float to `out`[0, count). Real-time safe. */
template <bool Singing, class Channel>
void synthesizeChannel(Channel& channel, float* out, int count) noexcept
{
    constexpr int bandCount = synthesis::bandsOf<Channel>();
    double* x = channel.signal;
    for (int b = 0; b < bandCount; ++b)
    {
        auto& band = channel.bands[b];
        const double c = band.design.sectionC;
        const double a1 = band.design.sectionA1;
        double s1 = band.synthState1, s2 = band.synthState2;
        switch (band.design.sectionType)
        {
        case 2:
            for (int k = 0; k < count; ++k)
                x[k] = synthesis::highShelf(x[k], synthesis::bandGain<Singing>(channel, b, k), c, s1, s2);
            break;
        case 0:
            for (int k = 0; k < count; ++k)
                x[k] = synthesis::lowShelf(x[k], synthesis::bandGain<Singing>(channel, b, k), c, s1, s2);
            break;
        default:
            for (int k = 0; k < count; ++k)
                x[k] = synthesis::peaking(x[k], synthesis::bandGain<Singing>(channel, b, k), a1, c, s1, s2);
            break;
        }
        band.synthState1 = s1;
        band.synthState2 = s2;
    }
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<float>(x[k]);
}

/** Stereo band synthesis: both channels' cascades in one pass, two values per vector operation, each with
    its own gains, states and coefficients (section types are read from `left`; both channels are prepared
    for the same rate). Per channel the result equals synthesizeChannel's. Real-time safe. */
template <class Channel>
void synthesizeStereo(Channel& left, Channel& right, float* outLeft, float* outRight, int count) noexcept
{
    using synthesis::Lanes2;
    constexpr int bandCount = synthesis::bandsOf<Channel>();
    double* xl = left.signal;
    double* xr = right.signal;
    for (int b = 0; b < bandCount; ++b)
    {
        auto& bl = left.bands[b];
        auto& br = right.bands[b];
        const Lanes2 c(bl.design.sectionC, br.design.sectionC);
        const Lanes2 a1(bl.design.sectionA1, br.design.sectionA1);
        Lanes2 s1(bl.synthState1, br.synthState1), s2(bl.synthState2, br.synthState2);
        const int type = bl.design.sectionType;
        for (int k = 0; k < count; ++k)
        {
            const Lanes2 x(xl[k], xr[k]);
            const Lanes2 g(synthesis::bandGain<false>(left, b, k), synthesis::bandGain<false>(right, b, k));
            Lanes2 y;
            if (type == 2)
                y = synthesis::highShelf(x, g, c, s1, s2);
            else if (type == 0)
                y = synthesis::lowShelf(x, g, c, s1, s2);
            else
                y = synthesis::peaking(x, g, a1, c, s1, s2);
            _mm_storel_pd(xl + k, y.v);
            _mm_storeh_pd(xr + k, y.v);
        }
        double lanes[2];
        _mm_storeu_pd(lanes, s1.v);
        bl.synthState1 = lanes[0];
        br.synthState1 = lanes[1];
        _mm_storeu_pd(lanes, s2.v);
        bl.synthState2 = lanes[0];
        br.synthState2 = lanes[1];
    }
    for (int k = 0; k < count; ++k)
    {
        outLeft[k] = static_cast<float>(xl[k]);
        outRight[k] = static_cast<float>(xr[k]);
    }
}

} // namespace velsa
