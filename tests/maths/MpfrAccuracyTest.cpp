// Accuracy of the maths functions against MPFR over dense samples of the ranges the engine uses and of the
// whole double range: each result at most 1 ulp from the correctly rounded one, and less than 1 ulp from
// the exact value. Prints the worst error of each range, and the C library's on the same points.
#include "tests/maths/MathsUnderTest.h"

#include <gtest/gtest.h>

#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace
{
using mathstest::Function;

/** 160 bits: rounding MPFR's result once more to a double then errs only within 2^-107 of a midpoint. */
constexpr mpfr_prec_t exactBits = 160;

/** MPFR's value of f at (x, y), to exactBits. */
void exactValue(Function f, double x, double y, mpfr_t out)
{
    // At 53 bits each, a and b take any finite double exactly, subnormals included, so the only
    // rounding is the one into `out`, whose precision the caller has set beforehand. Of the
    // functions below only pow reads b.
    mpfr_t a, b;
    mpfr_init2(a, 53);
    mpfr_init2(b, 53);
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    switch (f)
    {
    case Function::exp:
        mpfr_exp(out, a, MPFR_RNDN);
        break;
    case Function::log:
        mpfr_log(out, a, MPFR_RNDN);
        break;
    case Function::log1p:
        mpfr_log1p(out, a, MPFR_RNDN);
        break;
    case Function::log10:
        mpfr_log10(out, a, MPFR_RNDN);
        break;
    case Function::pow:
        mpfr_pow(out, a, b, MPFR_RNDN);
        break;
    case Function::logGamma:
        // mpfr_lngamma gives NaN where gamma itself is negative, unlike the C library's lgamma,
        // which takes the absolute value. The log-gamma ranges in these tests are all positive,
        // where the two definitions agree.
        mpfr_lngamma(out, a, MPFR_RNDN);
        break;
    case Function::expm1:
        mpfr_expm1(out, a, MPFR_RNDN);
        break;
    case Function::sin:
        mpfr_sin(out, a, MPFR_RNDN);
        break;
    case Function::cos:
        mpfr_cos(out, a, MPFR_RNDN);
        break;
    case Function::tan:
        mpfr_tan(out, a, MPFR_RNDN);
        break;
    }
    mpfr_clear(a);
    mpfr_clear(b);
}

/** Position of a finite double on the line of all doubles: neighbours differ by 1. */
std::int64_t ordinal(double x)
{
    // Doubles are stored as sign and magnitude, so the magnitude bits read as an integer count
    // upwards from zero, through the subnormals and across powers of two. Negating them for
    // negative x makes the line continuous: both zeros map to 0, and the least subnormals to 1 and
    // -1.
    const std::int64_t bits = std::bit_cast<std::int64_t>(x);
    return bits < 0 ? -(bits & INT64_MAX) : bits;
}

// The same mapping for floats, so that a distance counts float steps. A float argument must reach
// this overload: widened to double, neighbouring floats would lie 2^29 steps apart in the normal
// range.
std::int64_t ordinal(float x)
{
    const std::int32_t bits = std::bit_cast<std::int32_t>(x);
    return bits < 0 ? -(bits & INT32_MAX) : bits;
}

/** |got - exact| in units of the last place of the correctly rounded `nearest` (its upper ulp), a type of
    `mantissaBits` bits whose least subnormal is 2^leastExponent. */
double errorInUlps(double got, const mpfr_t exact, double nearest, int mantissaBits, int leastExponent)
{
    // frexp puts the fraction in [0.5, 1), so the ulp is 2^(e - mantissaBits). For 1.0 as a double
    // e is 1, which gives 2^-52, the spacing above 1.
    int e = 0;
    std::frexp(nearest, &e);
    // Subnormals share one spacing, hence the floor: for 2^-1074 e is -1073, and -1073 - 53 =
    // -1126 is raised to -1074. Zero needs its own case because frexp reports exponent 0 for it,
    // which would give an ulp of 2^-53.
    const long ulpExponent = nearest == 0.0 ? leastExponent : std::max(e - mantissaBits, leastExponent);
    mpfr_t d;
    // Where `got` lies within a few ulps of `exact`, nearly all leading bits cancel; the 64 extra
    // bits hold the difference without a further rounding.
    mpfr_init2(d, exactBits + 64);
    mpfr_set_d(d, got, MPFR_RNDN);
    mpfr_sub(d, d, exact, MPFR_RNDN);
    // Scaling by a power of two changes only the exponent, so the division by the ulp is exact. It
    // comes before the conversion to double because the unscaled difference may be far below the
    // least subnormal.
    mpfr_mul_2si(d, d, -ulpExponent, MPFR_RNDN);
    const double r = std::fabs(mpfr_get_d(d, MPFR_RNDN));
    mpfr_clear(d);
    return r;
}

// The running maxima over one range. x and y belong to `error` alone: the largest distance and the
// library's worst error may come from other points.
struct Worst
{
    double error = 0.0; ///< from the exact value, in ulps
    long distance = 0;  ///< from the correctly rounded value, in ulps
    double x = 0.0, y = 0.0;
    double library = 0.0; ///< the C library's worst error on the same points
};

/** Compares f against MPFR at every (x, y) of `points`, finite results only. */
Worst measure(Function f, const std::vector<std::pair<double, double>>& points,
              const std::function<double(double, double)>& library)
{
    Worst worst;
    mpfr_t exact;
    mpfr_init2(exact, exactBits);
    for (const auto& [x, y] : points)
    {
        exactValue(f, x, y, exact);
        const double nearest = mpfr_get_d(exact, MPFR_RNDN);
        // Skips points whose true result overflows a double or is not a number, for the library
        // too. exp at 709.79 is one, as ln of the largest double is about 709.783. Skipped points
        // still count in the total that check() prints.
        if (!std::isfinite(nearest))
            continue;
        const double got = mathstest::apply(f, x, y);
        // A NaN or infinity where a finite result is due becomes an infinite error and the largest
        // distance, so both bounds in check() fail. Left as NaN, the error would compare false
        // with everything and go unnoticed.
        const double error = std::isfinite(got) ? errorInUlps(got, exact, nearest, 53, -1074) : INFINITY;
        const long distance =
            std::isfinite(got) ? (long)std::llabs(ordinal(got) - ordinal(nearest)) : LONG_MAX;
        if (error > worst.error)
        {
            worst.error = error;
            worst.x = x;
            worst.y = y;
        }
        worst.distance = std::max(worst.distance, distance);
        const double lib = library(x, y);
        worst.library = std::max(worst.library,
                                 std::isfinite(lib) ? errorInUlps(lib, exact, nearest, 53, -1074) : INFINITY);
    }
    mpfr_clear(exact);
    return worst;
}

/** `count` points spread evenly (in the logarithm when `logarithmic`) over [lo, hi], each jittered inside
    its cell, and the two ends. */
std::vector<double> spread(double lo, double hi, int count, bool logarithmic, unsigned seed)
{
    // The seed is fixed, so a failing point comes up again on the next run with the same standard
    // library. Each range has its own seed to keep the samples of different checks unrelated.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The two ends come on top of `count`, which is why a spread of 20000 is reported as 20002
    // points.
    std::vector<double> v{lo, hi};
    // The logarithmic form needs lo > 0. Negative ranges are therefore built from a positive
    // spread passed through negated().
    const double a = logarithmic ? std::log(lo) : lo, b = logarithmic ? std::log(hi) : hi;
    for (int i = 0; i < count; ++i)
    {
        // One point falls in each of `count` equal cells: with count 4 over [0, 1], i = 2 and a
        // draw of 0.5 give 2.5 / 4 = 0.625. The coverage stays even while the jitter avoids a
        // regular grid.
        const double t = a + (b - a) * ((i + unit(rng)) / count);
        // Rounding in log and exp can carry a point slightly past an end, and some ends are exact
        // limits, such as the largest double or the last one below 54. The clamp keeps those
        // limits strict.
        v.push_back(std::clamp(logarithmic ? std::exp(t) : t, lo, hi));
    }
    return v;
}

// Pairs every x with one y: the fixed exponent for pow, and a 0 that goes unused for functions of
// one argument.
std::vector<std::pair<double, double>> withY(const std::vector<double>& xs, double y)
{
    std::vector<std::pair<double, double>> p;
    for (double x : xs)
        p.emplace_back(x, y);
    return p;
}

// The counterpart for pow with a fixed base and varying exponents.
std::vector<std::pair<double, double>> withX(double x, const std::vector<double>& ys)
{
    std::vector<std::pair<double, double>> p;
    for (double y : ys)
        p.emplace_back(x, y);
    return p;
}

std::vector<double> negated(std::vector<double> v)
{
    for (double& x : v)
        x = -x;
    return v;
}

// Neither bound implies the other. With the exact value 0.4 ulp above `nearest` and the result one
// step below it, the distance is 1 but the error 1.4. Just under a power of two the steps are half
// as wide: for an exact value of 1 - 2^-55 the result 1 - 2^-52 is only 0.875 ulp off, yet two
// steps from 1. The C library's figure is printed and never asserted.
void check(Function f, const char* range, const std::vector<std::pair<double, double>>& points,
           const std::function<double(double, double)>& library)
{
    const Worst w = measure(f, points, library);
    std::printf("%-8s %-44s %7zu points: worst %.4f ulp (%ld from the correctly rounded) at %.17g, %.17g; "
                "C library %.4f ulp\n",
                mathstest::nameOf(f), range, points.size(), w.error, w.distance, w.x, w.y, w.library);
    EXPECT_LE(w.distance, 1) << mathstest::nameOf(f) << " over " << range;
    EXPECT_LT(w.error, 1.0) << mathstest::nameOf(f) << " over " << range;
}

// These wrappers give the C library's functions the two-argument shape measure() calls, and naming
// the double version here settles which overload of std::exp and its kin is meant.
double cExp(double x, double)
{
    return std::exp(x);
}
double cLog(double x, double)
{
    return std::log(x);
}
double cLog1p(double x, double)
{
    return std::log1p(x);
}
double cLog10(double x, double)
{
    return std::log10(x);
}
double cPow(double x, double y)
{
    return std::pow(x, y);
}
double cLogGamma(double x, double)
{
    return std::lgamma(x);
}

double cExpm1(double x, double)
{
    return std::expm1(x);
}
double cSin(double x, double)
{
    return std::sin(x);
}
double cCos(double x, double)
{
    return std::cos(x);
}
double cTan(double x, double)
{
    return std::tan(x);
}

TEST(MpfrAccuracy, Exp)
{
    check(Function::exp, "[-40, 40] (likelihoods, log-means)", withY(spread(-40, 40, 300000, false, 1), 0),
          cExp);
    // Both ends reach past the finite, nonzero results: below about -745.13 the correctly rounded
    // value is 0, which is still measured in units of 2^-1074, and above about 709.783 it
    // overflows and is skipped.
    check(Function::exp, "[-745.2, 709.79] (all, subnormal results too)",
          withY(spread(-745.2, 709.79, 200000, false, 2), 0), cExp);
    check(Function::exp, "-[2^-60, 1] (retentions)", withY(negated(spread(0x1p-60, 1, 100000, true, 3)), 0),
          cExp);
    check(Function::exp, "[2^-60, 1]", withY(spread(0x1p-60, 1, 50000, true, 4), 0), cExp);
}

TEST(MpfrAccuracy, Log)
{
    check(Function::log, "[1e-300, 1e300] (band powers and ratios)",
          withY(spread(1e-300, 1e300, 200000, true, 5), 0), cLog);
    check(Function::log, "[0.5, 2] (around 1)", withY(spread(0.5, 2, 200000, false, 6), 0), cLog);
    // The lowest octaves hold only a few doubles each, so many of these points coincide there.
    check(Function::log, "[2^-1074, 2^-1022] (subnormals)",
          withY(spread(0x1p-1074, 0x1p-1022, 20000, true, 7), 0), cLog);
    check(Function::log, "[2^-1022, max] (all normals)",
          withY(spread(0x1p-1022, 0x1.fffffffffffffp1023, 50000, true, 8), 0), cLog);
}

TEST(MpfrAccuracy, Log1p)
{
    check(Function::log1p, "[2^-60, 1e300] (a / D)", withY(spread(0x1p-60, 1e300, 200000, true, 9), 0),
          cLog1p);
    check(Function::log1p, "[1e-6, 1e4] (a / D, measured)", withY(spread(1e-6, 1e4, 100000, true, 10), 0),
          cLog1p);
    // 1 - 2^-53 is the largest double below 1, so the negated range stops one step short of the
    // pole at -1, where the result is about -36.7.
    check(Function::log1p, "-[2^-60, 1 - 2^-53]",
          withY(negated(spread(0x1p-60, 1 - 0x1p-53, 100000, true, 11)), 0), cLog1p);
}

TEST(MpfrAccuracy, Log10)
{
    check(Function::log10, "[0.75, 1] (1 - strength)", withY(spread(0.75, 1, 200000, false, 12), 0), cLog10);
    check(Function::log10, "[1e-300, 1e300]", withY(spread(1e-300, 1e300, 100000, true, 13), 0), cLog10);
}

TEST(MpfrAccuracy, Pow)
{
    check(Function::pow, "10^[-15, 0] (strength, limits, expander)",
          withX(10.0, spread(-15, 0, 50000, false, 14)), cPow);
    check(Function::pow, "[0.75, 1]^16 (sing curve)", withY(spread(0.75, 1, 50000, false, 15), 16.0), cPow);
    check(Function::pow, "[0.003, 1]^(1/16) (sing curve)", withY(spread(0.003, 1, 50000, true, 16), 0.0625),
          cPow);
    check(Function::pow, "[1e-12, 4]^0.7 (weighted floor)", withY(spread(1e-12, 4, 50000, true, 17), 0.7),
          cPow);
    check(Function::pow, "[e^-0.04, 1]^100 (retention)",
          withY(spread(0.9607894391523232, 1, 50000, false, 18), 100.0), cPow);
    check(Function::pow, "0.36787944117^[2.6e-5, 1.25] (expander times)",
          withX(0.36787944117, spread(2.6e-5, 1.25, 50000, true, 19)), cPow);
    // One generator serves the exponents of both loops below, so changing the number of points in
    // the first also changes the exponents drawn in the second.
    std::mt19937_64 rng(20);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<double, double>> general, negative;
    for (double x : spread(1e-300, 1e300, 50000, true, 21))
    {
        // |y ln x| up to 700: the whole result range.
        const double reach = 700.0 / std::max(std::fabs(std::log(x)), 1e-3);
        // The floor of 1e-3 under |ln x| keeps `reach` finite at x = 1, limiting |y| to 700000.
        // For x = 2 it is about 1010. Results stay between roughly 1e-304 and 1e304, so none is
        // skipped as infinite and none is subnormal.
        general.emplace_back(x, reach * (2.0 * unit(rng) - 1.0));
    }
    check(Function::pow, "[1e-300, 1e300]^y, |y ln x| <= 700", general, cPow);
    // The exponent is rounded to an integer because a negative base with any other finite exponent
    // gives NaN, which measure() would skip. Odd and even n both occur, so the sign of the result
    // is tested too.
    for (double x : spread(1e-3, 1e3, 10000, true, 22))
        negative.emplace_back(-x, std::round(100.0 * (2.0 * unit(rng) - 1.0)));
    check(Function::pow, "-[1e-3, 1e3]^n, |n| <= 100", negative, cPow);
}

TEST(MpfrAccuracy, LogGamma)
{
    // The upper ends here and below are the last doubles before 0.5, 15 and 54, so that no sample
    // strays into the neighbouring range.
    check(Function::logGamma, "[1e-300, 0.5)", withY(spread(1e-300, 0.49999999999999994, 20000, true, 23), 0),
          cLogGamma);
    check(Function::logGamma, "[15, 54) (the band models' k + 3 at high rates)",
          withY(spread(15, 53.999999999999993, 20000, false, 24), 0), cLogGamma);
    check(Function::logGamma, "[54, 2.5e305]", withY(spread(54, 2.5e305, 20000, true, 25), 0), cLogGamma);

    // Between, an absolute bound: the band models' own series serves that range.
    mpfr_t exact;
    mpfr_init2(exact, exactBits);
    double worst = 0.0, at = 0.0;
    for (double x : spread(0.5, 14.999999999999998, 20000, false, 26))
    {
        exactValue(Function::logGamma, x, 0, exact);
        // Log-gamma crosses zero at 1 and 2, where an ulp shrinks towards nothing, so the error is
        // taken as a plain difference. Near 15 the value is about 25.2 with an ulp of 3.6e-15, so
        // the bound of 1e-14 allows nearly 3 ulps there.
        const double error = std::fabs(velsa::maths::logGamma(x) - mpfr_get_d(exact, MPFR_RNDN));
        if (error > worst)
        {
            worst = error;
            at = x;
        }
    }
    mpfr_clear(exact);
    std::printf(
        "logGamma [0.5, 15)                                    20002 points: worst absolute error %.3g at "
        "%.17g\n",
        worst, at);
    EXPECT_LT(worst, 1e-14);
}

TEST(MpfrAccuracy, Expm1)
{
    check(Function::expm1, "[0.0198, 3.664] (sing band edges)",
          withY(spread(0.019802627296179712, 3.6635616461296463, 200000, false, 28), 0), cExpm1);
    check(Function::expm1, "[2^-60, 1] (near 0)", withY(spread(0x1p-60, 1, 100000, true, 29), 0), cExpm1);
    check(Function::expm1, "-[2^-60, 1]", withY(negated(spread(0x1p-60, 1, 100000, true, 30)), 0), cExpm1);
    // Below about -37.4 the correctly rounded result is -1 exactly. The upper end stays just under
    // the overflow, so no point is skipped.
    check(Function::expm1, "[-45, 709.78] (all)", withY(spread(-45, 709.78, 200000, false, 31), 0), cExpm1);
}

TEST(MpfrAccuracy, SinCosTan)
{
    // The designs' angles: band edges and centres up to pi, halved ones for the pre-warping.
    for (Function f : {Function::sin, Function::cos, Function::tan})
    {
        // The library function must follow f, since the printed comparison would otherwise set two
        // different functions side by side.
        const auto library = f == Function::sin ? cSin : f == Function::cos ? cCos : cTan;
        check(f, "[2^-40, pi] (design angles)",
              withY(spread(0x1p-40, 3.141592653589793, 200000, true, 32), 0), library);
        check(f, "[0, 4] (design angles, evenly)", withY(spread(0, 4, 200000, false, 33), 0), library);
        check(f, "-[2^-60, 1]", withY(negated(spread(0x1p-60, 1, 50000, true, 34)), 0), library);
        // The upper end is the last double below 2^20.
        check(f, "[4, 2^20) (the whole reduction)", withY(spread(4, 1048575.9999999999, 100000, true, 35), 0),
              library);
    }
}

/** The expander's single-precision power, as the double power rounded to float: at most 1 ulp of float
    from the correctly rounded float. */
TEST(MpfrAccuracy, FloatPowerThroughTheDoublePower)
{
    mpfr_t a, b, exact;
    mpfr_init2(a, 53);
    mpfr_init2(b, 53);
    mpfr_init2(exact, exactBits);
    // The float 0.6f widened, about 0.600000024, and not the double 0.6: MPFR has to see the
    // exponent a single-precision power would be given.
    const double y = (double)0.6f;
    mpfr_set_d(b, y, MPFR_RNDN);
    long worst = 0;
    double worstError = 0.0, at = 0.0;
    for (double d : spread(1e-5, 1, 200000, true, 27))
    {
        // The sample is rounded to float first, so that MPFR and the function under test start
        // from the same x.
        const float x = (float)d;
        mpfr_set_d(a, (double)x, MPFR_RNDN);
        mpfr_pow(exact, a, b, MPFR_RNDN);
        // MPFR's value goes to float in one rounding, while `got` is rounded to double and then to
        // float. The comparison thus includes what the second rounding costs.
        const float nearest = mpfr_get_flt(exact, MPFR_RNDN);
        const float got = (float)velsa::maths::pow((double)x, y);
        worst = std::max(worst, (long)std::llabs(ordinal(got) - ordinal(nearest)));
        // 24 and -149 are float's significand bits and the exponent of its least subnormal, so for
        // a result of 1 the unit is 2^-23.
        const double error = errorInUlps((double)got, exact, (double)nearest, 24, -149);
        if (error > worstError)
        {
            worstError = error;
            at = x;
        }
    }
    mpfr_clear(a);
    mpfr_clear(b);
    mpfr_clear(exact);
    std::printf(
        "powf     [1e-5, 1]^0.6f as (float)pow(double, double)  200002 points: worst %.4f ulp of float "
        "(%ld from the correctly rounded) at %.9g\n",
        worstError, worst, at);
    EXPECT_LE(worst, 1);
    EXPECT_LT(worstError, 1.0);
}

} // namespace
