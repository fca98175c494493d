#include "engine/CpuFeatures.h"
#include "engine/SingingChannel.h"
#include "tests/engine/VoiceDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace velsa;
using namespace velsa::testing;

namespace
{
constexpr double rate = 48000.0;

double dB(double power)
{
    return 10.0 * std::log10(power);
}

/** Feeds `samples` in host blocks of `block` samples. */
void feed(VoiceChannel& channel, const std::vector<float>& samples, int block, double strength)
{
    std::vector<float> out(samples.size());
    const int n = static_cast<int>(samples.size());
    for (int offset = 0; offset < n; offset += block)
        processBlock(channel, samples.data() + offset, out.data() + offset, std::min(block, n - offset),
                     strength);
}

/** Noise-only gain in dB of the gain-shape arrays: a band whose level sits at -1. */
double noiseOnlyGainDb(const VoiceChannel& channel)
{
    const double m = 1.0 - channel.analysis.gainLinear[0] - channel.analysis.gainQuadratic[0];
    return 20.0 * std::log10(m * m * m * m);
}
} // namespace

TEST(VoiceChannel, PrepareRefusesRatesOutsideTheRangeAndLeavesTheChannelZero)
{
    auto channel = std::make_unique<VoiceChannel>();
    EXPECT_FALSE(channel->prepare(37999.0));
    EXPECT_FALSE(channel->prepare(192001.0));
    EXPECT_FALSE(channel->prepare(std::nan("")));
    EXPECT_EQ(channel->sampleRate, 0.0);
    EXPECT_EQ(channel->filterBank.frameLength, 0);
    EXPECT_EQ(channel->bands[7].noiseEstimate, 0.0);
    EXPECT_TRUE(channel->prepare(38000.0));
    EXPECT_EQ(channel->clock.samplesToFrame, 190);
}

TEST(VoiceChannel, NoiseOnlyGainsOfTheGainShapeWithDepth35)
{
    auto channel = preparedChannel(rate, 35.0);
    EXPECT_NEAR(channel->depthFactor, 0.09583019407654958, 1e-15);
    struct Case
    {
        double amount, gainDb;
    };
    for (const Case c : {Case{0, 0.0}, Case{1, -0.43}, Case{10, -4.5}, Case{50, -8.5}, Case{100, -13.5}})
    {
        channel->ramp.strength = strengthForAmount(c.amount);
        channel->updateMapping();
        EXPECT_NEAR(noiseOnlyGainDb(*channel), c.gainDb, 0.01) << c.amount;
        EXPECT_NEAR(channel->strengthFactor, std::min(1.0, c.amount / 10.0), 1e-12) << c.amount;
        for (int b = 1; b < VoiceChannel::bandCount; ++b)
        {
            EXPECT_EQ(channel->analysis.gainLinear[b], channel->analysis.gainLinear[0]);
            EXPECT_EQ(channel->analysis.gainQuadratic[b], channel->analysis.gainQuadratic[0]);
        }
    }
    auto fresh = preparedChannel(rate, 55.0);
    EXPECT_NEAR(fresh->depthFactor, 0.14640866070863412, 1e-15);
    EXPECT_EQ(fresh->analysis.gainLinear[0], 0.0); // strength 0 after prepare: no reduction
}

TEST(VoiceChannel, SilentBandsConvergeToTheNoiseOnlyGainAndLoudBandsToOne)
{
    const double strength = strengthForAmount(100.0);
    // Silence: every band's level falls to -1 and the gain to (1 - linear - quadratic)^4 = -13.5 dB.
    auto silent = preparedChannel(rate);
    feed(*silent, std::vector<float>(5 * 48000, 0.0f), 480, strength);
    for (int b = 0; b < VoiceChannel::bandCount; ++b)
        EXPECT_NEAR(20.0 * std::log10(silent->bands[b].lastGain), -13.5, 0.02) << b;

    // Far above a tiny learned estimate every band sits at u = 0 and keeps full gain.
    auto loud = preparedChannel(rate);
    feed(*loud, std::vector<float>(480, 0.0f), 480, strength); // starts the channel with the strength
    loud->learningComplete = true;
    for (auto& band : loud->bands)
        band.noiseEstimate = 1e-200;
    feed(*loud, whiteNoise(48000, 0.1, 5), 480, strength);
    for (int b = 0; b < VoiceChannel::bandCount; ++b)
        EXPECT_NEAR(loud->bands[b].lastGain, 1.0, 1e-12) << b;
}

