/*
 * Drives one denoising engine through its three modes and compares the result with reference
 * engines, closed formulas or the delayed input. Most tests follow one pattern: prepare an engine,
 * feed it repeatable noise in blocks that it overwrites in place, then read its output and its
 * internal fields. Engines keep state from block to block, so a reference has to receive the same
 * earlier audio, in the same pieces and with the same resets, before its samples can be compared.
 * The tests that change mode rely on the fade taking about 5 ms, which is 240 steps at 48 kHz.
 */
#include "engine/MainDenoiser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using velsa::MainDenoiser;
// These are the numbers passed to process as the mode. Their order matters to the clamping test,
// where values below 0 end at talk and values above 2 end at balance.
constexpr int talk = 0, sing = 1, balance = 2;

// Checks with EXPECT because the ASSERT macros return without a value and so can't be used in a
// function that returns one. A refused set-up is therefore reported, but the test goes on with the
// engine.
std::unique_ptr<MainDenoiser> preparedEngine(double rate, int maxBlock = 512)
{
    auto engine = std::make_unique<MainDenoiser>();
    EXPECT_TRUE(engine->prepare(rate, maxBlock));
    return engine;
}

// The generator is seeded on each call, so the same arguments repeat the same samples, while
// different seeds give the left and right channels unrelated noise.
std::vector<float> noise(int n, double rms, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> dist(0.0, rms);
    std::vector<float> x((size_t)n);
    for (auto& v : x)
        v = (float)dist(rng);
    return x;
}

// Processes n samples in place, so callers that need the dry signal must copy it first. The last
// block is shortened when n is not a multiple of block: 24000 samples in blocks of 128 end with
// one of 64.
void runMono(MainDenoiser& engine, float* data, int n, float amount, int mode, int block)
{
    for (int offset = 0; offset < n; offset += block)
    {
        float* channels[] = {data + offset};
        engine.process(channels, 1, std::min(block, n - offset), amount, mode);
    }
}
} // namespace

// The refused rates lie 1 Hz outside the range: 38000 and 192000 are accepted in the cross-fade
// test below.
TEST(MainDenoiser, RefusedSetUpsAndEmptyBlocksLeaveTheAudioAlone)
{
    MainDenoiser engine;
    float sample = 0.5f;
    float* channels[] = {&sample};
    engine.process(channels, 1, 1, 50.0f, talk); // never prepared
    EXPECT_FALSE(engine.prepare(37999.0, 512));
    EXPECT_FALSE(engine.prepare(192001.0, 512));
    for (int mode : {talk, sing, balance})
        engine.process(channels, 1, 1, 50.0f, mode); // a refused set-up leaves the audio alone
    EXPECT_EQ(sample, 0.5f);
    ASSERT_TRUE(engine.prepare(48000.0, 512));
    // A block of no samples must not count as the first block, even on a prepared engine, so the
    // mode switch stays unstarted.
    engine.process(channels, 1, 0, 50.0f, sing);
    EXPECT_FALSE(engine.modeSwitch.started);
    EXPECT_EQ(sample, 0.5f);
}

// Reads the fields before any prepare call. A fadingMode of -1 means that no fade is running; 0
// could not serve for that, since it is a real mode.
TEST(MainDenoiser, AnUnpreparedEngineHoldsNoChannelsAndReadsAsSetUpFor48kHzWith256SampleBlocks)
{
    const auto engine = std::make_unique<MainDenoiser>();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(!engine->talkChannels[i] && !engine->balanceChannels[i] && !engine->singChannels[i]);
    EXPECT_EQ(engine->singPeriod, 256);
    EXPECT_EQ(engine->equalizer.sampleRate, 48000.0);
    EXPECT_EQ(engine->equalizer.rampLength, 240); // 5 ms at 48 kHz
    EXPECT_EQ(engine->equalizer.mixCurrent, 0.0);
    EXPECT_EQ(engine->modeSwitch.fadingMode, -1);
    EXPECT_EQ(engine->modeSwitch.activeMode, 0);
    EXPECT_EQ(engine->modeSwitch.targetMode, 0);
    EXPECT_EQ(engine->singPhase, 0);
    EXPECT_EQ(engine->modeSwitch.fadePosition, 0.0);
    EXPECT_EQ(engine->modeSwitch.fadeStep, 0.0);
    EXPECT_FALSE(engine->modeSwitch.started);
}

