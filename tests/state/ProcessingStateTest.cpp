/*
 * Checks a whole processing state: what it holds before preparation, how it is copied, prepared
 * from a shared filter design and handed between two slots, and what it passes on to a state of
 * another rate or channel count. Encoded blocks serve as the equality test for stored fields, and
 * exact comparison of output covers what the encoding leaves out. States that are compared by
 * sound get signals starting from the same point, so a difference can come from the states alone.
 * The transfer tests write made-up learned values into a source and compare the target both with
 * that source and with an untouched state prepared in the same way.
 */
#include "state/ProcessingState.h"
#include "engine/CpuFeatures.h"
#include "state/ProcessingStateAccess.h"
#include "state/ProcessingStateCodec.h"
#include "tests/state/StateFixture.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>

using velsa::ProcessingState;
using velsa::testing::preparedState;
using velsa::testing::runAudio;
using velsa::testing::TestSignal;

// The channel objects come into being with `prepare`, so `encode` and `frozenMask` must cope with
// their absence: they give an empty block and 0. The fading mode of -1 lies outside the modes 0 to
// 2 that the other tests run.
TEST(ProcessingState, DefaultStateHasNoChannelObjectsAndTheDocumentedDefaults)
{
    ProcessingState s;
    EXPECT_EQ(s.talk(0), nullptr);
    EXPECT_EQ(s.sing(1), nullptr);
    EXPECT_EQ(s.sampleRate, 48000.0);
    EXPECT_EQ(s.channelCount, 2);
    EXPECT_EQ(s.blockSize, 512);
    EXPECT_FALSE(s.prepared);
    EXPECT_EQ(s.expander.sampleRate, 48000.0);
    EXPECT_EQ(s.expander.gain, 1.0f);
    EXPECT_TRUE(s.expander.firstSample);
    EXPECT_FALSE(s.maximumReduction.initialised);
    EXPECT_EQ(s.maximumReduction.limitCurrent, 0.0);
    EXPECT_EQ(s.denoiser.modeSwitch.fadingMode, -1);
    EXPECT_EQ(s.denoiser.singPeriod, 256);
    EXPECT_EQ(s.frozenMask(), 0);
    EXPECT_TRUE(velsa::processing_state::encode(s).empty());
}

TEST(ProcessingState, CopyFromGivesAWorkingCopyThatProcessesIdentically)
{
    for (const int channels : {1, 2})
    {
        auto source = preparedState(48000.0, channels);
        ASSERT_NE(source, nullptr);
        TestSignal signal;
        runAudio(*source, signal, 24000, 0);
        runAudio(*source, signal, 3000, 2); // into a Balance cross-fade, left running

        // The receiving state is prepared for the same rate and channel count before it is copied
        // into.
        auto copy = preparedState(48000.0, channels);
        copy->copyFrom(*source);
        EXPECT_EQ(velsa::processing_state::encode(*copy), velsa::processing_state::encode(*source));

        // Both runs start at the same point of the signal. Mode 2 comes first so that the
        // cross-fade left running is carried on in both states, which would show fade values that
        // were not copied.
        TestSignal a = signal, b = signal;
        for (const int mode : {2, 1, 0})
        {
            const auto fromSource = runAudio(*source, a, 6000, mode);
            const auto fromCopy = runAudio(*copy, b, 6000, mode);
            ASSERT_EQ(fromSource, fromCopy) << "channels " << channels << " mode " << mode;
        }
        EXPECT_EQ(copy->samplesProcessed, source->samplesProcessed);
    }
}

