// The special values of the maths functions are those C99 (and so the C library) sets out, and a handful
// of correctly rounded values known independently (to at least 20 digits) come out exactly.
#include "tests/maths/MathsUnderTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using mathstest::Function;
constexpr double inf = std::numeric_limits<double>::infinity();
// Its sign and payload do not matter, since same() accepts any NaN for any other.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// 2^-1074. Functions that behave like x near 0 must return it unchanged, which shows that no
// intermediate step flushes it to zero.
constexpr double minSubnormal = 4.9406564584124654e-324;
constexpr double maxDouble = 1.7976931348623157e308;

// One expected result. Rows for functions of one argument carry 0 as y, and `expected` is compared
// exactly, without a tolerance.
struct Case
{
    Function f;
    double x, y, expected;
};

/** The same value, the same sign of a zero, or both NaN. */
bool same(double a, double b)
{
    // NaN compares unequal even to itself, so it has to be settled before the == below. A NaN on
    // one side only is a mismatch.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // 0.0 == -0.0 is true, hence the separate look at the sign bit. It tells pow(-0.0, 3), which
    // is -0.0, from pow(-0.0, 2), which is 0.0.
    return a == b && std::signbit(a) == std::signbit(b);
}

// Runs a table through the functions under test and, on request, through the C library as well. A
// mismatch is recorded without ending the loop, so one run reports all the rows that fail.
void expectCases(const Case* cases, size_t count, bool alsoTheCLibrary)
{
    for (size_t i = 0; i < count; ++i)
    {
        const Case& c = cases[i];
        const double got = mathstest::apply(c.f, c.x, c.y);
        EXPECT_TRUE(same(got, c.expected)) << mathstest::nameOf(c.f) << "(" << c.x << ", " << c.y
                                           << ") = " << got << ", expected " << c.expected;
        // The library's turn comes after the function's own expectation, so leaving it out never
        // weakens the check of the functions under test.
        if (!alsoTheCLibrary)
            continue;
        double library = 0.0;
        // The functions are called through std directly, and only pow takes y. A function added to
        // the enumeration and the tables needs a case here too, or `library` keeps its 0.0 and the
        // row is judged against that.
        switch (c.f)
        {
        case Function::exp:
            library = std::exp(c.x);
            break;
        case Function::log:
            library = std::log(c.x);
            break;
        case Function::log1p:
            library = std::log1p(c.x);
            break;
        case Function::log10:
            library = std::log10(c.x);
            break;
        case Function::pow:
            library = std::pow(c.x, c.y);
            break;
        case Function::logGamma:
            library = std::lgamma(c.x);
            break;
        case Function::expm1:
            library = std::expm1(c.x);
            break;
        case Function::sin:
            library = std::sin(c.x);
            break;
        case Function::cos:
            library = std::cos(c.x);
            break;
        case Function::tan:
            library = std::tan(c.x);
            break;
        }
        // Has its own message so that the two failures can be told apart: when the library
        // disagrees with a row as well, the expected value itself is the first thing to doubt.
        EXPECT_TRUE(same(library, c.expected))
            << "the C library's " << mathstest::nameOf(c.f) << "(" << c.x << ", " << c.y << ") = " << library;
    }
}