TEST(VoiceChannel, FirstPieceHasUnitGainsAndLaterStrengthChangesRampOverFiveMilliseconds)
{
    auto channel = preparedChannel(rate);
    const auto noise = whiteNoise(4800, 0.1, 6);
    const double strength = strengthForAmount(100.0);
    channel->analyze(noise.data(), 240, strength);
    for (int b = 0; b < VoiceChannel::bandCount; ++b)
        for (int k = 0; k < 240; ++k)
            ASSERT_EQ(channel->gain(b, k), 1.0);
    channel->advanceFrame(240);
    EXPECT_EQ(channel->ramp.strength, strength); // taken at the end of the first piece

    const double next = strengthForAmount(50.0);
    const int ramp = 240; // trunc(0.005 * 48000)
    for (int k = 1; k <= ramp + 5; ++k)
    {
        channel->analyze(noise.data() + 240 + k, 1, next);
        channel->advanceFrame(1);
        const double expected = k >= ramp ? next : strength + k * (next - strength) / ramp;
        ASSERT_NEAR(channel->ramp.strength, expected, 1e-12) << k;
    }
    EXPECT_EQ(channel->ramp.strength, next);
}

TEST(VoiceChannel, LevelsFallWithTheReleaseTimeAndRiseAtOnceExceptInTheBottomBands)
{
    auto channel = preparedChannel(rate);
    channel->learningComplete = true;
    for (auto& band : channel->bands)
        band.noiseEstimate = 1e-200; // any non-zero band power counts as "far above the noise"
    feed(*channel, whiteNoise(4800, 0.1, 7), 240, 0.0);
    for (int b = 0; b < VoiceChannel::bandCount; ++b)
        ASSERT_EQ(channel->levelState[b], 0.0) << b;

    // Exact silence inside the bank: the levels decay as -1 + r^n.
    std::fill(std::begin(channel->analysis.resonatorRe), std::end(channel->analysis.resonatorRe), 0.0);
    std::fill(std::begin(channel->analysis.resonatorIm), std::end(channel->analysis.resonatorIm), 0.0);
    channel->conditioning.clear();
    std::vector<double> crossing(VoiceChannel::bandCount, -1.0);
    const std::vector<float> zeros(240, 0.0f);
    for (int piece = 0; piece < 200; ++piece)
    {
        feed(*channel, zeros, 240, 0.0);
        for (int b = 0; b < VoiceChannel::bandCount; ++b)
            if (crossing[b] < 0.0 && channel->levelState[b] <= -1.0 + std::exp(-1.0))
                crossing[b] = (piece + 1) * 240 / rate;
    }
    EXPECT_NEAR(crossing[0], 0.041, 0.005 + 0.0005); // resolution of one piece (5 ms)
    EXPECT_NEAR(crossing[59], 0.48, 0.005 + 0.005);
    for (int b = 1; b < VoiceChannel::bandCount; ++b)
        EXPECT_GE(crossing[b], crossing[b - 1]) << b; // lower bands release more slowly

    // A sudden loud input: bands 0..49 jump to 0 in one sample, bands 50..59 rise with 1 ms: the level
    // shrinks by e^(-1/48) per sample at 48 kHz.
    double before[VoiceChannel::bandCount];
    std::copy(channel->levelState, channel->levelState + VoiceChannel::bandCount, before);
    const auto burst = whiteNoise(48, 0.5, 8);
    channel->analyze(burst.data(), 1, 0.0);
    channel->advanceFrame(1);
    for (int b = 0; b < 50; ++b)
        EXPECT_EQ(channel->levelState[b], 0.0) << b;
    for (int b = 50; b < 60; ++b)
        EXPECT_NEAR(channel->levelState[b] / before[b], std::exp(-1.0 / 48.0), 1e-12) << b;
    channel->analyze(burst.data() + 1, 47, 0.0);
    channel->advanceFrame(47);
    for (int b = 50; b < 60; ++b)
        EXPECT_NEAR(channel->levelState[b] / before[b], std::exp(-1.0), 1e-12) << b;
}

