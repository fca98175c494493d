// The engine's output and state are the same, bit for bit, on every vector path the processor has.
#include "engine/CpuFeatures.h"
#include "engine/MainDenoiser.h"
#include "state/ProcessingStateSections.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using velsa::MainDenoiser;
using velsa::cpu::Level;

/** The first `seconds` of the example recording, as floats, and its rate. */
std::vector<float> exampleRecording(double seconds, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(juce::File(VELSA_EXAMPLE_WAV)), true));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    const int n = (int)std::min<juce::int64>(reader->lengthInSamples, (juce::int64)(seconds * rate));
    juce::AudioBuffer<float> buffer(1, n);
    reader->read(&buffer, 0, n, 0, true, false);
    return {buffer.getReadPointer(0), buffer.getReadPointer(0) + n};
}

/** Steady noise with voiced bursts, loud noise bursts, digital silence, near silence, full-scale steps,
    non-finite and extreme samples, and a run of each of NaN and infinity. */
std::vector<float> stressSignal(double rate, double seconds, unsigned seed)
{
    const int n = (int)(rate * seconds);
    std::vector<float> x((size_t)n);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate, phase = std::fmod(t, 1.7);
        double v = 0.003 * uniform(rng);
        if (phase > 0.6 && phase < 0.9)
            v += 0.5 * std::sin(2 * std::numbers::pi * 220 * t) *
                 std::sin(std::numbers::pi * (phase - 0.6) / 0.3);
        if (phase > 1.0 && phase < 1.05)
            v += 0.9 * uniform(rng);
        if (phase > 1.2 && phase < 1.35)
            v = 0.0;
        if (phase > 1.4 && phase < 1.45)
            v *= 1e-4;
        if (phase > 1.5 && phase < 1.5005)
            v = 1.0;
        x[(size_t)i] = (float)v;
    }
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         3.4e38f,
                         1e-40f,
                         -1.0f};
    for (int i = 1000, k = 0; i < n; i += 7919, ++k)
        x[(size_t)i] = odd[k % 6];
    std::fill(x.begin() + n / 2, x.begin() + std::min(n, n / 2 + 300),
              std::numeric_limits<float>::quiet_NaN());
    std::fill(x.begin() + n / 3, x.begin() + n / 3 + 50, std::numeric_limits<float>::infinity());
    return x;
}

/** What one run leaves: every output sample, and as bytes each channel's state (bands, levels,
    resonators, gains, detector, history) and the equalizer's (everything the paths compute). */
struct PathRun
{
    std::vector<float> output;
    velsa::processing_state::Bytes state;
};

/** A channel's computed state in the learned-state byte layout, field by field: the raw bytes of the
    channel objects would also hold the padding between fields, whatever the memory held before. */
template <class Channel> void appendChannel(velsa::processing_state::Bytes& bytes, Channel& channel)
{
    velsa::processing_state::Writer writer(bytes);
    if constexpr (std::is_same_v<Channel, velsa::SingingChannel>)
        velsa::processing_state::singing(writer, channel);
    else
        velsa::processing_state::voice(writer, channel);
}

/** `input` through a fresh engine prepared on path `level`, in blocks of `block` samples, `channels`
    audio channels (the second one a shifted, quieter copy), in mode `mode`; with `switching`, the amount
    and the mode change along the way. */