// The value 3 tells clamping from wrapping: modulo 3 it would become talk, but balance is
// expected. Both engines do the same arithmetic on the same blocks, so the outputs can be compared
// for exact equality.
TEST(MainDenoiser, ModeNumbersOutsideZeroToTwoClampToTalkOrBalance)
{
    const auto input = noise(4800, 0.05, 1);
    struct Case
    {
        int requested, used;
    };
    for (const Case c : {Case{-1, talk}, Case{-100, talk}, Case{5, balance}, Case{3, balance}})
    {
        auto engine = preparedEngine(48000.0);
        auto reference = preparedEngine(48000.0);
        auto out = input, expected = input;
        runMono(*engine, out.data(), 4800, 80.0f, c.requested, 480);
        runMono(*reference, expected.data(), 4800, 80.0f, c.used, 480);
        EXPECT_EQ(engine->modeSwitch.activeMode, c.used) << c.requested;
        EXPECT_EQ(out, expected) << c.requested;
    }
}

// The strength is 1 - 10^(-amount / 800). Amount 100 gives 1 - 10^-0.125, about 0.25, and 250 has
// to give the same value.
TEST(MainDenoiser, StrengthIsTheMappedAmountClampedAtOneHundred)
{
    for (float amount : {1.0f, 50.0f, 100.0f, 250.0f})
    {
        auto engine = preparedEngine(48000.0);
        auto input = noise(4800, 0.05, 2);
        runMono(*engine, input.data(), 4800, amount, sing, 480);
        const double expected = 1.0 - std::pow(10.0, -std::min(amount, 100.0f) / 800.0);
        EXPECT_NEAR(engine->singChannels[0]->ramp.strength, expected, 1e-15) << amount;
    }
    // Pins the formula's value at amount 100 without the engine, as a check on the expected values
    // used above.
    EXPECT_NEAR(1.0 - std::pow(10.0, -0.125), 0.2501057906675441, 1e-16);
}

// 1/rate accumulated in double falls a hair short of 1 at most rates, so the fade takes one sample more.
TEST(MainDenoiser, ACrossFadeLastsUntilTheAccumulatedStepsReachOne)
{
    struct Case
    {
        double rate;
        int samples;
    };
    // 5 ms is 190, 240, 480 and 960 samples at 38, 48, 96 and 192 kHz. The steps reach 1 exactly
    // on time at 38 and 192 kHz, while 48 and 96 kHz need the extra sample.
    for (const Case c : {Case{38000.0, 190}, Case{44100.0, 222}, Case{48000.0, 241}, Case{96000.0, 481},
                         Case{192000.0, 960}})
    {
        auto engine = preparedEngine(c.rate);
        auto input = noise(2000, 0.05, 3);
        runMono(*engine, input.data(), 1000, 60.0f, talk, 250);
        int length = 0;
        float* channels[] = {input.data() + 1000};
        // Blocks of one sample make the number of calls equal the fade length. The test comes
        // after the call because fadingMode is already -1 before the switch begins, so a leading
        // test would count nothing.
        do
        {
            engine->process(channels, 1, 1, 60.0f, sing);
            ++channels[0];
            ++length;
            // Also keeps the pointer inside the input, which has 1000 samples left after the Talk
            // part.
            ASSERT_LT(length, 1000);
        } while (engine->modeSwitch.fadingMode != -1);
        EXPECT_EQ(length, c.samples) << c.rate;
        EXPECT_EQ(engine->modeSwitch.activeMode, sing);
        EXPECT_EQ(engine->modeSwitch.fadePosition, 0.0);
    }
}

