/*
 * Compares the scalar and AVX paths of the main engine, and of its Balance equalizer alone, on
 * 512-sample blocks of Gaussian noise. Each benchmark checks for AVX, sets the shared scalar
 * switch, prepares its object and noise, and then processes one block per iteration. The iteration
 * count is finally converted into audio seconds or samples, from which the library derives rates.
 */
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

// MainDenoiser::process on 48 kHz noise in 512-sample blocks at amount 100, learning frozen after warm-up.
// Args: mode (0 Talk, 1 Sing, 2 Balance), audio channels (1 or 2), 1 for the AVX path.
void engineProcess(benchmark::State& state)
{
    const int mode = (int)state.range(0);
    const int channels = (int)state.range(1);
    const bool avx = state.range(2) != 0;
    if (avx && !velsa::cpu::detected().avx)
    {
        state.SkipWithError("no AVX");
        return;
    }
    // Set before the engine exists, so that construction, preparation and processing all see the
    // same choice.
    velsa::cpu::forceScalar(!avx);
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
        // The engine works in place, so each block needs fresh input; without the copy it would
        // de-noise its own output. The copy is included in the measured time.
        for (int c = 0; c < channels; ++c)
            std::copy_n(source[c].begin() + offset, block, work[c].begin());
        engine->process(buffers, channels, block, 100.0f, mode);
        // The wrap keeps a whole block readable after any offset. Here it comes at 191,488,
        // exactly 374 blocks, so the last block starts at 190,976 and then the source repeats from
        // 0.
        offset = (offset + block) % (length - block);
    };
    // Past the 3.2 s of learning, so the figures show the steady state.
    for (int i = 0; i < (int)(3.5 * rate) / block; ++i)
        runBlock();
    // The warm-up was 328 whole blocks (168,000 / 512 rounded down), so timing continues from
    // offset 167,936 and not from the start of the source.
    for (auto _ : state)
    {
        runBlock();
        benchmark::DoNotOptimize(work[0].data());
    }
    velsa::cpu::forceScalar(false);
    const double audioSeconds = (double)state.iterations() * block / rate;
    // A block is 10.67 ms of audio, so 1,000 iterations in 0.1 s give a factor of about 107.
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["per_channel"] = benchmark::Counter(audioSeconds * channels, benchmark::Counter::kIsRate);
    // Inverted rate of samples x 1e-9: nanoseconds per sample and channel.
    state.counters["ns_per_sample"] =
        benchmark::Counter((double)state.iterations() * block * channels * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(engineProcess)
    ->ArgNames({"mode", "channels", "avx"})
    ->ArgsProduct({{0, 1, 2}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The Balance equalizer alone on 512-sample blocks at full mix. Args: audio channels, 1 for the AVX path.
void equalizerProcess(benchmark::State& state)
{
    const int channels = (int)state.range(0);
    const bool avx = state.range(1) != 0;
    if (avx && !velsa::cpu::detected().avx)
    {
        state.SkipWithError("no AVX");
        return;
    }
    velsa::cpu::forceScalar(!avx);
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
    // The switch outlives this function, so it is cleared for whatever runs next.
    velsa::cpu::forceScalar(false);
    // For example, 1,000 stereo iterations are 1,024,000 samples, or 0.001024 after scaling; over
    // 2.048 ms the rate is 0.5, which inverts to 2 ns.
    state.counters["ns_per_sample"] =
        benchmark::Counter((double)state.iterations() * block * channels * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(equalizerProcess)->ArgNames({"channels", "avx"})->ArgsProduct({{1, 2}, {0, 1}});
} // namespace

BENCHMARK_MAIN();
