// What the engine does to steady noise must not depend on how loud the recording is: every mode reduces
// quiet and loud noise alike, also right after a mode change.
#include "engine/MainDenoiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{
using velsa::MainDenoiser;
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int lookahead = 14; // at 48 kHz, every mode

/** Gaussian white noise, or pink noise from it (a -3 dB per octave filter), at `dbfs` RMS. */
std::vector<float> steadyNoise(bool pink, double dbfs, double seconds, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> x(static_cast<size_t>(seconds * rate));
    double b[7] = {};
    for (auto& v : x)
    {
        const double w = normal(rng);
        if (!pink)
        {
            v = w;
            continue;
        }
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        v = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
    }
    double energy = 0.0;
    for (double v : x)
        energy += v * v;
    const double gain = std::pow(10.0, dbfs / 20.0) / std::sqrt(energy / x.size());
    std::vector<float> out(x.size());
    std::transform(x.begin(), x.end(), out.begin(),
                   [gain](double v) { return static_cast<float>(v * gain); });
    return out;
}

/** Runs `input` through the engine in `mode` at amount 100, mono, from sample `from` on; the processed
    audio replaces the input. */
void run(MainDenoiser& engine, std::vector<float>& audio, int mode, size_t from = 0)
{
    for (size_t offset = from; offset < audio.size(); offset += block)
    {
        float* channels[] = {audio.data() + offset};
        engine.process(channels, 1, static_cast<int>(std::min<size_t>(block, audio.size() - offset)), 100.0f,
                       mode);
    }
}

/** Input over output energy in dB over the last `seconds` (input delayed by the look-ahead). */
double reductionDb(const std::vector<float>& input, const std::vector<float>& output, double seconds)
{
    double in = 0.0, out = 0.0;
    for (size_t k = output.size() - static_cast<size_t>(seconds * rate); k < output.size(); ++k)
    {
        in += double(input[k - lookahead]) * input[k - lookahead];
        out += double(output[k]) * output[k];
    }
    return 10.0 * std::log10(in / out);
}

/** Reduction of 8 s of noise through a fresh engine, over the last 4 s (learning ends after 3.2 s). */
double freshReduction(int mode, bool pink, double dbfs)
{
    const auto input = steadyNoise(pink, dbfs, 8.0, 21);
    auto output = input;
    auto engine = std::make_unique<MainDenoiser>();
    EXPECT_TRUE(engine->prepare(rate, block));
    run(*engine, output, mode);
    return reductionDb(input, output, 4.0);
}

/** `seconds` of a clean synthetic voice that starts in the middle of a loud vowel: phrases of 1.8 s with
    0.4 s of digital silence between them, syllables of 0.25 s (a consonant, then a vowel), the consonants
    in turn an unvoiced fricative, a quiet voiced nasal and a stop (silence, then a burst). Voiced parts are
    a gliding 100-150 Hz harmonic series falling 3 dB per octave with three vowel formants; 0.7 at most. */
std::vector<float> cleanVoice(double seconds)
{
    const double formants[5][3] = {
        {730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}, {530, 1840, 2480}, {570, 840, 2410}};
    std::mt19937 rng(3);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<float> out(static_cast<size_t>(seconds * rate));
    double phase = 0.0, previous = 0.0;
    for (size_t s = 0; s < out.size(); ++s)
    {
        const double t = s / rate + 0.12; // 50 ms into the first vowel
        const double inPhrase = std::fmod(t, 2.2);
        const double white = normal(rng), hiss = white - previous;
        previous = white;
        const double f0 = 120.0 * std::pow(2.0, 0.3 * std::sin(std::numbers::pi * t) - 0.15 * inPhrase / 1.8);
        phase += 2.0 * std::numbers::pi * f0 / rate;
        if (inPhrase >= 1.8)
            continue;
        const int syllable = static_cast<int>(t / 0.25);
        const double inSyllable = std::fmod(t, 0.25);
        double voicing = 0.0, fricative = 0.0;
        if (inSyllable >= 0.07)
            voicing = std::sin(std::numbers::pi * (inSyllable - 0.07) / 0.18);
        else if (syllable % 3 == 0)
            fricative = 0.05;
        else if (syllable % 3 == 1)
            voicing = 0.1;
        else if (inSyllable > 0.055)
            fricative = 0.1;
        double v = 0.0;
        const double* formant = formants[syllable % 5];
        for (int h = 1; voicing > 0.0 && h * f0 < 7000.0; ++h)
        {
            double a = 0.3;
            for (int m = 0; m < 3; ++m)
                a += std::pow(0.5, m) / (1.0 + std::pow((h * f0 - formant[m]) / (80.0 + 40.0 * m), 2.0));
            v += a / std::sqrt(h) * std::sin(h * phase);
        }
        out[s] = static_cast<float>(0.15 * voicing * v + fricative * hiss);
    }
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::abs(v));
    for (float& v : out)
        v *= 0.7f / peak;
    return out;
}

