/*
 * Checks a stage that limits, in decibels, how far a de-noised signal may drop below the dry one.
 * Each frame goes through process(), which delays the dry input into `aligned` and rewrites `wet`
 * in place from the two. prepare() must come first, then setLimit(); the limit ramp, the dry
 * history and the smoothed energies carry over from frame to frame. The tests read those fields
 * directly, since the outputs alone would not show them.
 */
#include "engine/stages/MaximumReduction.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace
{
using velsa::MaximumReduction;

// The ramp length of 240 has no effect here: the first limit after prepare() applies at once, so
// tests start with the limit already settled.
MaximumReduction preparedStage(float limitDb)
{
    MaximumReduction m;
    EXPECT_TRUE(m.prepare(48000.0));
    m.setLimit(limitDb, 240);
    return m;
}
} // namespace

TEST(MaximumReduction, PrepareClearsTheStageAndSetsFifteenMillisecondSmoothing)
{
    MaximumReduction m;
    m.dryEnergy = 3.0;
    m.initialised = true;
    m.dryHistory[1][5] = 2.0f;
    ASSERT_TRUE(m.prepare(96000.0));
    EXPECT_FALSE(m.initialised);
    EXPECT_EQ(m.dryEnergy, 0.0);
    EXPECT_EQ(m.dryHistory[1][5], 0.0f);
    // After 15 ms of a unit step the one-pole reaches 1 - e^-1.
    double y = 0.0;
    // 1440 samples are 15 ms at 96 kHz. The loop leaves y = 1 - (1 - smoothing)^1440, which equals
    // 1 - e^-1 when smoothing is 1 - e^(-1/1440).
    for (int i = 0; i < 1440; ++i)
        y += (1.0 - y) * m.smoothing;
    EXPECT_NEAR(y, 1.0 - std::exp(-1.0), 1e-4);
    EXPECT_FALSE(m.prepare(std::nan("")));
}

TEST(MaximumReduction, UnlimitedPassesTheDenoisedSignalWhileEnergiesUpdate)
{
    for (const float unlimited : {60.0f, 75.0f, NAN})
    {
        auto m = preparedStage(unlimited);
        EXPECT_EQ(m.limitCurrent, 0.0);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < 2000; ++i)
        {
            const float dry[2] = {u(rng), u(rng)};
            // The channels sit 40 and 60 dB below the dry input, so a limit wrongly left active
            // would mix dry signal in and break the exact comparison.
            const float denoised[2] = {dry[0] * 0.01f, dry[1] * 0.001f};
            float wet[2] = {denoised[0], denoised[1]}, aligned[2];
            m.process(dry, wet, aligned, 2, 14);
            ASSERT_EQ(wet[0], denoised[0]);
            ASSERT_EQ(wet[1], denoised[1]);
        }
        EXPECT_GT(m.dryEnergy, 0.1);
        EXPECT_GT(m.outputEnergy, 0.0);
        EXPECT_NEAR(m.outputEnergy, m.wetEnergy, 1e-12);
    }
}

TEST(MaximumReduction, ZeroDecibelsOutputsTheDelayedInput)
{
    auto m = preparedStage(0.0f);
    for (int i = 0; i < 500; ++i)
    {
        // The ramp encodes its own frame number, so a wrong delay shows as a wrong value: at i =
        // 20 the output must be 6 and -6. The opposite signs expose swapped channels.
        const float dry[2] = {(float)i, -(float)i};
        float wet[2] = {0.5f, 0.25f}, aligned[2];
        m.process(dry, wet, aligned, 2, 14);
        const float expected = i >= 14 ? (float)(i - 14) : 0.0f;
        ASSERT_EQ(wet[0], expected);
        ASSERT_EQ(wet[1], -expected);
    }
}

TEST(MaximumReduction, EveryDelayUpToSixtyThreeIsExact)
{
    for (int delay = 0; delay < 64; ++delay)
    {
        auto m = preparedStage(60.0f);
        for (int i = 0; i < 200; ++i)
        {
            // Channel 0 starts at 1 so that its first sample differs from the zeros of an unfilled
            // history. With delay 63, frame 63 must return 1 and 1000.
            const float dry[2] = {(float)(i + 1), (float)(1000 + i)};
            float wet[2] = {0.0f, 0.0f}, aligned[2];
            m.process(dry, wet, aligned, 2, delay);
            const bool filled = i >= delay;
            ASSERT_EQ(aligned[0], filled ? (float)(i + 1 - delay) : 0.0f) << delay;
            ASSERT_EQ(aligned[1], filled ? (float)(1000 + i - delay) : 0.0f) << delay;
        }
    }
}

