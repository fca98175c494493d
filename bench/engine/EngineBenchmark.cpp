#include "engine/CpuFeatures.h"
#include "engine/MainDenoiser.h"
#include "engine/stages/BalancedEqualizer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

/** Whether the processor has the vector path `level` (0 scalar, 1 AVX, 2 AVX-512); skips the benchmark
    otherwise. */
bool levelAvailable(benchmark::State& state, int level)
{
    if (level <= static_cast<int>(velsa::cpu::detected().level()))
        return true;
    state.SkipWithError(level == 2 ? "no AVX-512" : "no AVX");
    return false;
}

// MainDenoiser::process on 48 kHz noise at amount 100, per sample and audio channel.
// Args: mode (0 Talk, 1 Sing, 2 Balance), vector path (0 scalar, 1 AVX, 2 AVX-512), block size, learned
// (1: learning finished after a warm-up; 0: learning restarts every 2.5 s of audio, so that every block
// learns), audio channels (1 or 2).
void engineProcess(benchmark::State& state)
{
    const int mode = (int)state.range(0);
    const int level = (int)state.range(1);
    const int block = (int)state.range(2);
    const bool learned = state.range(3) != 0;
    const int channels = (int)state.range(4);
    if (!levelAvailable(state, level))
        return;
    velsa::cpu::forceLevel(static_cast<velsa::cpu::Level>(level));
    auto engine = std::make_unique<velsa::MainDenoiser>();
    if (!engine->prepare(rate, block))
    {
        state.SkipWithError("prepare failed");
        return;
    }
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const int length = (int)rate * 4;
    std::vector<float> source[2] = {std::vector<float>((size_t)length), std::vector<float>((size_t)length)};
    for (auto& channel : source)
        for (auto& x : channel)
            x = noise(rng);
    std::vector<float> work[2] = {std::vector<float>(block), std::vector<float>(block)};
    float* buffers[2] = {work[0].data(), work[1].data()};
    int offset = 0;
    auto runBlock = [&]
    {
        for (int c = 0; c < channels; ++c)
            std::copy_n(source[c].begin() + offset, block, work[c].begin());
        engine->process(buffers, channels, block, 100.0f, mode);
        offset = (offset + block) % (length - block);
    };
    // Past the 3.2 s of learning, so that the learned figures show the steady state.
    const int relearnBlocks = (int)(2.5 * rate) / block;
    if (learned)
        for (int i = 0; i < (int)(3.5 * rate) / block; ++i)
            runBlock();
    int sinceRelearn = 0;
    for (auto _ : state)
    {
        if (!learned && ++sinceRelearn == relearnBlocks)
        {
            state.PauseTiming();
            engine->resetLearning();
            sinceRelearn = 0;
            state.ResumeTiming();
        }
        runBlock();
        benchmark::DoNotOptimize(work[0].data());
    }
    velsa::cpu::forceLevel(velsa::cpu::Level::avx512);
    const double audioSeconds = (double)state.iterations() * block / rate;
    state.counters["per_channel"] = benchmark::Counter(audioSeconds * channels, benchmark::Counter::kIsRate);
    // Inverted rate of samples x 1e-9: nanoseconds per sample and channel.
    state.counters["ns_per_sample"] =
        benchmark::Counter((double)state.iterations() * block * channels * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The machine is shared: five repetitions each, and their median is the figure to read.
BENCHMARK(engineProcess)
    ->ArgNames({"mode", "level", "block", "learned", "channels"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {32, 512}, {1, 0}, {1}})
    ->ArgsProduct({{0, 1, 2}, {1, 2}, {512}, {1}, {2}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The Balance equalizer alone on 512-sample blocks at full mix. Args: audio channels, vector path (0 scalar,
// 1 AVX).
void equalizerProcess(benchmark::State& state)
{
    const int channels = (int)state.range(0);
    const int level = (int)state.range(1);
    if (!levelAvailable(state, level))
        return;
    velsa::cpu::forceLevel(static_cast<velsa::cpu::Level>(level));
    velsa::BalancedEqualizer eq;
    eq.prepare(rate);
    std::mt19937 rng(2);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> work[2] = {std::vector<float>(block), std::vector<float>(block)};
    for (auto& channel : work)
        for (auto& x : channel)
            x = noise(rng);
    float* buffers[2] = {work[0].data(), work[1].data()};
    for (auto _ : state)
    {
        eq.process(buffers, channels, block, 100.0f);
        benchmark::DoNotOptimize(work[0].data());
    }
    velsa::cpu::forceLevel(velsa::cpu::Level::avx512);
    state.counters["ns_per_sample"] =
        benchmark::Counter((double)state.iterations() * block * channels * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(equalizerProcess)->ArgNames({"channels", "level"})->ArgsProduct({{1, 2}, {0, 1}});
} // namespace
