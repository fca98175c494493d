// The snapshot hand-over on one thread: what a reader gets, and what the writer does when slots are taken.
#include "model/SnapshotHandOver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

using namespace velsa;

// Every sample of the snapshot set to `value`.
void fillWith(AudioSnapshot& s, float value)
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill(std::begin(s.input[c]), std::end(s.input[c]), value);
        std::fill(std::begin(s.output[c]), std::end(s.output[c]), value);
    }
    s.sampleRate = value;
}

bool allSamplesAre(const AudioSnapshot& s, float value)
{
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < snapshotLength; ++k)
            if (s.input[c][k] != value || s.output[c][k] != value)
                return false;
    return true;
}

std::unique_ptr<AudioSnapshot> emptyCopy()
{
    auto copy = std::make_unique<AudioSnapshot>();
    *copy = {};
    return copy;
}

TEST(SnapshotHandOver, AReaderGetsTheNewestPublicationOnceAndNothingBeforeTheFirst)
{
    auto handOver = std::make_unique<SnapshotHandOver>();
    auto copy = emptyCopy();
    copy->sampleRate = 1234.0;
    EXPECT_FALSE(handOver->tryRead(*copy));
    EXPECT_EQ(copy->sampleRate, 1234.0) << "a failed read leaves the copy alone";

    ASSERT_TRUE(handOver->publish([](AudioSnapshot& s) { fillWith(s, 1.0f); }));
    ASSERT_TRUE(handOver->tryRead(*copy));
    EXPECT_EQ(copy->sequence, 1u);
    EXPECT_TRUE(allSamplesAre(*copy, 1.0f));
    EXPECT_FALSE(handOver->tryRead(*copy)) << "nothing new";

    // Two publications between reads: the reader gets the second.
    ASSERT_TRUE(handOver->publish([](AudioSnapshot& s) { fillWith(s, 2.0f); }));
    ASSERT_TRUE(handOver->publish([](AudioSnapshot& s) { fillWith(s, 3.0f); }));
    ASSERT_TRUE(handOver->tryRead(*copy));
    EXPECT_EQ(copy->sequence, 3u);
    EXPECT_TRUE(allSamplesAre(*copy, 3.0f));

    // A copy that is newer than what was published is not replaced.
    copy->sequence = 10;
    ASSERT_TRUE(handOver->publish([](AudioSnapshot& s) { fillWith(s, 4.0f); }));
    EXPECT_FALSE(handOver->tryRead(*copy));
    EXPECT_TRUE(allSamplesAre(*copy, 3.0f));
}

TEST(SnapshotHandOver, WhileTheWriterIsHalfWayThroughASnapshotTheReaderGetsTheLastCompleteOne)
{
    auto handOver = std::make_unique<SnapshotHandOver>();
    auto copy = emptyCopy();
    ASSERT_TRUE(handOver->publish([](AudioSnapshot& s) { fillWith(s, 1.0f); }));
    for (int round = 2; round <= 5; ++round)
    {
        const auto value = static_cast<float>(round);
        bool readMeanwhile = false;
        ASSERT_TRUE(handOver->publish(
            [&](AudioSnapshot& s)
            {
                std::fill(std::begin(s.input[0]), std::end(s.input[0]), value);
                readMeanwhile = handOver->tryRead(*copy);
                fillWith(s, value);
            }));
        // The first round reads snapshot 1; later rounds find nothing newer than the round before.
        EXPECT_EQ(readMeanwhile, round == 2) << round;
        EXPECT_TRUE(allSamplesAre(*copy, value - 1.0f)) << round;
        ASSERT_TRUE(handOver->tryRead(*copy)) << round;
        EXPECT_TRUE(allSamplesAre(*copy, value)) << round;
        EXPECT_EQ(copy->sequence, static_cast<std::uint64_t>(round));
    }
}

TEST(SnapshotHandOver, AWriterThatFindsEverySlotTakenPublishesNothingAndGoesOn)
{
    auto handOver = std::make_unique<SnapshotHandOver>();
    auto copy = emptyCopy();
    ASSERT_TRUE(handOver->publish([](AudioSnapshot& s) { fillWith(s, 1.0f); }));
    // Publications started inside each other hold the two slots besides the newest.
    bool innerPublished = false, innermostPublished = true, innermostFilled = false;
    ASSERT_TRUE(handOver->publish(
        [&](AudioSnapshot& outer)
        {
            innerPublished = handOver->publish(
                [&](AudioSnapshot& inner)
                {
                    innermostPublished = handOver->publish([&](AudioSnapshot&) { innermostFilled = true; });
                    fillWith(inner, 2.0f);
                });
            fillWith(outer, 3.0f);
        }));
    EXPECT_TRUE(innerPublished);
    EXPECT_FALSE(innermostPublished);
    EXPECT_FALSE(innermostFilled);
    // The skipped publication took no number: the outer one, finished last, is the third.
    ASSERT_TRUE(handOver->tryRead(*copy));
    EXPECT_EQ(copy->sequence, 3u);
    EXPECT_TRUE(allSamplesAre(*copy, 3.0f));
    // And the next publication finds a slot again.
    ASSERT_TRUE(handOver->publish([](AudioSnapshot& s) { fillWith(s, 4.0f); }));
    ASSERT_TRUE(handOver->tryRead(*copy));
    EXPECT_EQ(copy->sequence, 4u);
}

TEST(SnapshotHandOver, NewSlotsCarryTheDefaultRateAndChannelCount)
{
    auto handOver = std::make_unique<SnapshotHandOver>();
    auto copy = emptyCopy();
    ASSERT_TRUE(handOver->publish([](AudioSnapshot&) {}));
    ASSERT_TRUE(handOver->tryRead(*copy));
    EXPECT_EQ(copy->sampleRate, 48000.0);
    EXPECT_EQ(copy->channelCount, 2);
}

} // namespace
