// The state chunk through the component and controller: layout written, versions read, every refusal.
#include "tests/plugin/ChunkBuilder.h"
#include "tests/plugin/PluginHost.h"

#include <gtest/gtest.h>

namespace
{

using namespace velsa::testhost;
using namespace vst3;

// Each value is an exact binary fraction, so it passes through the chunk as a double unchanged and
// the tests can compare with EXPECT_EQ. Both ends of the range, 0.0 and 1.0, are included because
// they must be accepted.
constexpr double someValues[6] = {0.25, 0.5, 0.75, 0.5, 0.0, 1.0};

// A version-5 chunk without learned bytes, with its check value computed independently.
std::vector<std::uint8_t> emptyVersion5(const double (&values)[6], std::uint32_t flags, float scale,
                                        std::uint32_t study, std::uint32_t steps)
{
    // The check value stands before the words it covers, here just the study flag and the step
    // count. They are therefore built apart first, hashed, and then written again behind the hash.
    ChunkBuilder tail;
    tail.u32(study).u32(steps);
    return ChunkBuilder::header(5, values)
        .u32(flags)
        .f32(scale)
        .text("DST1")
        .u32(0)
        .u64(fnv1a(tail.bytes))
        .u32(study)
        .u32(steps)
        .bytes;
}

// The plug-in instance is created anew for each test, so parameters and settings start from their
// defaults every time.
class StateChunk : public ::testing::Test
{
protected:
    // Must stay declared before the plugin, which is created from it. Members are destroyed in
    // reverse order, so the module outlives the instance.
    Module module;
    Instance plugin{module};

    // Feeds one chunk to the component. The stream exists just for this call, so a test learns the
    // outcome from the result code and then from the parameter values.
    tresult load(std::vector<std::uint8_t> bytes)
    {
        MemoryStream stream(std::move(bytes));
        return plugin.component->setState(&stream);
    }

    // Index 6 is Maximum Reduction, which is not among the six doubles of the header but is stored
    // as a step count at the end of the chunk.
    std::vector<double> parameters()
    {
        std::vector<double> v;
        for (int i = 0; i < 7; ++i)
            v.push_back(plugin.parameter(i));
        return v;
    }
};

TEST_F(StateChunk, FreshInstanceWritesAVersion5ChunkWithoutLearnedBytes)
{
    MemoryStream stream;
    ASSERT_EQ(plugin.component->getState(&stream), kResultOk);
    const double defaults[6] = {0.0, 0.0, 0.0, 1.0, 1.0, 0.0};
    // Settings: dark theme, Chinese text and help tooltips all on; scale 1; study flag 0; 60 steps.
    // FNV-1a of the bytes 00 00 00 00 3C 00 00 00 is 0x29b266c356ddd0d9.
    const auto expected = ChunkBuilder::header(5, defaults)
                              .u32(7)
                              .f32(1.0f)
                              .text("DST1")
                              .u32(0)
                              .u64(0x29b266c356ddd0d9ull)
                              .u32(0)
                              .u32(60);
    EXPECT_EQ(stream.bytes(), expected.bytes);
    // 8 bytes of magic and version, 48 of parameters, 8 of flags and scale, 4 of tag, 4 of learned
    // length, 8 of check value, 4 of study flag and 4 of steps make 88. The fixed offsets used in
    // the tests below follow from this layout.
    EXPECT_EQ(stream.bytes().size(), 88u);

    // What one instance writes, another must accept. The stream stands at its end after writing,
    // hence the rewind before it is read.
    Instance fresh(module);
    stream.rewind();
    EXPECT_EQ(fresh.component->setState(&stream), kResultOk);
}

TEST_F(StateChunk, SavedParametersRestoreIntoAFreshInstance)
{
    for (int i = 0; i < 6; ++i)
        plugin.controller->setParamNormalized(Instance::parameterIds[i], someValues[i]);
    // 0.25 of 60 steps is 15, a whole step, so the value comes back exactly in the last check of
    // this test.
    plugin.controller->setParamNormalized(Instance::parameterIds[6], 0.25);
    MemoryStream stream;
    ASSERT_EQ(plugin.controller->getState(&stream), kResultOk);
    // Maximum Reduction travels as whole dB after the learned bytes: 15.
    EXPECT_EQ(stream.bytes()[stream.bytes().size() - 4], 15);

    Instance fresh(module);
    stream.rewind();
    ASSERT_EQ(fresh.controller->setComponentState(&stream), kResultOk);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fresh.parameter(i), someValues[i]) << i;
    EXPECT_EQ(fresh.parameter(6), 0.25);
}

