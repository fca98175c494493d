// The LV2 plug-in in a lilv host: cycles of any length, rates, activation, state, and its output against the
// VST 3 module's through velsa-denoise.
#include "lv2/Messages.h"
#include "tests/lv2/LilvHost.h"

#include <lv2/atom/util.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace velsa::lv2test
{
namespace
{

using lv2::ControlPort;

Audio example()
{
    // The file is read once and callers get a copy, which they may pad or cut without changing it
    // for other tests.
    static const Audio audio = readAudio(VELSA_EXAMPLE_PATH);
    return audio;
}

// The plug-in's output carries the look-ahead the tool takes off: `lookahead` samples (what the look-ahead
// held: zeros when `fresh`, the end of earlier audio after a restored state), then the tool's output.
::testing::AssertionResult delayedCopyOf(const Audio& ours, const Audio& tools, int lookahead, bool fresh)
{
    if (ours.samples.size() != tools.samples.size() || ours.channels != tools.channels)
        return ::testing::AssertionFailure() << "sizes differ";
    // Samples are interleaved, so a look-ahead of 14 frames is 14 samples in mono and 28 in
    // stereo.
    const std::size_t shift = static_cast<std::size_t>(lookahead * ours.channels);
    for (std::size_t i = 0; fresh && i < shift; ++i)
        if (ours.samples[i] != 0.0f)
            return ::testing::AssertionFailure() << "sample " << i << " of the look-ahead is not 0";
    std::size_t differing = 0;
    // Both outputs have the input's length, so the tool's last `shift` samples have no counterpart
    // in ours and are left out. The comparison is exact, without a tolerance.
    for (std::size_t i = 0; i + shift < ours.samples.size(); ++i)
        differing += ours.samples[i + shift] != tools.samples[i] ? 1 : 0;
    if (differing > 0)
        return ::testing::AssertionFailure() << differing << " samples differ";
    return ::testing::AssertionSuccess();
}

bool sameSamples(const Audio& a, const Audio& b)
{
    // Exact equality of length and values. Channel count and sample rate are not compared.
    return a.samples == b.samples;
}

void setTalk(Instance& i, float reduction)
{
    // The ports are connected to this array, so the values take effect at the next run without
    // another call.
    i.controls[lv2::denoiseModePort] = 0.0f;
    i.controls[lv2::noiseReductionPort] = reduction;
}

TEST(Lv2Cycles, ACycleOfZeroWritesNothingAndLongCyclesAreSplitToTheHostsMaximum)
{
    World world;
    const Audio input = excerpt(example(), 8192 * 6, 2);
    Instance whole(world, 2, 44100.0, {256, true, false});
    Instance pieces(world, 2, 44100.0, {256, true, false});
    ASSERT_TRUE(whole.ok() && pieces.ok());
    setTalk(whole, 80.0f);
    setTalk(pieces, 80.0f);
    // Both instances first hear the same 8192 frames, one in a single cycle and the other in 32
    // cycles of 256.
    whole.process(excerpt(input, 8192, 2), 8192);
    // A marker in the output buffer: a cycle of 0 frames that wrote even one sample would replace
    // it. The run must also leave the state alone, since the outputs are compared afterwards.
    whole.outputs[0][0] = 12345.0f;
    whole.run(0);
    EXPECT_EQ(whole.outputs[0][0], 12345.0f);
    pieces.process(excerpt(input, 8192, 2), 256);
    // The rest of the file in cycles of 8192 against cycles of 256 (the block the host promised).
    Audio rest = input;
    // Two samples per frame, so this drops exactly the 8192 frames already played.
    rest.samples.erase(rest.samples.begin(), rest.samples.begin() + 8192 * 2);
    EXPECT_TRUE(sameSamples(whole.process(rest, 8192), pieces.process(rest, 256)));
}

// Without a host maximum the plug-in splits cycles to 4096 frames.
TEST(Lv2Cycles, WithoutAHostMaximumCyclesOf8192AreSplitInTwo)
{
    World world;
    const Audio input = excerpt(example(), 8192 * 4);
    Instance whole(world, 1, 44100.0, {0, false, false});
    Instance pieces(world, 1, 44100.0, {0, false, false});
    setTalk(whole, 100.0f);
    setTalk(pieces, 100.0f);
    // Four cycles of 8192 against eight of 4096 when the full 32768 frames are there. Each long
    // cycle must sound exactly like two short ones.
    const Audio a = whole.process(input, 8192);
    const Audio b = pieces.process(input, 4096);
    EXPECT_TRUE(sameSamples(a, b));
}

TEST(Lv2Cycles, AtomPortsUnconnectedOrConnectedGiveTheSameOutput)
{
    World world;
    const Audio input = excerpt(example(), 44100 * 4);
    Instance bare(world, 1, 44100.0, {512, true, false});
    Instance full(world, 1, 44100.0, {512, true, true});
    setTalk(bare, 90.0f);
    setTalk(full, 90.0f);
    EXPECT_TRUE(sameSamples(bare.process(input, 512), full.process(input, 512)));
    // The expected latency report is 0 although the output begins with the look-ahead, so
    // comparisons with the tool shift the samples themselves.
    EXPECT_EQ(bare.controls[lv2::latencyPort], 0.0f);
    // An output port: the plug-in wrote this value into the controls array while running.
    EXPECT_GT(bare.controls[lv2::reductionPort], 0.0f);
}

TEST(Lv2Cycles, DeactivateAndActivateKeepTheSound)
{
    World world;
    const Audio input = excerpt(example(), 44100 * 2);
    Instance paused(world, 1, 44100.0, {512, true, true});
    Instance running(world, 1, 44100.0, {512, true, true});
    setTalk(paused, 70.0f);
    setTalk(running, 70.0f);
    // Both instances play the input twice, and only this one is deactivated in between. An equal
    // first pass shows that they started alike. Learned noise or buffered audio lost on activation
    // would show in the second.
    const Audio a1 = paused.process(input, 512);
    lilv_instance_deactivate(paused.lilv());
    lilv_instance_activate(paused.lilv());
    const Audio a2 = paused.process(input, 512);
    const Audio b1 = running.process(input, 512);
    const Audio b2 = running.process(input, 512);
    EXPECT_TRUE(sameSamples(a1, b1));
    EXPECT_TRUE(sameSamples(a2, b2));
}

// Puts one message from the UI into the control port's sequence for the next cycle.
template <typename Write> void queueMessage(Instance& instance, Write write)
{
    LV2_Atom_Forge forge;
    // The forge numbers its URIs through the instance's own map, so the plug-in recognises the
    // types. A forge on another map could write different numbers.
    lv2_atom_forge_init(&forge, &instance.urids.mapFeature);
    // The capacity is in bytes: 1024 words of 8 bytes make 8192.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(instance.controlAtoms.data()),
                              instance.controlAtoms.size() * 8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    // Each event in a sequence starts with its time, so this must come before the body is written.
    // Frame 0 is the start of the cycle.
    lv2_atom_forge_frame_time(&forge, 0);
    // A failed assertion returns from this helper alone, and the calling test goes on. Callers
    // follow with run(0), because process() would overwrite the sequence before the plug-in saw
    // it.
    ASSERT_TRUE(write(forge));
    lv2_atom_forge_pop(&forge, &frame);
}

TEST(Lv2Messages, TheNotifyPortCarriesSnapshotsAndStatus)
{
    World world;
    Instance instance(world, 1, 44100.0, {512, true, true});
    setTalk(instance, 80.0f);
    // Built on the instance's map so that the numbers match those the plug-in writes.
    const lv2::MessageUris uris(instance.urids.mapFeature);
    const Audio input = excerpt(example(), 44100);
    auto snapshot = std::make_unique<AudioSnapshot>();
    int snapshots = 0, statuses = 0;
    lv2::AudioStatus status;
    // One cycle per call, because process() leaves just the last cycle's events in the buffer. A
    // full second gives 86 whole cycles of 512 frames, and the remaining 68 frames are not played.
    for (std::size_t done = 0; done + 512 <= input.frames(); done += 512)
    {
        instance.process(excerpt(Audio{1,
                                       44100.0,
                                       {input.samples.begin() + static_cast<std::ptrdiff_t>(done),
                                        input.samples.begin() + static_cast<std::ptrdiff_t>(done + 512)}},
                                 512),
                         512);
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(instance.notifyAtoms.data());
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            ASSERT_EQ(event->body.type, uris.atomObject);
            const auto& object = *reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (lv2::readSnapshot(object, uris, *snapshot))
                ++snapshots;
            else if (lv2::readStatus(object, uris, status))
                ++statuses;
            else
                ADD_FAILURE() << "an unknown message";
        }
    }
    // About 60 snapshots a second, each with a status beside it.
    EXPECT_GE(snapshots, 50);
    // The upper bound lies below the 86 cycles, so a snapshot sent in every cycle would fail here.
    EXPECT_LE(snapshots, 70);
    EXPECT_GE(statuses, snapshots);
    EXPECT_EQ(snapshot->channelCount, 1);
    // After almost a second of audio the snapshot must be filled to its whole length.
    EXPECT_EQ(snapshot->validSamples, snapshotLength);
    EXPECT_EQ(snapshot->amount, 80.0f);
    EXPECT_EQ(snapshot->sampleRate, 44100.0);
    EXPECT_GT(status.reductionDb, 0.0f);
    EXPECT_EQ(status.preferences.flags, 7u); // dark, Chinese, help: the editor's first preferences
}

TEST(Lv2Messages, NotifyPortsTooSmallForASnapshotStillGetTheStatus)
{
    World world;
    Instance instance(world, 1, 44100.0, {512, true, true});
    // 512 words are 4096 bytes, and process() announces 4088 of them after the atom header. The
    // capacity follows the vector's size, so the plug-in learns of the smaller buffer at the next
    // cycle.
    instance.notifyAtoms.resize(512);
    lilv_instance_connect_port(instance.lilv(),
                               static_cast<std::uint32_t>(lv2::portIndex(1, lv2::notifyPort)),
                               instance.notifyAtoms.data());
    const lv2::MessageUris uris(instance.urids.mapFeature);
    instance.process(excerpt(example(), 44100), 512);
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(instance.notifyAtoms.data());
    int count = 0;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
    {
        const auto& object = *reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        EXPECT_EQ(object.body.otype, uris.status);
        ++count;
    }
    // This counts the events of the last cycle, the 68 frames left after 86 whole ones, not those
    // of the whole second.
    EXPECT_EQ(count, 1);
}

// Relearning as the editor's button asks for it, through the trigger port or the UI's message: both the same.
TEST(Lv2Messages, RelearnThroughTheTriggerPortOrTheControlPortIsTheSame)
{
    World world;
    const Audio input = excerpt(example(), 44100 * 4);
    const Audio after = excerpt(example(), 44100);
    Instance byPort(world, 1, 44100.0, {512, true, true});
    Instance byMessage(world, 1, 44100.0, {512, true, true});
    Instance neither(world, 1, 44100.0, {512, true, true});
    const lv2::MessageUris uris(byMessage.urids.mapFeature);
    // The same history for all three, so that a later difference can come from the relearning
    // alone.
    for (Instance* i : {&byPort, &byMessage, &neither})
    {
        setTalk(*i, 80.0f);
        i->process(input, 512);
    }
    byPort.controls[lv2::relearnPort] = 1.0f;
    queueMessage(byMessage, [&](LV2_Atom_Forge& f) { return lv2::writeRelearn(f, uris); });
    // A cycle of 0 frames delivers the message without moving the audio on, so both instances
    // reach the next frame with the request made.
    byMessage.run(0);
    const Audio a = byPort.process(after, 512);
    const Audio b = byMessage.process(after, 512);
    const Audio c = neither.process(after, 512);
    EXPECT_TRUE(sameSamples(a, b));
    // Guards the test itself: had relearning no audible effect, the first comparison would prove
    // nothing.
    EXPECT_FALSE(sameSamples(a, c));
    EXPECT_EQ(byPort.saveChunk(), byMessage.saveChunk());
    // Held at 1, the trigger asks once; back to 0 and up again asks again.
    const Audio a2 = byPort.process(after, 512);
    // The port still stands at 1 here. If the level and not the rise asked for relearning, byPort
    // would start again and byMessage would not.
    const Audio b2 = byMessage.process(after, 512);
    EXPECT_TRUE(sameSamples(a2, b2));
}

TEST(Lv2Messages, SoloFromTheUiChangesWhatIsHeardAndBypassEndsIt)
{
    World world;
    const Audio input = excerpt(example(), 44100 * 4);
    Instance solo(world, 1, 44100.0, {512, true, true});
    Instance plain(world, 1, 44100.0, {512, true, true});
    const lv2::MessageUris uris(solo.urids.mapFeature);
    setTalk(solo, 80.0f);
    setTalk(plain, 80.0f);
    solo.process(input, 512);
    plain.process(input, 512);
    queueMessage(solo, [&](LV2_Atom_Forge& f) { return lv2::writeSolo(f, uris, 1); });
    // The message is taken in a cycle without audio, so both instances are still at the same frame
    // when the next pass starts.
    solo.run(0);
    EXPECT_FALSE(sameSamples(solo.process(input, 512), plain.process(input, 512)));
    // Both instances go through the same bypass, which leaves solo as the one difference between
    // them.
    solo.controls[lv2::enabledPort] = 0.0f;
    plain.controls[lv2::enabledPort] = 0.0f;
    solo.process(input, 512);
    plain.process(input, 512);
    solo.controls[lv2::enabledPort] = 1.0f;
    plain.controls[lv2::enabledPort] = 1.0f;
    // Equal output after the bypass ends means that solo was dropped, not merely paused.
    EXPECT_TRUE(sameSamples(solo.process(input, 512), plain.process(input, 512)));
}

TEST(Lv2Messages, TheEditorsPreferencesFromTheUiAreSavedAndToldBack)
{
    World world;
    Instance instance(world, 1, 44100.0, {512, true, true});
    const lv2::MessageUris uris(instance.urids.mapFeature);
    const std::vector<std::uint8_t> before = instance.saveChunk();
    queueMessage(instance, [&](LV2_Atom_Forge& f) { return lv2::writePreferences(f, uris, {4u, 1.5f}); });
    // No audio is needed: the preferences must reach the saved state after a cycle of 0 frames.
    instance.run(0);
    const std::vector<std::uint8_t> after = instance.saveChunk();
    EXPECT_NE(after, before);
    // A new instance restored from it tells its UI the same preferences.
    Instance restored(world, 1, 44100.0, {512, true, true});
    ASSERT_EQ(restored.restoreChunk(after), LV2_STATE_SUCCESS);
    restored.process(excerpt(example(), 512), 512);
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(restored.notifyAtoms.data());
    lv2::AudioStatus status;
    // Once a status is found, the short circuit skips the later events, so `status` keeps the
    // first one.
    bool heard = false;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
    heard = heard || lv2::readStatus(*reinterpret_cast<const LV2_Atom_Object*>(&event->body), uris, status);
    ASSERT_TRUE(heard);
    EXPECT_EQ(status.preferences, (lv2::EditorPreferences{4u, 1.5f}));
}

// One sample rate with the expected outcome of instantiating at it.
struct RateCase
{
    double rate;
    bool accepted;
    int lookahead; ///< the leading zeros of the output, when accepted
};

class Lv2Rates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(Lv2Rates, TheModulesRatesAreAcceptedAndOthersFailWithALogLine)
{
    const RateCase c = GetParam();
    World world;
    Instance instance(world, 1, c.rate, {512, true, true});
    ASSERT_EQ(instance.ok(), c.accepted);
    if (!c.accepted)
    {
        // Exactly one line is expected, and it has to name the cause, because a null instance
        // alone tells the user nothing.
        ASSERT_EQ(instance.logLines.size(), 1u);
        EXPECT_NE(instance.logLines[0].find("sample rate"), std::string::npos);
        // Without a log the refusal is the same.
        Instance silent(world, 1, c.rate, {512, false, true});
        EXPECT_FALSE(silent.ok());
        return;
    }
    EXPECT_TRUE(instance.logLines.empty());
    Audio click;
    click.sampleRate = c.rate;
    click.samples.assign(4096, 0.0f);
    // A quiet sine that starts at sin(0) = 0, so the first input sample that is not zero is the
    // one at index 1.
    for (std::size_t i = 0; i < click.samples.size(); ++i)
        click.samples[i] = 0.25f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    instance.controls[lv2::noiseReductionPort] = 0.0f;
    const Audio out = instance.process(click, 256);
    for (int i = 0; i < c.lookahead; ++i)
        EXPECT_EQ(out.samples[static_cast<std::size_t>(i)], 0.0f) << i;
    // Index 0 of the input is itself 0, hence the + 1. At 44.1 kHz the zeros fill indices 0 to 13,
    // index 14 carries the input's 0, and index 15 is the first that must sound.
    EXPECT_NE(out.samples[static_cast<std::size_t>(c.lookahead + 1)], 0.0f);
}

// 192001 lies one above the highest accepted case. The look-ahead stays near 0.3 ms: 14 samples at
// 44.1 or 48 kHz, 58 at 192 kHz.
INSTANTIATE_TEST_SUITE_P(Rates, Lv2Rates,
                         ::testing::Values(RateCase{8000.0, false, 0}, RateCase{32000.0, false, 0},
                                           RateCase{37999.0, false, 0}, RateCase{44100.0, true, 14},
                                           RateCase{48000.0, true, 14}, RateCase{192000.0, true, 58},
                                           RateCase{192001.0, false, 0}, RateCase{384000.0, false, 0}));

TEST(Lv2Cycles, ARateChangeIsANewInstanceThatWorks)
{
    World world;
    Instance first(world, 2, 44100.0, {512, true, true});
    Instance second(world, 2, 96000.0, {512, true, true});
    ASSERT_TRUE(first.ok() && second.ok());
    Audio input = excerpt(example(), 44100, 2);
    setTalk(first, 80.0f);
    setTalk(second, 80.0f);
    const Audio a = first.process(input, 512);
    // This changes just the label that the output copies. The samples are the same, and the
    // plug-in knows its rate from instantiation.
    input.sampleRate = 96000.0;
    const Audio b = second.process(input, 512);
    for (float x : b.samples)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_FALSE(sameSamples(a, b)); // each rate its own filter bank
}

// The state: the VST 3 module's chunk, saved and restored as LV2 state.
class Lv2State : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test, so the tool gets files in a folder that no other test shares.
        exampleFile = folder.file("example.wav");
        noiseFile = folder.file("noise.wav");
        writeAudio(exampleFile, example());
        // 1.9 seconds are 83790 frames, taken from the start of the example.
        writeAudio(noiseFile, excerpt(example(), static_cast<std::size_t>(1.9 * 44100.0)));
    }

    // The tool learns from the noise, processes the example and saves its chunk: the VST 3 module's.
    std::vector<std::uint8_t> toolChunk()
    {
        const std::string chunk = folder.file("tool.state");
        // Mode, amount and block size have to match the setTalk(..., 50.0f) and maximum block of 1
        // that the byte-for-byte test uses.
        EXPECT_TRUE(runTool({"-m", "talk", "-r", "50", "--block-size", "1", "--learn", noiseFile,
                             "--state-out", chunk, "--float", exampleFile, folder.file("tool-learn.wav")}));
        return readBytes(chunk);
    }

    Audio toolOutputFrom(const std::vector<std::uint8_t>& chunk)
    {
        const std::string path = folder.file("in.state");
        writeBytes(path, chunk);
        const std::string out = folder.file("tool-out.wav");
        // The same block size of 1 as the cycles in the comparing tests, so the block length
        // cannot cause a difference.
        EXPECT_TRUE(runTool({"--state-in", path, "--block-size", "1", "--float", exampleFile, out}));
        return readAudio(out);
    }

    TemporaryFolder folder;
    std::string exampleFile, noiseFile;
    World world;
};