// Several rows sit right at a limit. exp(709.79) is past the overflow at about 709.783, and
// exp(-745.2) is below about -745.13, where results round to 0. 2^-1075 lies exactly halfway
// between 0 and the least subnormal, and the tie goes to the even neighbour, 0. For a base of -1
// the exponent 2^53 is even and 2^53 - 1 odd, so parity must be right up to the largest odd
// double. expm1, log1p, sin and tan must keep the sign of a zero and return a subnormal as it is.
const Case edges[] = {
    {Function::exp, nan, 0, nan},
    {Function::exp, inf, 0, inf},
    {Function::exp, -inf, 0, 0.0},
    {Function::exp, 0.0, 0, 1.0},
    {Function::exp, -0.0, 0, 1.0},
    {Function::exp, minSubnormal, 0, 1.0},
    {Function::exp, 709.79, 0, inf},
    {Function::exp, 1000.0, 0, inf},
    {Function::exp, -745.2, 0, 0.0},
    {Function::exp, -1000.0, 0, 0.0},
    {Function::exp, -745.0, 0, minSubnormal}, // 0.57 of the least subnormal, rounded up to it
    {Function::log, nan, 0, nan},
    {Function::log, 0.0, 0, -inf},
    {Function::log, -0.0, 0, -inf},
    {Function::log, -1.0, 0, nan},
    {Function::log, -inf, 0, nan},
    {Function::log, inf, 0, inf},
    {Function::log, 1.0, 0, 0.0},
    {Function::log1p, nan, 0, nan},
    {Function::log1p, 0.0, 0, 0.0},
    {Function::log1p, -0.0, 0, -0.0},
    {Function::log1p, minSubnormal, 0, minSubnormal},
    {Function::log1p, -minSubnormal, 0, -minSubnormal},
    {Function::log1p, -1.0, 0, -inf},
    {Function::log1p, -2.0, 0, nan},
    {Function::log1p, -inf, 0, nan},
    {Function::log1p, inf, 0, inf},
    {Function::log10, nan, 0, nan},
    {Function::log10, 0.0, 0, -inf},
    {Function::log10, -0.0, 0, -inf},
    {Function::log10, -1.0, 0, nan},
    {Function::log10, inf, 0, inf},
    {Function::log10, 1.0, 0, 0.0},
    {Function::log10, 10.0, 0, 1.0},
    {Function::log10, 1000.0, 0, 3.0},
    {Function::log10, 1e22, 0, 22.0},
    {Function::log10, 1e-5, 0, -5.0},
    {Function::pow, nan, 0.0, 1.0},
    {Function::pow, nan, -0.0, 1.0},
    {Function::pow, 1.0, nan, 1.0},
    {Function::pow, 1.0, inf, 1.0},
    {Function::pow, nan, 1.0, nan},
    {Function::pow, 2.0, nan, nan},
    {Function::pow, -1.0, inf, 1.0},
    {Function::pow, -1.0, -inf, 1.0},
    {Function::pow, 0.5, inf, 0.0},
    {Function::pow, 0.5, -inf, inf},
    {Function::pow, 2.0, inf, inf},
    {Function::pow, 2.0, -inf, 0.0},
    {Function::pow, -2.0, inf, inf},
    {Function::pow, 0.0, -3.0, inf},
    {Function::pow, -0.0, -3.0, -inf},
    {Function::pow, -0.0, -2.0, inf},
    {Function::pow, -0.0, -0.5, inf},
    {Function::pow, 0.0, 3.0, 0.0},
    {Function::pow, -0.0, 3.0, -0.0},
    {Function::pow, -0.0, 2.0, 0.0},
    {Function::pow, -0.0, inf, 0.0},
    {Function::pow, -0.0, -inf, inf},
    {Function::pow, inf, -1.0, 0.0},
    {Function::pow, inf, 0.5, inf},
    {Function::pow, -inf, -3.0, -0.0},
    {Function::pow, -inf, -2.0, 0.0},
    {Function::pow, -inf, 3.0, -inf},
    {Function::pow, -inf, 2.5, inf},
    {Function::pow, -2.0, 0.5, nan},
    {Function::pow, -2.0, 3.0, -8.0},
    {Function::pow, -2.0, 4.0, 16.0},
    {Function::pow, -2.0, -1.0, -0.5},
    {Function::pow, -1.0, 0x1p53, 1.0},
    {Function::pow, -1.0, 0x1p53 - 1.0, -1.0},
    {Function::pow, 2.0, -1074.0, minSubnormal},
    {Function::pow, 2.0, -1075.0, 0.0},
    {Function::pow, 2.0, 1023.0, 0x1p1023},
    {Function::pow, 2.0, 1024.0, inf},
    {Function::pow, maxDouble, 2.0, inf},
    {Function::pow, 10.0, -2.0, 0.01},
    {Function::pow, 10.0, 22.0, 1e22},
    {Function::pow, 16.0, 0.25, 2.0},
    {Function::logGamma, nan, 0, nan},
    {Function::logGamma, 0.0, 0, inf},
    {Function::logGamma, -0.0, 0, inf},
    {Function::logGamma, inf, 0, inf},
    {Function::logGamma, -inf, 0, inf},
    {Function::logGamma, -1.0, 0, inf},
    {Function::logGamma, -2.0, 0, inf},
    {Function::logGamma, 1.0, 0, 0.0},
    {Function::logGamma, 2.0, 0, 0.0},
    {Function::logGamma, maxDouble, 0, inf},
    {Function::expm1, nan, 0, nan},
    {Function::expm1, inf, 0, inf},
    {Function::expm1, -inf, 0, -1.0},
    {Function::expm1, 0.0, 0, 0.0},
    {Function::expm1, -0.0, 0, -0.0},
    {Function::expm1, minSubnormal, 0, minSubnormal},
    {Function::expm1, -minSubnormal, 0, -minSubnormal},
    {Function::expm1, 710.0, 0, inf},
    {Function::expm1, -1000.0, 0, -1.0},
    {Function::sin, nan, 0, nan},
    {Function::sin, inf, 0, nan},
    {Function::sin, -inf, 0, nan},
    {Function::sin, 0.0, 0, 0.0},
    {Function::sin, -0.0, 0, -0.0},
    {Function::sin, minSubnormal, 0, minSubnormal},
    {Function::sin, -minSubnormal, 0, -minSubnormal},
    {Function::cos, nan, 0, nan},
    {Function::cos, inf, 0, nan},
    {Function::cos, -inf, 0, nan},
    {Function::cos, 0.0, 0, 1.0},
    {Function::cos, -0.0, 0, 1.0},
    {Function::cos, minSubnormal, 0, 1.0},
    {Function::tan, nan, 0, nan},
    {Function::tan, inf, 0, nan},
    {Function::tan, -inf, 0, nan},
    {Function::tan, 0.0, 0, 0.0},
    {Function::tan, -0.0, 0, -0.0},
    {Function::tan, minSubnormal, 0, minSubnormal},
};

