/*
 * Measures how fast voice channels process one second of white noise per iteration: whole blocks
 * in mono and in stereo, then the analysis and the band synthesis on their own. Each benchmark
 * first asks pathAvailable whether its vector path can run, then has channelFor build the channels
 * and makes fresh noise from other seeds. Only then does it read the steady clock, and after the
 * loop it hands the elapsed time to report, which turns it into the counters.
 */
#include "engine/CpuFeatures.h"
#include "tests/voice/VoiceDriver.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace velsa;
using namespace velsa::testing;

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 1;
constexpr int samples = seconds * 48000;
constexpr int block = 512;

/** A 48 kHz channel that has learned -50 dBFS noise (or is still learning), on the chosen path. */
std::unique_ptr<VoiceChannel> channelFor(bool avx, bool learned, unsigned seed)
{
    auto channel = preparedChannel(rate);
    // Chosen before the learning below, so a channel learns on the same path it is later measured
    // on.
    channel->setVectorLevel(avx ? cpu::detected().level() : cpu::Level::scalar);
    if (learned)
    {
        // Four seconds of noise with an amplitude of 0.00316, as 10^(-50/20) = 0.00316. The 192000
        // samples make exactly 375 blocks of 512, so this loop needs no shorter last block.
        const auto noise = whiteNoise(4 * samples, 0.00316, seed);
        std::vector<float> out(noise.size());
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
    // Counts the samples of both channels in stereo, whereas realtime_x below counts a stereo
    // second once. One stereo iteration taking 10 ms gives 10,000,000 / 96,000, about 104 ns per
    // sample, and a realtime_x of 100.
    const double channelSamples = static_cast<double>(state.iterations()) * samples * channels;
    state.counters["ns_per_sample"] = nanoseconds / channelSamples;
    state.counters["realtime_x"] = static_cast<double>(state.iterations()) * seconds / (nanoseconds * 1e-9);
}

// False once the benchmark is marked as skipped; the caller must then return before it builds a
// channel or enters its loop. The scalar path passes on every processor.
bool pathAvailable(benchmark::State& state, bool avx)
{
    if (avx && !cpu::detected().avx)
    {
        state.SkipWithError("the processor has no AVX");
        return false;
    }
    return true;
}

void mono(benchmark::State& state)
{
    const bool avx = state.range(0) != 0, learned = state.range(1) != 0;
    if (!pathAvailable(state, avx))
        return;
    auto channel = channelFor(avx, learned, 1);
    const auto noise = whiteNoise(samples, 0.00316, 2);
    std::vector<float> out(samples);
    const double strength = strengthForAmount(100.0);
    // Started after the channel has learned and the noise exists, so neither cost reaches the
    // counters.
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // Without this reset, only the first iteration would meet an unlearned channel; later ones
        // would build on what the earlier seconds taught it.
        if (!learned)
        {
            state.PauseTiming();
            channel->resetLearning();
            state.ResumeTiming();
        }
        // 48000 is no multiple of 512: 93 full blocks cover 47616 samples and std::min cuts the
        // last one to 384, which keeps the reads and writes inside the buffers.
        for (int offset = 0; offset < samples; offset += block)
            processBlock(*channel, noise.data() + offset, out.data() + offset,
                         std::min(block, samples - offset), strength);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, 1, std::chrono::steady_clock::now() - begin);
}

void stereo(benchmark::State& state)
{
    const bool avx = state.range(0) != 0;
    if (!pathAvailable(state, avx))
        return;
    // Different seeds for the two sides, here and for the measured noise, so left and right never
    // carry the same signal.
    auto left = channelFor(avx, true, 3), right = channelFor(avx, true, 4);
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

/** The per-sample analysis alone: a learned channel analysing frame-long pieces. */
void analysisAlone(benchmark::State& state)
{
    const bool avx = state.range(0) != 0;
    if (!pathAvailable(state, avx))
        return;
    auto channel = channelFor(avx, true, 7);
    const auto noise = whiteNoise(samples, 0.00316, 8);
    const double strength = strengthForAmount(100.0);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int offset = 0; offset < samples;)
        {
            // Read anew for each piece, because advanceFrame moves the channel on by the length
            // just analysed. No piece crosses a frame boundary, and only the end of the second can
            // cut one short.
            const int length = std::min(samples - offset, channel->clock.samplesToFrame);
            channel->analyze(noise.data() + offset, length, strength);
            channel->advanceFrame(length);
            offset += length;
        }
        benchmark::DoNotOptimize(channel->gainBuffer);
    }
    report(state, 1, std::chrono::steady_clock::now() - begin);
}

/** The band synthesis alone, on frame-long pieces of noise with the gains a learned channel left. */
void synthesisAlone(benchmark::State& state)
{
    const bool avx = state.range(0) != 0;
    if (!pathAvailable(state, avx))
        return;
    auto channel = channelFor(avx, true, 9);
    const int piece = channel->filterBank.frameLength;
    const auto noise = whiteNoise(samples, 0.00316, 10);
    std::vector<float> out(samples);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // Whole pieces only: a remainder shorter than a frame is not synthesized.
        for (int offset = 0; offset + piece <= samples; offset += piece)
        {
            // synthesizeChannel is given no input pointer, so the noise goes into the channel's
            // own signal buffer before each call. No analysis runs in this loop.
            std::copy(noise.begin() + offset, noise.begin() + offset + piece, channel->signal);
            synthesizeChannel(*channel, out.data() + offset, piece);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state, 1, std::chrono::steady_clock::now() - begin);
}
} // namespace

// Arguments: {avx, learned}. "learned" 0 restarts learning before every second of audio.
BENCHMARK(mono)
    ->ArgNames({"avx", "learned"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(stereo)->ArgNames({"avx"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Arguments: {avx}.
BENCHMARK(analysisAlone)->ArgNames({"avx"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(synthesisAlone)->ArgNames({"avx"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
