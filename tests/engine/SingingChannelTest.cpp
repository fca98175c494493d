/*
 * Drives a single channel of the singing denoiser directly, piece by piece, and checks its audio,
 * learned noise estimates, gains and internal state. A channel must be prepared for a sample rate
 * first; after that each piece goes through process and then advanceFrame with the same length,
 * and may not run past the end of the current frame. The helpers keep to that order and supply
 * repeatable noise. Many tests run two channels side by side, or compare one with an earlier copy
 * of itself, and demand equal bits. Others compare the channel with formulas worked out here
 * independently.
 */
#include "engine/SingingChannel.h"
#include "engine/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using velsa::SingingChannel;
constexpr int numBands = SingingChannel::bandCount;

// A failed prepare is reported but the channel is still returned, because the ASSERT macros can
// only be used in functions that return void.
std::unique_ptr<SingingChannel> preparedChannel(double rate)
{
    auto channel = std::make_unique<SingingChannel>();
    EXPECT_TRUE(channel->prepare(rate, false));
    return channel;
}

// Cuts a block into pieces at frame boundaries, as the engine does.
void feed(SingingChannel& channel, float* data, int n, double strength, int maxPiece = 1 << 30)
{
    // samplesToFrame is read again for each piece because advanceFrame moves it. With a 240-sample
    // frame, 100 samples in, the next piece is at most 140 long; a maxPiece of 512 then never
    // takes effect.
    for (int offset = 0; offset < n;)
    {
        const int length = std::min({n - offset, channel.clock.samplesToFrame, maxPiece});
        // The audio is overwritten in place, so a caller that still needs its input has to pass a
        // copy.
        channel.process(data + offset, length, strength);
        channel.advanceFrame(length);
        offset += length;
    }
}

std::vector<float> whiteNoise(int n, double rms, unsigned seed)
{
    // The generator is local and seeded by the caller, so equal arguments give identical noise.
    // Tests rely on this to feed two channels the same input.
    std::mt19937 rng(seed);
    std::normal_distribution<double> dist(0.0, rms);
    std::vector<float> x((size_t)n);
    for (auto& v : x)
        v = (float)dist(rng);
    return x;
}

// Maps the 0 to 100 amount to the strength that process takes: 0 gives 0, 50 gives about 0.134 and
// 100 gives about 0.250. The fourth power of 1 - s is then a gain of -amount / 10 dB, so -10 dB at
// 100.
double strengthFor(double amount)
{
    return 1.0 - std::pow(10.0, -amount / 800.0);
}

// Takes the raw bytes of the whole object, so a comparison also covers fields that no test names.
std::vector<unsigned char> bytesOf(const SingingChannel& c)
{
    std::vector<unsigned char> bytes(sizeof c);
    std::memcpy(bytes.data(), &c, sizeof c);
    return bytes;
}
} // namespace

TEST(SingingChannel, PrepareRefusesWhatTheBankRefusesAndLeavesTheChannelZero)
{
    auto channel = std::make_unique<SingingChannel>();
    // Just under the lowest accepted rate. The refusal must leave no half-written setup behind,
    // and the same object must still accept a valid rate afterwards.
    EXPECT_FALSE(channel->prepare(37999.9, false));
    const std::vector<unsigned char> zero(sizeof(SingingChannel), 0);
    EXPECT_EQ(bytesOf(*channel), zero);
    EXPECT_TRUE(channel->prepare(38000.0, false));
    EXPECT_EQ(channel->filterBank.lookahead, 12);
    // One 5 ms frame at this rate: 38000 x 0.005 = 190 samples.
    EXPECT_EQ(channel->clock.samplesToFrame, 190);
}

TEST(SingingChannel, AtStrengthZeroTheOutputIsTheInputDelayedByTheLookaheadExactly)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        auto channel = preparedChannel(rate);
        const int lookahead = channel->filterBank.lookahead;
        // The cast applies to rate alone, then the integer is halved: half a second, 22050 samples
        // at 44100 Hz.
        const int n = (int)rate / 2;
        const auto input = whiteNoise(n, 0.3, 11);
        auto output = input;
        std::mt19937 rng(5);
        for (int offset = 0; offset < n;)
        {
            // Blocks of 1 to 700 samples, which feed cuts again at frame ends, so the delay has to
            // hold across irregular piece lengths.
            const int block = std::min(n - offset, 1 + (int)(rng() % 700));
            feed(*channel, output.data() + offset, block, 0.0);
            offset += block;
        }
        // Exact equality is intended: at strength zero the bands may not add even a rounding
        // error. The first lookahead samples come out as zeros because nothing has arrived yet to
        // fill them.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(output[(size_t)i], i < lookahead ? 0.0f : input[(size_t)(i - lookahead)])
                << rate << " " << i;
    }
}

