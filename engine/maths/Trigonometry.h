#pragma once

#include "engine/Lanes.h"
#include "engine/maths/DoubleDouble.h"
#include "engine/maths/ExpLog.h"

// sin, cos and tan of our own, for double, Lanes4 and Lanes8 alike (see ExpLog.h): the filter designs
// take them once per sample rate, and the two platforms' C libraries round them differently. The angle is
// reduced by multiples of pi/2 in three parts (exact products for |x| < 2^20, far beyond the angles of a
// design, which stay below pi), and the Taylor series on [-pi/4, pi/4] are written out to below 2^-80,
// sin and cos as pairs so that tan, their quotient, is still within about 0.6 ulp. Special values follow
// the C library: +-0 and the subnormals keep their value (sin, tan), +-inf and NaN give NaN; beyond 2^20
// the result is NaN rather than a value the reduction cannot vouch for.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace velsa::maths
{
namespace detail
{
constexpr double twoOverPi = 0.6366197723675814;
constexpr double halfPi1 = 1.5707963267341256;    // pi/2 to 33 bits: k x halfPi1 is exact for |k| < 2^20
constexpr double halfPi2 = 6.077100506303966e-11; // the next 33 bits
constexpr double halfPi3 = 2.0222662487959506e-21;
constexpr double reductionLimit = 0x1p20;

/** sin(r) beyond r, divided by r^3, in w = r^2, for |r| <= pi/4: -1/3! + w/5! - ... - w^9/21!. */
template <class L> VELSA_LANES_INLINE L sinTail(L w) noexcept
{
    const L p0 = -0.16666666666666666 + w * 0.008333333333333333;
    const L p1 = -0.0001984126984126984 + w * 2.7557319223985893e-06;
    const L p2 = -2.505210838544172e-08 + w * 1.6059043836821613e-10;
    const L p3 = -7.647163731819816e-13 + w * 2.8114572543455206e-15;
    const L p4 = -8.22063524662433e-18 + w * 1.9572941063391263e-20;
    const L w2 = w * w;
    const L q0 = p0 + w2 * p1;
    const L q1 = p2 + w2 * p3;
    const L w4 = w2 * w2;
    return q0 + w4 * (q1 + w4 * p4);
}

/** cos(r) beyond 1 - r^2/2, divided by r^4, in w = r^2, for |r| <= pi/4: 1/4! - w/6! + ... - w^9/22!. */
template <class L> VELSA_LANES_INLINE L cosTail(L w) noexcept
{
    const L p0 = 0.041666666666666664 - w * 0.001388888888888889;
    const L p1 = 2.48015873015873e-05 - w * 2.755731922398589e-07;
    const L p2 = 2.08767569878681e-09 - w * 1.1470745597729725e-11;
    const L p3 = 4.779477332387385e-14 - w * 1.5619206968586225e-16;
    const L p4 = 4.110317623312165e-19 - w * 8.896791392450574e-22;
    const L w2 = w * w;
    const L q0 = p0 + w2 * p1;
    const L q1 = p2 + w2 * p3;
    const L w4 = w2 * w2;
    return q0 + w4 * (q1 + w4 * p4);
}

/** sin(r) and cos(r) as pairs for r = hi + lo, |r| <= pi/4 (and hi = 0 or normal). */
template <class L> struct SinCos
{
    Pair<L> sin, cos;
};
template <class L> VELSA_LANES_INLINE SinCos<L> sinCosOfPair(L hi, L lo) noexcept
{
    const Pair<L> square = twoProduct(hi, hi);
    const Pair<L> cube = twoProduct(square.hi, hi);
    const L cubeLow = cube.lo + square.lo * hi;
    const L w = square.hi;

    // sin(hi + lo) = sin hi + lo cos hi, and lo cos hi = lo (1 - w/2) far below an ulp.
    const L s = sinTail(w);
    const Pair<L> sinSum = fastTwoSum(hi, cube.hi * s);
    const L sinLow = sinSum.lo + (cubeLow * s + lo * (1.0 - w * 0.5));

    // cos(hi + lo) = cos hi - lo sin hi; 1 - w/2 with its rounding error, w/2 with the square's.
    const L half = w * 0.5;
    const L one = 1.0 - half;
    const L cosLow = ((1.0 - one) - half) + ((w * w * cosTail(w) - square.lo * 0.5) - lo * hi);
    return {fastTwoSum(sinSum.hi, sinLow), fastTwoSum(one, cosLow)};
}

/** x = k pi/2 + r, r as a pair, |r| <= pi/4 (slightly more for the rounding of k), for |x| < 2^20; the
    quadrant k mod 4 as its two bits, each 0 or 1 in a double. */
template <class L> struct Reduced
{
    L hi, lo, odd, upper;
};
template <class L> VELSA_LANES_INLINE Reduced<L> reduceByHalfPi(L x) noexcept
{
    const L shifted = x * twoOverPi + roundingShift;
    const L k = shifted - roundingShift;
    // x - k halfPi1 is exact: both products are, and x lies within a factor 2 of k halfPi1 (or k = 0).
    const Pair<L> r = twoSum(x - k * halfPi1, -(k * halfPi2));
    const Pair<L> reduced = fastTwoSum(r.hi, r.lo - k * halfPi3);
    const auto bits = bitsOf(shifted);
    const L odd = fromBits(((bits & 1ull) << 52) + 0x3FF0000000000000ull) - 1.0;
    const L upper = fromBits(((bits & 2ull) << 51) + 0x3FF0000000000000ull) - 1.0;
    return {reduced.hi, reduced.lo, odd, upper};
}

/** sin and cos of the reduced angle of x, its quadrant's bits as masks, and where x is infinite, NaN or too
    large for the reduction (the result is then NaN). */
template <class L> struct Quadrant
{
    SinCos<L> r;
    MaskOf<L> odd, upper, outside;
};
template <class L> VELSA_LANES_INLINE Quadrant<L> quadrantOf(L x) noexcept
{
    const MaskOf<L> outside = either(absolute(x) >= reductionLimit, x != x);
    const Reduced<L> r = reduceByHalfPi(select(outside, L(0.0), x));
    return {sinCosOfPair(r.hi, r.lo), r.odd > 0.5, r.upper > 0.5, outside};
}

/** y, except NaN outside the reduction and x itself where |x| < 2^-27 (where x^3 lies below half an ulp:
    +-0 and the subnormals keep their value). */
template <class L> VELSA_LANES_INLINE L finishedOddFunction(const Quadrant<L>& q, L x, L y) noexcept
{
    return select(q.outside, L(notANumber), select(absolute(x) < 0x1p-27, x, y));
}
} // namespace detail

/** sin x. */
template <class L> VELSA_LANES_INLINE L sin(L x) noexcept
{
    using namespace detail;
    // sin(k pi/2 + r): sin r, cos r, -sin r, -cos r for k mod 4 = 0, 1, 2, 3.
    const Quadrant<L> q = quadrantOf(x);
    const L y = select(q.odd, q.r.cos.hi, q.r.sin.hi);
    return finishedOddFunction(q, x, select(q.upper, -y, y));
}

/** cos x. */
template <class L> VELSA_LANES_INLINE L cos(L x) noexcept
{
    using namespace detail;
    // cos(k pi/2 + r): cos r, -sin r, -cos r, sin r for k mod 4 = 0, 1, 2, 3.
    const Quadrant<L> q = quadrantOf(x);
    const L y = select(q.odd, q.r.sin.hi, q.r.cos.hi);
    const MaskOf<L> negative = either(bothNot(q.odd, q.upper), bothNot(q.upper, q.odd));
    return select(q.outside, L(notANumber), select(negative, -y, y));
}

/** tan x. */
template <class L> VELSA_LANES_INLINE L tan(L x) noexcept
{
    using namespace detail;
    // tan(k pi/2 + r) = sin r / cos r for even k, -cos r / sin r for odd k; the quotient of the pairs with
    // its remainder computed exactly.
    const Quadrant<L> q = quadrantOf(x);
    const Pair<L> n = {select(q.odd, -q.r.cos.hi, q.r.sin.hi), select(q.odd, -q.r.cos.lo, q.r.sin.lo)};
    const Pair<L> d = {select(q.odd, q.r.sin.hi, q.r.cos.hi), select(q.odd, q.r.sin.lo, q.r.cos.lo)};
    const L quotient = n.hi / d.hi;
    const Pair<L> back = twoProduct(quotient, d.hi);
    const L y = quotient + (((n.hi - back.hi) - back.lo) + (n.lo - quotient * d.lo)) / d.hi;
    return finishedOddFunction(q, x, y);
}

} // namespace velsa::maths

#pragma GCC diagnostic pop
