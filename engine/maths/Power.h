#pragma once

#include "engine/Lanes.h"
#include "engine/maths/DoubleDouble.h"
#include "engine/maths/ExpLog.h"

// x^y of our own, for double, Lanes4 and Lanes8 alike (see ExpLog.h): e^(y ln x) with ln x and the
// product y ln x carried as pairs, so the result stays within about 0.52 ulp wherever |y ln x| is at
// most a few hundred. The special cases are those of the C library.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace velsa::maths
{

/** x^y. pow(x, +-0) = 1 and pow(1, y) = 1 even for NaN; a negative x takes an integer y (the sign from an
    odd one) and gives NaN otherwise; 0, infinite x and infinite y as C99 sets them out. */
template <class L> VELSA_LANES_INLINE L pow(L x, L y) noexcept
{
    using namespace detail;
    const L ax = absolute(x), ay = absolute(y);
    // y is an integer when rounding it to one changes nothing; odd when half of it is not an integer.
    const MaskOf<L> integer = either(ay >= 0x1p52, (ay + 0x1p52) - 0x1p52 == ay);
    const L half = ay * 0.5;
    const MaskOf<L> odd = both(both(integer, ay < 0x1p53), (half + 0x1p52) - 0x1p52 != half);
    // The sign bit, not x < 0: -0 raised to an odd power keeps its sign.
    const L signOfX = fromBits((bitsOf(x) & 0x8000000000000000ull) | 0x3FF0000000000000ull); // +-1
    const MaskOf<L> negativeOdd = both(signOfX < 0.0, odd);

    const MaskOf<L> irregular =
        either(either(either(ax == 0.0, ax == infinity), ay == infinity), either(x != x, y != y));
    const Pair<L> l = logPair<true>(select(irregular, L(1.0), ax));
    const L factor = select(irregular, L(0.0), y);
    const Pair<L> z = twoProduct(factor, l.hi);
    const L zLow = z.lo + factor * l.lo;
    // Past these bounds the result is certainly +inf or 0 (|y| then is also too large for the split).
    const MaskOf<L> over = z.hi > 709.79, under = z.hi < -745.2;
    const L inside = select(over, L(709.79), select(under, L(-745.2), z.hi));
    L magnitude = expOfPair(inside, select(either(over, under), L(0.0), zLow));
    if (anyOf(either(over, under)))
        magnitude = select(over, L(infinity), select(under, L(0.0), magnitude));
    L r = select(negativeOdd, -magnitude, magnitude);

    const MaskOf<L> special =
        either(either(irregular, bothNot(x < 0.0, integer)), either(y == 0.0, x == 1.0));
    if (anyOf(special))
    {
        r = select(bothNot(x < 0.0, integer), L(notANumber), r);
        // 0 and infinite x: 0 or +inf by whether |x| and y lie on the same side of 1 and 0, signed by
        // a negative x raised to an odd power.
        const L zeroOrInfinity =
            select(either(both(ax == 0.0, y < 0.0), both(ax == infinity, y > 0.0)), L(infinity), L(0.0));
        r = select(either(ax == 0.0, ax == infinity), select(negativeOdd, -zeroOrInfinity, zeroOrInfinity),
                   r);
        const L infiniteY = select(
            ax == 1.0, L(1.0),
            select(ax < 1.0, select(y < 0.0, L(infinity), L(0.0)), select(y < 0.0, L(0.0), L(infinity))));
        r = select(ay == infinity, infiniteY, r);
        // Not x + y: with two NaNs the compiler may swap the operands, and which payload wins with them.
        r = select(x != x, x + x, select(y != y, y + y, r));
        r = select(either(y == 0.0, x == 1.0), L(1.0), r);
    }
    return r;
}

} // namespace velsa::maths

#pragma GCC diagnostic pop
