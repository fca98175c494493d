#pragma once

#include "engine/Lanes.h"
#include "engine/maths/DoubleDouble.h"

#include <limits>

// exp, log, log1p and log10 of our own, for double, Lanes4 and Lanes8 alike: the C libraries of the two
// platforms round these differently in the last bit, and learning calls them for every model update.
// The range reduction and the polynomials are written out; every step is an IEEE operation or an exact
// operation on the representation, in the same order in every lane type, so all widths and platforms
// give the same bits. The cores carry about 60 bits (the logarithm 64 for x^y), so each result is within
// about 0.53 ulp of the exact value, log1p 0.56 (the test measures it against MPFR). Special values follow
// the C library: exp(-inf) = 0, exp(+inf) = +inf and overflow to +inf, underflow through the subnormals to 0;
// log(0) = -inf, log of a negative number NaN, log(+inf) = +inf; NaN in, NaN out.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace velsa::maths
{
namespace detail
{
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double ln2Hi = 0x1.62e42fee00000p-1; // ln 2 to 42 bits: k x ln2Hi is exact for |k| < 2^11
constexpr double ln2Lo = 1.9082149292705877e-10;
constexpr double invLn2 = 1.4426950408889634;
constexpr double invLn10Hi = 0.4342944819032518;
constexpr double invLn10Lo = 1.098319650216765e-17;
constexpr double oneThirdHi = 0.3333333333333333;
constexpr double oneThirdLo = 1.850371707708594e-17;
/** Added and taken away again, rounds a double below 2^51 in magnitude to an integer; the integer then
    sits in the low bits of the sum's representation. */
constexpr double roundingShift = 0x1.8p52;

/** 1/6 + r/24 + ... + r^11/14!: exp(r) beyond its quadratic, divided by r^3, for |r| <= ln 2 / 2
    (truncated below 2^-63). Estrin's scheme keeps the dependency chain short. */
template <class L> VELSA_LANES_INLINE L expTail(L r, L r2) noexcept
{
    const L p0 = 0.16666666666666666 + r * 0.041666666666666664;
    const L p1 = 0.008333333333333333 + r * 0.001388888888888889;
    const L p2 = 0.0001984126984126984 + r * 2.48015873015873e-05;
    const L p3 = 2.7557319223985893e-06 + r * 2.755731922398589e-07;
    const L p4 = 2.505210838544172e-08 + r * 2.08767569878681e-09;
    const L p5 = 1.6059043836821613e-10 + r * 1.1470745597729725e-11;
    const L q0 = p0 + r2 * p1;
    const L q1 = p2 + r2 * p3;
    const L q2 = p4 + r2 * p5;
    const L r4 = r2 * r2;
    return q0 + r4 * (q1 + r4 * q2);
}

/** exp(hi + lo) for |hi| <= 746 and |lo| well below an ulp of hi; results past the double range come out
    as +inf or round through the subnormals to 0. */
template <class L> VELSA_LANES_INLINE L expOfPair(L hi, L lo) noexcept
{
    // hi + lo = k ln 2 + r, |r| <= ln 2 / 2; hi - k ln2Hi is exact.
    const L k = (hi * invLn2 + roundingShift) - roundingShift;
    const Pair<L> r = twoSum(hi - k * ln2Hi, lo - k * ln2Lo);

    // exp(r) = 1 + r + r^2/2 + r^3 tail(r), the leading terms as exact pairs, and exp(r + r.lo) =
    // exp(r) (1 + r.lo), where r.lo r^2 lies far below the result's ulp.
    const Pair<L> square = twoProduct(r.hi, r.hi);
    const Pair<L> linear = fastTwoSum(L(1.0), r.hi);
    const Pair<L> quadratic = fastTwoSum(linear.hi, square.hi * 0.5);
    const L cubic = square.hi * r.hi * expTail(r.hi, square.hi);
    const L low = cubic + (quadratic.lo + (linear.lo + (r.lo + (square.lo * 0.5 + r.lo * r.hi))));
    const L y = quadratic.hi + low;

    // y 2^k, as y 2^(k - 1) 2 where 2^k overflows.
    const MaskOf<L> tiny = either(k < -1022.0, both(k == -1022.0, y < 1.0)), above = k > 1020.0;
    const L shifted = k + select(tiny, L(1022.0), select(above, L(-1.0), L(0.0)));
    const auto kBits = bitsOf(shifted + roundingShift);
    const L scale = fromBits((kBits + (1023ull - 0x4338000000000000ull)) << 52);
    L result = y * scale * select(above, L(2.0), L(1.0));
    if (anyOf(tiny))
    {
        // A subnormal result: y 2^(k + 1022) < 1 added to 1 rounds once, at the bit of 2^-1074.
        const Pair<L> biased = fastTwoSum(L(1.0), quadratic.hi * scale);
        const L subnormal = ((biased.hi + (biased.lo + low * scale)) - 1.0) * 0x1p-1022;
        result = select(tiny, subnormal, result);
    }
    return result;
}

/** 1/5 + w/7 + ... + w^9/23: atanh(s) beyond s + s^3/3, divided by s^5, as a polynomial in w = s^2 for
    |s| <= 0.1716 (truncated below 2^-66). */
template <class L> VELSA_LANES_INLINE L atanhTail(L w) noexcept
{
    const L p0 = 0.2 + w * 0.14285714285714285;
    const L p1 = 0.1111111111111111 + w * 0.09090909090909091;
    const L p2 = 0.07692307692307693 + w * 0.06666666666666667;
    const L p3 = 0.058823529411764705 + w * 0.05263157894736842;
    const L p4 = 0.047619047619047616 + w * 0.043478260869565216;
    const L w2 = w * w;
    const L q0 = p0 + w2 * p1;
    const L q1 = p2 + w2 * p3;
    const L w4 = w2 * w2;
    return q0 + w4 * (q1 + w4 * p4);
}

/** ln x as a pair, for positive finite x (subnormals too), to a relative error of about 2^-64 when
    `extended` (what x^y needs where |y ln x| reaches hundreds), else about 2^-60 (enough for ln x itself). */
template <bool extended, class L> VELSA_LANES_INLINE Pair<L> logPair(L x) noexcept
{
    // x = 2^e m with m in (sqrt(2)/2, sqrt(2)]; the exponent comes out of the representation exactly.
    const MaskOf<L> subnormal = x < 0x1p-1022;
    const auto bits = bitsOf(select(subnormal, x * 0x1p54, x));
    const L mantissa = fromBits((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const L biased = fromBits((bits >> 52) | 0x4330000000000000ull) - 4503599627371519.0; // 2^52 + 1023
    const MaskOf<L> high = mantissa > 1.4142135623730951;
    const L m = select(high, mantissa * 0.5, mantissa);
    const L e = biased + select(high, L(1.0), L(0.0)) + select(subnormal, L(-54.0), L(0.0));

    // ln m = 2 atanh(s), s = f / (2 + f), f = m - 1 exactly; s as a pair from the remainder of f / (2 + f)
    // with one division (the remainder needs its reciprocal to a few bits only).
    const L f = m - 1.0;
    const Pair<L> u = fastTwoSum(L(2.0), f);
    const L reciprocal = 1.0 / u.hi;
    const L s = f * reciprocal;
    const Pair<L> su = twoProduct(s, u.hi);
    const L sLow = (((f - su.hi) - su.lo) - s * u.lo) * reciprocal;

    // s^3 / 3 as a pair when extended: its rounding error reaches 2^-61 of the result.
    const L square = s * s;
    L cube = square * s, third = cube * oneThirdHi, thirdLow = L(0.0);
    if constexpr (extended)
    {
        const Pair<L> exactSquare = twoProduct(s, s);
        const Pair<L> exactCube = twoProduct(exactSquare.hi, s);
        const L cubeLow = exactCube.lo + (exactSquare.lo * s + 3.0 * exactSquare.hi * sLow);
        const Pair<L> exactThird = twoProduct(exactCube.hi, L(oneThirdHi));
        cube = exactCube.hi;
        third = exactThird.hi;
        thirdLow = exactThird.lo + (exactCube.hi * oneThirdLo + cubeLow * oneThirdHi);
    }
    const L fifth = cube * square * atanhTail(square);

    const Pair<L> t = fastTwoSum(s, third);
    const L tLow = t.lo + ((sLow + thirdLow) + fifth);

    // e ln 2 + 2 atanh(s); e ln2Hi is exact, and either it is 0 or it outweighs 2 atanh(s) <= ln 2 / 2.
    const Pair<L> r = fastTwoSum(e * ln2Hi, t.hi * 2.0);
    return fastTwoSum(r.hi, r.lo + (tLow * 2.0 + e * ln2Lo));
}

/** Whether x lies outside the positive finite numbers (0, negative, infinite or NaN). */
template <class L> VELSA_LANES_INLINE MaskOf<L> outsideLogDomain(L x) noexcept
{
    return either(either(x <= 0.0, x == infinity), x != x);
}

/** The logarithms at 0 (-inf), below 0 (NaN), at +inf (+inf) and at NaN. */
template <class L> VELSA_LANES_INLINE L logAtEdge(L x) noexcept
{
    return select(x == 0.0, L(-infinity),
                  select(x < 0.0, L(notANumber), select(x == infinity, L(infinity), x + x)));
}
} // namespace detail

/** e^x. */
template <class L> VELSA_LANES_INLINE L exp(L x) noexcept
{
    using namespace detail;
    // Past these bounds the result is certainly +inf or 0; the core's integer steps need the clamp.
    const MaskOf<L> over = x > 709.79, under = x < -745.2;
    const L inside = select(over, L(709.79), select(under, L(-745.2), x));
    L y = expOfPair(inside, L(0.0));
    const MaskOf<L> nan = x != x;
    if (anyOf(either(either(over, under), nan)))
        y = select(over, L(infinity), select(under, L(0.0), select(nan, x + x, y)));
    return y;
}

/** e^x - 1, accurate near x = 0 too; x itself for |x| < 2^-54 (and so for +-0), -1 below -40. */
template <class L> VELSA_LANES_INLINE L expm1(L x) noexcept
{
    using namespace detail;
    // x = k ln 2 + r and e^x - 1 = (2^k - 1) + 2^k (e^r - 1), with e^r - 1 = r + r^2/2 + r^3 tail(r) as a
    // pair: no leading 1 to cancel. 2^k - 1 is exact up to k = 52; from there on the 1 joins the low part.
    const MaskOf<L> small = absolute(x) < 0x1p-54, below = x < -40.0, above = x >= 709.0, nan = x != x;
    const MaskOf<L> edge = either(either(small, nan), either(below, above));
    const L inside = select(edge, L(1.0), x);
    const L k = (inside * invLn2 + roundingShift) - roundingShift;
    const Pair<L> r = twoSum(inside - k * ln2Hi, -(k * ln2Lo));
    const Pair<L> square = twoProduct(r.hi, r.hi);
    const Pair<L> quadratic = fastTwoSum(r.hi, square.hi * 0.5);
    const L cubic = square.hi * r.hi * expTail(r.hi, square.hi);
    const L low = quadratic.lo + (cubic + (r.lo + (square.lo * 0.5 + r.lo * r.hi)));
    const L scale = fromBits((bitsOf(k + roundingShift) + (1023ull - 0x4338000000000000ull)) << 52);
    const MaskOf<L> large = k > 52.0;
    const Pair<L> sum = twoSum(select(large, scale, scale - 1.0), quadratic.hi * scale);
    L y = sum.hi + (sum.lo + (low * scale - select(large, L(1.0), L(0.0))));
    if (anyOf(edge))
        y = select(small, x, select(nan, x + x, select(below, L(-1.0), select(above, exp(x), y))));
    return y;
}

/** ln x. */
template <class L> VELSA_LANES_INLINE L log(L x) noexcept
{
    using namespace detail;
    const MaskOf<L> edge = outsideLogDomain(x);
    L y = logPair<false>(select(edge, L(1.0), x)).hi;
    if (anyOf(edge))
        y = select(edge, logAtEdge(x), y);
    return y;
}

/** ln(1 + x), accurate near x = 0 too. log1p(-1) = -inf, NaN below -1; x itself for |x| < 2^-54. */
template <class L> VELSA_LANES_INLINE L log1p(L x) noexcept
{
    using namespace detail;
    // ln(u + v) = ln u + v / u to far below an ulp, with u + v = 1 + x exactly.
    const Pair<L> u = twoSum(L(1.0), x);
    const MaskOf<L> tiny = absolute(x) < 0x1p-54;
    const MaskOf<L> edge = either(outsideLogDomain(u.hi), tiny);
    const L safe = select(edge, L(1.0), u.hi);
    const Pair<L> l = logPair<false>(safe);
    // v / u with its rounding error: near x = 2^-53 it is a good part of the result.
    const L v = select(edge, L(0.0), u.lo);
    const L ratio = v / safe;
    const Pair<L> back = twoProduct(ratio, safe);
    const Pair<L> sum = twoSum(l.hi, ratio);
    L y = sum.hi + (sum.lo + (l.lo + ((v - back.hi) - back.lo) / safe));
    if (anyOf(edge))
        y = select(tiny, x, select(edge, logAtEdge(u.hi), y));
    return y;
}

/** log10 x; exact at the powers of ten a double holds. */
template <class L> VELSA_LANES_INLINE L log10(L x) noexcept
{
    using namespace detail;
    const MaskOf<L> edge = outsideLogDomain(x);
    const Pair<L> l = logPair<false>(select(edge, L(1.0), x));
    const Pair<L> p = twoProduct(l.hi, L(invLn10Hi));
    L y = p.hi + (p.lo + (l.hi * invLn10Lo + l.lo * invLn10Hi));
    if (anyOf(edge))
        y = select(edge, logAtEdge(x), y);
    return y;
}

} // namespace velsa::maths

#pragma GCC diagnostic pop