// The heard signal is new x w + old x (1 - w) with w = (n + 1) / 240 at 48 kHz; once w reaches 1 the rest of
// the block comes from the new mode alone. The outgoing mode's reference is an engine that never switches;
// the incoming one an engine whose idle objects get the same resets and run the same pieces.
TEST(MainDenoiser, AModeChangeCrossFadesLinearlyAcrossShortBlocks)
{
    // The three changes use each mode once as the outgoing and once as the incoming one.
    struct Case
    {
        int from, to;
    };
    for (const Case c : {Case{talk, sing}, Case{sing, balance}, Case{balance, talk}})
    {
        const float amount = 100.0f;
        // Eight blocks of 40 are 320 samples, so the 241 samples of the fade are followed by 79 of
        // the new mode alone.
        const int before = 4800, block = 40;
        auto input = noise(before + 8 * block, 0.1, 4);
        auto engine = preparedEngine(48000.0), outgoing = preparedEngine(48000.0),
             incoming = preparedEngine(48000.0);
        auto out = input, old = input, fresh = input;
        runMono(*engine, out.data(), before, amount, c.from, 480);
        runMono(*outgoing, old.data(), before, amount, c.from, 480);
        runMono(*outgoing, old.data() + before, 8 * block, amount, c.from, block);

        // The incoming objects were idle so far: reset them as the switch does and run the same pieces.
        for (int i = 0; i < 2; ++i)
        {
            if (c.to == sing)
                incoming->singChannels[i]->resetLearning();
            else
                (c.to == talk ? incoming->talkChannels : incoming->balanceChannels)[i]->resetLearning();
        }
        incoming->resetModeSignal(c.to);
        int offset = before;
        // The engine's seventh block is cut where the fade ends: six blocks make 240 samples, one
        // more completes the fade, and the other 39 come from the new mode. The reference must be
        // cut at the same place to match exactly afterwards.
        for (int piece : {40, 40, 40, 40, 40, 40, 1, 39, 40})
        {
            float* channels[] = {fresh.data() + offset};
            incoming->processMode(channels, 1, piece, amount, c.to);
            offset += piece;
        }

        runMono(*engine, out.data() + before, 8 * block, amount, c.to, block);
        for (int n = 0; n < 8 * block; ++n)
        {
            const size_t i = (size_t)(before + n);
            if (n < 241)
            {
                // At n = 239 the formula already gives 1, but the accumulated position is still a
                // hair short, so sample 240 belongs to the fade too and its weight is limited to
                // 1.
                const double w = std::min(1.0, (n + 1) / 240.0);
                const double expected = fresh[i] * w + old[i] * (1.0 - w);
                // The tolerance grows with both signals because the mix is rounded to float; the
                // small constant covers samples near zero.
                ASSERT_NEAR(out[i], expected, 1e-6 * (std::abs(fresh[i]) + std::abs(old[i])) + 1e-12)
                    << c.from << "->" << c.to << " fade sample " << n;
            }
            else
            {
                // From here the old mode has no part in the output, so any difference would mean
                // that the incoming mode's state was reset or advanced differently.
                ASSERT_EQ(out[i], fresh[i]) << c.from << "->" << c.to << " sample " << n;
            }
        }
        EXPECT_EQ(engine->modeSwitch.activeMode, c.to);
        EXPECT_EQ(engine->modeSwitch.fadingMode, -1);
    }
}

