#include "tools/velsa-denoise/StateSummary.h"

#include <gtest/gtest.h>

#include <cstring>

using velsa::host::summarizeLearnedBytes;
using velsa::host::summarizeState;

namespace
{

// Whole learned-state blocks without valid snapshots, as the byte format gives them: 175347 bytes for
// version 2, the 6 completion flags fewer for version 1, the 576-byte limiter section more for version 3.
constexpr std::size_t version2Size = 175347;

std::vector<std::uint8_t> block(std::uint32_t version, std::uint32_t channels, std::size_t size)
{
    std::vector<std::uint8_t> b(size, 0);
    std::memcpy(b.data(), &version, 4);
    const double rate = 48000;
    std::memcpy(b.data() + 4, &rate, 8);
    std::memcpy(b.data() + 12, &channels, 4);
    return b;
}

template <typename T> void put(std::vector<std::uint8_t>& b, T v)
{
    const auto at = b.size();
    b.resize(at + sizeof(T));
    std::memcpy(b.data() + at, &v, sizeof(T));
}

std::vector<std::uint8_t> chunk(std::uint32_t version, const std::vector<std::uint8_t>& learned)
{
    std::vector<std::uint8_t> c = {'O', 'V', 'L', 'N'};
    put(c, version);
    for (int i = 0; i < 6; ++i)
        put(c, 0.5);
    put<std::uint32_t>(c, 1);
    put(c, 1.0f);
    c.insert(c.end(), {'D', 'S', 'T', '1'});
    put(c, static_cast<std::uint32_t>(learned.size()));
    put<std::uint64_t>(c, 0);
    c.insert(c.end(), learned.begin(), learned.end());
    put<std::uint32_t>(c, 0);
    put<std::uint32_t>(c, 60);
    return c;
}

} // namespace

TEST(ToolStateSummary, BlocksOfExactlyThePublishedSizesAreWalkedAndOthersRefused)
{
    const struct
    {
        std::uint32_t version;
        std::size_t size;
    } sizes[] = {{1, version2Size - 6}, {2, version2Size}, {3, version2Size + 576}};
    for (const auto& s : sizes)
    {
        for (long delta : {-1L, 0L, 1L})
        {
            const auto b = block(s.version, 2, s.size + static_cast<std::size_t>(delta));
            EXPECT_EQ(summarizeLearnedBytes(b.data(), b.size()).has_value(), delta == 0)
                << "version " << s.version << ", size " << s.size + delta;
        }
    }
    for (std::uint32_t version : {0u, 4u})
    {
        const auto b = block(version, 2, version2Size);
        EXPECT_FALSE(summarizeLearnedBytes(b.data(), b.size()));
    }
    const auto threeChannels = block(2, 3, version2Size);
    EXPECT_FALSE(summarizeLearnedBytes(threeChannels.data(), threeChannels.size()));
}

TEST(ToolStateSummary, CompletionFlagsGiveTheLearnedModesMaskOfTheUsedChannels)
{
    // The six flags close a version-2 block: for channel 0 then 1, talk, balance, sing.
    auto stereo = block(2, 2, version2Size);
    const std::uint8_t flags[6] = {1, 0, 0, 0, 1, 1};
    std::memcpy(stereo.data() + version2Size - 6, flags, 6);
    const auto s = summarizeLearnedBytes(stereo.data(), stereo.size());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->learnedModes, 0b101001); // bit 0 talk 0, bit 3 sing 1, bit 5 balance 1
    EXPECT_EQ(s->learnProgress[0], 0.0);

    auto mono = stereo;
    const std::uint32_t one = 1;
    std::memcpy(mono.data() + 12, &one, 4);
    EXPECT_EQ(summarizeLearnedBytes(mono.data(), mono.size())->learnedModes, 0b000001);

    stereo[version2Size - 1] = 2; // not a flag
    EXPECT_FALSE(summarizeLearnedBytes(stereo.data(), stereo.size()));
}

TEST(ToolStateSummary, ChunksWithoutLearningSummarizeEmptyAndForeignChunksNot)
{
    const auto empty = summarizeState(chunk(5, {}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->learnedModes, 0);

    auto learned = block(2, 2, version2Size);
    learned[version2Size - 6] = 1;
    const auto withLearning = summarizeState(chunk(5, learned));
    ASSERT_TRUE(withLearning);
    EXPECT_EQ(withLearning->learnedModes, 1);

    auto foreign = chunk(5, {});
    foreign[0] = 'X';
    EXPECT_FALSE(summarizeState(foreign));
    EXPECT_FALSE(summarizeState(chunk(6, {})));
    learned.pop_back();
    EXPECT_FALSE(summarizeState(chunk(5, learned)));
}
