/*
 * Measures encoding, decoding and copying of a full stereo state, and the cost per stereo frame of
 * the expander and the limiter. The fixtures are built before each timed loop, so only the
 * measured call and its small bookkeeping are counted. The state benchmarks repeat one unchanged
 * state, while the two frame benchmarks walk round a ring of 4096 noise frames. Results go to
 * DoNotOptimize or ClobberMemory, without which the compiler could drop the work.
 */
#include "engine/stages/MaximumReduction.h"
#include "engine/stages/SfeExpander.h"
#include "state/ProcessingState.h"
#include "state/ProcessingStateCodec.h"
#include "tests/state/StateFixture.h"

#include <benchmark/benchmark.h>
#include <random>

namespace
{
namespace ps = velsa::processing_state;

using velsa::testing::fullStereoState;

void encodeFullStereoState(benchmark::State& st)
{
    auto state = fullStereoState();
    size_t bytes = 0;
    for (auto _ : st)
    {
        auto out = ps::encode(*state);
        // Every pass encodes the same state, so the last size, multiplied by the iteration count,
        // gives the total bytes for the throughput figure.
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)bytes);
}
BENCHMARK(encodeFullStereoState)->Unit(benchmark::kMicrosecond);

void decodeFullStereoState(benchmark::State& st)
{
    auto state = fullStereoState();
    const auto bytes = ps::encode(*state);
    for (auto _ : st)
    {
        auto decoded = ps::decode(bytes);
        if (!decoded)
            st.SkipWithError("refused");
        benchmark::DoNotOptimize(decoded.get());
    }
    st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)bytes.size());
}
BENCHMARK(decodeFullStereoState)->Unit(benchmark::kMillisecond);

// The same with the banks already designed for the block's rate, as the plug-in keeps them from its set-up.
void decodeFullStereoStateWithKeptDesigns(benchmark::State& st)
{
    auto state = fullStereoState();
    const auto bytes = ps::encode(*state);
    velsa::FilterBanks designs;
    designs.design(state->sampleRate);
    for (auto _ : st)
    {
        auto decoded = ps::decode(bytes, designs);
        if (!decoded)
            st.SkipWithError("refused");
        benchmark::DoNotOptimize(decoded.get());
    }
    st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)bytes.size());
}
BENCHMARK(decodeFullStereoStateWithKeptDesigns)->Unit(benchmark::kMillisecond);

void copyFromStereoState(benchmark::State& st)
{
    auto source = fullStereoState();
    auto target = velsa::testing::preparedState(48000.0, 2);
    for (auto _ : st)
    {
        target->copyFrom(*source);
        // Nothing reads the target afterwards; the clobber makes the copied memory count as used,
        // so the writes must really happen.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(copyFromStereoState)->Unit(benchmark::kMicrosecond);

/** 4096 stereo frames of noise at about -26 dBFS. */
struct NoiseFrames
{
    float frames[4096][2];
    explicit NoiseFrames(unsigned seed)
    {
        // A fixed seed gives the same frames on every run, which keeps timings comparable; the
        // deviation of 0.05 is 20 log10(0.05) = -26 dB.
        std::mt19937 rng(seed);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        for (auto& f : frames)
            f[0] = noise(rng), f[1] = noise(rng);
    }
};

void expanderPerStereoFrame(benchmark::State& st)
{
    velsa::SfeExpander expander;
    expander.prepare(48000.0);
    const NoiseFrames noise(5);
    const auto& frames = noise.frames;
    size_t k = 0;
    float out[2];
    for (auto _ : st)
    {
        expander.processSample(frames[k], frames[k], 2, -30.0f, -20.0f, out);
        benchmark::DoNotOptimize(out);
        // 4096 is a power of two, so the mask wraps 4095 back to 0 without a division or a branch.
        k = (k + 1) & 4095;
    }
    // One item is a stereo frame, not a sample, so the time per item covers both channels.
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(expanderPerStereoFrame);

void limiterPerStereoFrame(benchmark::State& st)
{
    velsa::MaximumReduction limiter;
    limiter.prepare(48000.0);
    limiter.setLimit(12.0f, 240);
    const NoiseFrames noise(6);
    const auto& frames = noise.frames;
    size_t k = 0;
    float aligned[2];
    for (auto _ : st)
    {
        float wet[2] = {0.05f * frames[k][0], 0.05f * frames[k][1]}; // 26 dB removed: the limit engages
        limiter.process(frames[k], wet, aligned, 2, 14);
        benchmark::DoNotOptimize(wet);
        k = (k + 1) & 4095;
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(limiterPerStereoFrame);
} // namespace

BENCHMARK_MAIN();