TEST(VoiceChannel, UnitWhiteNoiseGivesBandLevelsOfOne)
{
    // The band normalisation: unit-variance white noise has mean normalised power 1 in every band.
    auto channel = preparedChannel(rate);
    const auto noise = whiteNoise(8 * 48000, 1.0, 9);
    std::vector<double> sum(VoiceChannel::bandCount, 0.0);
    std::vector<float> out(240);
    int pieces = 0;
    for (size_t offset = 4800; offset + 240 <= noise.size(); offset += 240, ++pieces)
    {
        processBlock(*channel, noise.data() + offset, out.data(), 240, 0.0);
        for (int b = 0; b < VoiceChannel::bandCount; ++b)
            sum[b] += channel->bands[b].pieceLevel;
    }
    for (int b = 0; b < VoiceChannel::bandCount; ++b)
    {
        // Four standard deviations of a mean over `pieces` gamma draws of the band's shape.
        const double shape = channel->filterBank.frameLength * channel->bands[b].design.dofRatio;
        EXPECT_NEAR(sum[b] / pieces, 1.0, 4.0 / std::sqrt(shape * pieces)) << b;
    }
}

TEST(VoiceChannel, EachBandIsUpdatedOncePerFrameWhateverTheBlockSize)
{
    for (double sampleRate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        // Warm up in whole frames until the models carry enough weight that every update, even one on a
        // near-silent single sample, changes them. The noise lies 20 dB above the models' start, so they
        // start over early in the warm-up and need 3 s to carry that weight.
        auto warm = preparedChannel(sampleRate);
        const int frame = warm->filterBank.frameLength;
        feed(*warm, whiteNoise(600 * frame, 0.1, 19), frame, 0.0);
        ASSERT_GT(warm->bands[0].steadyModel.noiseWeightSmooth +
                      warm->bands[0].steadyModel.signalWeightSmooth,
                  1.0 / 11.0);
        ASSERT_EQ(warm->clock.samplesToFrame, frame);
        ASSERT_FALSE(warm->learningComplete);

        for (int block : {1, 3, 7, 32, 100, 441, 512})
        {
            auto channel = std::make_unique<VoiceChannel>(*warm);
            const int frames = 6;
            const auto noise = whiteNoise(frames * frame, 0.1, 10);
            std::vector<int> updates(VoiceChannel::bandCount, 0);
            std::vector<float> out(static_cast<size_t>(frames * frame));
            for (int offset = 0; offset < frames * frame;)
            {
                const int blockEnd = std::min(offset + block, frames * frame);
                while (offset < blockEnd)
                {
                    const int length = std::min(blockEnd - offset, channel->clock.samplesToFrame);
                    AdaptiveNoiseModel before[VoiceChannel::bandCount];
                    for (int b = 0; b < VoiceChannel::bandCount; ++b)
                        before[b] = channel->bands[b].steadyModel;
                    channel->analyze(noise.data() + offset, length, 0.0);
                    synthesizeChannel(*channel, out.data() + offset, length);
                    channel->advanceFrame(length);
                    for (int b = 0; b < VoiceChannel::bandCount; ++b)
                        updates[b] += channel->bands[b].steadyModel.sameBits(before[b]) ? 0 : 1;
                    EXPECT_NEAR(channel->clock.frameFraction,
                                static_cast<double>(frame - channel->clock.samplesToFrame) / frame, 1e-15);
                    offset += length;
                }
            }
            for (int b = 0; b < VoiceChannel::bandCount; ++b)
                ASSERT_EQ(updates[b], frames) << "band " << b << " block " << block << " at " << sampleRate;
            EXPECT_EQ(channel->clock.bandCursor, 0);
        }
    }
}

