// Real audio through the module with the engine: the look-ahead delay at zero reduction, de-noising of
// steady noise, the maximum-reduction floor, and learned state that survives saving and set-up.
#include "tests/plugin/ChunkBuilder.h"
#include "tests/plugin/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

using namespace velsa::testhost;
using namespace vst3;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int lookahead = 14; // at 48 kHz

/** Feeds white noise of a fixed level through an instance, block by block, keeping input and output. */
struct Runner
{
    Instance& plugin;
    std::mt19937 random{7};
    float amplitude;
    int channels;
    double sampleRate;
    std::vector<float> input[2], output[2];

    Runner(Instance& p, float rms, int channelCount = 2, double runRate = rate)
        : plugin(p), amplitude(rms), channels(channelCount), sampleRate(runRate)
    {
    }

    void seconds(double duration)
    {
        const int blocks = static_cast<int>(std::ceil(duration * sampleRate / blockSize));
        std::normal_distribution<float> noise(0.0f, amplitude);
        Block block(channels, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < channels; ++c)
                for (auto& x : block.in[c])
                    x = noise(random);
            ASSERT_EQ(plugin.processor->process(block.data), kResultOk);
            for (int c = 0; c < channels; ++c)
            {
                input[c].insert(input[c].end(), block.in[c].begin(), block.in[c].end());
                output[c].insert(output[c].end(), block.out[c].begin(), block.out[c].end());
            }
        }
    }

    /** Output energy over input energy of the last `duration` seconds, in dB (input delayed by the
     * look-ahead). */
    double gainDb(double duration) const
    {
        const std::size_t n = static_cast<std::size_t>(duration * rate);
        const std::size_t end = output[0].size();
        double in = 0.0, out = 0.0;
        for (int c = 0; c < 2; ++c)
            for (std::size_t s = end - n; s < end; ++s)
            {
                in += double(input[c][s - lookahead]) * input[c][s - lookahead];
                out += double(output[c][s]) * output[c][s];
            }
        return 10.0 * std::log10(out / in);
    }
};

std::vector<std::uint8_t> chunk(Instance& plugin)
{
    MemoryStream stream;
    EXPECT_EQ(plugin.component->getState(&stream), kResultOk);
    return stream.bytes();
}

void set(Instance& plugin, int index, double value)
{
    ASSERT_EQ(plugin.controller->setParamNormalized(Instance::parameterIds[index], value), kResultOk);
}

class EngineAudio : public ::testing::Test
{
protected:
    Module module;
    Instance plugin{module};
};

TEST_F(EngineAudio, ZeroReductionAndBypassDelayTheInputByTheLookAheadInEveryMode)
{
    for (double mode : {0.0, 0.5, 1.0})
        for (bool bypass : {false, true})
        {
            Instance instance(module);
            set(instance, 4, mode);
            set(instance, 0, bypass ? 1.0 : 0.0);
            set(instance, 5, bypass ? 1.0 : 0.0);
            ASSERT_EQ(instance.start(rate, blockSize), kResultOk);
            Runner run(instance, 0.1f);
            run.seconds(0.5);
            double error = 0.0, energy = 0.0;
            for (int c = 0; c < 2; ++c)
                for (std::size_t s = 4096; s < run.output[c].size(); ++s)
                {
                    const double d = run.output[c][s] - run.input[c][s - lookahead];
                    error += d * d;
                    energy += double(run.input[c][s]) * run.input[c][s];
                }
            EXPECT_LT(10.0 * std::log10(error / energy), -100.0)
                << (bypass ? "bypass" : "amount 0") << " mode " << mode;
        }
}

