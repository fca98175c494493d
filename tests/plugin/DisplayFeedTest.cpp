// Snapshots for the editor: when they are published and how input and output are aligned in them.
#include "plugin/SharedState.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace velsa;

// Frames with known values go into the rings of a State, a snapshot is published from them, and
// the slot named by latestSnapshot is read back. A reset comes first in each test, as it empties
// the rings, publishes a blank snapshot and makes the next one due. Input and output are recorded
// together although the output lags by the look-ahead, so the published input has to be shifted
// back to line up. Publication passes over the newest slot and is skipped when no other slot is
// free.
TEST(DisplayFeed, ResetPublishesOneBlankSnapshotAndMakesTheNextOneDue)
{
    auto state = std::make_unique<State>();
    state->ringFill = 100;
    state->samplesUntilSnapshot = 50;
    resetDisplayFeed(*state);
    const int latest = state->latestSnapshot.load();
    ASSERT_GE(latest, 0);
    EXPECT_EQ(state->snapshots[latest].snapshot.channelCount, 0);
    EXPECT_EQ(state->snapshots[latest].snapshot.validSamples, 0);
    EXPECT_EQ(state->snapshots[latest].snapshot.sequence, 1u);
    EXPECT_EQ(state->ringFill, 0);
    EXPECT_EQ(state->samplesUntilSnapshot, 0);

    // The next publication avoids the newest slot so the editor can keep reading it.
    publishSnapshotIfDue(*state, 48000.0, 2, 0.0f, 14);
    EXPECT_NE(state->latestSnapshot.load(), latest);
    EXPECT_EQ(state->samplesUntilSnapshot, 800);
}

TEST(DisplayFeed, SnapshotsCarryAudioOnlyOnceTheLookAheadIsFilledAndAlignInputWithOutput)
{
    // With a delay of 14, frames 0 to 13 carry the outputs -14 to -1, which match no recorded
    // input.
    constexpr int lookahead = 14;
    auto state = std::make_unique<State>();
    resetDisplayFeed(*state);
    // Output frame i is input frame i - lookahead, as the engine delays it.
    auto frame = [&](int i)
    {
        // The second channel is the first one negated, so swapped channels would show up.
        const float in[2] = {static_cast<float>(i), -static_cast<float>(i)};
        const float out[2] = {static_cast<float>(i - lookahead), -static_cast<float>(i - lookahead)};
        recordDisplayFrame(*state, in, out, 2);
    };
    int i = 0;
    // Stops one frame short: snapshotLength + 13 frames less the 14 of look-ahead leave
    // snapshotLength - 1 valid samples.
    for (; i < snapshotLength + lookahead - 1; ++i)
        frame(i);
    // Zero makes a snapshot due now, wherever the countdown stands.
    state->samplesUntilSnapshot = 0;
    publishSnapshotIfDue(*state, 48000.0, 2, 50.0f, lookahead);
    const AudioSnapshot& early = state->snapshots[state->latestSnapshot.load()].snapshot;
    EXPECT_EQ(early.validSamples, snapshotLength - 1);

    for (; i < 3 * snapshotLength; ++i)
        frame(i);
    state->samplesUntilSnapshot = 0;
    publishSnapshotIfDue(*state, 48000.0, 2, 50.0f, lookahead);
    const AudioSnapshot& full = state->snapshots[state->latestSnapshot.load()].snapshot;
    ASSERT_EQ(full.validSamples, snapshotLength);
    EXPECT_EQ(full.amount, 50.0f);
    EXPECT_EQ(full.channelCount, 2);
    for (int k = 0; k < snapshotLength; k += 97)
    {
        EXPECT_EQ(full.input[0][k], full.output[0][k]) << k;
        EXPECT_EQ(full.input[1][k], full.output[1][k]) << k;
    }
    // The newest output sample is the last frame's.
    EXPECT_EQ(full.output[0][snapshotLength - 1], static_cast<float>(i - 1 - lookahead));
}

TEST(DisplayFeed, SnapshotsHoldTheNewestSamplesWhereverTheRingsWrap)
{
    constexpr int lookahead = 14;
    auto state = std::make_unique<State>();
    resetDisplayFeed(*state);
    int frames = 0;
    auto frame = [&]
    {
        const float in[2] = {static_cast<float>(frames), -static_cast<float>(frames)};
        const float out[2] = {static_cast<float>(frames - lookahead),
                              -static_cast<float>(frames - lookahead)};
        recordDisplayFrame(*state, in, out, 2);
        ++frames;
    };
    // After this many frames sample 0 of a snapshot is expected to be 0, the first real input, so
    // the snapshot is just full.
    while (frames < snapshotLength + lookahead)
        frame();
    // Write positions at which the output run, the input run, both or neither wrap, and at the seams.
    for (const int position : {4110, 4111, 4200, 8191, 0, 1, 13, 14, 15, 100, 4095, 4096, 4097, 4109})
    {
        while (state->ringWritePosition != position)
            frame();
        state->samplesUntilSnapshot = 0;
        publishSnapshotIfDue(*state, 48000.0, 2, 0.0f, lookahead);
        const AudioSnapshot& s = state->snapshots[state->latestSnapshot.load()].snapshot;
        ASSERT_EQ(s.validSamples, snapshotLength);
        for (int k = 0; k < snapshotLength; ++k)
        {
            // Sample k of both is the one produced by frame frames - snapshotLength + k - lookahead.
            const auto expected = static_cast<float>(frames - snapshotLength + k - lookahead);
            // Exact comparison works because whole numbers this small have exact float values.
            ASSERT_EQ(s.input[0][k], expected) << "position " << position << " k " << k;
            ASSERT_EQ(s.output[0][k], expected) << "position " << position << " k " << k;
            ASSERT_EQ(s.input[1][k], -expected) << "position " << position << " k " << k;
            ASSERT_EQ(s.output[1][k], -expected) << "position " << position << " k " << k;
        }
    }
}

TEST(DisplayFeed, ABusySlotSkipsThePublicationWithoutWaiting)
{
    auto state = std::make_unique<State>();
    resetDisplayFeed(*state);
    const int latest = state->latestSnapshot.load();
    // The newest slot is avoided anyway, so marking the others busy leaves nowhere to publish.
    for (int s = 0; s < snapshotSlotCount; ++s)
        if (s != latest)
            state->snapshots[s].lock.store(2);
    const auto sequence = state->snapshotSequence;
    publishSnapshotIfDue(*state, 48000.0, 2, 0.0f, 14);
    EXPECT_EQ(state->latestSnapshot.load(), latest);
    EXPECT_EQ(state->snapshotSequence, sequence);
}

} // namespace
