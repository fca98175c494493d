// How evenly the work of a block spreads: every process call timed on its own, through the module's
// interfaces, so the display snapshot, the frame-boundary splits and the learning bursts all count.
#include "bench/SpeechLikeSignal.h"
#include "tests/plugin/PluginHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

namespace
{

using namespace velsa::testhost;
using namespace vst3;

constexpr double rate = 48000.0;
// 0.8 s: a whole number of frames (240), snapshot periods (800) and blocks of 32 and 512, so every
// repetition of a run meets them at the same block positions.
constexpr int runSamples = 38400;
constexpr int learningRuns = 4; // 3.2 s: the learning time
constexpr int repetitions = 15;

/** Runs `input` through `plugin` in blocks of `block` frames and writes each call's wall time (ns). */
void timeBlocks(Instance& plugin, const std::vector<float>& input, int block, double* times)
{
    Block buffers(2, block);
    const int blocks = static_cast<int>(input.size() / 2) / block;
    for (int i = 0; i < blocks; ++i)
    {
        for (int s = 0; s < block; ++s)
            for (int c = 0; c < 2; ++c)
                buffers.in[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] =
                    input[2 * (static_cast<std::size_t>(i) * block + s) + c];
        const auto start = std::chrono::steady_clock::now();
        plugin.processor->process(buffers.data);
        const auto stop = std::chrono::steady_clock::now();
        times[i] = std::chrono::duration<double, std::nano>(stop - start).count();
    }
}

std::unique_ptr<Instance> startedInstance(Module& module, double modeValue, int block)
{
    auto plugin = std::make_unique<Instance>(module);
    plugin->controller->setParamNormalized(Instance::parameterIds[0], 0.8);
    plugin->controller->setParamNormalized(Instance::parameterIds[4], modeValue);
    plugin->start(rate, block);
    return plugin;
}

/** Each block position's median over the repetitions (robust against the machine's own interruptions);
    reported: the mean block, the worst block position and their ratio. The first block after a set-up runs
    on cold caches: it is reported on its own (first_over_mean) and left out of the worst. */
void report(benchmark::State& state, const std::vector<std::vector<double>>& runs, int block)
{
    const std::size_t blocks = runs.front().size();
    std::vector<double> medians(blocks), column(runs.size());
    for (std::size_t i = 0; i < blocks; ++i)
    {
        for (std::size_t r = 0; r < runs.size(); ++r)
            column[r] = runs[r][i];
        std::nth_element(column.begin(), column.begin() + column.size() / 2, column.end());
        medians[i] = column[column.size() / 2];
    }
    const double mean = std::accumulate(medians.begin(), medians.end(), 0.0) / static_cast<double>(blocks);
    const auto worst = std::max_element(medians.begin() + 1, medians.end());
    state.counters["mean_us"] = mean * 1e-3;
    state.counters["worst_us"] = *worst * 1e-3;
    state.counters["worst_over_mean"] = *worst / mean;
    state.counters["first_over_mean"] = medians.front() / mean;
    state.counters["worst_at_sample"] = static_cast<double>((worst - medians.begin()) * block);
    state.counters["ns_per_sample"] = mean / block / 2;
}

// Args: mode (0 Talk, 1 Sing, 2 Balance), block size, 1 while learning (the first 3.2 s after set-up) or 0
// after it (0.8 s of a learned instance, repeated).
void blockSpread(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const bool learning = state.range(2) != 0;
    const double modeValue = mode * 0.5;
    Module module;
    const int samples = learning ? learningRuns * runSamples : runSamples;
    const auto input = velsa::bench::speechLikeSignal(samples, 2, rate, 3);
    std::vector<std::vector<double>> runs(repetitions,
                                          std::vector<double>(static_cast<std::size_t>(samples / block)));
    for (auto _ : state)
    {
        if (learning)
            for (auto& run : runs)
            {
                auto plugin = startedInstance(module, modeValue, block);
                timeBlocks(*plugin, input, block, run.data());
            }
        else
        {
            auto plugin = startedInstance(module, modeValue, block);
            std::vector<double> warmUp(static_cast<std::size_t>(samples / block));
            for (int i = 0; i < learningRuns + 1; ++i)
                timeBlocks(*plugin, input, block, warmUp.data());
            for (auto& run : runs)
                timeBlocks(*plugin, input, block, run.data());
        }
    }
    report(state, runs, block);
}
BENCHMARK(blockSpread)
    ->ArgNames({"mode", "block", "learning"})
    ->ArgsProduct({{0, 1, 2}, {32, 512}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
