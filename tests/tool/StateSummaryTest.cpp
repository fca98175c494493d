// The learning summary of --json: read from the chunk the plug-in saves, with the plug-in's own reader.
#include "tools/velsa-denoise/host/StateSummary.h"
#include "tools/velsa-denoise/host/HostObjects.h"

#include "processor/StateChunk.h"
#include "state/ProcessingStateCodec.h"
#include "tests/state/StateFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using velsa::host::summarizeLearnedBytes;
using velsa::host::summarizeState;

namespace
{

namespace ps = velsa::processing_state;

/** Learned bytes of a state prepared for `channels` whose channel objects have learned for a while:
    talk 1.6 s and 3.2 s, sing 4 s and none, balance none; the flags set are talk 0, sing 1, balance 1,
    so that the flags and the seconds tell different stories. */
ps::Bytes learnedBytes(int channels)
{
    auto state = velsa::testing::preparedState(48000.0, channels);
    state->talk(0)->learnedSeconds = 1.6;
    state->talk(1)->learnedSeconds = 3.2;
    state->sing(0)->learnedSeconds = 4.0;
    state->talk(0)->learningComplete = true;
    state->sing(1)->learningComplete = true;
    state->balance(1)->learningComplete = true;
    return ps::encode(*state);
}

std::vector<std::uint8_t> chunk(const ps::Bytes& learned)
{
    velsa::state_chunk::Contents contents;
    contents.learned = learned;
    velsa::host::MemoryStream stream;
    EXPECT_TRUE(velsa::state_chunk::write(stream, contents));
    return stream.bytes();
}

} // namespace

TEST(ToolStateSummary, LearnedBytesGiveTheMaskAndProgressOfTheChannelsInUse)
{
    const auto stereo = learnedBytes(2);
    const auto s = summarizeLearnedBytes(stereo.data(), stereo.size());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->learnedModes, 0b101001); // bit 0 talk 0, bit 3 sing 1, bit 5 balance 1
    EXPECT_EQ(s->learnProgress[0], 1.0);  // the better channel: 3.2 s of 3.2
    EXPECT_EQ(s->learnProgress[1], 1.0);  // 4 s, clamped
    EXPECT_EQ(s->learnProgress[2], 0.0);

    const auto mono = learnedBytes(1);
    const auto m = summarizeLearnedBytes(mono.data(), mono.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->learnedModes, 0b000001);
    EXPECT_DOUBLE_EQ(m->learnProgress[0], 0.5); // channel 0 alone: 1.6 s of 3.2

    // Version 1 carries no completion flags: the learned seconds decide.
    auto v1 = stereo;
    v1.resize(v1.size() - 6);
    const std::uint32_t one = 1;
    std::memcpy(v1.data(), &one, sizeof one);
    const auto old = summarizeLearnedBytes(v1.data(), v1.size());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->learnedModes, 0b000110); // talk 1 and sing 0 have learned 3.2 s or more
}

TEST(ToolStateSummary, BytesTheDecoderRefusesGiveNoSummary)
{
    const auto good = learnedBytes(2);
    ps::Bytes shorter(good.begin(), good.end() - 1);
    auto longer = good;
    longer.push_back(0);
    auto version4 = good;
    version4[0] = 4;
    auto threeChannels = good;
    threeChannels[12] = 3;
    for (const auto* bytes : {&shorter, &longer, &version4, &threeChannels})
        EXPECT_FALSE(summarizeLearnedBytes(bytes->data(), bytes->size()));
}

TEST(ToolStateSummary, ChunksAreReadAsThePluginReadsThem)
{
    const auto empty = summarizeState(chunk({}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->learnedModes, 0);
    EXPECT_EQ(empty->learnProgress[0], 0.0);

    const auto learned = chunk(learnedBytes(2));
    const auto withLearning = summarizeState(learned);
    ASSERT_TRUE(withLearning);
    EXPECT_EQ(withLearning->learnedModes, 0b101001);

    auto foreign = learned;
    foreign[0] = 'X';
    auto newer = learned;
    newer[4] = 6;
    auto damaged = learned; // a byte of the learned block: the check value no longer matches
    damaged[100] ^= 1;
    auto cut = learned;
    cut.resize(cut.size() - 4);
    for (const auto* bytes : {&foreign, &newer, &damaged, &cut})
        EXPECT_FALSE(summarizeState(*bytes));
}