TEST(MaximumReduction, TwelveDecibelLimitOverTwentyDecibelRemovalSettlesAtTheFloor)
{
    // A de-noiser that takes 20 dB off a steady noise, either coherently (a plain gain) or by leaving an
    // uncorrelated residue of the same energy.
    for (const bool correlated : {true, false})
    {
        auto m = preparedStage(12.0f);
        std::mt19937 rng(11);
        std::normal_distribution<float> g(0.0f, 0.1f);
        float past[2][64] = {};
        for (int i = 0; i < 48000; ++i)
        {
            const float dry[2] = {g(rng), g(rng)};
            for (int c = 0; c < 2; ++c)
                past[c][i % 64] = dry[c];
            float wet[2];
            // Adding 64 keeps the index non-negative: at i = 0 it reads slot 50, still zero. The
            // current sample is stored first, so slot i - 14 matches the delay given to process().
            for (int c = 0; c < 2; ++c)
                wet[c] = correlated ? 0.1f * past[c][(i - 14 + 64) % 64] : 0.1f * g(rng);
            float aligned[2];
            m.process(dry, wet, aligned, 2, 14);
        }
        EXPECT_NEAR(10.0 * std::log10(m.outputEnergy / m.dryEnergy), -12.0, 0.3) << correlated;
    }
}

TEST(MaximumReduction, LimitChangesRampLinearlyAndTheFirstAppliesAtOnce)
{
    auto m = preparedStage(20.0f);
    EXPECT_EQ(m.limitCurrent, 0.1);
    EXPECT_EQ(m.rampLeft, 0);
    m.setLimit(6.9f, 100); // truncated to 6 dB
    const double target = std::pow(10.0, -0.3);
    for (int i = 1; i <= 100; ++i)
    {
        const float dry[2] = {0.0f, 0.0f};
        float wet[2] = {0.0f, 0.0f}, aligned[2];
        m.process(dry, wet, aligned, 2, 0);
        // The last step is left to the exact check below, because the ramp must land on the target
        // itself and not on a rounded sum. Halfway, at i = 50, the limit is about 0.301.
        if (i < 100)
        {
            ASSERT_NEAR(m.limitCurrent, 0.1 + (target - 0.1) * i / 100.0, 1e-12);
        }
    }
    EXPECT_EQ(m.limitCurrent, target);
    EXPECT_EQ(m.rampLeft, 0);
    m.setLimit(-5.0f, 0); // below 0 dB acts as 0 dB; a ramp lasts at least one frame
    EXPECT_EQ(m.limitTarget, 1.0);
    EXPECT_EQ(m.rampLeft, 1);
}

TEST(MaximumReduction, MonoNeverTouchesTheSecondChannel)
{
    auto m = preparedStage(0.0f);
    for (int i = 0; i < 100; ++i)
    {
        // The 0.75 must not reach the history, and the -3 and -4 below are markers that any write
        // to the second channel would overwrite.
        const float dry[2] = {0.5f, 0.75f};
        float wet[2] = {0.0f, -3.0f}, aligned[2] = {0.0f, -4.0f};
        m.process(dry, wet, aligned, 1, 3);
        ASSERT_EQ(wet[1], -3.0f);
        ASSERT_EQ(aligned[1], -4.0f);
        ASSERT_EQ(wet[0], i >= 3 ? 0.5f : 0.0f);
    }
    for (const float v : m.dryHistory[1])
        ASSERT_EQ(v, 0.0f);
}

TEST(MaximumReduction, NonFiniteDryEntersTheRingAsZeroAndIdenticalSignalsAreLeftAlone)
{
    auto m = preparedStage(12.0f);
    for (int i = 0; i < 200; ++i)
    {
        const float dry[2] = {NAN, INFINITY};
        float wet[2] = {0.0f, 0.0f}, aligned[2];
        m.process(dry, wet, aligned, 2, 0);
        ASSERT_EQ(aligned[0], 0.0f);
        ASSERT_EQ(aligned[1], 0.0f);
    }
    // Exactly zero matters: a single NaN let into a recursive average would stay there for good.
    EXPECT_EQ(m.dryEnergy, 0.0);
    // A de-noised signal equal to the aligned dry one: nothing to mix.
    for (int i = 0; i < 200; ++i)
    {
        const float dry[2] = {0.3f, -0.2f};
        float wet[2] = {0.3f, -0.2f}, aligned[2];
        m.process(dry, wet, aligned, 2, 0);
        ASSERT_EQ(wet[0], 0.3f);
    }
}
