// Nanoseconds per value of each maths function in each width, against the C library, on 4096 inputs from
// the range the engine gives it. Arg 0: the form (0 the C library, 1 scalar, 2 AVX, 3 AVX-512).
#include "engine/CpuFeatures.h"
#include "tests/maths/MathsUnderTest.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using mathstest::apply;
using mathstest::Function;
using velsa::Lanes4;
using velsa::Lanes8;

// Must stay a multiple of 8: the vector passes step by 4 and 8 with no loop for a remainder, and
// would otherwise run past the arrays.
constexpr int count = 4096;

/** Inputs in the engine's range of each function (pow: the sing curve's x^(1/16)). */
void inputs(Function f, std::vector<double>& x, std::vector<double>& y)
{
    // The fixed seed gives all forms of a function the same values, so their times can be
    // compared.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    x.resize(count);
    y.resize(count);
    for (int i = 0; i < count; ++i)
    {
        const double u = unit(rng);
        switch (f)
        {
        case Function::exp:
            x[i] = -40.0 + 40.0 * u;
            break;
        case Function::log:
            // Uniform in the exponent, from about 8.3e-7 to 2,981, so that small magnitudes get as
            // much weight as large ones.
            x[i] = std::exp(-14.0 + 22.0 * u);
            break;
        case Function::log1p:
            x[i] = std::exp(-8.0 + 16.0 * u);
            break;
        case Function::log10:
            x[i] = 0.75 + 0.25 * u;
            break;
        case Function::pow:
            x[i] = std::exp(-6.0 + 6.0 * u);
            break;
        case Function::logGamma:
            // Even indices get 0 to 0.5 and odd ones 15 to 55, so every group of 4 or 8 lanes
            // holds both ranges and a vector form cannot settle on one of them.
            x[i] = i % 2 ? 15.0 + 40.0 * u : 0.5 * u;
            break;
        case Function::expm1:
            x[i] = 0.0198 + 3.64 * u;
            break;
        case Function::sin:
        case Function::cos:
        case Function::tan:
            x[i] = 3.14 * u;
            break;
        }
        // The exponent 1/16 for pow; filled in for the other functions too, because the vector
        // passes load y whatever the function.
        y[i] = 0.0625;
    }
}

double library(Function f, double x, double y)
{
    switch (f)
    {
    case Function::exp:
        return std::exp(x);
    case Function::log:
        return std::log(x);
    case Function::log1p:
        return std::log1p(x);
    case Function::log10:
        return std::log10(x);
    case Function::pow:
        return std::pow(x, y);
    case Function::logGamma:
        return std::lgamma(x);
    case Function::expm1:
        return std::expm1(x);
    case Function::sin:
        return std::sin(x);
    case Function::cos:
        return std::cos(x);
    case Function::tan:
        return std::tan(x);
    }
    return x;
}

// One pass over the inputs per form, each a function of its own so that the switch on f is hoisted.
template <Function F> void passLibrary(const double* x, const double* y, double* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = library(F, x[i], y[i]);
}
template <Function F> void passScalar(const double* x, const double* y, double* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = apply(F, x[i], y[i]);
}
// The target attribute allows AVX code in this function without building the whole program for
// AVX. It may therefore run only after the level check in perValue.
template <Function F>
__attribute__((target("avx"))) void passAvx(const double* x, const double* y, double* out)
{
    for (int i = 0; i < count; i += 4)
        apply(F, Lanes4::load(x + i), Lanes4::load(y + i)).store(out + i);
}
// As the AVX pass, but eight lanes at a time: 512 steps, the last one covering indices 4,088 to
// 4,095.
template <Function F>
__attribute__((target("avx512f"))) void passAvx512(const double* x, const double* y, double* out)
{
    for (int i = 0; i < count; i += 8)
        apply(F, Lanes8::load(x + i), Lanes8::load(y + i)).store(out + i);
}

template <Function F> void perValue(benchmark::State& state)
{
    const int form = (int)state.range(0);
    // Forms are one above the vector levels, because form 0 is the C library: form 3 needs level
    // 2. Forms 0 and 1 run on any processor.
    if (form >= 2 && form - 1 > static_cast<int>(velsa::cpu::detected().level()))
    {
        state.SkipWithError(form == 3 ? "no AVX-512" : "no AVX");
        return;
    }
    std::vector<double> x, y, out(count);
    inputs(F, x, y);
    // Chosen once outside the loop, so the choice costs one indirect call per 4,096 values. Taking
    // the address of an unsupported pass is harmless, as nothing of it runs.
    void (*pass)(const double*, const double*, double*) = form == 0   ? passLibrary<F>
                                                          : form == 1 ? passScalar<F>
                                                          : form == 2 ? passAvx<F>
                                                                      : passAvx512<F>;
    for (auto _ : state)
    {
        pass(x.data(), y.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        // Together with the escaped output pointer, this makes the compiler treat the stored
        // results as read, so it cannot drop a pass as dead work.
        benchmark::ClobberMemory();
    }
    // Seconds per value, printed with an SI prefix ("2.1n" is 2.1 ns).
    state.counters["per value"] = benchmark::Counter(
        (double)count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The argument is both the enumerator and the printed name, so it must be spelled as in Function:
// exp registers exp/form:0 to exp/form:3.
#define VELSA_MATHS_BENCHMARK(f)                                                                             \
    BENCHMARK(perValue<Function::f>)->Name(#f)->ArgName("form")->Arg(0)->Arg(1)->Arg(2)->Arg(3)
VELSA_MATHS_BENCHMARK(exp);
VELSA_MATHS_BENCHMARK(log);
VELSA_MATHS_BENCHMARK(log1p);
VELSA_MATHS_BENCHMARK(log10);
VELSA_MATHS_BENCHMARK(pow);
VELSA_MATHS_BENCHMARK(logGamma);
VELSA_MATHS_BENCHMARK(expm1);
VELSA_MATHS_BENCHMARK(sin);
VELSA_MATHS_BENCHMARK(cos);
VELSA_MATHS_BENCHMARK(tan);

} // namespace

BENCHMARK_MAIN();
