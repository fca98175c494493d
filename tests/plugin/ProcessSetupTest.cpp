// Busses, processing set-up and the refusals of the block call, through the host interfaces.
#include "tests/plugin/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace velsa::testhost;
using namespace vst3;

// The plug-in starts initialized but neither set up nor active, so each test makes these calls
// itself. Within the fixture its own name hides the SDK structure, which is why the tests write
// vst3::ProcessSetup in full.
class ProcessSetup : public ::testing::Test
{
protected:
    Module module;
    Instance plugin{module};

    // The vectors are taken by value because the interface wants non-const pointers. An empty list
    // arrives as a count of 0.
    tresult arrange(std::vector<SpeakerArrangement> in, std::vector<SpeakerArrangement> out)
    {
        return plugin.processor->setBusArrangements(in.data(), static_cast<int32>(in.size()), out.data(),
                                                    static_cast<int32>(out.size()));
    }

    // Reads the output bus only. That is enough here, since accepted arrangements have equal input
    // and output.
    SpeakerArrangement arrangement()
    {
        SpeakerArrangement a = 0;
        EXPECT_EQ(plugin.processor->getBusArrangement(kOutput, 0, a), kResultOk);
        return a;
    }
};

TEST_F(ProcessSetup, BussesAreOneMainAudioPairFollowingTheArrangement)
{
    EXPECT_EQ(plugin.component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(plugin.component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(plugin.component->getBusCount(kEvent, kInput), 0);
    BusInfo info;
    // Each of these three calls has one wrong argument: the media type, the bus index, then the
    // direction.
    EXPECT_EQ(plugin.component->getBusInfo(kEvent, kInput, 0, info), kInvalidArgument);
    EXPECT_EQ(plugin.component->getBusInfo(kAudio, kInput, 1, info), kInvalidArgument);
    EXPECT_EQ(plugin.component->getBusInfo(kAudio, 2, 0, info), kInvalidArgument);
    ASSERT_EQ(plugin.component->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(std::u16string(info.name), u"Output");
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags, static_cast<uint32>(kDefaultActive));
    EXPECT_EQ(info.direction, kOutput);

    // Bus information is not fixed: after a mono arrangement the channel count reported for the
    // bus drops from 2 to 1.
    EXPECT_EQ(arrange({kMono}, {kMono}), kResultOk);
    ASSERT_EQ(plugin.component->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(std::u16string(info.name), u"Input");
    EXPECT_EQ(arrangement(), kMono);

    SpeakerArrangement a;
    EXPECT_EQ(plugin.processor->getBusArrangement(kInput, 1, a), kInvalidArgument);
    EXPECT_EQ(plugin.processor->getBusArrangement(5, 0, a), kInvalidArgument);
    EXPECT_EQ(plugin.component->activateBus(kAudio, kInput, 0, 0), kResultOk);
    EXPECT_EQ(plugin.component->activateBus(kAudio, kInput, 1, 1), kInvalidArgument);
    EXPECT_EQ(plugin.component->activateBus(kEvent, kInput, 0, 1), kInvalidArgument);
    RoutingInfo r1{}, r2{};
    EXPECT_EQ(plugin.component->getRoutingInfo(r1, r2), kNotImplemented);
    EXPECT_EQ(plugin.component->setIoMode(1), kResultOk);
}

// A refusal must leave the earlier arrangement in place, so stereo, the initial state, is read
// back after the failures.
TEST_F(ProcessSetup, OnlyEqualMonoOrStereoArrangementsAreAccepted)
{
    // Six speaker bits are set, so input and output are equal here and the refusal comes from the
    // layout alone.
    const SpeakerArrangement surround51 = 0x3F;
    EXPECT_EQ(arrange({kMono}, {kStereo}), kResultFalse);
    EXPECT_EQ(arrangement(), kStereo);
    EXPECT_EQ(arrange({kStereo, kStereo}, {kStereo}), kResultFalse);
    EXPECT_EQ(arrange({surround51}, {surround51}), kResultFalse);
    EXPECT_EQ(arrange({}, {}), kResultFalse);
    // The counts promise one entry but the pointers are null, so this has to be refused without
    // reading them.
    EXPECT_EQ(plugin.processor->setBusArrangements(nullptr, 1, nullptr, 1), kResultFalse);
    EXPECT_EQ(arrangement(), kStereo);

    // The same mono pair is accepted while inactive; once the component is active its arrangement
    // is locked.
    plugin.component->setActive(1);
    EXPECT_EQ(arrange({kMono}, {kMono}), kResultFalse);
    EXPECT_EQ(arrangement(), kStereo);
}

TEST_F(ProcessSetup, SetupRefusesWhatItCannotProcess)
{
    struct Case
    {
        int32 sampleSize;
        double rate;
        int32 maxBlock;
    };
    // Each row spoils one field of an otherwise usable set-up. NaN needs its own row because it
    // compares false with everything, so a test for rate <= 0 alone would let it pass. The last
    // block size is 2^20 + 1.
    const Case refused[] = {{kSample64, 48000, 512},    {kSample32, 0, 512},        {kSample32, -48000, 512},
                            {kSample32, NAN, 512},      {kSample32, INFINITY, 512}, {kSample32, 48000, 0},
                            {kSample32, 48000, 1048577}};
    for (const Case& c : refused)
    {
        vst3::ProcessSetup setup{kRealtime, c.sampleSize, c.maxBlock, c.rate};
        EXPECT_EQ(plugin.processor->setupProcessing(setup), kInvalidArgument) << c.rate << " " << c.maxBlock;
    }
    // Walks through the required order: set up while inactive, then activate, then start
    // processing. Activation succeeds without a set-up, but processing does not start until both
    // are in place.
    EXPECT_EQ(plugin.component->setActive(1), kResultOk);
    EXPECT_EQ(plugin.processor->setProcessing(1), kResultFalse); // no successful set-up yet
    vst3::ProcessSetup good{kRealtime, kSample32, 512, 48000};
    EXPECT_EQ(plugin.processor->setupProcessing(good), kInvalidArgument); // active
    plugin.component->setActive(0);
    EXPECT_EQ(plugin.processor->setupProcessing(good), kResultOk);
    EXPECT_EQ(plugin.processor->setProcessing(1), kResultFalse); // inactive
    plugin.component->setActive(1);
    EXPECT_EQ(plugin.processor->setProcessing(1), kResultOk);
    EXPECT_EQ(plugin.processor->setProcessing(0), kResultOk);
}

// Starts each test already processing stereo at 48 kHz with at most 512 samples per block. The
// Instance destructor stops it again.
class Blocks : public ProcessSetup
{
protected:
    void SetUp() override { ASSERT_EQ(plugin.start(48000, 512), kResultOk); }
};

TEST_F(Blocks, AnEmptyBlockOnlyAppliesParameterChanges)
{
    // The last point of a queue wins, so the parameter ends at 0.7, even though the offsets lie
    // beyond a block of no samples.
    auto reduction = queue(Instance::parameterIds[0], {{0, 0.1}, {100, 0.2}, {300, 0.7}});
    auto maximum = queue(Instance::parameterIds[6], {{0, 0.5083}});
    auto unknown = queue(0x1234, {{0, 0.9}});
    auto empty = queue(Instance::parameterIds[1], {});
    auto notFinite = queue(Instance::parameterIds[2], {{0, NAN}});
    // The usable queue for index 6 comes last, so it also shows that a null entry, an unknown ID,
    // an empty queue and a NaN are skipped without ending the loop. Its 0.5083 is snapped to 0.5.
    QueueList changes({&reduction, nullptr, &unknown, &empty, &notFinite, &maximum});
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.inputParameterChanges = &changes;
    // No busses at all: an empty block must not look at them.
    EXPECT_EQ(plugin.processor->process(data), kResultOk);
    EXPECT_EQ(plugin.parameter(0), 0.7);
    EXPECT_EQ(plugin.parameter(6), 0.5);
    EXPECT_EQ(plugin.parameter(1), 0.0);
    EXPECT_EQ(plugin.parameter(2), 0.0);
}

// Each block differs from the set-up in one respect, beginning with 513 samples, one more than the
// agreed maximum.
TEST_F(Blocks, BlocksThatDoNotMatchTheSetupAreRefused)
{
    Block tooLong(2, 513);
    EXPECT_EQ(plugin.processor->process(tooLong.data), kInvalidArgument);
    Block wrongSize(2, 64);
    wrongSize.data.symbolicSampleSize = kSample64;
    EXPECT_EQ(plugin.processor->process(wrongSize.data), kInvalidArgument);
    Block mono(1, 64);
    EXPECT_EQ(plugin.processor->process(mono.data), kInvalidArgument);
    Block missing(2, 64);
    // The bus points into this vector's storage, so clearing the entry here removes the second
    // output channel that the plug-in sees.
    missing.outPointers[1] = nullptr;
    EXPECT_EQ(plugin.processor->process(missing.data), kInvalidArgument);
    Block twoInputs(2, 64);
    // The block still has a single input bus structure, so the count must be checked before a
    // second one is read.
    twoInputs.data.numInputs = 2;
    EXPECT_EQ(plugin.processor->process(twoInputs.data), kInvalidArgument);
    Block negative(2, 64);
    negative.data.numSamples = -1;
    EXPECT_EQ(plugin.processor->process(negative.data), kInvalidArgument);

    // Parameter changes of a refused block have already been applied.
    auto reduction = queue(Instance::parameterIds[0], {{0, 0.3}});
    // Changes are applied before the block is checked, so a host that gets an error must not
    // assume its parameters are unchanged. 0.3 is 30 on the 0..100 grid and is stored without
    // being moved.
    QueueList changes({&reduction});
    mono.data.inputParameterChanges = &changes;
    EXPECT_EQ(plugin.processor->process(mono.data), kInvalidArgument);
    EXPECT_EQ(plugin.parameter(0), 0.3);

    // Exactly the maximum length is accepted, and the earlier refusals have not stopped
    // processing. The same block fails once processing is switched off.
    Block good(2, 512);
    EXPECT_EQ(plugin.processor->process(good.data), kResultOk);
    plugin.processor->setProcessing(0);
    EXPECT_EQ(plugin.processor->process(good.data), kInvalidArgument);
}

TEST_F(Blocks, SilenceFlagsPassFromInputToOutput)
{
    Block block(2, 128);
    // One bit per channel. The output starts with the opposite pattern, so the result must replace
    // it: merging the two would give 0b11, and leaving it alone 0b01.
    block.inBus.silenceFlags = 0b10;
    block.outBus.silenceFlags = 0b01;
    ASSERT_EQ(plugin.processor->process(block.data), kResultOk);
    EXPECT_EQ(block.outBus.silenceFlags, 0b10u);
}

} // namespace
