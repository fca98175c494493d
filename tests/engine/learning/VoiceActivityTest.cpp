/*
 * Feeds synthetic sines and seeded Gaussian noise into a voice activity detector and checks its
 * counters, verdicts and learning limits. Each test resets a detector at a sample rate, pushes
 * samples one at a time and then reads its fields directly. The timing checks rest on an 8 kHz
 * internal clock with one analysis every 40 decimated samples, which is 5 ms. The last test
 * requires the scalar and vector code paths to agree exactly, first on the periodicity function
 * alone and then on the whole detector state.
 */
#include "engine/learning/VoiceActivity.h"
#include "engine/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

using velsa::VoiceActivity;

namespace
{
VoiceActivity detectorAt(double rate)
{
    VoiceActivity detector;
    detector.reset(rate);
    return detector;
}

// Compares raw bytes, so a single differing bit in any field counts, including fields that no test
// reads by name.
bool sameState(const VoiceActivity& a, const VoiceActivity& b)
{
    return std::memcmp(&a, &b, sizeof(VoiceActivity)) == 0;
}

// The sample count is truncated to a whole number, and the phase starts at 0 on each call, so
// consecutive tones do not join smoothly.
void pushTone(VoiceActivity& detector, double hz, double seconds, double amplitude = 0.3)
{
    const int n = (int)(seconds * detector.sampleRate);
    for (int i = 0; i < n; ++i)
        detector.push(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / detector.sampleRate));
}

void pushNoise(VoiceActivity& detector, std::mt19937& rng, double seconds, double sigma = 0.1)
{
    std::normal_distribution<double> noise(0.0, sigma);
    const int n = (int)(seconds * detector.sampleRate);
    for (int i = 0; i < n; ++i)
        detector.push(noise(rng));
}

// Periodicity of the detector's current window, centred and newest first as the analysis sees it.
double windowPeriodicity(const VoiceActivity& detector)
{
    double mean = 0.0;
    for (double h : detector.history)
        mean += h / VoiceActivity::ringSize;
    std::vector<double> centred(VoiceActivity::ringSize);
    double recentEnergy = 0.0;
    for (int i = 0; i < VoiceActivity::ringSize; ++i)
    {
        // Adding 256 keeps the index from going negative: with writeIndex 0, i = 0 reads slot 255
        // (the newest) and i = 255 reads slot 0 (the oldest).
        centred[i] = detector.history[(detector.writeIndex - 1 - i + 256) % 256] - mean;
        if (i < VoiceActivity::windowSize)
            recentEnergy += centred[i] * centred[i];
    }
    return velsa::activityPeriodicity(centred.data(), recentEnergy);
}
} // namespace

TEST(VoiceActivity, FirstAnalysisComesAfter280DecimatedSamplesThenEvery40)
{
    // At rates whose 8 kHz clock steps are exact in binary, input sample n makes decimated sample n * 8000 /
    // rate.
    for (double rate : {8000.0, 16000.0, 32000.0, 64000.0})
    {
        SCOPED_TRACE(rate);
        VoiceActivity detector = detectorAt(rate);
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, 0.1);
        // The rates give 1, 2, 4 and 8 input samples per decimated one, so at 16 kHz the first
        // analysis falls on input sample 560.
        const int perDecimated = (int)(rate / 8000.0);
        for (int n = 1; n <= 280 * perDecimated; ++n)
        {
            detector.push(noise(rng));
            if (n < 280 * perDecimated)
            {
                ASSERT_FALSE(detector.active) << "input sample " << n;
            }
        }
        EXPECT_TRUE(detector.active);
        // The window holds 256 samples, but analyses fall on multiples of 40. The first multiple
        // with a full window is 280, since 240 is too few, and the fill count stays capped at 256.
        EXPECT_EQ(detector.filled, 256);
        EXPECT_EQ(detector.hopCount, 0);
        for (int n = 1; n <= 40 * perDecimated; ++n)
        {
            detector.push(noise(rng));
            // Integer division gives the number of whole decimated samples so far: at 16 kHz, n =
            // 3 gives 1, and n = 80 completes the hop and wraps the count to 0.
            EXPECT_EQ(detector.hopCount, n == 40 * perDecimated ? 0 : n / perDecimated);
        }
    }
}