// On silence the envelope falls to -1 and the curve gives its noise-only value ((1 - s) - m)^4, with
// m = min((1 - 0.75 pb)(1 - s) k cap, 0.95 s (1 - r) / r), r = 0.1 pb + 0.15, k = 1 - 10^(-115 (a/100 +
// 1)/800).
TEST(SingingChannel, SilenceSettlesEachBandAtTheNoiseOnlyGainOfItsCurve)
{
    // The amounts reach both sides of the two limits in m. With pb = 0 the second term of the min
    // is the smaller at 1 and 10, the first at 50 and 100; cap is below one only at amount 1.
    for (double amount : {1.0, 10.0, 50.0, 100.0})
    {
        auto channel = preparedChannel(48000.0);
        const double s = strengthFor(amount);
        std::vector<float> block(48000 * 6, 0.0f); // long against the slowest release (0.35 s)
        feed(*channel, block.data(), (int)block.size(), s);
        for (int j = 0; j < numBands; ++j)
        {
            const double pb = channel->bands[j].design.presenceBlend;
            const double r = 0.1 * pb + 0.15;
            const double k = 1.0 - std::pow(10.0, -115.0 * (amount / 100.0 + 1.0) / 800.0);
            const double cap = std::min(1.0, amount / 10.0);
            const double m = std::min((1.0 - 0.75 * pb) * (1.0 - s) * k * cap, 0.95 * s * (1.0 - r) / r);
            // At amount 100 with pb = 0: s = 0.250, k = 0.484, m = 0.363, so the gain is 0.387^4 =
            // 0.022, about -33 dB.
            const double expected = std::pow((1.0 - s) - m, 4.0);
            EXPECT_NEAR(channel->bands[j].lastGain, expected, 1e-6 * expected) << amount << " band " << j;
        }
    }
}

TEST(SingingChannel, AStrengthChangeRampsLinearlyOverFiveMilliseconds)
{
    struct Case
    {
        double rate;
        int ramp;
    };
    // The ramp length is 5 ms cut down to whole samples: 44100 x 0.005 = 220.5 becomes 220.
    for (const Case c : {Case{48000.0, 240}, Case{44100.0, 220}})
    {
        auto channel = preparedChannel(c.rate);
        float sample = 0.0f;
        channel->process(&sample, 1, 0.1); // the first piece only adopts the strength
        EXPECT_EQ(channel->ramp.strength, 0.1);
        const double target = strengthFor(100.0);
        // Runs ten samples past the ramp, so that an overshoot or a continued drift would show.
        for (int n = 1; n <= c.ramp + 10; ++n)
        {
            channel->process(&sample, 1, target);
            const double expected = 0.1 + (target - 0.1) * std::min(n, c.ramp) / c.ramp;
            ASSERT_NEAR(channel->ramp.strength, expected, 1e-13) << c.rate << " sample " << n;
        }
        // Rounding is tolerated on the way, but the ramp must land on the target itself, without a
        // leftover difference.
        EXPECT_EQ(channel->ramp.strength, target);
        // Halfway down, a new change restarts the ramp from the strength reached.
        for (int n = 0; n < c.ramp / 2; ++n)
            channel->process(&sample, 1, 0.0);
        const double reached = channel->ramp.strength;
        // After half the steps down to zero, half the target remains; the tolerance is one step of
        // the ramp.
        EXPECT_NEAR(reached, target / 2.0, target / c.ramp);
        channel->process(&sample, 1, 0.2);
        // The first step is a full ramp's share of the new distance. Carrying on with the samples
        // left of the old ramp would give a step about twice as large.
        EXPECT_NEAR(channel->ramp.strength, reached + (0.2 - reached) / c.ramp, 1e-13);
    }
}

