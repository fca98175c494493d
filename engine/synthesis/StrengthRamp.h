#pragma once

#include <algorithm>

namespace velsa
{

/** The reduction strength of a channel (Talk or Sing) and its linear 5 ms glide to a new value. The first
    strength a channel receives is taken as it is. */
struct StrengthRamp
{
    double strength = 0.0;       ///< current reduction strength
    double strengthTarget = 0.0; ///< strength the ramp heads for
    double strengthStep = 0.0;   ///< per-sample ramp step
    int rampCount = 0;           ///< samples left in the ramp
    bool started = false;        ///< the channel has taken its first strength (with its first piece)

    /** Samples of the 5 ms ramp at `sampleRate` Hz, at least 1. */
    static int length(double sampleRate) noexcept
    {
        return std::max(1, static_cast<int>(0.005 * sampleRate));
    }

    /** Starts a ramp from the current strength to `target` when a started channel receives a new value. */
    void begin(double target, double sampleRate) noexcept
    {
        if (!started || target == strengthTarget)
            return;
        strengthTarget = target;
        rampCount = length(sampleRate);
        strengthStep = (target - strength) / rampCount;
    }

    /** Moves the ramp on by one sample, landing exactly on the target at its end. True when the strength
        changed, so the gain shape must be rebuilt. */
    [[gnu::always_inline]] bool step() noexcept
    {
        if (rampCount <= 0)
            return false;
        --rampCount;
        strength = rampCount == 0 ? strengthTarget : strength + strengthStep;
        return true;
    }

    /** Takes the first strength `s` as it is, without a ramp. */
    void start(double s) noexcept
    {
        started = true;
        strength = strengthTarget = s;
    }
};

} // namespace velsa