TEST(VoiceChannel, APieceOfOneSixthOfAFrameUpdatesTenBands)
{
    auto channel = preparedChannel(rate);
    const auto noise = whiteNoise(720, 0.1, 11);
    // Three frames of six pieces. The two opening frames only gather: by a turn in them a band has not
    // yet gathered from a turn of its own, a whole frame.
    for (int piece = 0; piece < 18; ++piece)
    {
        AdaptiveNoiseModel before[VoiceChannel::bandCount];
        for (int b = 0; b < VoiceChannel::bandCount; ++b)
            before[b] = channel->bands[b].steadyModel;
        channel->analyze(noise.data() + 40 * piece, 40, 0.0);
        channel->advanceFrame(40);
        for (int b = 0; b < VoiceChannel::bandCount; ++b)
            EXPECT_EQ(!channel->bands[b].steadyModel.sameBits(before[b]), piece >= 12 && b / 10 == piece - 12)
                << "band " << b << " piece " << piece;
    }
}

TEST(VoiceChannel, TheFirstObservationABandLearnsFromIsItsMeanLevelOverAWholeFrame)
{
    // One-sample pieces expose every band's level sample by sample. When a band's steady model first
    // changes, it must have taken the mean of the levels of the frame just before: not a part of a frame
    // divided by a whole one, as the start of learning would give.
    for (double sampleRate : {48000.0, 44100.0})
    {
        auto channel = preparedChannel(sampleRate);
        const int frame = channel->filterBank.frameLength;
        const auto noise = whiteNoise(4 * frame, 0.01, 23);
        std::vector<std::vector<double>> levels(VoiceChannel::bandCount);
        std::vector<bool> checked(VoiceChannel::bandCount, false);
        float out = 0.0f;
        for (const float& x : noise)
        {
            AdaptiveNoiseModel before[VoiceChannel::bandCount];
            for (int b = 0; b < VoiceChannel::bandCount; ++b)
                before[b] = channel->bands[b].steadyModel;
            processBlock(*channel, &x, &out, 1, 0.0);
            for (int b = 0; b < VoiceChannel::bandCount; ++b)
            {
                levels[b].push_back(channel->bands[b].pieceLevel);
                if (checked[b] || channel->bands[b].steadyModel.sameBits(before[b]))
                    continue;
                checked[b] = true;
                ASSERT_GE(static_cast<int>(levels[b].size()), frame) << "band " << b;
                double mean = 0.0;
                for (auto it = levels[b].end() - frame; it != levels[b].end(); ++it)
                    mean += *it;
                mean /= frame;
                AdaptiveNoiseModel expected = before[b];
                expected.update(mean, false, AdaptiveNoiseModel::steadyRetention, false);
                const AdaptiveNoiseModel& learned = channel->bands[b].steadyModel;
                EXPECT_NEAR(learned.noiseLogMean, expected.noiseLogMean, 1e-9)
                    << "band " << b << " at " << sampleRate;
                EXPECT_NEAR(learned.noiseWeight, expected.noiseWeight, 1e-12) << "band " << b;
            }
        }
        EXPECT_EQ(std::count(checked.begin(), checked.end(), true), VoiceChannel::bandCount);
    }
}