TEST(SingingChannel, NonFiniteSamplesAreProcessedAsZeroWithoutPoisoningTheState)
{
    auto channel = preparedChannel(48000.0);
    auto reference = preparedChannel(48000.0);
    auto input = whiteNoise(48000, 0.05, 3), clean = input;
    const float inf = std::numeric_limits<float>::infinity();
    for (int i : {17, 4000, 4001, 30000})
    {
        // Indices 17 and 4001 become NaN, 4000 plus infinity and 30000 minus infinity. Two of them
        // are neighbours, and 30000 is the first sample of a frame (125 x 240).
        input[(size_t)i] = i % 2 ? std::nanf("") : (i == 4000 ? inf : -inf);
        clean[(size_t)i] = 0.0f;
    }
    feed(*channel, input.data(), 48000, strengthFor(100.0), 512);
    feed(*reference, clean.data(), 48000, strengthFor(100.0), 512);
    // Compares bits rather than values, so even the sign of a zero must agree.
    EXPECT_EQ(std::memcmp(input.data(), clean.data(), input.size() * sizeof(float)), 0);
    for (int j = 0; j < numBands; ++j)
    {
        EXPECT_TRUE(channel->bands[j].steadyModel.sameBits(reference->bands[j].steadyModel)) << j;
        EXPECT_EQ(channel->bands[j].noiseEstimate, reference->bands[j].noiseEstimate) << j;
        EXPECT_EQ(channel->gainEnvelope[j], reference->gainEnvelope[j]) << j;
    }
    // Whatever state the bad samples reached shows in what follows: it must match sample for sample.
    auto more = whiteNoise(24000, 0.05, 4), moreReference = more;
    feed(*channel, more.data(), 24000, strengthFor(100.0), 512);
    feed(*reference, moreReference.data(), 24000, strengthFor(100.0), 512);
    EXPECT_EQ(std::memcmp(more.data(), moreReference.data(), more.size() * sizeof(float)), 0);
}

TEST(SingingChannel, AnAllZeroPieceLearnsNothingAndZeroesThePieceLevels)
{
    auto channel = preparedChannel(48000.0);
    auto noise = whiteNoise(12000, 0.05, 9);
    feed(*channel, noise.data(), 12000, strengthFor(50.0));
    // 12000 samples are exactly 50 frames, so these 100 stop 140 short of the next frame end. The
    // 100 zeros below then fit into the same frame and arrive as one piece.
    feed(*channel, noise.data(), 100, strengthFor(50.0)); // leaves the frame in the middle
    // Without a level above zero here, the zero expected after the silent piece would prove
    // nothing.
    ASSERT_GT(channel->bands[0].pieceLevel, 0.0);
    const auto saved = std::make_unique<SingingChannel>(*channel);
    const SingingChannel& before = *saved;
    std::vector<float> zeros(100, 0.0f);
    feed(*channel, zeros.data(), 100, strengthFor(50.0));
    EXPECT_EQ(channel->learnedSeconds, before.learnedSeconds);
    EXPECT_EQ(channel->blend.blendCountdown, before.blend.blendCountdown);
    for (int j = 0; j < numBands; ++j)
    {
        EXPECT_TRUE(channel->bands[j].steadyModel.sameBits(before.bands[j].steadyModel)) << j;
        EXPECT_TRUE(channel->bands[j].quickModel.sameBits(before.bands[j].quickModel)) << j;
        EXPECT_EQ(channel->bands[j].noiseEstimate, before.bands[j].noiseEstimate) << j;
        EXPECT_EQ(channel->bands[j].pieceLevel, 0.0) << j;
    }
}

// 640 frame-long pieces sum to a hair under 3.2 s, so learning completes with the 641st.
TEST(SingingChannel, LearningEndsOnePieceAfterThreePointTwoSecondsAndRestartsOnReset)
{
    auto channel = preparedChannel(48000.0);
    const double s = strengthFor(100.0);
    // Enough for two separate learning runs of 641 frames each. They use different parts because
    // feed overwrites what it processes. The noise power of 1e-6 lies far above the 1e-9 limit for
    // quiet input.
    auto noise = whiteNoise(1282 * 240, 0.001, 21);
    float* data = noise.data();
    feed(*channel, data, 640 * 240, s);
    EXPECT_FALSE(channel->learningComplete);
    EXPECT_NEAR(channel->learnedSeconds, 3.2, 1e-12);
    feed(*channel, data + 640 * 240, 240, s);
    EXPECT_TRUE(channel->learningComplete);

    std::vector<double> learned;
    for (const auto& band : channel->bands)
        learned.push_back(band.noiseEstimate);
    // Ten times the amplitude, 20 dB up: estimates that were still adapting would move clearly,
    // while finished ones must stay bit for bit the same.
    auto louder = whiteNoise(48000, 0.01, 22);
    feed(*channel, louder.data(), 48000, s, 512);
    for (int j = 0; j < numBands; ++j)
        EXPECT_EQ(channel->bands[j].noiseEstimate, learned[(size_t)j]) << j;
    EXPECT_TRUE(channel->learningComplete);

    // Quiet input (high-passed energy below 1e-9) counts no learned time but runs the 50 ms blend.
    std::vector<float> quiet(48000, 1e-6f);
    // feed works in place, so settling uses a copy and keeps the quiet input unprocessed for the
    // run after the reset. Without settling, energy left over from the louder noise could count as
    // learned time.
    auto settle = quiet;
    feed(*channel, settle.data(), 48000, s, 512); // lets the energy filter settle on the quiet input
    channel->resetLearning();
    EXPECT_FALSE(channel->learningComplete);
    EXPECT_EQ(channel->learnedSeconds, 0.0);
    // 50 ms at 48000 Hz. The one second of quiet input that follows is far longer, so the
    // countdown must reach zero.
    EXPECT_EQ(channel->blend.blendCountdown, 2400);
    feed(*channel, quiet.data(), 48000, s, 512);
    EXPECT_EQ(channel->learnedSeconds, 0.0);
    EXPECT_EQ(channel->blend.blendCountdown, 0);
    EXPECT_FALSE(channel->learningComplete);
    // The reset must have cleared the learned time fully: again 640 pieces are not enough and the
    // 641st completes learning.
    feed(*channel, data + 641 * 240, 640 * 240, s);
    EXPECT_FALSE(channel->learningComplete);
    feed(*channel, data + 1281 * 240, 240, s);
    EXPECT_TRUE(channel->learningComplete);
}