TEST_F(StateChunk, OlderVersionsFillTheFieldsTheyLack)
{
    // Moves the limit away from 1.0 first; otherwise the return to no limit below could not be
    // told from a value that was left alone.
    plugin.controller->setParamNormalized(Instance::parameterIds[6], 0.5);
    // Version 2: parameters and settings, no learned state; Maximum Reduction returns to no limit.
    ASSERT_EQ(load(ChunkBuilder::header(2, someValues).u32(0b001).f32(1.5f).bytes), kResultOk);
    EXPECT_EQ(plugin.parameter(6), 1.0);
    EXPECT_EQ(plugin.parameter(0), 0.25);
    String128 word;
    // A fresh instance has Chinese text on. The English word shows that the flags of the version 2
    // chunk, with the Chinese setting off, have taken effect.
    plugin.controller->getParamStringByValue(Instance::parameterIds[6], 1.0, word);
    EXPECT_EQ(std::u16string(word), u"Unlimited");

    // Version 1 leaves the editor settings as they were: still English, scale 1.5.
    const double other[6] = {1, 1, 1, 1, 1, 1};
    // A version 1 chunk ends after the six parameters, so the header alone is complete.
    ASSERT_EQ(load(ChunkBuilder::header(1, other).bytes), kResultOk);
    EXPECT_EQ(plugin.parameter(1), 1.0);
    plugin.controller->getParamStringByValue(Instance::parameterIds[6], 1.0, word);
    EXPECT_EQ(std::u16string(word), u"Unlimited");
    // The settings are read back by saving again: the new chunk holds the flags at offset 56 and
    // the scale at offset 60.
    MemoryStream saved;
    ASSERT_EQ(plugin.component->getState(&saved), kResultOk);
    EXPECT_EQ(saved.bytes()[56], 0b001); // settings flags
    float scale;
    std::memcpy(&scale, saved.bytes().data() + 60, 4);
    EXPECT_EQ(scale, 1.5f);
}

TEST_F(StateChunk, LearnedLengthZeroIsAcceptedOnlyInVersion5)
{
    // Version 4 has the study flag in its tail but no step count, so its check value covers these
    // four bytes. Version 3 has neither and hashes an empty range.
    ChunkBuilder study;
    study.u32(0);
    auto version3 =
        ChunkBuilder::header(3, someValues).u32(7).f32(1.0f).text("DST1").u32(0).u64(fnv1a({})).bytes;
    auto version4 = ChunkBuilder::header(4, someValues)
                        .u32(7)
                        .f32(1.0f)
                        .text("DST1")
                        .u32(0)
                        .u64(fnv1a(study.bytes))
                        .u32(0)
                        .bytes;
    // Both chunks carry a check value that matches their content, which leaves the learned length
    // of zero as the reason for the refusal.
    EXPECT_EQ(load(version3), kResultFalse);
    EXPECT_EQ(load(version4), kResultFalse);
    EXPECT_EQ(load(emptyVersion5(someValues, 7, 1.0f, 0, 60)), kResultOk);
}