// Correctly rounded values from independent evaluations: e, 1/e, ln 2, ln 10^-300, the least subnormal's
// logarithm, ln of the largest double, log10 2, sqrt 2, 10^(-1/8), three log-gamma values, e - 1, 1 - 1/e,
// sin 1, cos 1, tan 1, 1/2 and 3, and the sine and cosine at the doubles nearest pi and pi/2.
const Case known[] = {
    {Function::exp, 1.0, 0, 2.718281828459045},
    {Function::exp, -1.0, 0, 0.36787944117144233},
    {Function::exp, 0.5, 0, 1.6487212707001282},
    {Function::exp, -0.002, 0, 0.9980019986673331},
    {Function::exp, 700.0, 0, 1.0142320547350045e+304},
    {Function::exp, -740.0, 0, 4.2e-322},
    {Function::log, 2.0, 0, 0.6931471805599453},
    {Function::log, 0.5, 0, -0.6931471805599453},
    {Function::log, 1e-300, 0, -690.7755278982137},
    {Function::log, minSubnormal, 0, -744.4400719213812},
    {Function::log, maxDouble, 0, 709.782712893384},
    {Function::log1p, 1.0, 0, 0.6931471805599453},
    {Function::log1p, -0.5, 0, -0.6931471805599453},
    {Function::log1p, 1e-10, 0, 9.999999999500001e-11},
    {Function::log10, 2.0, 0, 0.3010299956639812},
    {Function::pow, 2.0, 0.5, 1.4142135623730951},
    {Function::pow, 10.0, -0.125, 0.7498942093324559},
    {Function::pow, 0.75, 16.0, 0.010022595757618546},
    {Function::pow, 0.9980019986673331, 100.0, 0.8187307530779828},
    {Function::logGamma, 0.25, 0, 1.2880225246980774},
    {Function::logGamma, 1e-5, 0, 11.512919692895826},
    {Function::logGamma, 100.0, 0, 359.1342053695754},
    {Function::logGamma, 1e10, 0, 220258509288.81058},
    {Function::expm1, 1.0, 0, 1.7182818284590453},
    {Function::expm1, 1e-10, 0, 1.00000000005e-10},
    {Function::expm1, -1.0, 0, -0.6321205588285577},
    {Function::sin, 1.0, 0, 0.8414709848078965},
    {Function::sin, 3.141592653589793, 0, 1.2246467991473532e-16},
    {Function::cos, 1.0, 0, 0.5403023058681398},
    {Function::cos, 1.5707963267948966, 0, 6.123233995736766e-17},
    {Function::tan, 1.0, 0, 1.5574077246549023},
    {Function::tan, 0.5, 0, 0.5463024898437905},
    {Function::tan, 3.0, 0, -0.1425465430742778},
};

// Each row must match to the bit, including the exact powers and logarithms such as 10^22 and
// log10(1000), where an error of a single ulp fails.
TEST(SpecialValues, AsC99SetsThemOut)
{
#if defined(__GLIBC__)
    // glibc follows them too: a check of the table itself.
    expectCases(edges, std::size(edges), true);
#else
    // Elsewhere the library is left out: C99 does not fix the accuracy of these functions, so a
    // row such as 10^-2 = 0.01 may differ in its last bit there without breaking the standard.
    expectCases(edges, std::size(edges), false);
#endif
}

// Stricter than the sampled comparison with MPFR, which allows a result one step from the
// correctly rounded one: here that step is a failure. A change to a function can therefore pass
// there and fail here. The sine at the double nearest pi, about 1.22e-16, is simply the distance
// of that double from pi, so it comes out right only if the argument is reduced with more digits
// of pi than one double holds.
TEST(KnownValues, ComeOutCorrectlyRounded)
{
    // The C library is not held to this table, since it need not round correctly.
    expectCases(known, std::size(known), false);
}

} // namespace
