// The display spectrum: what one snapshot analyses to, how the display smooths it, and how the editor takes
// the snapshots the audio thread publishes.
#include "editor/SpectrumDisplay.h"
#include "tests/editor/EditorFixture.h"

#include <random>

namespace
{

using namespace velsa;
using namespace velsa::editortest;

constexpr double pi = 3.14159265358979323846;

std::unique_ptr<AudioSnapshot> blankSnapshot(double rate, int channels)
{
    auto s = std::make_unique<AudioSnapshot>();
    *s = {};
    s->sampleRate = rate;
    s->channelCount = channels;
    s->validSamples = snapshotLength;
    return s;
}

void sine(float* out, double frequency, double rate, double amplitude)
{
    for (int i = 0; i < snapshotLength; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * pi * frequency * i / rate));
}

void noise(float* out, unsigned seed, double amplitude)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int i = 0; i < snapshotLength; ++i)
        out[i] = static_cast<float>(amplitude) * uniform(random);
}

int loudestBand(const SpectrumValues& v)
{
    return static_cast<int>(std::max_element(std::begin(v.level), std::end(v.level)) - std::begin(v.level));
}

// The normalized level of the loudest band, a sine of amplitude `a` in a band of centre `f`: its power a^2
// in dB, tilted by 4.5 dB per octave around 1 kHz, on a scale from 60 dB below it (clamped to -150..-90 dB)
// up to 0 dB.
double expectedSineLevel(double a, double f)
{
    const double level = 10.0 * std::log10(a * a) + 4.5 * std::log2(f / 1000.0);
    const double floor = std::clamp(level - 60.0, -150.0, -90.0);
    return std::clamp((level - floor) / -floor, 0.0, 1.0);
}

struct Tone
{
    double rate;
    int bin; ///< the sine sits exactly on this FFT bin
};

TEST(SpectrumAnalyzer, ASineLandsInItsBandAtItsPowerAndIsNotReducedWhenOutputEqualsInput)
{
    SpectrumAnalyzer analyzer;
    for (const Tone t :
         {Tone{48000, 9}, Tone{48000, 85}, Tone{44100, 464}, Tone{96000, 256}, Tone{32000, 1500}})
    {
        const double f = t.bin * t.rate / snapshotLength;
        SCOPED_TRACE(f);
        auto s = blankSnapshot(t.rate, 1);
        sine(s->input[0], f, t.rate, 0.05);
        std::copy(s->input[0], s->input[0] + snapshotLength, s->output[0]);
        const SpectrumValues v = analyzer.analyze(*s);
        EXPECT_TRUE(v.hasSignal);
        const int j = loudestBand(v);
        EXPECT_LT(std::abs(std::log2(displayBandFrequency(j) / f)), 0.015) << "band " << j;
        EXPECT_NEAR(v.level[j], expectedSineLevel(0.05, displayBandFrequency(j)), 0.005);
        // Far from the tone the scale's floor shows nothing.
        EXPECT_EQ(v.level[std::abs(j - 120)], 0.0f);
        for (int k = std::max(0, j - 3); k <= std::min(displayBands - 1, j + 3); ++k)
            EXPECT_NEAR(v.reduction[k], 0.0, 0.01);

        // The output 20 dB down reads 20 dB of reduction at the tone.
        for (int i = 0; i < snapshotLength; ++i)
            s->output[0][i] = s->input[0][i] * 0.1f;
        EXPECT_NEAR(analyzer.analyze(*s).reduction[j], 20.0, 0.01);
    }
}

TEST(SpectrumAnalyzer, ChannelsAreAveragedInPower)
{
    SpectrumAnalyzer analyzer;
    auto s = blankSnapshot(48000, 2);
    const double f = 85 * 48000.0 / snapshotLength;
    sine(s->input[0], f, 48000, 0.5); // the other channel is silent
    const SpectrumValues v = analyzer.analyze(*s);
    const int j = loudestBand(v);
    // Half the power: 3 dB down from the mono level, on the 90 dB scale (the level stays above -30 dB).
    EXPECT_NEAR(v.level[j], expectedSineLevel(0.5, displayBandFrequency(j)) - 10.0 * std::log10(2.0) / 90.0,
                0.005);
}

TEST(SpectrumAnalyzer, MalformedSnapshotsGiveNothing)
{
    SpectrumAnalyzer analyzer;
    struct Case
    {
        const char* name;
        int valid, channels;
        double rate;
    };
    for (const Case c : {Case{"4095 valid samples", 4095, 1, 48000}, Case{"no channels", 4096, 0, 48000},
                         Case{"three channels", 4096, 3, 48000}, Case{"zero rate", 4096, 1, 0},
                         Case{"NaN rate", 4096, 1, std::nan("")}, Case{"infinite rate", 4096, 1, INFINITY}})
    {
        SCOPED_TRACE(c.name);
        auto s = blankSnapshot(c.rate, c.channels);
        s->validSamples = c.valid;
        noise(s->input[0], 1, 0.5);
        const SpectrumValues v = analyzer.analyze(*s);
        EXPECT_FALSE(v.hasSignal);
        EXPECT_EQ(*std::max_element(std::begin(v.level), std::end(v.level)), 0.0f);
        EXPECT_EQ(*std::max_element(std::begin(v.reduction), std::end(v.reduction)), 0.0f);
    }
}

