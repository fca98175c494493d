#pragma once

#include "engine/Lanes.h"

// Error-free transformations: a sum or product as a rounded value plus its exact rounding error, with
// plain multiplications and additions only (no fused multiply-add), so they give the same bits in every
// lane type. The maths functions carry their intermediate results in such pairs where one double's
// precision would cost more than a fraction of an ulp.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace velsa::maths
{

/** hi + lo, |lo| at most half an ulp of hi. */
template <class L> struct Pair
{
    L hi, lo;
};

/** a + b exactly, for |a| >= |b| (or a = 0). */
template <class L> VELSA_LANES_INLINE Pair<L> fastTwoSum(L a, L b) noexcept
{
    const L s = a + b;
    return {s, b - (s - a)};
}

/** a + b exactly, for any order of magnitude. */
template <class L> VELSA_LANES_INLINE Pair<L> twoSum(L a, L b) noexcept
{
    const L s = a + b;
    const L bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

/** a split into two halves of 26 bits each (Veltkamp), exact while |a| < 2^995. */
template <class L> VELSA_LANES_INLINE Pair<L> split(L a) noexcept
{
    const L c = a * 134217729.0; // 2^27 + 1
    const L hi = c - (c - a);
    return {hi, a - hi};
}

/** a x b exactly (Dekker), while neither the product nor a factor overflows the split. */
template <class L> VELSA_LANES_INLINE Pair<L> twoProduct(L a, L b) noexcept
{
    const L p = a * b;
    const Pair<L> x = split(a), y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

} // namespace velsa::maths

#pragma GCC diagnostic pop
