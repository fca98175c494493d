// Snapshots for the editor: when they are published and how input and output are aligned in them.
#include "model/DisplayFeed.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace velsa;

// A rate at which a snapshot is due after every frame (one sixtieth of a second is one frame).
constexpr double everyFrame = 60.0;
constexpr int lookahead = 14;

std::unique_ptr<AudioSnapshot> emptySnapshot()
{
    auto s = std::make_unique<AudioSnapshot>();
    *s = {};
    return s;
}

// Records frame `i` of a signal whose output is its input delayed by the look-ahead, as the engine delays
// it: input (i, -i), output (i - lookahead, -(i - lookahead)).
void recordDelayed(DisplayFeed& feed, int i)
{
    const float in[2] = {static_cast<float>(i), -static_cast<float>(i)};
    const float out[2] = {static_cast<float>(i - lookahead), -static_cast<float>(i - lookahead)};
    feed.record(in, out, 2);
}

TEST(DisplayFeed, ResetPublishesOneBlankSnapshotAndMakesTheNextOneDue)
{
    auto feed = std::make_unique<DisplayFeed>();
    auto copy = emptySnapshot();
    const float frame[2] = {0.5f, 0.5f};
    for (int i = 0; i < 100; ++i)
        feed->record(frame, frame, 2);
    feed->publishIfDue(48000.0, 2, 50.0f, lookahead);
    ASSERT_TRUE(feed->reader().tryRead(*copy));
    EXPECT_EQ(copy->validSamples, 100 - lookahead);

    feed->reset();
    ASSERT_TRUE(feed->reader().tryRead(*copy));
    EXPECT_EQ(copy->channelCount, 0);
    EXPECT_EQ(copy->validSamples, 0);
    EXPECT_EQ(copy->amount, 0.0f);
    EXPECT_EQ(copy->sequence, 2u);

    // Due at once, with the rings empty since the reset; then one 800 frames (1/60 s at 48 kHz) after the
    // reset, and none in between.
    for (int i = 0; i < 20; ++i)
        feed->record(frame, frame, 2);
    feed->publishIfDue(48000.0, 2, 50.0f, lookahead);
    ASSERT_TRUE(feed->reader().tryRead(*copy));
    EXPECT_EQ(copy->validSamples, 20 - lookahead);
    EXPECT_EQ(copy->channelCount, 2);
    for (int i = 20; i < 800; ++i)
    {
        EXPECT_FALSE(feed->reader().tryRead(*copy)) << i;
        feed->record(frame, frame, 2);
        feed->publishIfDue(48000.0, 2, 50.0f, lookahead);
    }
    ASSERT_TRUE(feed->reader().tryRead(*copy));
    EXPECT_EQ(copy->validSamples, 800 - lookahead);
    EXPECT_EQ(copy->sequence, 4u);
}

TEST(DisplayFeed, SnapshotsCarryAudioOnlyOnceTheLookAheadIsFilledAndAlignInputWithOutput)
{
    auto feed = std::make_unique<DisplayFeed>();
    auto early = emptySnapshot();
    feed->reset();
    int i = 0;
    for (; i < snapshotLength + lookahead - 1; ++i)
        recordDelayed(*feed, i);
    feed->publishIfDue(48000.0, 2, 50.0f, lookahead);
    ASSERT_TRUE(feed->reader().tryRead(*early));
    EXPECT_EQ(early->validSamples, snapshotLength - 1);

    auto full = std::make_unique<AudioSnapshot>(*early);
    for (; i < 3 * snapshotLength; ++i)
        recordDelayed(*feed, i);
    feed->publishIfDue(48000.0, 2, 50.0f, lookahead);
    ASSERT_TRUE(feed->reader().tryRead(*full));
    ASSERT_EQ(full->validSamples, snapshotLength);
    EXPECT_EQ(full->amount, 50.0f);
    EXPECT_EQ(full->channelCount, 2);
    EXPECT_EQ(full->sampleRate, 48000.0);
    for (int k = 0; k < snapshotLength; k += 97)
    {
        EXPECT_EQ(full->input[0][k], full->output[0][k]) << k;
        EXPECT_EQ(full->input[1][k], full->output[1][k]) << k;
    }
    // The newest output sample is the last frame's.
    EXPECT_EQ(full->output[0][snapshotLength - 1], static_cast<float>(i - 1 - lookahead));
}

TEST(DisplayFeed, SnapshotsHoldTheNewestSamplesWhereverTheRingsWrap)
{
    auto feed = std::make_unique<DisplayFeed>();
    auto s = emptySnapshot();
    feed->reset();
    int frames = 0;
    while (frames < snapshotLength + lookahead)
        recordDelayed(*feed, frames++);
    // Write positions at which the output run, the input run, both or neither wrap, and at the seams.
    for (const int position : {4110, 4111, 4200, 8191, 0, 1, 13, 14, 15, 100, 4095, 4096, 4097, 4109})
    {
        while (frames % displayRingLength != position)
            recordDelayed(*feed, frames++);
        feed->publishIfDue(everyFrame, 2, 0.0f, lookahead);
        ASSERT_TRUE(feed->reader().tryRead(*s)) << "position " << position;
        ASSERT_EQ(s->validSamples, snapshotLength);
        for (int k = 0; k < snapshotLength; ++k)
        {
            // Sample k of both is the one produced by frame frames - snapshotLength + k - lookahead.
            const auto expected = static_cast<float>(frames - snapshotLength + k - lookahead);
            ASSERT_EQ(s->input[0][k], expected) << "position " << position << " k " << k;
            ASSERT_EQ(s->output[0][k], expected) << "position " << position << " k " << k;
            ASSERT_EQ(s->input[1][k], -expected) << "position " << position << " k " << k;
            ASSERT_EQ(s->output[1][k], -expected) << "position " << position << " k " << k;
        }
    }
}

} // namespace
