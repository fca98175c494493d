// The module through its host interfaces: blocks per mode, processing set-up, and saving and loading.
#include "processor/StateChunk.h"
#include "state/ProcessingStateCodec.h"
#include "tests/plugin/PluginHost.h"
#include "tests/state/StateFixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{

using namespace velsa::testhost;
using namespace vst3;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Speech-like test signal: a gliding harmonic tone over steady noise.
void fill(Block& block, std::mt19937& random, int& position)
{
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (int s = 0; s < blockSize; ++s, ++position)
    {
        const double t = position / rate;
        const float voice = static_cast<float>(0.2 * std::sin(2 * M_PI * (180 + 40 * std::sin(3 * t)) * t));
        for (auto& channel : block.in)
            channel[static_cast<std::size_t>(s)] = voice + noise(random);
    }
}

void setParameter(Instance& plugin, int index, double value)
{
    plugin.controller->setParamNormalized(Instance::parameterIds[index], value);
}

// Real-time factor: seconds of audio per second of processing, reported as a counter.
void processMode(benchmark::State& bench, double modeValue)
{
    Module module;
    Instance plugin(module);
    setParameter(plugin, 0, 0.8);
    setParameter(plugin, 4, modeValue);
    plugin.start(rate, blockSize);
    Block block(2, blockSize);
    std::mt19937 random(1);
    int position = 0;
    fill(block, random, position);
    for (auto _ : bench)
        benchmark::DoNotOptimize(plugin.processor->process(block.data));
    bench.counters["realtime"] = benchmark::Counter(
        static_cast<double>(bench.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}

void BM_ProcessTalk(benchmark::State& bench)
{
    processMode(bench, 0.0);
}
void BM_ProcessSing(benchmark::State& bench)
{
    processMode(bench, 0.5);
}
void BM_ProcessBalance(benchmark::State& bench)
{
    processMode(bench, 1.0);
}
BENCHMARK(BM_ProcessTalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessSing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessBalance)->Unit(benchmark::kMicrosecond);

// Alternating rates, so every call prepares both slots afresh and transfers the learning.
void BM_SetupProcessing(benchmark::State& bench)
{
    Module module;
    Instance plugin(module);
    bool high = false;
    for (auto _ : bench)
    {
        vst3::ProcessSetup setup{kRealtime, kSample32, blockSize, high ? 96000.0 : 48000.0};
        benchmark::DoNotOptimize(plugin.processor->setupProcessing(setup));
        high = !high;
    }
}
BENCHMARK(BM_SetupProcessing)->Unit(benchmark::kMillisecond);

// An instance that has learned every mode on both channels (about 4 s of audio per mode).
struct LearnedInstance
{
    Module module;
    Instance plugin{module};

    LearnedInstance()
    {
        setParameter(plugin, 0, 0.8);
        plugin.start(rate, blockSize);
        Block block(2, blockSize);
        std::mt19937 random(2);
        int position = 0;
        for (double mode : {0.0, 0.5, 1.0})
        {
            setParameter(plugin, 4, mode);
            for (int i = 0; i < static_cast<int>(4.5 * rate / blockSize); ++i)
            {
                fill(block, random, position);
                plugin.processor->process(block.data);
            }
        }
    }
};

void BM_GetStateLearned(benchmark::State& bench)
{
    LearnedInstance learned;
    for (auto _ : bench)
    {
        MemoryStream stream;
        benchmark::DoNotOptimize(learned.plugin.component->getState(&stream));
        bench.counters["bytes"] = static_cast<double>(stream.bytes().size());
    }
}
BENCHMARK(BM_GetStateLearned)->Unit(benchmark::kMillisecond);

void BM_SetStateLearned(benchmark::State& bench)
{
    LearnedInstance learned;
    MemoryStream saved;
    learned.plugin.component->getState(&saved);
    Instance fresh(learned.module);
    for (auto _ : bench)
    {
        saved.rewind();
        benchmark::DoNotOptimize(fresh.component->setState(&saved));
    }
}
BENCHMARK(BM_SetStateLearned)->Unit(benchmark::kMillisecond);

// A chunk holding the largest learned state there is (stereo, every snapshot valid).
std::vector<std::uint8_t> fullChunk()
{
    velsa::state_chunk::Contents contents;
    contents.learned = velsa::processing_state::encode(*velsa::testing::fullStereoState());
    MemoryStream chunk;
    velsa::state_chunk::write(chunk, contents);
    return chunk.bytes();
}

// Loading it into an instance set up for its rate, which keeps the set-up's filter bank design.
void BM_SetStateFull(benchmark::State& bench)
{
    Module module;
    Instance plugin(module);
    plugin.start(rate, blockSize);
    MemoryStream chunk(fullChunk());
    for (auto _ : bench)
    {
        chunk.rewind();
        benchmark::DoNotOptimize(plugin.component->setState(&chunk));
    }
    bench.counters["bytes"] = static_cast<double>(chunk.bytes().size());
}
BENCHMARK(BM_SetStateFull)->Unit(benchmark::kMillisecond);

// Loading it into a new instance before any set-up, as a host opening a project does: designs the banks too.
void BM_SetStateFullIntoNewInstance(benchmark::State& bench)
{
    Module module;
    MemoryStream chunk(fullChunk());
    for (auto _ : bench)
    {
        bench.PauseTiming();
        auto plugin = std::make_unique<Instance>(module);
        chunk.rewind();
        bench.ResumeTiming();
        benchmark::DoNotOptimize(plugin->component->setState(&chunk));
        bench.PauseTiming();
        plugin.reset();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_SetStateFullIntoNewInstance)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
