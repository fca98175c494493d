// How evenly the work of a block spreads: every process call timed on its own, through the module's
// interfaces, so the display snapshot, the frame-boundary splits and the learning bursts all count.
#include "bench/SpeechLikeSignal.h"
#include "tests/plugin/PluginHost.h"
#include "tools/velsa-denoise/audio/AudioFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{

using namespace velsa::testhost;
using namespace vst3;

constexpr int repetitions = 15;
constexpr double learningSeconds = 3.2;
constexpr double settledSeconds = 4.0; // learning done, its estimate glide too
constexpr double measuredAfterSeconds = 2.0;

/** Stereo input at `rate` Hz, interleaved. */
struct Input
{
    double rate = 48000.0;
    std::vector<float> frames;

    int length() const { return static_cast<int>(frames.size() / 2); }
};

/** 0: the speech-like test signal at 48 kHz, the voice a little weaker on the right. 1: the example
    recording (speech over pink noise, 44.1 kHz, mono) on both channels. */
Input input(int signal)
{
    const int seconds = static_cast<int>(settledSeconds + measuredAfterSeconds) + 1;
    Input in;
    if (signal == 0)
    {
        in.frames = velsa::bench::speechLikeSignal(seconds * 48000, 2, in.rate, 3);
        return in;
    }
    velsa::tool::AudioFileReader reader;
    std::string error;
    if (!reader.open(VELSA_EXAMPLE_PATH, error))
        return in;
    in.rate = reader.info().sampleRate;
    std::vector<float> mono(static_cast<std::size_t>(seconds * in.rate));
    float* channels[1] = {mono.data()};
    reader.read(channels, static_cast<int>(mono.size()));
    for (float x : mono)
        in.frames.insert(in.frames.end(), {x, x});
    return in;
}

/** Runs frames [from, from + count) of `in` through `plugin` in blocks of `block` frames and writes each
    call's wall time (ns) into `times`. */
void timeBlocks(Instance& plugin, const Input& in, int from, int count, int block, double* times)
{
    Block buffers(2, block);
    for (int i = 0; i < count / block; ++i)
    {
        const std::size_t first = static_cast<std::size_t>(from + i * block);
        for (int s = 0; s < block; ++s)
            for (int c = 0; c < 2; ++c)
                buffers.in[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] =
                    in.frames[2 * (first + static_cast<std::size_t>(s)) + static_cast<std::size_t>(c)];
        const auto start = std::chrono::steady_clock::now();
        plugin.processor->process(buffers.data);
        const auto stop = std::chrono::steady_clock::now();
        if (times != nullptr)
            times[i] = std::chrono::duration<double, std::nano>(stop - start).count();
    }
}

std::unique_ptr<Instance> startedInstance(Module& module, double rate, double modeValue, int block)
{
    auto plugin = std::make_unique<Instance>(module);
    plugin->controller->setParamNormalized(Instance::parameterIds[0], 0.8);
    plugin->controller->setParamNormalized(Instance::parameterIds[4], modeValue);
    plugin->start(rate, block);
    return plugin;
}

/** Each block position's median over the repetitions (robust against the machine's own interruptions);
    reported: the mean block, the worst block position and their ratio. The first block after a set-up runs
    on cold caches (and adopts a loaded state): it is reported on its own (first_over_mean) and left out. */
void report(benchmark::State& state, const std::vector<std::vector<double>>& runs, int block, double rate)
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
    const double mean =
        std::accumulate(medians.begin() + 1, medians.end(), 0.0) / static_cast<double>(blocks - 1);
    const auto worst = std::max_element(medians.begin() + 1, medians.end());
    state.counters["mean_us"] = mean * 1e-3;
    state.counters["worst_us"] = *worst * 1e-3;
    state.counters["worst_over_mean"] = *worst / mean;
    state.counters["first_over_mean"] = medians.front() / mean;
    state.counters["worst_at_s"] = static_cast<double>((worst - medians.begin()) * block) / rate;
    state.counters["ns_per_sample"] = mean / block / 2;
}

// Args: signal (0 the speech-like signal at 48 kHz, 1 the example recording at 44.1 kHz), mode (0 Talk, 1
// Sing, 2 Balance), block size, 1 while learning (the first 3.2 s after set-up) or 0 after it (2 s of audio
// after 4 s, each repetition in a new instance that loads the learned state, so all meet the same block
// positions).
void blockSpread(benchmark::State& state)
{
    const Input in = input(static_cast<int>(state.range(0)));
    if (in.frames.empty())
    {
        state.SkipWithError("the example recording cannot be read");
        return;
    }
    const double modeValue = static_cast<double>(state.range(1)) * 0.5;
    const int block = static_cast<int>(state.range(2));
    const bool learning = state.range(3) != 0;
    const int settled = static_cast<int>(settledSeconds * in.rate);
    const int measured = static_cast<int>((learning ? learningSeconds : measuredAfterSeconds) * in.rate);
    Module module;
    std::vector<std::vector<double>> runs(repetitions,
                                          std::vector<double>(static_cast<std::size_t>(measured / block)));
    for (auto _ : state)
    {
        if (learning)
        {
            for (auto& run : runs)
            {
                auto plugin = startedInstance(module, in.rate, modeValue, block);
                timeBlocks(*plugin, in, 0, measured, block, run.data());
            }
            continue;
        }
        MemoryStream learned;
        {
            auto plugin = startedInstance(module, in.rate, modeValue, block);
            timeBlocks(*plugin, in, 0, settled, block, nullptr);
            plugin->component->getState(&learned);
        }
        for (auto& run : runs)
        {
            auto plugin = startedInstance(module, in.rate, modeValue, block);
            learned.rewind();
            plugin->component->setState(&learned);
            timeBlocks(*plugin, in, settled, measured, block, run.data());
        }
    }
    report(state, runs, block, in.rate);
}
BENCHMARK(blockSpread)
    ->ArgNames({"signal", "mode", "block", "learning"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {32, 512}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