/** The most the output falls below the input over any second with sound (windows 10 ms apart), in dB. */
double worstSecondDb(const std::vector<float>& input, const std::vector<float>& output)
{
    const size_t window = static_cast<size_t>(rate), hop = window / 100;
    double worst = 1e9;
    for (size_t start = lookahead; start + window <= output.size(); start += hop)
    {
        double in = 0.0, out = 0.0;
        for (size_t k = start; k < start + window; ++k)
        {
            in += double(input[k - lookahead]) * input[k - lookahead];
            out += double(output[k]) * output[k];
        }
        if (in > 1e-6 * window)
            worst = std::min(worst, 10.0 * std::log10(out / in));
    }
    return worst;
}

class NoiseLevel : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P(NoiseLevel, SteadyNoiseIsReducedAlikeFromMinus60ToMinus20dBFS)
{
    const int mode = GetParam();
    for (bool pink : {false, true})
    {
        double lowest = 1e9, highest = -1e9;
        for (double dbfs : {-60.0, -50.0, -40.0, -35.0, -30.0, -25.0, -20.0})
        {
            const double reduction = freshReduction(mode, pink, dbfs);
            EXPECT_GT(reduction, 15.0) << (pink ? "pink" : "white") << " at " << dbfs << " dBFS";
            lowest = std::min(lowest, reduction);
            highest = std::max(highest, reduction);
        }
        EXPECT_LT(highest - lowest, 1.0) << (pink ? "pink" : "white") << " noise, mode " << mode;
    }
}

TEST_P(NoiseLevel, CleanSpeechThatStartsLoudlyKeepsItsLevel)
{
    // Nothing but a voice from the first sample, digital silence in its pauses: there is no noise to learn,
    // so no second of it may come out much quieter than it went in.
    const auto input = cleanVoice(8.0);
    auto output = input;
    auto engine = std::make_unique<MainDenoiser>();
    ASSERT_TRUE(engine->prepare(rate, block));
    run(*engine, output, GetParam());
    EXPECT_GT(worstSecondDb(input, output), -3.0);
}

std::string modeName(const ::testing::TestParamInfo<int>& info)
{
    const char* names[] = {"Talk", "Sing", "Balance"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryMode, NoiseLevel, ::testing::Values(0, 1, 2), modeName);

TEST(NoiseLevel, AModeChangeUnderLoudNoiseLearnsItAsAFreshEngineLearnsQuietNoise)
{
    // -25 dBFS white noise throughout: Talk, then Sing, Balance and Talk again, 8 s each; every newly
    // selected mode learns afresh and must end where a fresh engine ends on noise 25 dB quieter.
    const int modes[] = {0, 1, 2, 0};
    const double segment = 8.0;
    const auto input = steadyNoise(false, -25.0, segment * 4, 5);
    auto output = input;
    auto engine = std::make_unique<MainDenoiser>();
    ASSERT_TRUE(engine->prepare(rate, block));
    const size_t length = static_cast<size_t>(segment * rate);
    for (int i = 0; i < 4; ++i)
    {
        std::vector<float> part(output.begin() + i * length, output.begin() + (i + 1) * length);
        run(*engine, part, modes[i]);
        std::copy(part.begin(), part.end(), output.begin() + i * length);
        const std::vector<float> in(input.begin(), input.begin() + (i + 1) * length);
        const std::vector<float> out(output.begin(), output.begin() + (i + 1) * length);
        EXPECT_NEAR(reductionDb(in, out, 4.0), freshReduction(modes[i], false, -50.0), 1.0)
            << "segment " << i << ", mode " << modes[i];
    }
}