TEST(ProcessingState, StatesPreparedFromOneDesignProcessLikeAStateThatDesignsItsOwn)
{
    velsa::FilterBanks designs;
    EXPECT_FALSE(designs.design(37999.0));
    EXPECT_FALSE(designs.designedFor(37999.0));
    ProcessingState undesigned;
    // A refused preparation returns false but still leaves channel objects behind, so `talk(0)`
    // can be dereferenced and has a frame length of 0.
    EXPECT_FALSE(undesigned.prepare(designs, 2, 512));
    EXPECT_EQ(undesigned.talk(0)->filterBank.frameLength, 0); // refused as a refused rate is

    ASSERT_TRUE(designs.design(96000.0));
    ASSERT_TRUE(designs.designedFor(96000.0));
    ProcessingState first, second;
    // The rate is taken from the design, as `prepare` gets none here. Two states use the same
    // design and run in turn below, so anything one of them changed in it would show in the
    // other's output.
    ASSERT_TRUE(first.prepare(designs, 2, 512));
    ASSERT_TRUE(second.prepare(designs, 2, 512));
    auto own = preparedState(96000.0, 2);
    EXPECT_EQ(first.sampleRate, 96000.0);
    EXPECT_EQ(first.talk(1)->filterBank.frameLength, 480);
    EXPECT_EQ(first.sing(0)->filterBank.lookahead, 28);

    TestSignal a, b, c;
    for (const int mode : {0, 1, 2})
    {
        const auto expected = runAudio(*own, a, 12000, mode);
        ASSERT_EQ(runAudio(first, b, 12000, mode), expected) << "mode " << mode;
        ASSERT_EQ(runAudio(second, c, 12000, mode), expected) << "mode " << mode;
    }
}

TEST(ProcessingState, AudioThreadContinuesOnAnExactCopyWhileAControlCallHoldsTheActiveSlot)
{
    using Access = velsa::ProcessingStateAccess;
    Access::Slot slots[2];
    std::atomic<int> activeSlot{0};
    for (auto& slot : slots)
        ASSERT_TRUE(slot.state.prepare(48000.0, 2, 512));
    TestSignal signal;
    // Slot 1 gets none of this audio, so it can match slot 0 later only if it was really copied.
    runAudio(slots[0].state, signal, 9600, 0);

    // Everything runs on one thread, so the order is fixed: control takes slot 0, audio then finds
    // it held and moves to slot 1, and both are released in turn. The active slot must stay 1
    // afterwards, or the audio processed meanwhile would be lost.
    const int control = Access::acquireControl(slots, activeSlot);
    const auto held = velsa::processing_state::encode(slots[control].state);
    const int audio = Access::acquireAudio(slots, activeSlot);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(velsa::processing_state::encode(slots[audio].state), held);
    runAudio(slots[audio].state, signal, 512, 0);
    Access::releaseAudio(slots, audio);
    EXPECT_EQ(velsa::processing_state::encode(slots[control].state), held);
    Access::releaseControl(slots, control);
    EXPECT_EQ(activeSlot.load(), 1);
}

TEST(ProcessingState, CopyFromTakesTheProcessorsVectorChoiceNotTheSources)
{
    auto source = preparedState(48000.0, 2);
    auto copy = preparedState(48000.0, 2);
    const velsa::cpu::Level level = velsa::cpu::active().level();
    // Picks a level that differs from the active one on any machine. It may be one the processor
    // lacks, which is why no audio is run in this test.
    const velsa::cpu::Level other =
        level == velsa::cpu::Level::scalar ? velsa::cpu::Level::avx : velsa::cpu::Level::scalar;
    source->talk(0)->setVectorLevel(other);
    source->sing(1)->setVectorLevel(other);
    copy->copyFrom(*source);
    EXPECT_EQ(copy->talk(0)->vectorLevel, level);
    EXPECT_EQ(copy->sing(1)->vectorLevel, level);
}