TEST(MainDenoiser, RequestingTheOutgoingModeBeforeHalfwayDropsTheFade)
{
    const float amount = 70.0f;
    auto input = noise(9600, 0.1, 5);
    auto engine = preparedEngine(48000.0), reference = preparedEngine(48000.0);
    auto out = input, expected = input;
    runMono(*engine, out.data(), 4800, amount, talk, 480);
    runMono(*reference, expected.data(), 4800, amount, talk, 480);

    // 100 of 240 steps put the fade at about 0.42, short of the halfway point, so the request for
    // Talk that follows cancels it.
    runMono(*engine, out.data() + 4800, 100, amount, sing, 100);
    EXPECT_EQ(engine->modeSwitch.fadingMode, talk);
    runMono(*engine, out.data() + 4900, 4700, amount, talk, 470);
    EXPECT_EQ(engine->modeSwitch.fadingMode, -1);
    EXPECT_EQ(engine->modeSwitch.activeMode, talk);
    // The outgoing mode simply continued, with its learning reset when it was asked for again.
    runMono(*reference, expected.data() + 4800, 100, amount, talk, 100);
    // Must happen between the two reference runs, at the sample where Talk is requested again;
    // earlier or later the learned noise would differ and so would the output.
    reference->talkChannels[0]->resetLearning();
    reference->talkChannels[1]->resetLearning();
    runMono(*reference, expected.data() + 4900, 4700, amount, talk, 470);
    // The first 100 samples after the switch are left out, since there the engine's output is a
    // mix with Sing.
    EXPECT_TRUE(std::equal(out.begin() + 4900, out.end(), expected.begin() + 4900));
}

TEST(MainDenoiser, AChangeAfterHalfwayFadesOnFromTheOldTarget)
{
    auto input = noise(6000, 0.1, 6);
    auto engine = preparedEngine(48000.0);
    runMono(*engine, input.data(), 4800, 50.0f, talk, 480);
    // 130 of 240 steps are about 0.54, past halfway, so Sing becomes the mode to fade from and the
    // position starts again at 0. Ten samples of Balance then bring it to 10 / 240.
    runMono(*engine, input.data() + 4800, 130, 50.0f, sing, 130);
    ASSERT_GE(engine->modeSwitch.fadePosition, 0.5);
    runMono(*engine, input.data() + 4930, 10, 50.0f, balance, 10);
    EXPECT_EQ(engine->modeSwitch.fadingMode, sing);
    EXPECT_EQ(engine->modeSwitch.targetMode, balance);
    EXPECT_NEAR(engine->modeSwitch.fadePosition, 10.0 / 240.0, 1e-12);
}

// With no reduction every mode is a pure delay of the look-ahead; the copied delay line keeps it seamless.
TEST(MainDenoiser, AtAmountZeroModesSwitchAtOnceAndTheDelayedSignalStaysContinuous)
{
    for (int channels : {1, 2})
    {
        const int n = 48000;
        auto left = noise(n, 0.2, 7), right = noise(n, 0.2, 8);
        const auto inLeft = left, inRight = right;
        auto engine = preparedEngine(48000.0);
        // Played in a circle, this list holds all six changes between different modes and two
        // repeats, Sing to Sing and Talk to Talk. The 160 blocks go round it 20 times.
        const int modes[] = {talk, sing, balance, talk, balance, sing, sing, talk};
        for (int offset = 0, k = 0; offset < n; offset += 300, ++k)
        {
            float* data[] = {left.data() + offset, right.data() + offset};
            engine->process(data, channels, std::min(300, n - offset), 0.0f, modes[k % 8]);
            ASSERT_EQ(engine->modeSwitch.activeMode, modes[k % 8]);
            ASSERT_EQ(engine->modeSwitch.fadingMode, -1);
        }
        const int lookahead = engine->talkChannels[0]->filterBank.lookahead;
        // The first outputs, up to the look-ahead, have no input sample to be compared with.
        for (int i = lookahead; i < n; ++i)
        {
            ASSERT_EQ(left[(size_t)i], inLeft[(size_t)(i - lookahead)]) << channels << " " << i;
            if (channels == 2)
            {
                ASSERT_EQ(right[(size_t)i], inRight[(size_t)(i - lookahead)]) << i;
            }
        }
    }
}

