// velsa-denoise's picture of what it removed, and its report of levels.
#include "tests/tool/ProgramFixture.h"

#include "tools/velsa-denoise/report/PlotImage.h"

#include <juce_graphics/juce_graphics.h>

using namespace velsa::tool;
using velsa::testsupport::jsonField;
using velsa::testsupport::ProgramTest;
namespace fs = std::filesystem;

namespace
{

double luminance(juce::Colour c)
{
    return 0.2126 * c.getRed() + 0.7152 * c.getGreen() + 0.0722 * c.getBlue();
}

/** The mean luminance of pixel row `y` of a panel. */
double rowLuminance(const juce::Image& image, const plot::Box& panel, int y)
{
    double sum = 0;
    for (int x = 0; x < panel.width; ++x)
        sum += luminance(image.getPixelAt(panel.x + x, panel.y + y));
    return sum / panel.width;
}

bool sameRow(const juce::Image& image, const plot::Box& a, const plot::Box& b, int y)
{
    for (int x = 0; x < a.width; ++x)
        if (image.getPixelAt(a.x + x, a.y + y) != image.getPixelAt(b.x + x, b.y + y))
            return false;
    return true;
}

} // namespace

TEST_F(ProgramTest, ThePlotsOutputSpectrogramDiffersFromTheInputsWhereTheNoiseWasRemoved)
{
    // Noise at -40 dBFS in every band; learned, then removed at full reduction. At reduction 0 nothing is.
    writeNoise("noise.wav", 48000, 1, 4 * 48000, 0.0173f);
    const auto kept = run({"-m", "talk", "-r", "0", "-q", "--plot", "kept.png", "noise.wav", "kept.wav"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    const auto removed = run({"-m", "talk", "-r", "100", "-q", "--learn", "noise.wav", "--plot",
                              "removed.png", "noise.wav", "removed.wav"});
    ASSERT_EQ(removed.status, 0) << removed.err;

    const auto same = juce::ImageFileFormat::loadFrom(juce::File(juce::String(file("kept.png"))));
    const auto less = juce::ImageFileFormat::loadFrom(juce::File(juce::String(file("removed.png"))));
    for (const auto* image : {&same, &less})
    {
        ASSERT_TRUE(image->isValid());
        EXPECT_EQ(image->getWidth(), plot::width);
        EXPECT_EQ(image->getHeight(), plot::height);
    }
    int darker = 0;
    for (int y = 0; y < plot::inputPanel.height; ++y)
    {
        EXPECT_TRUE(sameRow(same, plot::inputPanel, plot::outputPanel, y)) << "row " << y;
        EXPECT_FALSE(sameRow(less, plot::inputPanel, plot::outputPanel, y)) << "row " << y;
        // Quieter is darker on the colour scale.
        if (rowLuminance(less, plot::outputPanel, y) < rowLuminance(less, plot::inputPanel, y) - 20)
            ++darker;
    }
    EXPECT_GT(darker, plot::inputPanel.height * 9 / 10);
    // The reduction panel: one colour, that of 0 dB, where nothing was removed; brighter where it was.
    const auto none = same.getPixelAt(plot::reductionPanel.x, plot::reductionPanel.y);
    for (int y = 0; y < plot::reductionPanel.height; ++y)
    {
        for (int x = 0; x < plot::reductionPanel.width; x += 7)
            ASSERT_EQ(same.getPixelAt(plot::reductionPanel.x + x, plot::reductionPanel.y + y), none)
                << x << ", " << y;
        EXPECT_GT(rowLuminance(less, plot::reductionPanel, y), luminance(none) + 20) << "row " << y;
    }
}

TEST_F(ProgramTest, TheReportMeasuresTheQuietestAndLoudestWindows)
{
    // 0.5 s of noise (uniform, peak 0.003: -55.2 dBFS), then 0.5 s of a 1 kHz sine of amplitude 0.5 (-9.03
    // dBFS), each ten whole 50 ms windows.
    constexpr double pi = 3.14159265358979323846;
    std::vector<float> x(48000);
    std::uint32_t seed = 7;
    for (int k = 0; k < 48000; ++k)
    {
        seed = seed * 1664525u + 1013904223u;
        const double u = (static_cast<double>(seed >> 8) / 16777216.0) * 2.0 - 1.0;
        x[k] = static_cast<float>(k < 24000 ? 0.003 * u : 0.5 * std::sin(2 * pi * 1000 * k / 48000.0));
    }
    writeAudio("in.wav", {FileFormat::wav, 32, true}, 48000, {x});
    const auto r = run({"-m", "talk", "-r", "0", "--report", "--json", "in.wav", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto field = [&](const char* name) { return std::stod(jsonField(r.out, name)); };
    EXPECT_NEAR(field("noiseFloorBeforeDb"), 20 * std::log10(0.003 / std::sqrt(3.0)), 0.5) << r.out;
    EXPECT_NEAR(field("speechLevelBeforeDb"), 10 * std::log10(0.125), 0.01) << r.out;
    // Nothing was removed: the output has the input's levels.
    EXPECT_NEAR(field("noiseFloorAfterDb"), field("noiseFloorBeforeDb"), 1e-6);
    EXPECT_NEAR(field("speechLevelChangeDb"), 0.0, 1e-6);
    EXPECT_NEAR(field("snrGainDb"), 0.0, 1e-6);

    // Without --json, one line of text.
    const auto text = run({"-m", "talk", "-r", "0", "--report", "in.wav", "out2.wav"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind("in.wav: noise floor -55.", 0), 0u) << text.out;
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 1);
}
