#include "model/DisplayFeed.h"

#include <algorithm>
#include <immintrin.h>

namespace velsa
{

namespace
{

/** Copies `count` floats in 16-byte steps. Not memcpy: for runs this long it picks the string-move copy,
    which slows down twentyfold when the source lies just below the destination modulo 4 KB, and the ring's
    moving start brings that about every few snapshots. */
void copyRun(float* to, const float* from, int count) noexcept
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
        _mm_storeu_ps(to + k, _mm_loadu_ps(from + k));
    for (; k < count; ++k)
        to[k] = from[k];
}

/** The snapshotLength samples of `ring` from `start` on, wrapping at its end: at most two runs. */
void copyFromRing(float* to, const float* ring, int start) noexcept
{
    const int first = std::min(snapshotLength, displayRingLength - start);
    copyRun(to, ring + start, first);
    copyRun(to + first, ring, snapshotLength - first);
}

} // namespace

void DisplayFeed::reset() noexcept
{
    ringWritePosition = 0;
    ringFill = 0;
    snapshots.publish(
        [](AudioSnapshot& s)
        {
            s.sampleRate = 48000.0;
            s.channelCount = 0;
            s.validSamples = 0;
            s.amount = 0.0f;
        });
    samplesUntilSnapshot = 0;
}

void DisplayFeed::record(const float* input, const float* output, int channels) noexcept
{
    const int at = ringWritePosition;
    for (int c = 0; c < channels; ++c)
    {
        displayRings[c][at] = input[c];
        displayRings[2 + c][at] = output[c];
    }
    ringWritePosition = (at + 1) % displayRingLength;
    ringFill = std::min(ringFill + 1, displayRingLength);
    --samplesUntilSnapshot;
}

void DisplayFeed::publishIfDue(double sampleRate, int channels, float amount, int delay) noexcept
{
    if (samplesUntilSnapshot > 0)
        return;
    samplesUntilSnapshot += std::max(1, static_cast<int>(sampleRate / 60.0));
    delay = std::clamp(delay, 0, snapshotLength);
    snapshots.publish(
        [&](AudioSnapshot& s)
        {
            s.sampleRate = sampleRate;
            s.channelCount = channels;
            s.amount = amount;
            s.validSamples = std::clamp(ringFill - delay, 0, snapshotLength);
            if (ringFill - delay < snapshotLength)
                return;
            // snapshotLength + delay never exceeds the ring, so one wrap brings each start into range.
            const int outStart = (ringWritePosition - snapshotLength + displayRingLength) % displayRingLength;
            const int inStart = (outStart - delay + displayRingLength) % displayRingLength;
            for (int c = 0; c < channels; ++c)
            {
                copyFromRing(s.input[c], displayRings[c], inStart);
                copyFromRing(s.output[c], displayRings[2 + c], outStart);
            }
        });
}

} // namespace velsa