TEST(VoiceChannel, LearnsTheTrueBandPowersWhateverTheBlockSizeAndLevelThenKeepsThem)
{
    // White noise: true normalised power sigma^2 in every band. -50 dBFS lies 10 dB below the models'
    // start, -25 dBFS 15 dB above it, where the noise component has to start over at what it hears.
    struct Case
    {
        double dbfs;
        int block;
        int silence; ///< samples of digital silence in front of the noise
    };
    const double strength = strengthForAmount(100.0);
    for (const Case c :
         {Case{-50, 1, 0}, Case{-50, 32, 0}, Case{-50, 240, 0}, Case{-50, 441, 0}, Case{-25, 1, 0},
          Case{-25, 32, 0}, Case{-25, 441, 0}, Case{-25, 32, 5760}, Case{-25, 441, 5923}})
    {
        SCOPED_TRACE(::testing::Message()
                     << c.dbfs << " dBFS, block " << c.block << ", silence " << c.silence);
        const double sigma = std::pow(10.0, c.dbfs / 20.0);
        auto noise = whiteNoise(4 * 48000, sigma, 12);
        noise.insert(noise.begin(), static_cast<size_t>(c.silence), 0.0f);
        auto channel = preparedChannel(rate);
        std::vector<float> out(noise.size());
        int completedAt = -1, lastCount = 0;
        double learnedAtCompletion = 0.0;
        std::vector<double> learned;
        for (int offset = 0; offset < static_cast<int>(noise.size()); offset += c.block)
        {
            const int count = std::min(c.block, static_cast<int>(noise.size()) - offset);
            processBlock(*channel, noise.data() + offset, out.data() + offset, count, strength);
            if (completedAt < 0 && channel->learningComplete)
            {
                completedAt = offset + count;
                lastCount = count;
                learnedAtCompletion = channel->learnedSeconds;
                for (const auto& band : channel->bands)
                    learned.push_back(band.noiseEstimate);
            }
        }
        ASSERT_GT(completedAt, 0);
        // Completion comes with the first piece that brings the learned seconds to 3.2.
        EXPECT_GE(learnedAtCompletion, 3.2);
        EXPECT_LT(learnedAtCompletion, 3.2 + std::min(lastCount, 240) / rate + 1e-9);
        if (c.block == 240)
        {
            // The summed seconds fall a hair short of 3.2 after 640 frames: one piece more.
            EXPECT_EQ(completedAt, 641 * 240);
        }
        for (int b = 0; b < VoiceChannel::bandCount; ++b)
        {
            EXPECT_NEAR(dB(channel->bands[b].noiseEstimate / (sigma * sigma)), 0.0, 2.0) << "band " << b;
            EXPECT_EQ(channel->bands[b].noiseEstimate, learned[static_cast<size_t>(b)]) << "band " << b;
        }
        // Broadband noise is lowered by at least what a single band's gain gives (about -9 to -12 dB on
        // noise at its estimate); the overlapping sections add to it.
        double in = 0.0, outEnergy = 0.0;
        const int delay = channel->filterBank.lookahead;
        for (size_t k = noise.size() - 24000; k < noise.size(); ++k)
        {
            in += double(noise[k - delay]) * noise[k - delay];
            outEnergy += double(out[k]) * out[k];
        }
        EXPECT_LT(dB(outEnergy / in), -9.0);
    }
}

TEST(VoiceChannel, ResetLearningAdaptsAgainAndGlidesFromTheOldEstimates)
{
    auto channel = preparedChannel(rate);
    const double strength = strengthForAmount(100.0);
    feed(*channel, whiteNoise(4 * 48000, 0.01, 13), 240, strength);
    ASSERT_TRUE(channel->learningComplete);
    const double old = channel->bands[30].noiseEstimate;
    channel->resetLearning();
    EXPECT_FALSE(channel->learningComplete);
    EXPECT_EQ(channel->learnedSeconds, 0.0);
    EXPECT_EQ(channel->blend.blendCountdown, 2400);
    // Half-way through the 50 ms blend the estimate lies between the old value and the reset models' 1e-4 ...
    // Every band took its turn at the frame end with the countdown at 1200 of 2400: half the way.
    feed(*channel, whiteNoise(1200, 0.003, 14), 240, strength);
    EXPECT_EQ(channel->blend.blendCountdown, 1200);
    const VoiceBandState& band = channel->bands[30];
    EXPECT_EQ(band.blendOrigin, old);
    ASSERT_LT(channel->learnedSeconds, 10.0); // the quick model alone rules the estimate
    const double fresh = std::exp(band.quickModel.noiseLogMean + band.quickModel.meanCorrection);
    EXPECT_NEAR(band.noiseEstimate, old + (fresh - old) * 0.5, 1e-12 * old);
    EXPECT_GT(std::abs(fresh - old), 0.1 * old); // the two ends of the glide are far apart
    // ... and after learning again the estimates follow the new, 10 dB weaker noise.
    feed(*channel, whiteNoise(4 * 48000, 0.00316, 15), 240, strength);
    EXPECT_TRUE(channel->learningComplete);
    EXPECT_NEAR(dB(channel->bands[30].noiseEstimate / 1e-5), 0.0, 2.0);
}