TEST_F(Lv2State, AfterTheSameAudioTheSavedStateIsTheVst3ModulesChunkByteForByte)
{
    // The tool's --block-size is the host's maximum block length. As the tool does: one instance learns, the
    // next starts from its state, then processes the file and the look-ahead's worth of zeros that push its
    // end out.
    Instance learner(world, 1, 44100.0, {1, true, true});
    setTalk(learner, 50.0f);
    learner.process(readAudio(noiseFile), 1);
    Instance instance(world, 1, 44100.0, {1, true, true});
    setTalk(instance, 50.0f);
    ASSERT_EQ(instance.restoreChunk(learner.saveChunk()), LV2_STATE_SUCCESS);
    Audio padded = example();
    // The output lags by 14 samples, so 14 zeros bring the last of the example out, and the state
    // is saved at the same point as the tool's.
    padded.samples.resize(padded.samples.size() + lookahead44k1, 0.0f);
    instance.process(padded, 1);
    const std::vector<std::uint8_t> ours = instance.saveChunk();
    // Failures give empty vectors on both sides, so without this check two failures would compare
    // as equal.
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, toolChunk());
}

TEST_F(Lv2State, AVst3ChunkRestoredGivesTheModulesOutput)
{
    const std::vector<std::uint8_t> chunk = toolChunk();
    Instance instance(world, 1, 44100.0, {512, true, true});
    ASSERT_EQ(instance.restoreChunk(chunk), LV2_STATE_SUCCESS);
    // Not fresh, because the restored state may carry the end of earlier audio in its look-ahead.
    // The first 14 samples are therefore not required to be 0.
    EXPECT_TRUE(delayedCopyOf(instance.process(example(), 1), toolOutputFrom(chunk), lookahead44k1, false));
}

