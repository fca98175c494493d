#include "plugin/SharedState.h"

#include <algorithm>
#include <immintrin.h>

namespace velsa
{

namespace
{

// Locks the first free slot other than the newest; -1 when every candidate is busy.
int lockFreeSnapshotSlot(State& state) noexcept
{
    const int latest = state.latestSnapshot.load();
    for (int i = 0; i < snapshotSlotCount; ++i)
    {
        if (i == latest)
            continue;
        std::int32_t expected = 0;
        if (state.snapshots[i].lock.compare_exchange_strong(expected, 1))
            return i;
    }
    return -1;
}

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

void finishSnapshot(State& state, int slot) noexcept
{
    state.snapshots[slot].lock.store(0);
    state.latestSnapshot.store(slot);
}

} // namespace

void resetDisplayFeed(State& state) noexcept
{
    state.ringWritePosition = 0;
    state.ringFill = 0;
    const int slot = lockFreeSnapshotSlot(state);
    if (slot >= 0)
    {
        AudioSnapshot& s = state.snapshots[slot].snapshot;
        s.sampleRate = 48000.0;
        s.channelCount = 0;
        s.validSamples = 0;
        s.amount = 0.0f;
        s.sequence = ++state.snapshotSequence;
        finishSnapshot(state, slot);
    }
    state.samplesUntilSnapshot = 0;
}

void recordDisplayFrame(State& state, const float* input, const float* output, int channels) noexcept
{
    const int at = state.ringWritePosition;
    for (int c = 0; c < channels; ++c)
    {
        state.displayRings[c][at] = input[c];
        state.displayRings[2 + c][at] = output[c];
    }
    state.ringWritePosition = (at + 1) % displayRingLength;
    state.ringFill = std::min(state.ringFill + 1, displayRingLength);
    --state.samplesUntilSnapshot;
}

void publishSnapshotIfDue(State& state, double sampleRate, int channels, float amount, int delay) noexcept
{
    if (state.samplesUntilSnapshot > 0)
        return;
    state.samplesUntilSnapshot += std::max(1, static_cast<int>(sampleRate / 60.0));
    delay = std::clamp(delay, 0, snapshotLength);
    const int slot = lockFreeSnapshotSlot(state);
    if (slot < 0)
        return;
    AudioSnapshot& s = state.snapshots[slot].snapshot;
    s.sampleRate = sampleRate;
    s.channelCount = channels;
    s.amount = amount;
    s.validSamples = std::clamp(state.ringFill - delay, 0, snapshotLength);
    s.sequence = ++state.snapshotSequence;
    if (state.ringFill - delay >= snapshotLength)
    {
        // snapshotLength + delay never exceeds the ring, so one wrap brings each start into range.
        const int outStart =
            (state.ringWritePosition - snapshotLength + displayRingLength) % displayRingLength;
        const int inStart = (outStart - delay + displayRingLength) % displayRingLength;
        for (int c = 0; c < channels; ++c)
        {
            copyFromRing(s.input[c], state.displayRings[c], inStart);
            copyFromRing(s.output[c], state.displayRings[2 + c], outStart);
        }
    }
    finishSnapshot(state, slot);
}

} // namespace velsa
