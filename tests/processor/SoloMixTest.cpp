// The solo mix: the 5 ms linear cross-fade between signals and the below-threshold gate.
#include "processor/SoloMix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using velsa::SfeExpander;
using velsa::SoloMix;

constexpr double rate = 48000.0;

struct Fixture
{
    SoloMix mix;
    SfeExpander idle;

    Fixture()
    {
        mix.prepare(rate);
        idle.prepare(rate);
    }

    /** One frame of constant signals: wet, aligned dry and the expander's output. */
    float frame(float wet, float aligned, float post, float thresholdDb, float rangeDb)
    {
        const float w[2] = {wet, wet};
        const float a[2] = {aligned, aligned};
        float p[2] = {post, post};
        mix.process(w, a, p, 2, thresholdDb, rangeDb, std::pow(10.0f, thresholdDb * 0.05f),
                    1.0f / static_cast<float>(rate * 0.002), idle);
        EXPECT_EQ(p[0], p[1]);
        return p[0];
    }
};

TEST(SoloMix, SwitchingToTheExpanderSignalFadesLinearlyOverFiveMilliseconds)
{
    Fixture f;
    EXPECT_EQ(f.mix.monitorFadeLength, 240);
    EXPECT_EQ(f.frame(1.0f, 2.0f, 0.25f, -60.0f, -20.0f), 0.25f); // mode 0 leaves the output alone
    f.mix.select(3);
    for (int k = 1; k <= 240; ++k)
    {
        const float t = static_cast<float>(k) / 240.0f;
        // From the processed output 0.25 towards what the expander removed, 1 - 0.25.
        EXPECT_NEAR(f.frame(1.0f, 2.0f, 0.25f, -60.0f, -20.0f), 0.25f * (1 - t) + 0.75f * t, 1e-6f) << k;
    }
    EXPECT_EQ(f.mix.monitorWeights[3], 1.0f);
    EXPECT_EQ(f.mix.monitorWeights[0], 0.0f);
    EXPECT_EQ(f.frame(1.0f, 2.0f, 0.25f, -60.0f, -20.0f), 0.75f);

    // Everything removed: aligned dry minus output.
    f.mix.select(1);
    for (int k = 0; k < 240; ++k)
        f.frame(1.0f, 2.0f, 0.25f, -60.0f, -20.0f);
    EXPECT_EQ(f.frame(1.0f, 2.0f, 0.25f, -60.0f, -20.0f), 1.75f);
    f.mix.reset();
    EXPECT_FALSE(f.mix.engaged());
    EXPECT_EQ(f.frame(1.0f, 2.0f, 0.25f, -60.0f, -20.0f), 0.25f);
}

TEST(SoloMix, AtZeroRangeTheExpanderSignalIsSilentAndTheGateStillWorks)
{
    Fixture quiet;
    quiet.mix.select(3);
    for (int k = 0; k < 240; ++k)
        quiet.frame(0.001f, 0.001f, 0.001f, -20.0f, 0.0f);
    EXPECT_EQ(quiet.frame(0.001f, 0.001f, 0.001f, -20.0f, 0.0f), 0.0f);

    // -60 dBFS lies below a -20 dB threshold: the gate opens by 1/96 per sample and passes the signal.
    quiet.mix.select(2);
    for (int k = 0; k < 240 + 96; ++k)
        quiet.frame(0.001f, 0.001f, 0.001f, -20.0f, 0.0f);
    EXPECT_EQ(quiet.mix.belowGate, 1.0f);
    EXPECT_FLOAT_EQ(quiet.frame(0.001f, 0.001f, 0.001f, -20.0f, 0.0f), 0.001f);

    // A loud signal keeps the gate shut.
    Fixture loud;
    loud.mix.select(2);
    float out = 1.0f;
    for (int k = 0; k < 2000; ++k)
        out = loud.frame(0.5f * static_cast<float>(std::sin(0.05 * k)), 0.0f, 0.0f, -20.0f, 0.0f);
    EXPECT_LT(loud.mix.belowGate, 0.02f);
    EXPECT_LT(std::fabs(out), 0.01f);
}

} // namespace