TEST_F(Lv2State, AnLv2StateLoadsInTheModuleAndSoundsTheSame)
{
    Instance learner(world, 1, 44100.0, {512, true, true});
    // Settings that differ from those of the tool's chunk, so the other mode and the maximum
    // reduction make the trip too.
    learner.controls[lv2::denoiseModePort] = 1.0f;
    learner.controls[lv2::noiseReductionPort] = 75.0f;
    learner.controls[lv2::maximumReductionPort] = 20.0f;
    learner.process(example(), 64);
    const std::vector<std::uint8_t> chunk = learner.saveChunk();
    Instance restored(world, 1, 44100.0, {512, true, true});
    ASSERT_EQ(restored.restoreChunk(chunk), LV2_STATE_SUCCESS);
    // Restoring and saving again without audio in between must give back the same bytes.
    EXPECT_EQ(restored.saveChunk(), chunk);
    EXPECT_TRUE(delayedCopyOf(restored.process(example(), 1), toolOutputFrom(chunk), lookahead44k1, false));
}

TEST_F(Lv2State, ThroughLilvsOwnStateTheLearnedProfileIsKept)
{
    Instance learner(world, 1, 44100.0, {512, true, true});
    setTalk(learner, 60.0f);
    learner.process(example(), 256);
    const std::vector<std::uint8_t> chunk = learner.saveChunk();
    const LilvPlugin* plugin = world.plugin(lv2::monoUri);
    // Without a callback for port values, lilv saves none of them, so the plug-in's own state has
    // to carry everything.
    LilvState* saved = lilv_state_new_from_instance(plugin, learner.lilv(), &learner.urids.mapFeature,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    ASSERT_NE(saved, nullptr);
    char* text = lilv_state_to_string(world.world, &learner.urids.mapFeature, &learner.urids.unmapFeature,
                                      saved, "urn:velsa:test-state", nullptr);
    lilv_state_free(saved);
    Instance restored(world, 1, 44100.0, {512, true, true});
    // The text holds URIs, not numbers, so it can be read with another instance's map. The numbers
    // of the two maps need not agree.
    LilvState* loaded = lilv_state_new_from_string(world.world, &restored.urids.mapFeature, text);
    lilv_free(text);
    ASSERT_NE(loaded, nullptr);
    // No port values are set here either, so the equality below rests on the chunk alone.
    lilv_state_restore(loaded, restored.lilv(), nullptr, nullptr, 0, nullptr);
    lilv_state_free(loaded);
    EXPECT_EQ(restored.saveChunk(), chunk);
}

TEST_F(Lv2State, ARefusedChunkChangesNothing)
{
    const std::vector<std::uint8_t> good = toolChunk();
    std::vector<std::uint8_t> flipped = good;
    // One flipped bit in the middle, with length and beginning intact, has to be noticed from the
    // content.
    flipped[flipped.size() / 2] ^= 0x10;
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<std::uint8_t> badMagic = good;
    badMagic[0] ^= 1;
    const Audio input = excerpt(example(), 44100 * 4);
    Instance untouched(world, 1, 44100.0, {512, true, true});
    setTalk(untouched, 80.0f);
    // Saved before audio is processed, to match the moment at which each refused instance is saved
    // below.
    const std::vector<std::uint8_t> before = untouched.saveChunk();
    const Audio expected = untouched.process(input, 512);
    // Each damaged chunk gets a new instance, so one refusal cannot hide what another left behind.
    for (const auto& bad : {flipped, cut, badMagic, std::vector<std::uint8_t>{}})
    {
        Instance instance(world, 1, 44100.0, {512, true, true});
        setTalk(instance, 80.0f);
        EXPECT_NE(instance.restoreChunk(bad), LV2_STATE_SUCCESS);
        EXPECT_EQ(instance.saveChunk(), before);
        // An equal chunk could miss state that is not saved, so four seconds of sound are compared
        // as well.
        EXPECT_TRUE(sameSamples(instance.process(input, 512), expected));
    }
    Instance wrongType(world, 1, 44100.0, {512, true, true});
    // The bytes are good and the key is right, so the type is the one reason left for refusing.
    EXPECT_EQ(wrongType.restoreChunk(good, LV2_ATOM__String), LV2_STATE_ERR_BAD_TYPE);
}

TEST_F(Lv2State, TheStateFileOfTheEnvironmentLoadsAtInstantiation)
{
    const std::vector<std::uint8_t> chunk = toolChunk();
    const std::string file = folder.file("env.state");
    writeBytes(file, chunk);
    // The variable has to be set before the constructor, since the file is read during
    // instantiation.
    setenv("VELSA_DENOISE_STATE", file.c_str(), 1);
    Instance instance(world, 1, 44100.0, {512, true, false});
    // Unset before the first assertion, so a failing test cannot leave it behind. The tool started
    // below would inherit it too.
    unsetenv("VELSA_DENOISE_STATE");
    ASSERT_TRUE(instance.ok());
    EXPECT_TRUE(instance.logLines.empty());
    // The ports at their defaults do not overwrite what the file set until they move.
    EXPECT_TRUE(delayedCopyOf(instance.process(example(), 1), toolOutputFrom(chunk), lookahead44k1, false));
}

TEST_F(Lv2State, ARefusedStateFileLeavesAFreshInstanceAndOneLogLine)
{
    std::vector<std::uint8_t> chunk = toolChunk();
    // Inverts a byte near the end, so the damage shows only to a reader that checks the whole
    // file.
    chunk[chunk.size() - 3] ^= 0xff;
    const std::string file = folder.file("bad.state");
    writeBytes(file, chunk);
    const Audio input = excerpt(example(), 44100 * 3);
    // Created while the variable is still unset, to serve as the plain instance for comparison.
    Instance fresh(world, 1, 44100.0, {512, true, true});
    const Audio expected = fresh.process(input, 512);
    setenv("VELSA_DENOISE_STATE", file.c_str(), 1);
    Instance instance(world, 1, 44100.0, {512, true, true});
    unsetenv("VELSA_DENOISE_STATE");
    ASSERT_TRUE(instance.ok());
    // The refusal is reported once, and the line names the variable so that a user can find the
    // cause.
    ASSERT_EQ(instance.logLines.size(), 1u);
    EXPECT_NE(instance.logLines[0].find("VELSA_DENOISE_STATE"), std::string::npos);
    EXPECT_TRUE(sameSamples(instance.process(input, 512), expected));
}

} // namespace
} // namespace velsa::lv2test