TEST(VoiceChannel, BothChannelsMeasureQuietAfterAButterworthHighPassWithItsCornerAt160Hz)
{
    // |H|^2 of b0 (1 - 2/z + 1/z^2) / (1 + a1/z + a2/z^2) on the unit circle.
    const auto power = [](double b0, double a1, double a2, double hz, double sampleRate)
    {
        const std::complex<double> z = std::polar(1.0, 2.0 * std::numbers::pi * hz / sampleRate);
        const std::complex<double> w = 1.0 / z;
        return std::norm(b0 * (1.0 - 2.0 * w + w * w) / (1.0 + a1 * w + a2 * w * w));
    };
    for (double sampleRate : {44100.0, 48000.0, 192000.0})
    {
        auto voice = preparedChannel(sampleRate);
        auto sing = std::make_unique<SingingChannel>();
        ASSERT_TRUE(sing->prepare(sampleRate, false));
        for (const auto [b0, a1, a2] : {std::array{voice->conditioning.energyB0, voice->conditioning.energyA1,
                                                   voice->conditioning.energyA2},
                                        std::array{sing->conditioning.energyB0, sing->conditioning.energyA1,
                                                   sing->conditioning.energyA2}})
        {
            EXPECT_NEAR(power(b0, a1, a2, 160.0, sampleRate), 0.5, 1e-9) << sampleRate;
            // Second order: 12 dB per octave below the corner, flat far above it.
            EXPECT_NEAR(power(b0, a1, a2, 20.0, sampleRate), std::pow(20.0 / 160.0, 4.0), 1e-5) << sampleRate;
            EXPECT_NEAR(power(b0, a1, a2, 8000.0, sampleRate), 1.0, 1e-3) << sampleRate;
        }
    }
}

TEST(VoiceChannel, AllZeroPiecesChangeNothingLearned)
{
    auto channel = preparedChannel(rate);
    const double strength = strengthForAmount(100.0);
    feed(*channel, whiteNoise(48000, 0.01, 16), 240, strength);
    const double learned = channel->learnedSeconds;
    std::vector<AdaptiveNoiseModel> models;
    std::vector<double> estimates;
    for (const auto& band : channel->bands)
    {
        models.push_back(band.steadyModel);
        models.push_back(band.quickModel);
        estimates.push_back(band.noiseEstimate);
    }
    feed(*channel, std::vector<float>(24000, 0.0f), 100, strength);
    EXPECT_EQ(channel->learnedSeconds, learned);
    for (int b = 0; b < VoiceChannel::bandCount; ++b)
    {
        EXPECT_TRUE(channel->bands[b].steadyModel.sameBits(models[2 * b])) << b;
        EXPECT_TRUE(channel->bands[b].quickModel.sameBits(models[2 * b + 1])) << b;
        EXPECT_EQ(channel->bands[b].noiseEstimate, estimates[static_cast<size_t>(b)]) << b;
        EXPECT_EQ(channel->bands[b].pieceLevel, 0.0) << b;
    }
}

TEST(VoiceChannel, NonFiniteInputSamplesActAsZero)
{
    auto dirty = preparedChannel(rate), clean = preparedChannel(rate);
    auto noise = whiteNoise(2 * 48000, 0.02, 17);
    auto zeroed = noise;
    for (size_t k = 100; k < noise.size(); k += 997)
    {
        const float bad[] = {NAN, INFINITY, -INFINITY};
        noise[k] = bad[(k / 997) % 3];
        zeroed[k] = 0.0f;
    }
    std::vector<float> outDirty(noise.size()), outClean(noise.size());
    const double strength = strengthForAmount(80.0);
    const int n = static_cast<int>(noise.size());
    for (int offset = 0; offset < n; offset += 256)
    {
        processBlock(*dirty, noise.data() + offset, outDirty.data() + offset, std::min(256, n - offset),
                     strength);
        processBlock(*clean, zeroed.data() + offset, outClean.data() + offset, std::min(256, n - offset),
                     strength);
    }
    ASSERT_EQ(outDirty, outClean);
    for (int b = 0; b < VoiceChannel::bandCount; ++b)
    {
        EXPECT_TRUE(std::isfinite(dirty->bands[b].noiseEstimate)) << b;
        EXPECT_EQ(dirty->bands[b].noiseEstimate, clean->bands[b].noiseEstimate) << b;
        EXPECT_TRUE(dirty->bands[b].steadyModel.sameBits(clean->bands[b].steadyModel)) << b;
    }
}