namespace
{
using velsa::AdaptiveNoiseModel;

/** The learned values of a noise model, as opposed to the constants of its preparation. */
const std::array<double AdaptiveNoiseModel::*, 10>& learnedFields()
{
    // One list serves both for writing the fake values and for comparing them, so a field added
    // here is covered on both sides.
    static const std::array<double AdaptiveNoiseModel::*, 10> fields = {
        &AdaptiveNoiseModel::noiseLogMean, &AdaptiveNoiseModel::signalLogMean,
        &AdaptiveNoiseModel::noiseLogSum,  &AdaptiveNoiseModel::noiseLogSumSmooth,
        &AdaptiveNoiseModel::signalLogSum, &AdaptiveNoiseModel::signalLogSumSmooth,
        &AdaptiveNoiseModel::noiseWeight,  &AdaptiveNoiseModel::noiseWeightSmooth,
        &AdaptiveNoiseModel::signalWeight, &AdaptiveNoiseModel::signalWeightSmooth};
    return fields;
}

/** Distinct learned values in every band of a channel, as if it had learned for a while. */
template <class Channel> void fakeLearning(Channel& c, double seed)
{
    for (size_t b = 0; b < std::size(c.bands); ++b)
    {
        auto& band = c.bands[b];
        // Must be positive, since the transfer test raises it to the power 0.7. Seed 3 in band 4
        // gives 3e-4 * 5 = 0.0015.
        band.noiseEstimate = seed * 1e-4 * (1.0 + (double)b);
        // Ten distinct values per model, none equal to a freshly prepared one.
        for (int m = 0; m < 2; ++m)
        {
            const auto& fields = learnedFields();
            auto& model = m == 0 ? band.steadyModel : band.quickModel;
            // Fields lie 0.1 apart and the two models 0.05, so no two values within a band are
            // equal. Seed 1, band 2, field 3 of the quick model gives -(1 + 0.02 + 0.3 + 0.05) *
            // 1e-3 = -0.00137.
            for (size_t f = 0; f < std::size(fields); ++f)
                model.*fields[f] = -(seed + 0.01 * (double)b + 0.1 * (double)f + 0.05 * m) * 1e-3;
        }
        band.observation = 0.5 * seed; // signal state, not learning
    }
    c.learningComplete = true;
    c.learnedSeconds = 3.5 + seed;
    c.activity.activeSeconds = 2.0 + seed;
    c.activity.noiseSeconds = 1.0 + seed;
    c.activity.hold = 0.125;
}

// `fresh` must be prepared like `to` and receive no transfer. Learned values are compared with
// `from`, signal state and constants with `fresh`. The source must have gone through
// `fakeLearning`, as completed learning is expected.
template <class Channel> void expectLearnedFrom(const Channel& to, const Channel& from, const Channel& fresh)
{
    EXPECT_TRUE(to.learningComplete);
    EXPECT_EQ(to.learnedSeconds, from.learnedSeconds);
    EXPECT_EQ(to.activity.activeSeconds, from.activity.activeSeconds);
    EXPECT_EQ(to.activity.noiseSeconds, from.activity.noiseSeconds);
    EXPECT_EQ(to.activity.hold, from.activity.hold);
    for (size_t b = 0; b < std::size(to.bands); ++b)
    {
        const auto &t = to.bands[b], &f = from.bands[b];
        ASSERT_EQ(t.noiseEstimate, f.noiseEstimate) << b;
        // The blend has to start from the estimate just received, not from the source's own
        // `blendOrigin`.
        ASSERT_EQ(t.blendOrigin, f.noiseEstimate) << b;
        for (const auto field : learnedFields())
        {
            ASSERT_EQ(t.steadyModel.*field, f.steadyModel.*field) << b;
            ASSERT_EQ(t.quickModel.*field, f.quickModel.*field) << b;
        }
        // The band's signal state stays that of the receiving state.
        ASSERT_EQ(t.observation, fresh.bands[b].observation) << b;
        // The constants stay those of the receiving state's own preparation.
        ASSERT_EQ(t.steadyModel.shape, fresh.bands[b].steadyModel.shape) << b;
        ASSERT_EQ(t.quickModel.meanCorrection, fresh.bands[b].quickModel.meanCorrection) << b;
    }
}
} // namespace