// The second object of each pair must stay unstarted and the equalizer's state for the second
// channel at zero, so mono audio leaves no trace on the other channel.
TEST(MainDenoiser, MonoInputUsesOnlyTheFirstObjectOfEachPair)
{
    auto input = noise(9600, 0.1, 9);
    auto engine = preparedEngine(48000.0);
    runMono(*engine, input.data(), 3200, 60.0f, talk, 400);
    runMono(*engine, input.data() + 3200, 3200, 60.0f, sing, 400);
    runMono(*engine, input.data() + 6400, 3200, 60.0f, balance, 400);
    EXPECT_TRUE(engine->talkChannels[0]->ramp.started);
    EXPECT_TRUE(engine->singChannels[0]->ramp.started);
    EXPECT_TRUE(engine->balanceChannels[0]->ramp.started);
    EXPECT_FALSE(engine->talkChannels[1]->ramp.started);
    EXPECT_FALSE(engine->singChannels[1]->ramp.started);
    EXPECT_FALSE(engine->balanceChannels[1]->ramp.started);
    EXPECT_EQ(engine->equalizer.lowSections[0].state1[1], 0.0);
}

// The two channels differ in level, 0.1 against 0.03, so anything shared between them, such as a
// common noise estimate, would show in the comparison.
TEST(MainDenoiser, StereoEqualsTwoIndependentMonoRunsSampleForSample)
{
    const int n = 48000;
    auto left = noise(n, 0.1, 10), right = noise(n, 0.03, 11);
    auto monoLeft = left, monoRight = right;
    auto stereo = preparedEngine(48000.0), first = preparedEngine(48000.0), second = preparedEngine(48000.0);
    const int modes[] = {talk, balance, sing, talk};
    for (int offset = 0, k = 0; offset < n; offset += 512, ++k)
    {
        const int count = std::min(512, n - offset);
        // The mode changes every 20 blocks, which is 10240 samples, so the comparison also covers
        // the fades.
        const int mode = modes[(k / 20) % 4];
        float* both[] = {left.data() + offset, right.data() + offset};
        stereo->process(both, 2, count, 90.0f, mode);
        float* l[] = {monoLeft.data() + offset};
        float* r[] = {monoRight.data() + offset};
        first->process(l, 1, count, 90.0f, mode);
        second->process(r, 1, count, 90.0f, mode);
    }
    EXPECT_EQ(left, monoLeft);
    EXPECT_EQ(right, monoRight);
}

TEST(MainDenoiser, ANewlySelectedModeLearnsAfresh)
{
    auto input = noise(48000 * 4, 0.01, 12);
    auto engine = preparedEngine(48000.0);
    // 182400 samples are 3.8 s, enough to finish the 3.2 s of learning. The check that follows has
    // to hold, or the later one for incomplete learning would prove nothing.
    runMono(*engine, input.data(), 48000 * 4 - 9600, 100.0f, sing, 512);
    ASSERT_TRUE(engine->singChannels[0]->learningComplete);
    runMono(*engine, input.data() + 48000 * 4 - 9600, 4800, 100.0f, talk, 512);
    EXPECT_EQ(engine->modeSwitch.activeMode, talk);
    // After 0.1 s of Talk, one block of Sing adds 512 / 48000, about 0.011 s. A value below 0.02
    // is possible only if the earlier learning was discarded.
    runMono(*engine, input.data() + 48000 * 4 - 4800, 512, 100.0f, sing, 512);
    EXPECT_FALSE(engine->singChannels[0]->learningComplete);
    EXPECT_LT(engine->singChannels[0]->learnedSeconds, 0.02);
}

