#pragma once

#include <algorithm>

namespace velsa
{

/** The 50 ms glide of a channel's noise estimates from each band's `blendOrigin` (the estimate when
    learning restarted or a snapshot was restored) to what the models learn. */
struct EstimateBlend
{
    int blendCountdown = 0; ///< samples left in the blend
    int blendLength = 1;    ///< length of the blend, at least 1

    /** Samples of the blend at `sampleRate` Hz, at least 1. */
    static int length(double sampleRate) noexcept { return std::max(1, static_cast<int>(0.05 * sampleRate)); }

    /** Starts the blend at `sampleRate` Hz. */
    void start(double sampleRate) noexcept { blendLength = blendCountdown = length(sampleRate); }

    /** Counts a learning piece of `count` samples off the running blend. */
    void countDown(int count) noexcept
    {
        if (blendCountdown > 0)
            blendCountdown = std::max(0, blendCountdown - count);
    }

    /** Whether the blend is over (learning may end). */
    bool finished() const noexcept { return blendCountdown == 0; }

    /** A band's new noise estimate `estimate` moved along the running blend from `origin`. */
    double apply(double origin, double estimate) const noexcept
    {
        if (blendCountdown <= 0)
            return estimate;
        return origin + (estimate - origin) * (1.0 - static_cast<double>(blendCountdown) / blendLength);
    }
};

} // namespace velsa
