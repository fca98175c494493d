#include "engine/CpuFeatures.h"
#include "engine/learning/AdaptiveNoiseModel.h"
#include "engine/learning/VoiceActivity.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// 4096 gamma-distributed band powers of shape k, the same in every benchmark.
std::vector<double> bandPowers(double k)
{
    std::mt19937 rng(1);
    std::gamma_distribution<double> noise(k, 1e-4 / k);
    std::vector<double> observations(4096);
    for (double& a : observations)
        a = noise(rng);
    return observations;
}

// One learning step of a band model on gamma-distributed band powers; arg 0: shape x 100.
void modelUpdate(benchmark::State& state)
{
    const double k = state.range(0) / 100.0;
    velsa::AdaptiveNoiseModel model;
    model.prepare(k);
    const std::vector<double> observations = bandPowers(k);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(model.update(observations[i], false, std::exp(-0.016), false));
        i = (i + 1) & 4095;
    }
}
BENCHMARK(modelUpdate)->Arg(86)->Arg(300)->Arg(1190);

// The learning steps of the eight bands whose turns fall in one piece, side by side on a vector path, as
// the channels run them; "per update" is the time of one band's step. Args: the path, shape x 100.
void modelUpdates(benchmark::State& state)
{
    const auto level = (velsa::cpu::Level)state.range(0);
    if (level > velsa::cpu::detected().level())
    {
        state.SkipWithError("the processor lacks this path");
        return;
    }
    const double k = state.range(1) / 100.0;
    constexpr int bands = 8;
    velsa::AdaptiveNoiseModel models[bands];
    velsa::AdaptiveNoiseModel* pointers[bands];
    for (int b = 0; b < bands; ++b)
    {
        models[b].prepare(k);
        pointers[b] = &models[b];
    }
    const std::vector<double> observations = bandPowers(k);
    size_t i = 0;
    for (auto _ : state)
    {
        velsa::updateNoiseModels(level, pointers, &observations[i], bands, false, std::exp(-0.016), false);
        benchmark::ClobberMemory();
        i = (i + bands) & 4095;
    }
    state.counters["per update"] = benchmark::Counter(
        (double)bands, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(modelUpdates)->ArgNames({"level", "shape"})->ArgsProduct({{0, 1, 2}, {86, 300, 1190}});

// The detector on 48 kHz noise, per input sample (one analysis per 240 samples); arg 0: the vector path
// (0 scalar, 1 AVX, 2 AVX-512).
void activityPush(benchmark::State& state)
{
    const int level = (int)state.range(0);
    if (level > static_cast<int>(velsa::cpu::detected().level()))
    {
        state.SkipWithError(level == 2 ? "no AVX-512" : "no AVX");
        return;
    }
    velsa::cpu::forceLevel(static_cast<velsa::cpu::Level>(level));
    std::mt19937 rng(2);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<double> input(48000);
    for (double& x : input)
        x = noise(rng);
    velsa::VoiceActivity detector;
    size_t i = 0;
    for (auto _ : state)
    {
        // Keep the detector below its 4 s limit so that it keeps analysing.
        if (i == 0)
            detector.reset(48000.0);
        detector.push(input[i]);
        i = (i + 1) % input.size();
    }
    velsa::cpu::forceLevel(velsa::cpu::Level::avx512);
    // Seconds of 48 kHz audio per second of processing: the real-time factor.
    state.counters["realtime"] =
        benchmark::Counter(state.iterations() / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(activityPush)->ArgName("level")->Arg(0)->Arg(1)->Arg(2);
} // namespace

BENCHMARK_MAIN();