// The phase counts samples modulo the maximum block size. Near the largest int, adding 512 before
// wrapping would overflow, which is undefined for signed numbers.
TEST(MainDenoiser, TheSingPhaseWrapsWithoutOverflowForTheLargestMaximumBlockSize)
{
    const int largest = std::numeric_limits<int>::max();
    auto engine = preparedEngine(48000.0, largest);
    auto input = noise(512, 0.05, 14);
    runMono(*engine, input.data(), 512, 50.0f, sing, 512);
    EXPECT_EQ(engine->singPhase, 512);
    engine->singPhase = largest - 10; // as after about 12 hours of audio
    runMono(*engine, input.data(), 512, 50.0f, sing, 512);
    EXPECT_EQ(engine->singPhase, 502); // (largest - 10 + 512) mod largest
    runMono(*engine, input.data(), 512, 50.0f, sing, 512);
    EXPECT_EQ(engine->singPhase, 1014);
}

// Sing pieces are cut at multiples of the maximum block size, so how the host splits its blocks up to that
// size does not change the result.
TEST(MainDenoiser, SingOutputDoesNotDependOnHowBlocksUpToTheMaximumAreSplit)
{
    auto input = noise(24000, 0.05, 13);
    auto big = input, small = input;
    auto a = preparedEngine(48000.0, 64), b = preparedEngine(48000.0, 64);
    // Blocks of 128 are twice the prepared maximum of 64, so they have to be cut into the same
    // pieces that the other engine receives directly.
    runMono(*a, big.data(), 24000, 100.0f, sing, 128);
    runMono(*b, small.data(), 24000, 100.0f, sing, 64);
    EXPECT_EQ(big, small);
}

TEST(MainDenoiser, AnswersForItsLookaheadLearningProgressAndRelearning)
{
    MainDenoiser unprepared;
    EXPECT_EQ(unprepared.lookahead(), 0);
    for (int mode : {talk, sing, balance})
        EXPECT_EQ(unprepared.learningProgress(mode, 2), 0.0);
    EXPECT_EQ(unprepared.frozenMask(2), 0);
    for (const auto& [rate, delay] : {std::pair{44100.0, 14}, {48000.0, 14}, {192000.0, 58}})
        EXPECT_EQ(preparedEngine(rate)->lookahead(), delay) << rate;

    // Half of the 3.2 s of active audio in Talk, on channel 0 only.
    auto engine = preparedEngine(48000.0);
    // 76800 samples are 1.6 s at 48 kHz, half of the learning time.
    auto input = noise(76800, 0.01, 7);
    runMono(*engine, input.data(), (int)input.size(), 50.0f, talk, 512);
    EXPECT_NEAR(engine->learningProgress(talk, 1), 0.5, 1e-9);
    EXPECT_NEAR(engine->learningProgress(talk, 2), 0.5, 1e-9); // the better-learned channel counts
    EXPECT_EQ(engine->learningProgress(sing, 1), 0.0);
    EXPECT_EQ(engine->learningProgress(balance, 1), 0.0);
    EXPECT_EQ(engine->frozenMask(2), 0);

    // Adds 2 s to the 1.6 s already learned, 3.6 s in all. Learning is then complete, and the mask
    // shows it in its lowest bit, for Talk on channel 0.
    input = noise(96000, 0.01, 8);
    runMono(*engine, input.data(), (int)input.size(), 50.0f, talk, 512);
    EXPECT_EQ(engine->learningProgress(talk, 1), 1.0); // clamped past the learning time
    EXPECT_EQ(engine->frozenMask(1), 0b000001);
    EXPECT_EQ(engine->frozenMask(2), 0b000001);
    EXPECT_EQ(engine->frozenMask(0), 0);

    // Set by hand to give channel 1 progress of its own: 0.8 of 3.2 s is 0.25.
    engine->singChannels[1]->learnedSeconds = 0.8;
    EXPECT_EQ(engine->learningProgress(sing, 1), 0.0); // one channel reads channel 0 only
    EXPECT_DOUBLE_EQ(engine->learningProgress(sing, 2), 0.25);

    // One call has to clear every mode on both channels, including the finished Talk learning and
    // the value set by hand.
    engine->resetLearning();
    for (int mode : {talk, sing, balance})
        EXPECT_EQ(engine->learningProgress(mode, 2), 0.0);
    EXPECT_EQ(engine->frozenMask(2), 0);
}