// True band noise power: sigma^2 x powerNorm x the band's mean power gain over the whole circle.
TEST(SingingChannel, LearnsBandEstimatesNearTheTrueNoisePowerAndLowersSteadyNoise)
{
    const double rms = 0.001;
    auto channel = preparedChannel(48000.0);
    const int n = 48000 * 5;
    const auto input = whiteNoise(n, rms, 31);
    auto output = input;
    feed(*channel, output.data(), n, strengthFor(100.0), 512);
    ASSERT_TRUE(channel->learningComplete);

    const auto& bank = channel->filterBank;
    for (int j = 0; j < numBands; j += 3)
    {
        const auto& d = bank.bandDesigns[j];
        // Averages the power response at evenly spaced angles from -pi to pi. The half-step offset
        // places each point in the middle of its interval.
        constexpr int points = 100000;
        double mean = 0.0;
        for (int i = 0; i < points; ++i)
        {
            const std::complex<double> z =
                std::polar(1.0, std::numbers::pi * (2.0 * (i + 0.5) / points - 1.0));
            // The band's response as three partial fractions over neighbouring poles, so adjacent
            // bands share poles. The terms have the form 1 / (z + p), which puts each resonance at
            // z = -p. The factor 1 - 1 / z^2 in the next statement removes DC and the Nyquist
            // frequency.
            const auto t = z * (d.weightPrev / (z + bank.poles[j]) + 1.0 / (z + bank.poles[j + 1]) +
                                d.weightNext / (z + bank.poles[j + 2]));
            mean += std::norm((1.0 - 1.0 / (z * z)) * t) / points;
        }
        const double truthDb = 10.0 * std::log10(d.powerNorm * mean * rms * rms);
        const double estimateDb = 10.0 * std::log10(channel->bands[j].noiseEstimate);
        // The bounds are lopsided: an estimate may sit up to 4 dB below the true power but only 1
        // dB above it.
        EXPECT_LT(estimateDb, truthDb + 1.0) << j;
        EXPECT_GT(estimateDb, truthDb - 4.0) << j;
    }

    const int lookahead = bank.lookahead;
    double in = 0.0, out = 0.0;
    // Measures only the last second, after learning has ended at about 3.2 s. The output is read
    // lookahead samples later, so both sums cover the same stretch of signal.
    for (int i = 4 * 48000; i + lookahead < n; ++i)
    {
        in += (double)input[(size_t)i] * input[(size_t)i];
        out += (double)output[(size_t)(i + lookahead)] * output[(size_t)(i + lookahead)];
    }
    EXPECT_LT(10.0 * std::log10(out / in), -10.0);
}

