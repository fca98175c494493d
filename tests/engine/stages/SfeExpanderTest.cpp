#include "engine/stages/SfeExpander.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace
{
using velsa::SfeExpander;
constexpr double pi = 3.14159265358979323846;

/** Steady-state amplitude of a sine of frequency f through one detector section, measured. */
double measuredGain(velsa::SidechainFilter filter, double f, double fs)
{
    filter.clearState();
    const int n = (int)(fs * 0.5);
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float y = filter.process((float)std::sin(2.0 * pi * f * i / fs));
        if (i > n / 2)
            peak = std::max(peak, (double)std::fabs(y));
    }
    return peak;
}

/** Runs a stereo frame sequence and returns the left outputs. */
std::vector<float> run(SfeExpander& e, const std::vector<float>& x, float threshold, float range)
{
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float in[2] = {x[i], 0.5f * x[i]};
        float out[2];
        e.processSample(in, in, 2, threshold, range, out);
        y[i] = out[0];
    }
    return y;
}

std::vector<float> noise(size_t n, float amplitude, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> x(n);
    for (auto& v : x)
        v = u(rng);
    return x;
}
} // namespace

TEST(SfeExpander, DetectorCornersSitAtMinusThreeDecibels)
{
    struct Case
    {
        double fs, highCorner, lowCorner;
    };
    for (const Case c :
         {Case{48000.0, 40.0, 15000.0}, Case{96000.0, 40.0, 15000.0}, Case{22050.0, 40.0, 0.49 * 22050.0}})
    {
        SfeExpander e;
        e.prepare(c.fs);
        EXPECT_NEAR(measuredGain(e.highPass, c.highCorner, c.fs), std::sqrt(0.5), 0.01) << c.fs;
        EXPECT_NEAR(measuredGain(e.highPass, 2000.0, c.fs), 1.0, 0.01) << c.fs;
        EXPECT_NEAR(measuredGain(e.lowPass, c.lowCorner, c.fs), std::sqrt(0.5), 0.01) << c.fs;
        EXPECT_NEAR(measuredGain(e.lowPass, 2000.0, c.fs), 1.0, 0.01) << c.fs;
    }
}

TEST(SfeExpander, NonFiniteOrOutOfRangeRatesDesignForTheirSubstitutes)
{
    SfeExpander nan, ref48, low, ref8;
    nan.prepare(std::nan(""));
    ref48.prepare(48000.0);
    low.prepare(1000.0);
    ref8.prepare(8000.0);
    EXPECT_EQ(nan.sampleRate, 48000.0);
    EXPECT_EQ(nan.lowPass.b0, ref48.lowPass.b0);
    EXPECT_EQ(low.sampleRate, 8000.0);
    EXPECT_EQ(low.gainRise, ref8.gainRise);
}

TEST(SfeExpander, ZeroRangeIsTheIdentityWhileTheDetectorRuns)
{
    SfeExpander e;
    e.prepare(48000.0);
    const auto x = noise(4800, 0.3f);
    const auto y = run(e, x, -20.0f, 0.0f);
    EXPECT_EQ(y, x);
    EXPECT_EQ(e.gain, 1.0f);
    EXPECT_GT(e.envelope, 0.01f); // a -10 dBFS signal has moved the detector off its 1e-5 rest
}

TEST(SfeExpander, OutOfRangeParametersActAsTheirLimits)
{
    struct Case
    {
        float threshold, range, equivalentThreshold, equivalentRange;
    };
    const auto x = noise(9600, 0.05f);
    for (const Case c : {Case{-20.0f, -90.0f, -20.0f, -60.0f}, Case{6.0f, -20.0f, 0.0f, -20.0f},
                         Case{-80.0f, -20.0f, -60.0f, -20.0f}, Case{NAN, -20.0f, -60.0f, -20.0f},
                         Case{-20.0f, NAN, -20.0f, 0.0f}, Case{-20.0f, 3.0f, -20.0f, 0.0f}})
    {
        SfeExpander a, b;
        a.prepare(48000.0);
        b.prepare(48000.0);
        EXPECT_EQ(run(a, x, c.threshold, c.range), run(b, x, c.equivalentThreshold, c.equivalentRange))
            << c.threshold << " " << c.range;
        EXPECT_EQ(a.thresholdDb, c.equivalentThreshold);
    }
}