TEST(VoiceChannel, ScalarAndVectorAnalysisGiveTheSameGains)
{
    if (!cpu::detected().avx)
        GTEST_SKIP() << "the processor has no AVX";
    for (const cpu::Level level : vectorLevels())
    {
        auto scalar = preparedChannel(rate), vector = preparedChannel(rate);
        scalar->setVectorLevel(cpu::Level::scalar);
        vector->setVectorLevel(level);
        const auto noise = whiteNoise(2 * 48000, 0.01, 18);
        const double strength = strengthForAmount(100.0);
        std::vector<float> outScalar(240), outVector(240);
        for (size_t offset = 0; offset + 240 <= noise.size(); offset += 240)
        {
            processBlock(*scalar, noise.data() + offset, outScalar.data(), 240, strength);
            processBlock(*vector, noise.data() + offset, outVector.data(), 240, strength);
            for (int b = 0; b < VoiceChannel::bandCount; ++b)
                for (int k = 0; k < 240; ++k)
                    ASSERT_EQ(scalar->gain(b, k), vector->gain(b, k)) << static_cast<int>(level) << " " << b;
            ASSERT_EQ(outScalar, outVector);
        }
        for (int b = 0; b < VoiceChannel::bandCount; ++b)
            EXPECT_EQ(scalar->bands[b].noiseEstimate, vector->bands[b].noiseEstimate);
        // The gains really varied: the comparison was not between constant buffers.
        EXPECT_LT(scalar->bands[20].lastGain, 0.9);
    }
}

TEST(VoiceChannel, ScalarAndVectorAnalysisAgreeExactlyOverPiecesOfEveryLengthAndAStrengthRamp)
{
    if (!cpu::detected().avx)
        GTEST_SKIP() << "the processor has no AVX";
    for (const cpu::Level level : vectorLevels())
    {
        auto scalar = preparedChannel(rate), vector = preparedChannel(rate);
        scalar->setVectorLevel(cpu::Level::scalar);
        vector->setVectorLevel(level);
        const auto noise = whiteNoise(48000, 0.02, 19);
        std::vector<float> outScalar(240), outVector(240);
        size_t offset = 0;
        // Piece lengths that split frames unevenly; the strength changes twice, so gains glide.
        for (int round = 0; offset + 240 <= noise.size(); ++round)
        {
            const int count = std::array{240, 1, 7, 100, 32, 239}[round % 6];
            const double strength = strengthForAmount(round < 60 ? 100.0 : round < 120 ? 30.0 : 70.0);
            processBlock(*scalar, noise.data() + offset, outScalar.data(), count, strength);
            processBlock(*vector, noise.data() + offset, outVector.data(), count, strength);
            offset += count;
            for (int b = 0; b < VoiceChannel::bandCount; ++b)
            {
                ASSERT_EQ(scalar->levelState[b], vector->levelState[b]) << round << " band " << b;
                ASSERT_EQ(scalar->gainState[b], vector->gainState[b]) << round << " band " << b;
                ASSERT_EQ(scalar->bands[b].observation, vector->bands[b].observation) << round << " " << b;
                ASSERT_EQ(scalar->bands[b].synthState1, vector->bands[b].synthState1) << round << " " << b;
                ASSERT_EQ(scalar->bands[b].synthState2, vector->bands[b].synthState2) << round << " " << b;
            }
            for (int j = 0; j < VoiceFilterBank::resonatorCount; ++j)
            {
                ASSERT_EQ(scalar->analysis.resonatorRe[j], vector->analysis.resonatorRe[j])
                    << round << " resonator " << j;
                ASSERT_EQ(scalar->analysis.resonatorIm[j], vector->analysis.resonatorIm[j])
                    << round << " resonator " << j;
            }
            for (int k = 0; k < count; ++k)
                ASSERT_EQ(outScalar[k], outVector[k]) << round << " sample " << k;
        }
        // The gains really moved.
        EXPECT_LT(vector->bands[20].lastGain, 0.95);
    }
}
