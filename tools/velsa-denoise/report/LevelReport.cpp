/*
 * Measures levels while the signal streams past: add sums the squares into windows whatever the
 * block size, and report ranks the finished windows by their input level. The same windows are
 * then read from the output, so before and after compare the same moments.
 */
#include "tools/velsa-denoise/report/LevelReport.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace velsa::tool
{
namespace
{

double decibels(double meanSquare)
{
    // The floor keeps the logarithm finite; 1e-15 is -150 dB.
    return 10.0 * std::log10(std::max(meanSquare, 1e-15));
}

} // namespace

// At 44100 Hz a window is 2205 frames. It is at least one frame, or filled could never match it.
LevelMeter::LevelMeter(double sampleRate)
    : windowFrames(std::max(1, static_cast<int>(std::lround(windowSeconds * sampleRate))))
{
}

void LevelMeter::add(const float* const* input, const float* const* output, int channels, int frames)
{
    for (int k = 0; k < frames; ++k)
    {
        for (int c = 0; c < channels; ++c)
        {
            current.input += double(input[c][k]) * input[c][k];
            current.output += double(output[c][k]) * output[c][k];
        }
        // A window may span several calls, so its sums and count live in the members. An
        // unfinished window at the end of the file is left out.
        if (++filled == windowFrames)
        {
            const double n = double(windowFrames) * channels;
            windows.push_back({current.input / n, current.output / n});
            current = {};
            filled = 0;
        }
    }
}

std::optional<LevelReport> LevelMeter::report() const
{
    if (windows.empty())
        return std::nullopt;
    std::vector<std::size_t> order(windows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return windows[a].input < windows[b].input; });
    // A tenth of the windows, but at least one: 1200 windows give 120, and 4 round to 0 and are
    // raised to 1. With a single window both ends of the order pick the same one.
    const auto count =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(share * windows.size())));
    // Mean squares over the chosen windows, input and output.
    auto levels = [&](auto first, auto last)
    {
        double in = 0, out = 0;
        for (auto i = first; i != last; ++i)
        {
            in += windows[*i].input;
            out += windows[*i].output;
        }
        return std::pair{decibels(in / double(count)), decibels(out / double(count))};
    };
    LevelReport r;
    std::tie(r.noiseFloorBeforeDb, r.noiseFloorAfterDb) = levels(order.begin(), order.begin() + count);
    std::tie(r.speechLevelBeforeDb, r.speechLevelAfterDb) = levels(order.end() - count, order.end());
    return r;
}

} // namespace velsa::tool