TEST_F(StateChunk, DamagedChunksAreRefusedAsAWholeAndChangeNothing)
{
    // Taken from a fresh instance, whose first parameter is 0.0, while most of the damaged chunks
    // carry 0.25 there. A chunk applied in part would therefore show in the comparison at the end.
    const auto before = parameters();
    const double tooHigh[6] = {0, 0, 0, 1.0000001, 1, 0};
    const auto good = emptyVersion5(someValues, 7, 1.0f, 0, 60);
    std::vector<std::vector<std::uint8_t>> damaged = {
        emptyVersion5(someValues, 8, 1.0f, 0, 60),               // unknown settings bit
        emptyVersion5(someValues, 7, 0.4f, 0, 60),               // scale below 0.5
        emptyVersion5(someValues, 7, 2.5f, 0, 60),               // scale above 2
        emptyVersion5(tooHigh, 7, 1.0f, 0, 60),                  // parameter above 1
        emptyVersion5(someValues, 7, 1.0f, 2, 60),               // study flag not 0 or 1
        emptyVersion5(someValues, 7, 1.0f, 0, 61),               // more than 60 steps
        ChunkBuilder::header(6, someValues).bytes,               // newer version
        ChunkBuilder::header(0, someValues).bytes,               // no such version
        std::vector<std::uint8_t>(good.begin(), good.end() - 1), // short read
    };
    // Works on a copy of the good chunk and inverts the lowest bit of one byte, so each result
    // differs from an accepted chunk in a single bit.
    auto flip = [&](std::size_t at)
    {
        auto v = good;
        v[at] ^= 1;
        return v;
    };
    damaged.push_back(flip(0));               // magic
    // The flip turns the study flag from 0 into 1, which is a legal flag, so it takes the check
    // value to notice the change.
    damaged.push_back(flip(good.size() - 8)); // study flag no longer matches the check value
    damaged.push_back(flip(good.size() - 4)); // reduction steps no longer match
    damaged.push_back(flip(64));              // learned tag
    auto nan = ChunkBuilder::header(5, someValues).bytes;
    std::uint64_t nanBits = 0x7FF8000000000000ull;
    std::memcpy(nan.data() + 8, &nanBits, 8);
    damaged.push_back(nan);

    for (std::size_t i = 0; i < damaged.size(); ++i)
        EXPECT_EQ(load(damaged[i]), kResultFalse) << "chunk " << i;
    EXPECT_EQ(parameters(), before);
    // A missing stream is reported as a wrong argument, unlike a chunk that was read and refused.
    EXPECT_EQ(plugin.component->setState(nullptr), kInvalidArgument);
}

TEST_F(StateChunk, AStudyFlagAndTheReductionStepsEnterTheCheckValue)
{
    // The study flag may be set even though the chunk has no learned bytes.
    ASSERT_EQ(load(emptyVersion5(someValues, 7, 1.0f, 1, 20)), kResultOk);
    // 20 / 60 has no exact binary form. Writing the same division here gives the same double,
    // where a rounded decimal would fail the exact comparison.
    EXPECT_EQ(plugin.parameter(6), 20.0 / 60.0);
    // The open relearn request is saved again.
    MemoryStream saved;
    ASSERT_EQ(plugin.component->getState(&saved), kResultOk);
    // The study flag and the steps are the last two 32-bit words, low byte first, so their low
    // bytes lie 8 and 4 bytes before the end.
    EXPECT_EQ(saved.bytes()[saved.bytes().size() - 8], 1);
    EXPECT_EQ(saved.bytes()[saved.bytes().size() - 4], 20);
}

TEST_F(StateChunk, FailingWritesReportFailure)
{
    EXPECT_EQ(plugin.component->getState(nullptr), kInvalidArgument);
    // Runs with several limits because a chunk may break off at different points, and the failure
    // has to reach the caller from each of them.
    for (int allowed : {0, 1, 3, 6})
    {
        FailingStream stream(allowed);
        EXPECT_EQ(plugin.component->getState(&stream), kResultFalse) << allowed;
    }
}

} // namespace