TEST(SfeExpander, AfterResetGainStartsAtFloorBaseAndRisesWithThreeMillisecondConstant)
{
    const double fs = 48000.0;
    SfeExpander e;
    e.prepare(fs);
    const double floorBase = std::pow(10.0, -20.0 / 12.0);
    // A loud tone far above the -60 dB threshold: the target gain is 1 from the first sample.
    const int n = (int)std::lround(0.003 * fs);
    double firstGain = 0.0;
    for (int i = 0; i <= n; ++i)
    {
        const float in[2] = {(float)(0.5 * std::cos(2.0 * pi * 1000.0 * i / fs)), 0.0f};
        float out[2];
        e.processSample(in, in, 1, -60.0f, -20.0f, out);
        if (i == 0)
            firstGain = out[0] / in[0];
    }
    const double rise = std::exp(-1.0 / (0.003 * fs));
    EXPECT_NEAR(firstGain, 1.0 - (1.0 - floorBase) * rise, 1e-6);
    // After 3 ms (plus the first sample) the distance to 1 has shrunk by e^-1 more.
    EXPECT_NEAR((1.0 - e.gain) / (1.0 - floorBase), std::exp(-1.0) * rise, 1e-4);
}

TEST(SfeExpander, AtTheThresholdTheTargetIsHalfwayInThePowerDomain)
{
    for (const float depth : {12.0f, 20.0f, 45.0f})
    {
        SfeExpander e;
        e.prepare(48000.0);
        const float threshold = -30.0f;
        const double amplitude = std::pow(10.0, threshold / 20.0);
        // Hold the detector exactly at the threshold amplitude: with silent input the low-pass output is
        // b1 * x1, and an envelope equal to |z| + 1e-5 stays put.
        e.lowPass.x1 = (float)((amplitude - 1e-5) / e.lowPass.b1);
        const float p = std::fabs(e.lowPass.b1 * e.lowPass.x1) + 1e-5f;
        e.envelope = p;
        e.firstSample = false;
        e.gain = 0.0f; // the gain rises from 0, so the output reveals the target: g (1 - rise)
        const float in[2] = {1.0f, 1.0f}, silent[2] = {0.0f, 0.0f};
        float out[2];
        e.processSample(in, silent, 2, threshold, -depth, out);
        ASSERT_NEAR(e.envelope, amplitude, 1e-6 * amplitude);
        const double floorBase = std::pow(10.0, -depth / 12.0);
        const double target = std::pow((1.0 + floorBase) / 2.0, 0.6);
        EXPECT_NEAR(out[0] / (1.0 - e.gainRise), target, 1e-5 * target) << depth;
        EXPECT_EQ(out[0], out[1]);
    }
}

TEST(SfeExpander, WellBelowTheThresholdTheGainSettlesAtFullDepth)
{
    SfeExpander e;
    e.prepare(48000.0);
    const auto x = noise(48000, 0.003f); // about -55 dBFS against a -10 dB threshold
    run(e, x, -10.0f, -24.0f);
    EXPECT_NEAR(e.gain, std::pow(10.0, -24.0 / 20.0), 1e-3 * std::pow(10.0, -24.0 / 20.0));
}

TEST(SfeExpander, GainFallsByAFactorEPerHundredMilliseconds)
{
    SfeExpander e;
    e.prepare(48000.0);
    const auto quiet = noise(2400, 0.001f); // -60 dBFS, far below a 0 dB threshold
    run(e, quiet, 0.0f, 0.0f);              // range 0 dB holds the gain at 1
    ASSERT_EQ(e.gain, 1.0f);
    run(e, quiet, 0.0f, -40.0f);
    // The target drops to 0.01 at once; the gain follows its multiplicative fall for 50 ms.
    EXPECT_NEAR(std::log(e.gain), -0.5, 1e-3);
}

TEST(SfeExpander, MonoWritesZeroToTheSecondOutput)
{
    SfeExpander e;
    e.prepare(48000.0);
    for (const float range : {0.0f, -20.0f})
    {
        const float in[2] = {0.25f, 9.0f};
        float out[2] = {7.0f, 7.0f};
        e.processSample(in, in, 1, -30.0f, range, out);
        EXPECT_EQ(out[1], 0.0f);
        EXPECT_NE(out[0], 7.0f);
    }
}

TEST(SfeExpander, NonFiniteSideSamplesCountAsZeroAndHugeOnesLeaveAFiniteState)
{
    SfeExpander a, b;
    a.prepare(48000.0);
    b.prepare(48000.0);
    const float in[2] = {0.1f, 0.1f}, bad[2] = {NAN, INFINITY}, zero[2] = {0.0f, 0.0f};
    float outA[2], outB[2];
    for (int i = 0; i < 100; ++i)
    {
        a.processSample(in, bad, 2, -30.0f, -20.0f, outA);
        b.processSample(in, zero, 2, -30.0f, -20.0f, outB);
        ASSERT_EQ(outA[0], outB[0]);
    }
    const float huge[2] = {3e38f, 3e38f};
    for (int i = 0; i < 100; ++i)
        a.processSample(in, i % 2 ? huge : zero, 2, -30.0f, -20.0f, outA);
    EXPECT_TRUE(std::isfinite(a.envelope) && std::isfinite(a.gain) && std::isfinite(a.lowPass.y1));
    EXPECT_TRUE(std::isfinite(outA[0]));
}