TEST(VoiceActivity, VoiceRangeTonesArePeriodicAndWhiteNoiseIsNoiseLike)
{
    // 0 Hz stands for white noise. Both are active from the first analysis, 35 ms in; a tone then holds the
    // noise verdict off for good, noise takes it at once.
    for (double hz : {70.0, 200.0, 480.0, 0.0})
    {
        SCOPED_TRACE(hz);
        const bool tone = hz > 0.0;
        VoiceActivity detector = detectorAt(48000.0);
        std::mt19937 rng(5);
        if (tone)
            pushTone(detector, hz, 1.0);
        else
            pushNoise(detector, rng, 1.0);
        EXPECT_TRUE(detector.active);
        // The first analysis comes after 280 / 8000 = 0.035 s, and the time before it is not
        // counted as active.
        EXPECT_NEAR(detector.activeSeconds, 1.0 - 0.035, 1e-3);
        EXPECT_EQ(detector.noiseLike, !tone);
        EXPECT_NEAR(detector.noiseSeconds, tone ? 0.0 : 1.0 - 0.035, 1e-3);
        if (tone)
        {
            // One second holds about 194 analyses (one at 35 ms, then one every 5 ms), so more
            // than 100 demands a sustained run.
            EXPECT_GT(detector.periodicRun, 100);
            EXPECT_GT(detector.hold, 0.19);
            EXPECT_GT(windowPeriodicity(detector), 0.95);
        }
        else
        {
            EXPECT_EQ(detector.periodicRun, 0);
            EXPECT_EQ(detector.hold, 0.0);
            EXPECT_LT(windowPeriodicity(detector), 0.4);
        }
    }
}

TEST(VoiceActivity, LevelJumpBlocksTheNoiseVerdictBriefly)
{
    VoiceActivity detector = detectorAt(48000.0);
    std::mt19937 rng(9);
    pushNoise(detector, rng, 0.5);
    ASSERT_TRUE(detector.noiseLike);
    // 12 dB louder: within the next analyses the newest half-window carries more than three times the energy.
    bool blocked = false;
    // Pushing one sample per call exposes the state after every sample of these 20 ms, so even a
    // short block is seen.
    for (int i = 0; i < 48 * 20; ++i)
    {
        pushNoise(detector, rng, 1.0 / 48000.0, 0.4);
        blocked = blocked || (!detector.noiseLike && detector.hold > 0.0);
    }
    EXPECT_TRUE(blocked);
    // While the hold lasts, no noise time may accumulate: 30 ms more at the new level must leave
    // the total exactly equal. The 200 ms after that must bring the verdict back and let the total
    // grow.
    const double learnedNoise = detector.noiseSeconds;
    pushNoise(detector, rng, 0.03, 0.4);
    EXPECT_EQ(detector.noiseSeconds, learnedNoise);
    pushNoise(detector, rng, 0.2, 0.4);
    EXPECT_TRUE(detector.noiseLike);
    EXPECT_GT(detector.noiseSeconds, learnedNoise);
}

TEST(VoiceActivity, DigitalSilenceNeverBecomesActive)
{
    VoiceActivity detector = detectorAt(48000.0);
    for (int i = 0; i < 48000; ++i)
        detector.push(0.0);
    EXPECT_FALSE(detector.active);
    EXPECT_FALSE(detector.noiseLike);
    EXPECT_EQ(detector.activeSeconds, 0.0);
    EXPECT_EQ(detector.noiseSeconds, 0.0);
    // A full window shows that the detector stayed inactive because of the level and not for lack
    // of data.
    EXPECT_EQ(detector.filled, 256);
}