TEST_F(EngineAudio, TheLookAheadFollowsTheRateAndMonoIsDelayedAlike)
{
    struct Case
    {
        double rate;
        int channels;
        int lookahead;
    };
    for (const Case& c : {Case{44100, 2, 14}, Case{192000, 2, 58}, Case{48000, 1, 14}})
    {
        Instance instance(module);
        if (c.channels == 1)
        {
            SpeakerArrangement mono = kMono;
            ASSERT_EQ(instance.processor->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
        }
        ASSERT_EQ(instance.start(c.rate, blockSize), kResultOk);
        Runner run(instance, 0.1f, c.channels, c.rate);
        run.seconds(0.1);
        for (int ch = 0; ch < c.channels; ++ch)
            for (std::size_t s = static_cast<std::size_t>(c.lookahead); s < run.output[ch].size(); s += 7)
                ASSERT_EQ(run.output[ch][s], run.input[ch][s - static_cast<std::size_t>(c.lookahead)])
                    << c.rate << " Hz, " << c.channels << " channel(s), sample " << s;
    }
}

TEST_F(EngineAudio, FullReductionLowersSteadyNoiseOnceLearned)
{
    set(plugin, 4, 0.0);
    set(plugin, 0, 1.0);
    ASSERT_EQ(plugin.start(rate, blockSize), kResultOk);
    Runner run(plugin, 0.01f); // -40 dBFS white noise
    run.seconds(6.0);
    // The voice channel's own end-to-end figure is about 25 dB less broadband white noise at -40 dBFS.
    EXPECT_LT(run.gainDb(1.0), -20.0);
    EXPECT_GT(run.gainDb(1.0), -30.0);
}

TEST_F(EngineAudio, MaximumReductionHoldsTheFloorAtItsSetting)
{
    set(plugin, 4, 0.0);
    set(plugin, 0, 1.0);
    set(plugin, 6, 6.0 / 60.0);
    ASSERT_EQ(plugin.start(rate, blockSize), kResultOk);
    Runner run(plugin, 0.01f);
    run.seconds(6.0);
    EXPECT_NEAR(run.gainDb(1.0), -6.0, 0.5);
}

TEST_F(EngineAudio, BypassSwitchesTheExpanderOff)
{
    set(plugin, 4, 0.0);
    set(plugin, 2, 1.0); // threshold 0 dB: all of the -40 dBFS noise lies below it
    set(plugin, 3, 0.0); // range -60 dB
    ASSERT_EQ(plugin.start(rate, blockSize), kResultOk);
    Runner run(plugin, 0.01f);
    run.seconds(0.5);
    EXPECT_LT(run.gainDb(0.25), -40.0);
    set(plugin, 5, 1.0);
    run.seconds(0.5);
    EXPECT_NEAR(run.gainDb(0.25), 0.0, 1e-6);
}

TEST_F(EngineAudio, OfflineBlocksReachTheEngineInTheRealTimeBlockSize)
{
    // Maximum block seen is the u32 at offset 100: after the chunk header, the learned header of 20 bytes.
    auto maxBlockSeen = [](const std::vector<std::uint8_t>& c)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, c.data() + 100, 4);
        return v;
    };
    for (bool offline : {false, true})
    {
        Instance instance(module);
        set(instance, 4, 0.5); // Sing: its pieces are cut at the set-up's block size
        set(instance, 0, 1.0);
        ASSERT_EQ(instance.start(rate, 4096), kResultOk);
        Runner run(instance, 0.01f);
        run.seconds(0.5);
        instance.stop();
        vst3::ProcessSetup setup{offline ? kOffline : kRealtime, kSample32, 4096, rate};
        ASSERT_EQ(instance.processor->setupProcessing(setup), kResultOk);
        instance.component->setActive(1);
        instance.processor->setProcessing(1);
        Block big(2, 4096);
        big.data.processMode = setup.processMode;
        ASSERT_EQ(instance.processor->process(big.data), kResultOk);
        EXPECT_EQ(maxBlockSeen(chunk(instance)), offline ? 512u : 4096u);
    }
}

TEST_F(EngineAudio, SavedLearningRestoresIntoAFreshInstanceByteForByte)
{
    set(plugin, 0, 0.5);
    ASSERT_EQ(plugin.start(rate, blockSize), kResultOk);
    Runner run(plugin, 0.01f);
    run.seconds(1.0);
    const auto saved = chunk(plugin);
    ASSERT_GT(saved.size(), 100000u); // learned bytes are present

    Instance fresh(module);
    MemoryStream stream(saved);
    ASSERT_EQ(fresh.component->setState(&stream), kResultOk);
    EXPECT_EQ(chunk(fresh), saved); // still pending: saved from the loaded state itself
    ASSERT_EQ(fresh.start(rate, blockSize), kResultOk);
    EXPECT_EQ(chunk(fresh), saved);
}

TEST_F(EngineAudio, LearnedBytesAreCheckedAndAVersion4ChunkMeansNoLimit)
{
    set(plugin, 6, 0.25);
    ASSERT_EQ(plugin.start(rate, blockSize), kResultOk);
    Runner run(plugin, 0.01f);
    run.seconds(0.25);
    const auto saved = chunk(plugin);
    std::uint32_t length = 0;
    std::memcpy(&length, saved.data() + 68, 4);
    ASSERT_EQ(saved.size(), 88u + length);
    const std::vector<std::uint8_t> learned(saved.begin() + 80, saved.begin() + 80 + length);

    for (std::size_t at : {std::size_t{80}, std::size_t{80 + length / 2}, std::size_t{80 + length - 1}})
    {
        auto damaged = saved;
        damaged[at] ^= 0x10;
        Instance fresh(module);
        MemoryStream stream(damaged);
        EXPECT_EQ(fresh.component->setState(&stream), kResultFalse) << at;
    }

    // The same learned bytes as version 4: no reduction steps, so Maximum Reduction returns to no limit.
    auto hashed = learned;
    for (int i = 0; i < 4; ++i)
        hashed.push_back(0); // study flag
    ChunkBuilder version4 = ChunkBuilder::header(4, {0, 0, 0, 1, 1, 0}).u32(7).f32(1.0f).text("DST1");
    version4.u32(length).u64(fnv1a(hashed));
    version4.bytes.insert(version4.bytes.end(), learned.begin(), learned.end());
    version4.u32(0);
    Instance fresh(module);
    set(fresh, 6, 0.25);
    MemoryStream stream(version4.bytes);
    ASSERT_EQ(fresh.component->setState(&stream), kResultOk);
    EXPECT_EQ(fresh.parameter(6), 1.0);
    // Saved again, the learned bytes are the same.
    const auto again = chunk(fresh);
    EXPECT_TRUE(std::equal(learned.begin(), learned.end(), again.begin() + 80));
}

