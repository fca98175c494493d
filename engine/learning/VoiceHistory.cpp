#include "engine/learning/VoiceHistory.h"

#include "engine/learning/LearningTime.h"
#include "engine/maths/ExpLog.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace velsa
{

// Cleared in place: a history is far too large for a temporary on the audio thread's stack.
static_assert(std::is_trivially_copyable_v<VoiceHistory>);

void VoiceSnapshot::clear() noexcept
{
    std::memset(static_cast<void*>(this), 0, sizeof(VoiceSnapshot));
    for (int b = 0; b < bands; ++b)
    {
        steadyModels[b].shape = 0.5;
        quickModels[b].shape = 0.5;
    }
    activity.sampleRate = 48000.0;
    maxPower = 1.0;
}

void VoiceHistory::reset() noexcept
{
    std::memset(static_cast<void*>(this), 0, sizeof(VoiceHistory));
    for (VoiceSnapshot& save : saves)
        save.clear();
    replay.clear();
}

void VoiceHistory::advanceSaved(int count, double sampleRate, cpu::Level level) noexcept
{
    if (!captureArmed || !replayActive || replay.learnedSeconds >= learnedSecondsLimit)
        return;
    // An unusable rate would make the step count infinite.
    if (!(sampleRate > 0.0) || !std::isfinite(count / sampleRate))
        return;
    replayAccum += count / sampleRate;
    bool stepped = false;
    while (replayAccum >= 0.005)
    {
        stepped = true;
        replayAccum -= 0.005;
        const int row = replayIndex % ringRows;
        // From its largest value the counter wraps to 0: it stays 0 or more, so a stored state stays
        // loadable and the row never negative, and 2^31 being a multiple of 32 keeps the rows in turn.
        replayIndex = replayIndex == std::numeric_limits<int>::max() ? 0 : replayIndex + 1;
        replay.learnedSeconds = std::min(learnedSecondsLimit, replay.learnedSeconds + 0.005);

        // While the saved detector still hears noise, the quick model learns faster, as in the channel.
        double power = 1.0;
        VoiceActivity& activity = replay.activity;
        if (activity.activeSeconds < 20.0 && activity.noiseSeconds < 4.0)
        {
            if (activity.hearsStartupNoise())
            {
                power = (replay.maxPower - 1.0) * activity.startupShare() + 1.0;
                activity.noiseSeconds += 0.005;
            }
            activity.activeSeconds += 0.005;
        }

        const double quickRetention = maths::exp(-0.002 * power);
        const double t = steadyBlendWeight(replay.learnedSeconds);
        AdaptiveNoiseModel* steady[bands];
        AdaptiveNoiseModel* quick[bands];
        double u[bands];
        for (int b = 0; b < bands; ++b)
        {
            steady[b] = &replay.steadyModels[b];
            quick[b] = &replay.quickModels[b];
            u[b] = std::max(replay.levelRing[row][b], 1e-20);
        }
        // The replay has no live detector verdict: only a model that stays starved starts over.
        updateNoiseModels(level, steady, u, bands, false, AdaptiveNoiseModel::steadyRetention, false);
        updateNoiseModels(level, quick, u, bands, false, quickRetention, false);
        for (int b = 0; b < bands; ++b)
            replay.noiseEstimates[b] = maths::exp((1.0 - t) * replay.quickModels[b].logNoiseEstimate() +
                                                  t * replay.steadyModels[b].logNoiseEstimate());
    }
    if (stepped)
    {
        snapshotCounter += 1;
        replay.id = snapshotCounter;
    }
}

} // namespace velsa
