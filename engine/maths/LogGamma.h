#pragma once

#include "engine/Lanes.h"
#include "engine/maths/DoubleDouble.h"
#include "engine/maths/ExpLog.h"

// ln Gamma(x) of our own for x > 0, for double, Lanes4 and Lanes8 alike (see ExpLog.h). The band models'
// own series covers 0.5 <= x < 54 with this library's log; this function serves the two ends the C
// library used to, below 0.5 and from 54 on, and is within about 0.51 ulp below 0.5 and from 15 on.
// Between 0.5 and 15 it shifts up to 15 and is accurate to about 5e-15 absolute (relative accuracy is
// lost only near the zeros at 1 and 2).

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace velsa::maths
{
namespace detail
{
constexpr double halfLog2PiHi = 0.9189385332046728; // ln(2 pi) / 2
constexpr double halfLog2PiLo = -3.8782941580672414e-17;
constexpr double oneMinusEulerHi = 0.42278433509846713; // 1 - Euler's gamma
constexpr double oneMinusEulerLo = 4.942915152430645e-18;
constexpr double zetaTwoTermHi = 0.3224670334241132; // (zeta(2) - 1) / 2
constexpr double zetaTwoTermLo = 1.520336175199238e-17;

/** Stirling's series for 15 <= z < 2^60 as a pair: (z - 1/2) ln z - z + ln(2 pi)/2 + the Bernoulli
    terms, of which those past 1/(156 z^13) lie below 2^-60 of the result. */
template <class L> VELSA_LANES_INLINE Pair<L> stirlingPair(L z) noexcept
{
    const Pair<L> l = logPair<true>(z);
    const Pair<L> a = twoProduct(z, l.hi);
    const L aLow = a.lo + z * l.lo;
    const Pair<L> b = twoSum(a.hi, l.hi * -0.5);
    const L bLow = b.lo + (aLow - l.lo * 0.5);
    const Pair<L> c = twoSum(b.hi, -z);
    const L r = 1.0 / z, r2 = r * r;
    const L series =
        r * (0.08333333333333333 +
             r2 * (-0.002777777777777778 +
                   r2 * (0.0007936507936507937 +
                         r2 * (-0.0005952380952380953 +
                               r2 * (0.0008417508417508417 +
                                     r2 * (-0.0019175269175269176 + r2 * 0.00641025641025641))))));
    const Pair<L> d = twoSum(c.hi, L(halfLog2PiHi));
    return fastTwoSum(d.hi, d.lo + ((c.lo + bLow) + (halfLog2PiLo + series)));
}

/** ln Gamma(x) for 0 < x < 0.5: -ln(x (1 + x)) + (1 - gamma) x + sum over k >= 2 of
    (-1)^k (zeta(k) - 1) x^k / k, the series of ln Gamma(1 + x) with that of ln(1 + x) - x taken out so its
    terms fall as 4^-k. */
template <class L> VELSA_LANES_INLINE L logGammaBelowHalf(L x) noexcept
{
    const Pair<L> u = fastTwoSum(L(1.0), x);
    const Pair<L> onePlus = logPair<true>(u.hi);
    const Pair<L> own = logPair<true>(x);
    const Pair<L> a = twoSum(-onePlus.hi, -own.hi);
    const L aLow = a.lo - ((onePlus.lo + u.lo / u.hi) + own.lo);
    const Pair<L> b = twoProduct(x, L(oneMinusEulerHi));
    const L bLow = b.lo + x * oneMinusEulerLo;
    const Pair<L> square = twoProduct(x, x);
    const Pair<L> first = twoProduct(square.hi, L(zetaTwoTermHi));
    const L firstLow = first.lo + (square.hi * zetaTwoTermLo + square.lo * zetaTwoTermHi);
    L p = 1.330476437424449e-10;
    const double coefficients[] = {
        -2.7595228851242334e-10, 5.731367241678862e-10,  -1.1921401405860912e-09, 2.4836745438024785e-09,
        -5.183475041970047e-09,  1.0838659214896955e-08, -2.2711094608943164e-08, 4.7698101693639804e-08,
        -1.0043224823968099e-07, 2.1207184805554665e-07, -4.492469198764566e-07,  9.55141213040742e-07,
        -2.039215753801366e-06,  4.374866789907488e-06,  -9.439488275268397e-06,  2.050721277567069e-05,
        -4.492623673813314e-05,  9.945751278180853e-05,  -0.00022315475845357939, 0.0005096695247430425,
        -0.001192753911703261,   0.0028905103307415234,  -0.007385551028673986,   0.020580808427784546,
        -0.0673523010531981};
    for (double c : coefficients)
        p = c + x * p;
    const L rest = square.hi * x * p;
    const Pair<L> ab = twoSum(a.hi, b.hi);
    const Pair<L> abc = twoSum(ab.hi, first.hi);
    return abc.hi + (abc.lo + ((ab.lo + (aLow + bLow)) + (firstLow + rest)));
}
} // namespace detail

/** ln Gamma(x) for x > 0 (see above for the accuracy by range). ln Gamma(1) = ln Gamma(2) = +0,
    ln Gamma(+-0) = +inf, ln Gamma(+inf) = +inf, overflow to +inf past about 2.5e305; at the poles x = 0, -1,
   -2, ... and at -inf +inf as the C library gives; NaN for other negative x (the C library's values there are
   not provided). */
template <class L> VELSA_LANES_INLINE L logGamma(L x) noexcept
{
    using namespace detail;
    const MaskOf<L> belowHalf = x < 0.5, huge = x >= 0x1p60, large = x >= 15.0;
    const MaskOf<L> edge = either(either(x <= 0.0, x == infinity), x != x);
    const L safe = select(edge, L(1.0), x);
    L y = L(0.0);
    const MaskOf<L> middle = both(x >= 0.5, x < 15.0);
    if (anyOf(middle))
    {
        // Up to z >= 15 with ln Gamma(x) = ln Gamma(x + n) - ln(x (x + 1) ... (x + n - 1)), the product
        // as a pair.
        L z = select(middle, safe, L(15.0));
        Pair<L> product{L(1.0), L(0.0)};
        for (MaskOf<L> shifting = z < 15.0; anyOf(shifting); shifting = z < 15.0)
        {
            const Pair<L> p = twoProduct(product.hi, z);
            const Pair<L> next = fastTwoSum(p.hi, p.lo + product.lo * z);
            product = {select(shifting, next.hi, product.hi), select(shifting, next.lo, product.lo)};
            z = select(shifting, z + 1.0, z);
        }
        const Pair<L> s = stirlingPair(z);
        const Pair<L> l = logPair<true>(product.hi);
        const Pair<L> d = twoSum(s.hi, -l.hi);
        y = select(middle, d.hi + (d.lo + (s.lo - (l.lo + product.lo / product.hi))), y);
    }
    if (anyOf(bothNot(large, huge)))
    {
        const Pair<L> s = stirlingPair(select(bothNot(large, huge), safe, L(54.0)));
        y = select(large, s.hi + s.lo, y);
    }
    if (anyOf(huge))
    {
        // z (ln z - 1) - (ln z) / 2 + ln(2 pi) / 2 (the series lies below 2^-120 of it), the product exact
        // on z 2^-600 and scaled back at the end, which overflows to +inf past about 2.5e305.
        const L z = select(huge, safe, L(0x1p60));
        const Pair<L> l = logPair<true>(z);
        const L scaled = z * 0x1p-600;
        const Pair<L> p = twoProduct(scaled, l.hi - 1.0);
        const L low = p.lo + (scaled * l.lo - (l.hi * 0.5 - halfLog2PiHi) * 0x1p-600);
        y = select(huge, (p.hi + low) * 0x1p600, y);
    }
    if (anyOf(belowHalf))
        y = select(belowHalf, logGammaBelowHalf(select(belowHalf, safe, L(0.25))), y);
    // C99 asks for exact zeros there.
    y = select(either(x == 1.0, x == 2.0), L(0.0), y);
    if (anyOf(edge))
    {
        // Poles: 0 and the negative integers; -inf counts among them.
        const MaskOf<L> pole = both(x <= 0.0, (x - 0x1p52) + 0x1p52 == x);
        const MaskOf<L> negativeBig = x <= -0x1p52;
        const L atEdge = select(either(either(pole, negativeBig), x == infinity), L(infinity),
                                select(x != x, x + x, L(notANumber)));
        y = select(edge, atEdge, y);
    }
    return y;
}

} // namespace velsa::maths

#pragma GCC diagnostic pop