TEST(SpectrumAnalyzer, BandsAboveHalfTheRateStayEmpty)
{
    SpectrumAnalyzer analyzer;
    auto s = blankSnapshot(32000, 1);
    noise(s->input[0], 2, 0.3);
    for (int i = 0; i < snapshotLength; ++i)
        s->output[0][i] = s->input[0][i] * 0.1f; // 20 dB down
    const SpectrumValues v = analyzer.analyze(*s);
    // 16 kHz and above: the 13 bands from index 371.
    EXPECT_LT(displayBandFrequency(370), 16000.0);
    EXPECT_GE(displayBandFrequency(371), 16000.0);
    for (int j = 371; j < displayBands; ++j)
    {
        EXPECT_EQ(v.level[j], 0.0f) << j;
        EXPECT_EQ(v.reduction[j], 0.0f) << j;
    }
    EXPECT_GT(v.level[370], 0.0f);
    EXPECT_NEAR(v.reduction[370], 20.0, 0.01);

    // At 44.1 kHz every band is analysed.
    s->sampleRate = 44100;
    const SpectrumValues all = analyzer.analyze(*s);
    for (int j = 0; j < displayBands; ++j)
        ASSERT_NEAR(all.reduction[j], 20.0f, 0.01) << j;
}

TEST(SpectrumAnalyzer, SilentOutputReadsSixtyDecibelsAndSilentInputReadsNothing)
{
    SpectrumAnalyzer analyzer;
    auto s = blankSnapshot(48000, 2);
    noise(s->input[0], 4, 0.2);
    noise(s->input[1], 5, 0.2);
    const SpectrumValues removed = analyzer.analyze(*s);
    for (int j = 0; j < displayBands; ++j)
        ASSERT_EQ(removed.reduction[j], 60.0f) << j;

    auto quiet = blankSnapshot(48000, 1);
    noise(quiet->output[0], 6, 0.2);
    const SpectrumValues v = analyzer.analyze(*quiet);
    EXPECT_FALSE(v.hasSignal);
    EXPECT_EQ(*std::max_element(std::begin(v.level), std::end(v.level)), 0.0f);

    // Samples that are not finite count as silence.
    auto broken = blankSnapshot(48000, 1);
    const double f = 85 * 48000.0 / snapshotLength;
    sine(broken->input[0], f, 48000, 0.5);
    auto clean = blankSnapshot(48000, 1);
    *clean = *broken;
    for (int i = 0; i < snapshotLength; i += 97)
    {
        broken->input[0][i] = std::nanf("");
        clean->input[0][i] = 0.0f;
    }
    broken->input[0][5] = INFINITY;
    clean->input[0][5] = 0.0f;
    const SpectrumValues a = analyzer.analyze(*broken), b = analyzer.analyze(*clean);
    for (int j = 0; j < displayBands; ++j)
        ASSERT_EQ(a.level[j], b.level[j]) << j;
}

TEST(SpectrumDisplay, RisesFastAndFallsWithTheReleaseTimes)
{
    SpectrumValues full;
    std::fill(std::begin(full.level), std::end(full.level), 1.0f);
    std::fill(std::begin(full.reduction), std::end(full.reduction), 30.0f);
    full.hasSignal = true;
    SpectrumDisplay d;
    d.advance(full, 5.0f); // the first step counts as one 60 Hz frame
    EXPECT_NEAR(d.level[0], 1.0 - std::exp(-(1.0 / 60.0) / 0.025), 1e-5);
    EXPECT_NEAR(d.reduction[0], 30.0 * (1.0 - std::exp(-(1.0 / 60.0) / 0.025)), 1e-4);
    EXPECT_TRUE(d.hasSignal);
    for (int i = 1; i <= 60; ++i)
        d.advance(full, 5.0f + i / 60.0f);
    EXPECT_NEAR(d.level[100], 1.0, 1e-6);

    // One second of nothing: the level falls with 0.2 s, the reduction with 0.25 s.
    const SpectrumValues nothing;
    for (int i = 1; i <= 60; ++i)
        d.advance(nothing, 6.0f + i / 60.0f);
    EXPECT_FALSE(d.hasSignal);
    EXPECT_NEAR(d.level[7], std::exp(-1.0 / 0.2), 2e-4);
    EXPECT_NEAR(d.reduction[7], 30.0 * std::exp(-4.0), 2e-3);

    // A long gap counts as 0.1 s, and time running backwards as none.
    SpectrumDisplay g;
    g.advance(full, 1.0f);
    const float after = g.level[0];
    g.advance(full, 0.5f);
    EXPECT_EQ(g.level[0], after);
    g.advance(nothing, 60.0f);
    EXPECT_NEAR(g.level[0], after * std::exp(-0.1 / 0.2), 1e-5);
}

TEST(SnapshotIntake, TheEditorShowsOnlyPublishedSnapshotsAndLetsTheDisplayDecayWithoutNewOnes)
{
    FakeHost fake;
    OpenEditor editor(createEditorView(fake, nullptr));
    OpenEditor::run(50);
    const auto empty = spectrumPanel(editor.picture());
    ASSERT_FALSE(empty.empty());

    // While the writer is half way through a snapshot, the editor shows what it had.
    std::vector<std::uint32_t> whileWriting;
    ASSERT_TRUE(fake.snapshots->publish(
        [&](AudioSnapshot& s)
        {
            s.sampleRate = 48000;
            s.channelCount = 1;
            s.validSamples = snapshotLength;
            noise(s.input[0], 7, 0.3);
            OpenEditor::run(50);
            whileWriting = spectrumPanel(editor.picture());
            noise(s.output[0], 8, 0.03);
        }));
    EXPECT_EQ(whileWriting, empty);

    // Once published the editor takes it.
    OpenEditor::run(50);
    EXPECT_NE(spectrumPanel(editor.picture()), empty);

    // Taken once only: with nothing new the display decays back to nothing.
    OpenEditor::run(3000);
    EXPECT_EQ(spectrumPanel(editor.picture()), empty);
}

} // namespace
