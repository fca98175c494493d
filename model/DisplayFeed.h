// The audio thread's side of the editor's spectrum: rings of the recent input and output, and snapshots of
// them handed to the editor about 60 times per second.
#pragma once

#include "model/SnapshotHandOver.h"

#include <cstdint>

namespace velsa
{

inline constexpr int displayRingLength = 8192;

/** Written by the audio thread only, and by set-up calls while processing is stopped; the editor reaches
    nothing but the reading end of its snapshots. */
class DisplayFeed
{
public:
    /** Empties the rings and publishes one blank snapshot, so the editor shows nothing stale; the next
        publishIfDue publishes at once. */
    void reset() noexcept;

    /** Records one frame: `input` into rings 0/1 and `output` into rings 2/3. */
    void record(const float* input, const float* output, int channels) noexcept;

    /** Publishes a snapshot when one is due: about 60 per second at `sampleRate`. The input is taken `delay`
        samples earlier than the output so that each input sample sits beside the output it produced.
        Never waits: when no slot is free nothing is published. */
    void publishIfDue(double sampleRate, int channels, float amount, int delay) noexcept;

    /** The editor's end of the snapshots. */
    SnapshotReader reader() noexcept { return SnapshotReader(snapshots); }

private:
    SnapshotHandOver snapshots;
    float displayRings[4][displayRingLength] = {}; ///< input 0, input 1, output 0, output 1
    std::int32_t ringWritePosition = 0;            ///< next write index
    std::int32_t ringFill = 0;                     ///< valid samples, at most displayRingLength
    std::int32_t samplesUntilSnapshot = 0;         ///< countdown to the next publication
};

} // namespace velsa