TEST(VoiceActivity, StopsLearningAfterFourNoiseSecondsOrTwentyActiveSeconds)
{
    std::mt19937 rng(13);
    VoiceActivity noisy = detectorAt(16000.0);
    pushNoise(noisy, rng, 4.5);
    EXPECT_GE(noisy.noiseSeconds, 4.0);
    // The total may pass the limit by one sample's duration at most; the extra half sample allows
    // for rounding in the sum.
    EXPECT_LT(noisy.noiseSeconds, 4.0 + 1.5 / 16000.0);
    // Once the limit is reached, half a second of a quite different signal must not change a
    // single byte.
    VoiceActivity learned = noisy;
    pushTone(noisy, 200.0, 0.5);
    EXPECT_TRUE(sameState(noisy, learned));

    VoiceActivity voiced = detectorAt(8000.0);
    pushTone(voiced, 150.0, 20.5);
    EXPECT_GE(voiced.activeSeconds, 20.0);
    EXPECT_LT(voiced.activeSeconds, 20.0 + 1.5 / 8000.0);
    // With no noise time gathered, only the limit on active seconds can have stopped this
    // detector.
    EXPECT_EQ(voiced.noiseSeconds, 0.0);
    learned = voiced;
    pushNoise(voiced, rng, 0.5);
    EXPECT_TRUE(sameState(voiced, learned));
}

TEST(VoiceActivity, VectorisedPeriodicityEqualsScalar)
{
    using velsa::cpu::Level;
    if (!velsa::cpu::detected().avx)
        GTEST_SKIP() << "no AVX on this processor";
    const Level highest = velsa::cpu::detected().level();
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int trial = 0; trial < 20; ++trial)
    {
        std::vector<double> centred(256);
        const double period = 16.0 + 7.0 * trial;
        double recent = 0.0;
        for (int i = 0; i < 256; ++i)
        {
            // The sine's amplitude cycles through 0, 1 and 2, giving pure noise, a weak tone and a
            // strong one, with periods from 16 to 149 samples.
            centred[i] = std::sin(2.0 * std::numbers::pi * i / period) * (trial % 3) + noise(rng);
            if (i < 128)
                recent += centred[i] * centred[i];
        }
        // The vector versions must match this to the last bit, so they have to round and add in an
        // equivalent order; a tolerance would hide a divergence.
        const double scalar = velsa::activityPeriodicity(centred.data(), recent);
        EXPECT_EQ(velsa::activityPeriodicityAvx(centred.data(), recent), scalar);
        if (highest == Level::avx512)
        {
            EXPECT_EQ(velsa::activityPeriodicityAvx512(centred.data(), recent), scalar);
        }
    }

    // The whole detector on speech-like input: voiced bursts between noise, on every path the processor
    // has. The path is chosen at reset, so a detector keeps it after the features are restored.
    std::vector<VoiceActivity> detectors;
    for (int level = 0; level <= static_cast<int>(highest); ++level)
    {
        velsa::cpu::forceLevel(static_cast<Level>(level));
        detectors.push_back(detectorAt(44100.0));
    }
    velsa::cpu::forceLevel(Level::avx512);
    for (size_t level = 0; level < detectors.size(); ++level)
    {
        EXPECT_EQ(detectors[level].vectorLevel, static_cast<Level>(level));
        // Reseeding inside the loop gives every detector the same input.
        std::mt19937 rng(19);
        for (int burst = 0; burst < 6; ++burst)
        {
            pushNoise(detectors[level], rng, 0.15);
            pushTone(detectors[level], 120.0 + 40.0 * burst, 0.1);
        }
        // The chosen path is the one field meant to differ, so it is made equal before the byte
        // comparison.
        detectors[level].vectorLevel = Level::scalar;
        EXPECT_TRUE(sameState(detectors[level], detectors[0])) << level;
    }
    // Guards against an empty pass: the detectors must have learned something for their equality
    // to mean anything.
    VoiceActivity& scalar = detectors[0];
    EXPECT_GT(scalar.noiseSeconds, 0.0);
}
