// The scalar, 4-lane and 8-lane forms of every maths function give the same bits on the same inputs:
// random bit patterns (NaNs, infinities and subnormals among them), the ranges the engine uses, and the
// special values.
#include "tests/maths/MathsUnderTest.h"

#include "engine/CpuFeatures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using mathstest::Function;
using velsa::Lanes4;
using velsa::Lanes8;

// Parallel arrays: x[i] and y[i] form one call. Functions of one argument ignore y.
struct Inputs
{
    std::vector<double> x, y;
};

/** A multiple of eight inputs: a quarter raw bit patterns, the rest from the engine's ranges, the
    special values and the range ends. */
Inputs inputsFor(Function f)
{
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    // Several values sit in pairs around an edge: exp overflows between 709.78 and 709.79 and
    // rounds to zero between -745.1 and -745.2. 4.9e-324 is the smallest subnormal and
    // 2.2250738585072014e-308 the smallest normal number. From 2^52 on a double has no fraction,
    // and above 2^53 odd integers can no longer be held.
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               2.0,
                               0.5,
                               inf,
                               -inf,
                               nan,
                               -nan,
                               4.9e-324,
                               -4.9e-324,
                               2.2250738585072014e-308,
                               1e-310,
                               1.7976931348623157e308,
                               709.78,
                               709.79,
                               -745.1,
                               -745.2,
                               710.0,
                               -746.0,
                               54.0,
                               53.99999,
                               0.49999,
                               1e-300,
                               3.0,
                               -3.0,
                               0.1,
                               100.0,
                               -0.5,
                               1e300,
                               -1e300,
                               0x1p52,
                               0x1p53,
                               -0x1p53};
    // A fixed seed for each function makes a failure repeatable. It follows from the enumerator's
    // position, so reordering Function changes the inputs.
    std::mt19937_64 rng(7 + (int)f);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Inputs in;
    // Every special value meets every other as x and y, which matters for pow: 35 * 35 = 1225
    // pairs.
    for (double a : specials)
        for (double b : specials)
        {
            in.x.push_back(a);
            in.y.push_back(b);
        }
    for (int i = 0; i < 60000; ++i)
    {
        double x, y;
        switch (i % 4)
        {
        case 0:
            // An exponent field of all ones, so an infinity or a NaN, turns up in about one of
            // 2048 draws.
            x = std::bit_cast<double>(rng());
            y = std::bit_cast<double>(rng());
            break;
        case 1: // the models' log-means, likelihoods and retentions; small exponents
            x = -50.0 + 100.0 * unit(rng);
            y = -20.0 + 40.0 * unit(rng);
            break;
        case 2: // band powers and their ratios, over the decades
            x = std::exp(-700.0 + 1400.0 * unit(rng));
            // Here i % 8 is 2 or 6. For 2 the exponent is a whole number from -40 to 40; for 6 it
            // is a multiple of a sixteenth from -2.5 to 2.5, for example 13 * 0.0625 = 0.8125.
            y = std::round(-40.0 + 80.0 * unit(rng)) * (i % 8 == 2 ? 1.0 : 0.0625);
            break;
        default: // the whole double range, both signs
            // The magnitudes run from the subnormals, near exp(-745), to just below overflow at
            // exp(709).
            x = (unit(rng) < 0.5 ? -1.0 : 1.0) * std::exp(-745.0 + 1454.0 * unit(rng));
            y = (unit(rng) < 0.5 ? -1.0 : 1.0) * std::exp(-40.0 + 50.0 * unit(rng));
        }
        in.x.push_back(x);
        in.y.push_back(y);
    }
    // The vector loops load whole groups of 4 or 8 and have no code for a remainder, so a partial
    // group would be read past the end. 1225 + 60000 = 61225 leaves 1 over, and seven pairs bring
    // it to 61232.
    while (in.x.size() % 8 != 0)
    {
        in.x.push_back(1.5);
        in.y.push_back(0.5);
    }
    return in;
}

