#pragma once

#include <algorithm>

namespace velsa
{

// The reduction strength of a channel (Talk or Sing) glides linearly over 5 ms to a new value. The channel
// holds `started`, `strength`, `strengthTarget`, `strengthStep`, `rampCount` and `sampleRate`.

/** Samples of the 5 ms strength ramp at `sampleRate` Hz, at least 1. */
inline int strengthRampLength(double sampleRate) noexcept
{
    return std::max(1, static_cast<int>(0.005 * sampleRate));
}

/** Starts a ramp from the current strength to `target` when a started channel receives a new value. */
template <class Channel> void beginStrengthRamp(Channel& channel, double target) noexcept
{
    if (!channel.started || target == channel.strengthTarget)
        return;
    channel.strengthTarget = target;
    channel.rampCount = strengthRampLength(channel.sampleRate);
    channel.strengthStep = (target - channel.strength) / channel.rampCount;
}

/** Moves the ramp on by one sample, landing exactly on the target at its end. True when the strength
    changed, so the gain shape must be rebuilt. */
template <class Channel> bool stepStrengthRamp(Channel& channel) noexcept
{
    if (channel.rampCount <= 0)
        return false;
    --channel.rampCount;
    channel.strength =
        channel.rampCount == 0 ? channel.strengthTarget : channel.strength + channel.strengthStep;
    return true;
}

} // namespace velsa