TEST_F(EngineAudio, TheNewestOfTwoLoadsWins)
{
    ASSERT_EQ(plugin.start(rate, blockSize), kResultOk);
    Runner run(plugin, 0.01f);
    run.seconds(0.5);
    const auto first = chunk(plugin);
    run.seconds(0.5);
    const auto second = chunk(plugin);
    ASSERT_NE(first, second);

    Instance fresh(module);
    MemoryStream a(first), b(second);
    ASSERT_EQ(fresh.component->setState(&a), kResultOk);
    EXPECT_EQ(chunk(fresh), first);
    ASSERT_EQ(fresh.component->setState(&b), kResultOk);
    EXPECT_EQ(chunk(fresh), second);
}

TEST_F(EngineAudio, SetupKeepsLearningAtTheSameRateAndCarriesItToANewOne)
{
    ASSERT_EQ(plugin.start(rate, blockSize), kResultOk);
    Runner run(plugin, 0.01f);
    run.seconds(0.5);
    const auto before = chunk(plugin);
    plugin.stop();
    vst3::ProcessSetup same{kRealtime, kSample32, 1024, rate};
    ASSERT_EQ(plugin.processor->setupProcessing(same), kResultOk);
    EXPECT_EQ(chunk(plugin), before);

    vst3::ProcessSetup faster{kRealtime, kSample32, 1024, 96000.0};
    ASSERT_EQ(plugin.processor->setupProcessing(faster), kResultOk);
    const auto after = chunk(plugin);
    // Learned bytes start at offset 80: version (4 bytes), then the sample rate.
    double learnedRate = 0.0;
    std::memcpy(&learnedRate, after.data() + 84, 8);
    EXPECT_EQ(learnedRate, 96000.0);
    // The samples processed so far are carried over with the learning (runtime section after the header).
    std::uint64_t samples = 0;
    std::memcpy(&samples, after.data() + 80 + 20 + 4, 8);
    EXPECT_EQ(samples, run.output[0].size());
}

TEST_F(EngineAudio, ARateTheEngineRefusesLeavesProcessingRefused)
{
    vst3::ProcessSetup low{kRealtime, kSample32, 512, 22050.0};
    EXPECT_EQ(plugin.processor->setupProcessing(low), kResultFalse);
    plugin.component->setActive(1);
    EXPECT_EQ(plugin.processor->setProcessing(1), kResultFalse);
}

TEST_F(EngineAudio, OutputIsFlaggedSilentOnlyWhereItCarriesNoSound)
{
    ASSERT_EQ(plugin.start(rate, blockSize), kResultOk);
    Block block(2, blockSize);
    block.inBus.silenceFlags = 3;
    ASSERT_EQ(plugin.processor->process(block.data), kResultOk);
    EXPECT_EQ(block.outBus.silenceFlags, 3u) << "silence in, silence out";

    Runner(plugin, 0.1f).seconds(0.05);
    // The input falls silent, but the last look-ahead samples of the sound are still to come out.
    for (auto& channel : block.in)
        std::fill(channel.begin(), channel.end(), 0.0f);
    block.inBus.silenceFlags = 3;
    ASSERT_EQ(plugin.processor->process(block.data), kResultOk);
    for (int c = 0; c < 2; ++c)
        EXPECT_NE(block.out[c][0], 0.0f);
    EXPECT_EQ(block.outBus.silenceFlags, 0u);
}

TEST_F(EngineAudio, NonFiniteInputSamplesAreProcessedAsZeros)
{
    for (double mode : {0.0, 0.5, 1.0})
    {
        // Two instances hear the same noise; in one, three samples of a block are not finite, in the other
        // those samples are 0. Everything that comes out must be the same.
        Instance clean(module), damaged(module);
        for (Instance* p : {&clean, &damaged})
        {
            set(*p, 4, mode);
            set(*p, 0, 1.0);
            set(*p, 3, 0.5); // the expander works too
            ASSERT_EQ(p->start(rate, blockSize), kResultOk);
        }
        Runner a(clean, 0.1f), b(damaged, 0.1f);
        a.seconds(0.1);
        b.seconds(0.1);
        Block zeros(2, blockSize), broken(2, blockSize);
        broken.in[0][10] = NAN;
        broken.in[1][20] = INFINITY;
        broken.in[0][30] = -INFINITY;
        ASSERT_EQ(clean.processor->process(zeros.data), kResultOk);
        ASSERT_EQ(damaged.processor->process(broken.data), kResultOk);
        a.seconds(0.5);
        b.seconds(0.5);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ(broken.out[c], zeros.out[c]) << "mode " << mode;
            EXPECT_EQ(b.output[c], a.output[c]) << "mode " << mode;
        }
    }
}

} // namespace