// The reference the vector forms are held to, one pair at a time with L = double.
std::vector<double> scalarForm(Function f, const Inputs& in)
{
    std::vector<double> out(in.x.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = mathstest::apply(f, in.x[i], in.y[i]);
    return out;
}

/** The vector forms compiled without a target: the compiler splits them into 128-bit operations. */
template <class L> std::vector<double> plainVectorForm(Function f, const Inputs& in)
{
    std::vector<double> out(in.x.size());
    for (size_t i = 0; i < out.size(); i += L::lanes)
        mathstest::apply(f, L::load(&in.x[i]), L::load(&in.y[i])).store(&out[i]);
    return out;
}

// The target attribute reaches the maths because apply() is inlined into this function. Call it
// only after checking for AVX: on a processor without it these instructions fault.
__attribute__((target("avx"))) std::vector<double> avxForm(Function f, const Inputs& in)
{
    std::vector<double> out(in.x.size());
    for (size_t i = 0; i < out.size(); i += 4)
        mathstest::apply(f, Lanes4::load(&in.x[i]), Lanes4::load(&in.y[i])).store(&out[i]);
    return out;
}

// As avxForm, with eight lanes and AVX-512F; the same check has to come first.
__attribute__((target("avx512f"))) std::vector<double> avx512Form(Function f, const Inputs& in)
{
    std::vector<double> out(in.x.size());
    for (size_t i = 0; i < out.size(); i += 8)
        mathstest::apply(f, Lanes8::load(&in.x[i]), Lanes8::load(&in.y[i])).store(&out[i]);
    return out;
}

/** Every output has the scalar form's bits; the first mismatch is named. */
void expectSameBits(Function f, const Inputs& in, const std::vector<double>& scalar,
                    const std::vector<double>& vector)
{
    int mismatches = 0;
    // Compares bits, not values: == would reject two equal NaNs and accept 0.0 for -0.0.
    for (size_t i = 0; i < scalar.size(); ++i)
        if (std::bit_cast<std::uint64_t>(scalar[i]) != std::bit_cast<std::uint64_t>(vector[i]))
        {
            // Only the first mismatch is printed in full, so that thousands of them do not flood
            // the log; the rest are counted. Hexfloat shows the arguments exactly.
            if (mismatches++ == 0)
                ADD_FAILURE() << mathstest::nameOf(f) << "(" << std::hexfloat << in.x[i] << ", " << in.y[i]
                              << "): scalar " << scalar[i] << ", vector " << vector[i];
        }
    EXPECT_EQ(mismatches, 0) << mathstest::nameOf(f);
}

TEST(LaneWidths, AvxFormsGiveTheScalarBits)
{
    // Has to come before avxForm is called, so that a machine without AVX skips the test instead
    // of crashing.
    if (!velsa::cpu::detected().avx)
        GTEST_SKIP() << "no AVX";
    for (Function f : mathstest::allFunctions)
    {
        const Inputs in = inputsFor(f);
        expectSameBits(f, in, scalarForm(f, in), avxForm(f, in));
    }
}

TEST(LaneWidths, Avx512FormsGiveTheScalarBits)
{
    if (!velsa::cpu::detected().avx512)
        GTEST_SKIP() << "no AVX-512";
    for (Function f : mathstest::allFunctions)
    {
        const Inputs in = inputsFor(f);
        expectSameBits(f, in, scalarForm(f, in), avx512Form(f, in));
    }
}

// Needs no processor check, since these forms use only the instructions of the build's base
// target.
TEST(LaneWidths, VectorFormsWithoutATargetGiveTheScalarBits)
{
    for (Function f : mathstest::allFunctions)
    {
        const Inputs in = inputsFor(f);
        const std::vector<double> scalar = scalarForm(f, in);
        expectSameBits(f, in, scalar, plainVectorForm<Lanes4>(f, in));
        expectSameBits(f, in, scalar, plainVectorForm<Lanes8>(f, in));
    }
}

/** Each lane is computed on its own: a lane's result does not depend on what its neighbours hold. */
TEST(LaneWidths, NeighbouringLanesDoNotMatter)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 1e-320 is subnormal, so a path for special cases is probed beside ordinary arguments.
    const double probes[] = {0.75, 3e-5, 60.0, 1e-320};
    const double neighbours[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 0.0, -2.5, 1e300, 0.3};
    for (Function f : mathstest::allFunctions)
        for (double probe : probes)
            for (double n : neighbours)
            {
                double x[8], y[8], out[8];
                for (int i = 0; i < 8; ++i)
                {
                    // Lane 5 holds the probe and the other seven hold the neighbour, in x as well
                    // as y. A branch taken for the whole vector because of one NaN or infinity
                    // would show up in lane 5's bits.
                    x[i] = i == 5 ? probe : n;
                    y[i] = i == 5 ? 0.7 : n;
                }
                mathstest::apply(f, Lanes8::load(x), Lanes8::load(y)).store(out);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(out[5]),
                          std::bit_cast<std::uint64_t>(mathstest::apply(f, probe, 0.7)))
                    << mathstest::nameOf(f) << "(" << probe << ") beside " << n;
            }
}

} // namespace