PathRun runEngine(Level level, const std::vector<float>& input, double rate, int mode, int block,
                  int channels, bool switching)
{
    velsa::cpu::forceLevel(level);
    auto engine = std::make_unique<MainDenoiser>();
    EXPECT_TRUE(engine->prepare(rate, block));
    const int n = (int)input.size();
    std::vector<float> audio[2] = {input, input};
    for (int i = 0; i < n; ++i)
        audio[1][(size_t)i] = 0.7f * input[(size_t)((i + 977) % n)];
    for (int offset = 0; offset < n; offset += block)
    {
        const int count = std::min(block, n - offset);
        float* buffers[2] = {audio[0].data() + offset, audio[1].data() + offset};
        float amount = 100.0f;
        int m = mode;
        if (switching)
        {
            const double t = offset / rate;
            amount = t < 1.0 ? 100.0f : t < 2.0 ? 35.0f : t < 2.5 ? 0.0f : t < 3.0 ? 5.0f : 80.0f;
            m = t < 1.5 ? mode : t < 3.2 ? (mode + 1) % 3 : t < 4.0 ? (mode + 2) % 3 : mode;
        }
        engine->process(buffers, channels, count, amount, m);
    }
    velsa::cpu::forceLevel(Level::avx512);
    PathRun result;
    for (int c = 0; c < channels; ++c)
        result.output.insert(result.output.end(), audio[c].begin(), audio[c].end());
    for (int c = 0; c < 2; ++c)
    {
        appendChannel(result.state, *engine->talkChannels[c]);
        appendChannel(result.state, *engine->balanceChannels[c]);
        appendChannel(result.state, *engine->singChannels[c]);
    }
    // Plain doubles and two counters: no padding.
    const auto* equalizer = reinterpret_cast<const unsigned char*>(&engine->equalizer);
    result.state.insert(result.state.end(), equalizer, equalizer + sizeof engine->equalizer);
    return result;
}

struct Case
{
    int mode;
    int block;
};

class VectorPaths : public ::testing::TestWithParam<Case>
{
};

TEST_P(VectorPaths, GiveTheScalarPathsOutputAndStateBitForBit)
{
    const auto [mode, block] = GetParam();
    const Level highest = velsa::cpu::detected().level();
    if (highest == Level::scalar)
        GTEST_SKIP() << "the processor has no vector path";
    double exampleRate = 0.0;
    // Long enough for every mode to finish learning on both signals.
    const std::vector<float> example = exampleRecording(4.5, exampleRate);
    ASSERT_FALSE(example.empty()) << "cannot read " << VELSA_EXAMPLE_WAV;
    const std::vector<float> stress = stressSignal(48000.0, 4.5, 1);
    struct Input
    {
        const char* name;
        const std::vector<float>& samples;
        double rate;
        int channels;
        bool switching;
    };
    const Input inputs[] = {{"example", example, exampleRate, 1, false},
                            {"stress, stereo", stress, 48000.0, 2, false},
                            {"stress, switching", stress, 48000.0, 1, true}};
    for (const Input& input : inputs)
    {
        const PathRun scalar =
            runEngine(Level::scalar, input.samples, input.rate, mode, block, input.channels, input.switching);
        for (int level = 1; level <= (int)highest; ++level)
        {
            const PathRun vector = runEngine((Level)level, input.samples, input.rate, mode, block,
                                             input.channels, input.switching);
            ASSERT_EQ(vector.output.size(), scalar.output.size());
            for (size_t i = 0; i < scalar.output.size(); ++i)
                ASSERT_EQ(std::memcmp(&vector.output[i], &scalar.output[i], sizeof(float)), 0)
                    << input.name << ", path " << level << ": sample " << i << " is " << vector.output[i]
                    << ", the scalar path gives " << scalar.output[i];
            EXPECT_TRUE(vector.state == scalar.state) << input.name << ", path " << level;
        }
        // The comparison covered processing that acted: the output is not the delayed input.
        double difference = 0.0;
        const int delay = 14;
        for (size_t i = delay; i < input.samples.size(); ++i)
            if (std::isfinite(input.samples[i - delay]))
                difference += std::abs(scalar.output[i] - input.samples[i - delay]);
        EXPECT_GT(difference, 1.0) << input.name;
    }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    const char* modes[] = {"Talk", "Sing", "Balance"};
    return std::string(modes[info.param.mode]) + "Block" + std::to_string(info.param.block);
}

INSTANTIATE_TEST_SUITE_P(EveryModeAndBlockSize, VectorPaths,
                         ::testing::Values(Case{0, 1}, Case{0, 32}, Case{0, 240}, Case{0, 512}, Case{1, 1},
                                           Case{1, 32}, Case{1, 240}, Case{1, 512}, Case{2, 1}, Case{2, 32},
                                           Case{2, 240}, Case{2, 512}),
                         caseName);
} // namespace
