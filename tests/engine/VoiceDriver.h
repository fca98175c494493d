#pragma once

#include "engine/CpuFeatures.h"
#include "engine/VoiceChannel.h"
#include "engine/synthesis/BandSynthesis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace velsa::testing
{

/** A prepared channel on the heap (the object is several hundred kilobytes). */
inline std::unique_ptr<VoiceChannel> preparedChannel(double sampleRate, double depth = 35.0)
{
    auto channel = std::make_unique<VoiceChannel>();
    if (!channel->prepare(sampleRate))
        return nullptr;
    channel->setDepth(depth);
    return channel;
}

/** The vector levels this processor has, from AVX up (empty without AVX). */
inline std::vector<cpu::Level> vectorLevels()
{
    std::vector<cpu::Level> levels;
    for (int level = static_cast<int>(cpu::Level::avx); level <= static_cast<int>(cpu::detected().level());
         ++level)
        levels.push_back(static_cast<cpu::Level>(level));
    return levels;
}

/** The channel strength for a Noise Reduction amount 0..100. */
inline double strengthForAmount(double amount)
{
    return 1.0 - std::pow(10.0, -amount / 800.0);
}

/** Runs one host block through the channel the way the engine does: pieces cut at frame boundaries, each
    analysed, synthesised and then counted against the frame. */
inline void processBlock(VoiceChannel& channel, const float* in, float* out, int count, double strength)
{
    for (int offset = 0; offset < count;)
    {
        const int length = std::min(count - offset, channel.clock.samplesToFrame);
        channel.analyze(in + offset, length, strength);
        synthesizeChannel(channel, out + offset, length);
        channel.advanceFrame(length);
        offset += length;
    }
}

/** The same for two channels whose frames are in step, through the stereo synthesis. */
inline void processStereoBlock(VoiceChannel& left, VoiceChannel& right, const float* inLeft,
                               const float* inRight, float* outLeft, float* outRight, int count,
                               double strength)
{
    for (int offset = 0; offset < count;)
    {
        const int length = std::min(count - offset, left.clock.samplesToFrame);
        left.analyze(inLeft + offset, length, strength);
        right.analyze(inRight + offset, length, strength);
        synthesizeStereo(left, right, outLeft + offset, outRight + offset, length);
        left.advanceFrame(length);
        right.advanceFrame(length);
        offset += length;
    }
}

/** Gaussian white noise with standard deviation `sigma`, reproducible from `seed`. */
inline std::vector<float> whiteNoise(int count, double sigma, unsigned seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, sigma);
    std::vector<float> samples(static_cast<size_t>(count));
    for (auto& s : samples)
        s = static_cast<float>(normal(generator));
    return samples;
}

} // namespace velsa::testing
