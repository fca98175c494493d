/*
 * Times the voice channel on one second of 48 kHz white noise per iteration: whole blocks in mono
 * and in stereo, then the analysis and the synthesis alone. Each benchmark first checks that the
 * processor has the requested vector path, then prepares its channels and noise before starting a
 * wall clock around the loop. The span of that clock goes to a shared report, which turns it into
 * per-sample and real-time figures. Channels keep their state from one iteration to the next
 * unless learning is restarted.
 */
#include "engine/CpuFeatures.h"
#include "tests/engine/VoiceDriver.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace velsa;
using namespace velsa::testing;

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 1;
// Repeats the rate as an integer literal, so a change of rate has to be made here too.
constexpr int samples = seconds * 48000;
constexpr int block = 512;

/** A 48 kHz channel that has learned -50 dBFS noise (or is still learning), on vector path `level`. */
std::unique_ptr<VoiceChannel> channelFor(int level, bool learned, unsigned seed)
{
    auto channel = preparedChannel(rate);
    // The caller must have checked the level with pathAvailable, since running instructions the
    // processor lacks would end the program.
    channel->setVectorLevel(static_cast<cpu::Level>(level));
    if (learned)
    {
        const auto noise = whiteNoise(4 * samples, 0.00316, seed);
        std::vector<float> out(noise.size());
        // 192,000 samples are exactly 375 blocks of 512, so no short last block has to be handled
        // here.
        for (size_t offset = 0; offset < noise.size(); offset += block)
            processBlock(*channel, noise.data() + offset, out.data() + offset, block,
                         strengthForAmount(100.0));
    }
    return channel;
}

/** Wall time per sample of one audio channel, and seconds of audio processed per second of work. */
void report(benchmark::State& state, int channels, std::chrono::steady_clock::duration elapsed)
{
    const double nanoseconds = std::chrono::duration<double, std::nano>(elapsed).count();
    // Ten stereo iterations are 960,000 channel samples; in 9.6 ms of work that gives 10 ns per
    // sample.
    const double channelSamples = static_cast<double>(state.iterations()) * samples * channels;
    state.counters["ns_per_sample"] = nanoseconds / channelSamples;
    // The channel count is left out here: a stereo second counts as one second of audio, though
    // twice the samples were processed.
    state.counters["realtime_x"] = static_cast<double>(state.iterations()) * seconds / (nanoseconds * 1e-9);
}

// Relies on the levels being ordered, each one including those below it. The skip only marks the
// run, so the caller must return on false before it builds a channel for that path.
bool pathAvailable(benchmark::State& state, int level)
{
    if (level > static_cast<int>(cpu::detected().level()))
    {
        state.SkipWithError(level == 2 ? "the processor has no AVX-512" : "the processor has no AVX");
        return false;
    }
    return true;
}

void channelMono(benchmark::State& state)
{
    const int level = (int)state.range(0);
    const bool learned = state.range(1) != 0;
    if (!pathAvailable(state, level))
        return;
    auto channel = channelFor(level, learned, 1);
    const auto noise = whiteNoise(samples, 0.00316, 2);
    std::vector<float> out(samples);
    const double strength = strengthForAmount(100.0);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // Otherwise learning would carry over from one iteration to the next, and the figures
        // would mix learning with the learned state.
        if (!learned)
        {
            state.PauseTiming();
            channel->resetLearning();
            state.ResumeTiming();
        }
        // 93 full blocks cover 47,616 samples, and the last one is cut to 384 so that it stays
        // inside the buffers.
        for (int offset = 0; offset < samples; offset += block)
            processBlock(*channel, noise.data() + offset, out.data() + offset,
                         std::min(block, samples - offset), strength);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, 1, std::chrono::steady_clock::now() - begin);
}

void channelStereo(benchmark::State& state)
{
    const int level = (int)state.range(0);
    if (!pathAvailable(state, level))
        return;
    // Both channels learn over the same number of samples at the same rate, each from its own
    // noise.
    auto left = channelFor(level, true, 3), right = channelFor(level, true, 4);
    const auto noiseLeft = whiteNoise(samples, 0.00316, 5), noiseRight = whiteNoise(samples, 0.00316, 6);
    std::vector<float> outLeft(samples), outRight(samples);
    const double strength = strengthForAmount(100.0);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int offset = 0; offset < samples; offset += block)
        {
            const int count = std::min(block, samples - offset);
            processStereoBlock(*left, *right, noiseLeft.data() + offset, noiseRight.data() + offset,
                               outLeft.data() + offset, outRight.data() + offset, count, strength);
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
    }
    report(state, 2, std::chrono::steady_clock::now() - begin);
}

/** The per-sample analysis alone: a learned channel analysing pieces of at most range(1) samples, cut at
    the frame boundaries. */
void analysisAlone(benchmark::State& state)
{
    const int level = (int)state.range(0);
    const int longest = (int)state.range(1);
    if (!pathAvailable(state, level))
        return;
    auto channel = channelFor(level, true, 7);
    const auto noise = whiteNoise(samples, 0.00316, 8);
    const double strength = strengthForAmount(100.0);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int offset = 0; offset < samples;)
        {
            // Never crosses a frame boundary: with a longest piece of 32, a frame of 240 becomes
            // seven pieces of 32 and one of 16. The loop needs samplesToFrame to be at least 1 on
            // each turn, as a length of 0 would never move the offset.
            const int length = std::min({samples - offset, channel->clock.samplesToFrame, longest});
            channel->analyze(noise.data() + offset, length, strength);
            channel->advanceFrame(length);
            offset += length;
        }
        // The analysis writes no audio, so the gains stand as the result the compiler must keep.
        benchmark::DoNotOptimize(channel->gainBuffer);
    }
    report(state, 1, std::chrono::steady_clock::now() - begin);
}

/** The band synthesis alone, on pieces of range(1) samples of noise with the gains a learned channel
    left. */
void synthesisAlone(benchmark::State& state)
{
    const int level = (int)state.range(0);
    const int piece = (int)state.range(1);
    if (!pathAvailable(state, level))
        return;
    auto channel = channelFor(level, true, 9);
    const auto noise = whiteNoise(samples, 0.00316, 10);
    std::vector<float> out(samples);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // Both registered pieces divide 48,000 (200 of 240, 1,500 of 32). Any other length would
        // drop the tail, while the report still counts the full second.
        for (int offset = 0; offset + piece <= samples; offset += piece)
        {
            // The synthesis takes its input from the channel's own buffer, so a piece must fit in
            // it; the copy is part of the measured time.
            std::copy(noise.begin() + offset, noise.begin() + offset + piece, channel->signal);
            synthesizeChannel(*channel, out.data() + offset, piece);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state, 1, std::chrono::steady_clock::now() - begin);
}
} // namespace

// Arguments: {level, learned}: the vector path (0 scalar, 1 AVX, 2 AVX-512); "learned" 0 restarts
// learning before every second of audio.
BENCHMARK(channelMono)
    ->ArgNames({"level", "learned"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(channelStereo)->ArgNames({"level"})->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// Arguments: {level, piece}: the vector path and the longest piece (a frame is 240 samples).
BENCHMARK(analysisAlone)
    ->ArgNames({"level", "piece"})
    ->ArgsProduct({{0, 1, 2}, {240, 32}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(synthesisAlone)
    ->ArgNames({"level", "piece"})
    ->ArgsProduct({{0, 1, 2}, {240, 32}})
    ->Unit(benchmark::kMillisecond);
