// The benchmarks' stand-in for a voice over steady noise, the same wherever it is used.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace velsa::bench
{

/** `samples` frames of `channels` channels (interleaved) at `rate` Hz: a gliding harmonic tone in
    syllables of about 0.2 s over steady noise at about -34 dBFS, the second channel's voice 3 dB lower. */
inline std::vector<float> speechLikeSignal(int samples, int channels, double rate, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> out(static_cast<std::size_t>(samples) * static_cast<std::size_t>(channels));
    for (int s = 0; s < samples; ++s)
    {
        const double t = s / rate;
        const double syllable = std::max(0.0, std::sin(2 * M_PI * 2.4 * t));
        const double voice = 0.2 * syllable * std::sin(2 * M_PI * (180 + 40 * std::sin(3 * t)) * t);
        for (int c = 0; c < channels; ++c)
            out[static_cast<std::size_t>(s) * static_cast<std::size_t>(channels) +
                static_cast<std::size_t>(c)] =
                static_cast<float>(c == 0 ? voice : 0.7 * voice) + noise(random);
    }
    return out;
}

} // namespace velsa::bench