// Each band's models learn exactly once per 5 ms frame, whatever the piece lengths, once the two opening
// frames have given every band a whole frame to learn from.
TEST(SingingChannel, EveryBandLearnsExactlyOncePerFrameWhateverThePieceLength)
{
    struct Case
    {
        double rate;
        int piece;
    };
    // The piece lengths mostly do not divide a frame. At 96000 Hz a frame has 480 samples, so
    // pieces of 441 alternate with remainders of 39.
    for (const Case c : {Case{48000.0, 32}, Case{48000.0, 1}, Case{44100.0, 3}, Case{44100.0, 7},
                         Case{44100.0, 100}, Case{96000.0, 441}, Case{192000.0, 17}})
    {
        auto channel = preparedChannel(c.rate);
        const int frames = 12;
        const int n = frames * channel->filterBank.frameLength;
        auto input = whiteNoise(n, 0.01, 41);
        int updates[numBands]{};
        velsa::AdaptiveNoiseModel previous[numBands];
        for (int j = 0; j < numBands; ++j)
            previous[j] = channel->bands[j].steadyModel;
        for (int offset = 0; offset < n;)
        {
            // The same limit as in feed, so each call below processes exactly one piece. Several
            // pieces per call could hide a second update, since the check afterwards sees only
            // that the model changed.
            const int length = std::min({n - offset, channel->clock.samplesToFrame, c.piece});
            feed(*channel, input.data() + offset, length, 0.1);
            offset += length;
            for (int j = 0; j < numBands; ++j)
                if (!channel->bands[j].steadyModel.sameBits(previous[j]))
                {
                    ++updates[j];
                    previous[j] = channel->bands[j].steadyModel;
                }
        }
        // 12 frames less the two opening ones leave 10 updates for each band.
        for (int j = 0; j < numBands; ++j)
            EXPECT_EQ(updates[j], frames - 2) << c.rate << " Hz, pieces of " << c.piece << ", band " << j;
    }
}

TEST(SingingChannel, VectorAndScalarAnalysisGiveTheSameResult)
{
    if (!velsa::cpu::detected().avx)
        GTEST_SKIP() << "no AVX on this processor";
    const int highest = static_cast<int>(velsa::cpu::detected().level());
    velsa::cpu::forceScalar(true);
    auto scalar = preparedChannel(48000.0);
    // The channel picks its level in prepare, so lifting the override now must leave it on the
    // scalar path, which the next line confirms.
    velsa::cpu::forceScalar(false);
    ASSERT_EQ(scalar->vectorLevel, velsa::cpu::Level::scalar);
    auto a = whiteNoise(48000 * 4, 0.003, 51);
    feed(*scalar, a.data(), (int)a.size(), strengthFor(100.0), 512);
    for (int level = static_cast<int>(velsa::cpu::Level::avx); level <= highest; ++level)
    {
        velsa::cpu::forceLevel(static_cast<velsa::cpu::Level>(level));
        auto vector = preparedChannel(48000.0);
        // The override also affects channels prepared later, so it is lifted before the assertion
        // below can leave the test early.
        velsa::cpu::forceLevel(velsa::cpu::Level::avx512);
        // Guards against a vacuous pass: a channel that had fallen back to another level would not
        // test this one.
        ASSERT_EQ(static_cast<int>(vector->vectorLevel), level);
        auto b = whiteNoise(48000 * 4, 0.003, 51);
        feed(*vector, b.data(), (int)b.size(), strengthFor(100.0), 512);
        ASSERT_EQ(a, b) << level;
        for (int j = 0; j < numBands; ++j)
        {
            EXPECT_EQ(scalar->bands[j].noiseEstimate, vector->bands[j].noiseEstimate) << j;
            EXPECT_EQ(scalar->gainEnvelope[j], vector->gainEnvelope[j]) << j;
        }
    }
}

// Whether the host delivers one sample or a whole frame at a time, each observation is a frame's mean power.
TEST(SingingChannel, LearnedEstimatesDoNotDependOnThePieceLength)
{
    // Two seconds stay below the 3.2 s learning time, so the estimates are compared while still
    // adapting.
    const auto input = whiteNoise(48000 * 2, 0.002, 61);
    std::vector<std::vector<double>> estimates;
    // The frame-long run comes first because the others are measured against it as estimates[0].
    for (int piece : {240, 1, 7, 32, 100})
    {
        auto channel = preparedChannel(48000.0);
        auto data = input;
        feed(*channel, data.data(), (int)data.size(), strengthFor(100.0), piece);
        std::vector<double> e;
        for (const auto& band : channel->bands)
            e.push_back(band.noiseEstimate);
        estimates.push_back(e);
    }
    // A piece that straddles a band's turn is split by its mean power, so runs differ a little (up to about
    // 0.7 dB in the mean against frame-long pieces); summing instead of averaging one-sample pieces would put
    // the estimates 10 log10(240) = 24 dB off.
    for (size_t k = 1; k < estimates.size(); ++k)
    {
        double meanDb = 0.0;
        for (int j = 0; j < numBands; ++j)
        {
            const double db = 10.0 * std::log10(estimates[k][(size_t)j] / estimates[0][(size_t)j]);
            EXPECT_NEAR(db, 0.0, 2.0) << "run " << k << " band " << j;
            meanDb += db / numBands;
        }
        // The mean has a tighter limit than single bands: a shift common to all bands, say 1.5 dB,
        // would pass each band's check but fail here.
        EXPECT_NEAR(meanDb, 0.0, 1.0) << "run " << k;
    }
}