TEST(ProcessingState, TransferFromMonoAt48kIntoStereoAt96kKeepsWhatWasLearned)
{
    auto source = preparedState(48000.0, 1);
    fakeLearning(*source->talk(0), 1.0);
    fakeLearning(*source->balance(0), 2.0);
    fakeLearning(*source->sing(0), 3.0);
    source->samplesProcessed = 123456;
    source->generation = 7;

    auto target = preparedState(96000.0, 2);
    auto fresh = preparedState(96000.0, 2);
    target->denoiser.equalizer.mixCurrent = 0.5; // signal state that must survive the transfer
    target->talk(1)->analysis.resonatorRe[3] = 0.25;
    target->transferLearning(*source);

    EXPECT_EQ(target->samplesProcessed, 123456);
    EXPECT_EQ(target->generation, 7);
    EXPECT_EQ(target->denoiser.equalizer.mixCurrent, 0.5);
    EXPECT_EQ(target->talk(1)->analysis.resonatorRe[3], 0.25);
    EXPECT_EQ(target->sampleRate, 96000.0);
    // Without a difference between the two rates, the later check that constants stay the target's
    // own would prove nothing.
    EXPECT_NE(fresh->talk(0)->bands[0].steadyModel.shape, source->talk(0)->bands[0].steadyModel.shape);
    // The source is mono, so both target channels must receive its channel 0.
    for (int c = 0; c < 2; ++c)
    {
        expectLearnedFrom(*target->talk(c), *source->talk(0), *fresh->talk(c));
        expectLearnedFrom(*target->balance(c), *source->balance(0), *fresh->balance(c));
        expectLearnedFrom(*target->sing(c), *source->sing(0), *fresh->sing(c));
        const auto& sing = *target->sing(c);
        // These values are not copied but worked out again from the received estimates and the
        // target's own frequency weights. The mean needs all bands, so the shape is checked in a
        // second loop. The tolerance for the floor is relative because the floors themselves are
        // small.
        double mean = 0.0;
        for (int b = 0; b < velsa::SingingChannel::bandCount; ++b)
        {
            const double floor =
                std::pow(sing.bands[b].noiseEstimate * sing.bands[b].design.frequencyWeight, 0.7);
            ASSERT_NEAR(sing.weightedFloor[b], floor, 1e-15 * floor);
            ASSERT_NEAR(sing.bands[b].gainScale, std::pow(10.0, 1.4), 1e-12);
            mean += floor / velsa::SingingChannel::bandCount;
        }
        for (int b = 0; b < velsa::SingingChannel::bandCount; ++b)
            ASSERT_NEAR(sing.noiseShape[b], sing.weightedFloor[b] / mean, 1e-12);
        EXPECT_TRUE(sing.mappingDirty);
    }
    // 63 is all six bits: three kinds of channel object in two channels, each now complete.
    EXPECT_EQ(target->frozenMask(), 63);
}

// The seeds 1 and 5 keep the channels apart, so swapping them or using channel 0 twice would fail.
// The singing objects learned nothing in the source, and the transfer must not mark them complete.
TEST(ProcessingState, TransferFromStereoKeepsEachChannelApart)
{
    auto source = preparedState(48000.0, 2);
    fakeLearning(*source->talk(0), 1.0);
    fakeLearning(*source->talk(1), 5.0);
    auto target = preparedState(44100.0, 2);
    auto fresh = preparedState(44100.0, 2);
    target->transferLearning(*source);
    expectLearnedFrom(*target->talk(0), *source->talk(0), *fresh->talk(0));
    expectLearnedFrom(*target->talk(1), *source->talk(1), *fresh->talk(1));
    EXPECT_FALSE(target->sing(0)->learningComplete);
}

TEST(ProcessingState, FrozenMaskNamesTheFinishedChannelObjects)
{
    struct Case
    {
        int channels;
        bool talk, sing, balance;
        int mask;
    };
    // Talk has bits 0 and 1, sing 2 and 3, balance 4 and 5, the lower bit for channel 0. Sing
    // alone gives 4 + 8 = 12. The mono case sets the flags in both channels, but channel 1 must
    // not count: 1 + 4 + 16 = 21.
    for (const Case c : {Case{2, true, true, true, 63}, Case{2, false, true, false, 12},
                         Case{2, true, false, false, 3}, Case{2, false, false, true, 48},
                         Case{1, true, true, true, 0b010101}, Case{2, false, false, false, 0}})
    {
        auto s = preparedState(48000.0, c.channels);
        for (int k = 0; k < 2; ++k)
        {
            s->talk(k)->learningComplete = c.talk;
            s->sing(k)->learningComplete = c.sing;
            s->balance(k)->learningComplete = c.balance;
        }
        EXPECT_EQ(s->frozenMask(), c.mask) << c.channels << c.talk << c.sing << c.balance;
    }
}
