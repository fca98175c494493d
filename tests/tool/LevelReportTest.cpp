// The --report measurement on windows of known levels.
#include "tools/velsa-denoise/report/LevelReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using velsa::tool::LevelMeter;

namespace
{

/** Feeds windows of constant magnitude (a square wave of that amplitude has that level) in blocks of 7. */
void feed(LevelMeter& meter, const std::vector<std::pair<double, double>>& windows, int windowFrames,
          int channels)
{
    std::vector<float> in, out;
    for (const auto& [a, b] : windows)
        for (int k = 0; k < windowFrames; ++k)
        {
            const float sign = k % 2 == 0 ? 1.0f : -1.0f;
            in.push_back(sign * static_cast<float>(a));
            out.push_back(sign * static_cast<float>(b));
        }
    for (std::size_t at = 0; at < in.size(); at += 7)
    {
        const int n = static_cast<int>(std::min<std::size_t>(7, in.size() - at));
        const float* i[2] = {in.data() + at, in.data() + at};
        const float* o[2] = {out.data() + at, out.data() + at};
        meter.add(i, o, channels, n);
    }
}

double db(double amplitude)
{
    return 20 * std::log10(amplitude);
}

} // namespace

TEST(ToolLevelReport, TheQuietestAndLoudestTenthOfTheInputsWindowsAndTheSameWindowsOfTheOutput)
{
    // 20 windows of 50 ms at 8 kHz (400 frames): two quiet, two loud, the rest between, in no order. The
    // output halves the quiet ones and leaves the loud ones but for 1 dB; the loud input windows are quiet in
    // the output nowhere, so choosing by the output would pick others.
    std::vector<std::pair<double, double>> windows(20, {0.1, 0.1});
    windows[3] = {0.001, 0.0005};
    windows[11] = {0.002, 0.001};
    windows[7] = {0.5, 0.5 * std::pow(10.0, -1 / 20.0)};
    windows[15] = {0.4, 0.4 * std::pow(10.0, -1 / 20.0)};
    windows[0] = {0.1, 0.0001};
    for (const int channels : {1, 2})
    {
        LevelMeter meter(8000);
        feed(meter, windows, 400, channels);
        const auto r = meter.report();
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->noiseFloorBeforeDb, 10 * std::log10((0.001 * 0.001 + 0.002 * 0.002) / 2), 1e-6);
        EXPECT_NEAR(r->noiseFloorAfterDb, r->noiseFloorBeforeDb + db(0.5), 1e-6);
        EXPECT_NEAR(r->speechLevelBeforeDb, 10 * std::log10((0.25 + 0.16) / 2), 1e-6);
        EXPECT_NEAR(r->speechLevelChangeDb(), -1.0, 1e-6);
        EXPECT_NEAR(r->snrGainDb(), -1.0 - db(0.5), 1e-6);
    }
}

TEST(ToolLevelReport, OnlyWholeWindowsCountAndSilenceIsMinus150dB)
{
    LevelMeter meter(48000);
    feed(meter, {{0.0, 0.0}}, 2399, 1);
    EXPECT_FALSE(meter.report()); // one frame short of a window
    feed(meter, {{0.0, 0.0}}, 1, 1);
    ASSERT_TRUE(meter.report());
    EXPECT_EQ(meter.report()->noiseFloorBeforeDb, -150.0);
    EXPECT_EQ(meter.report()->snrGainDb(), 0.0);
}
