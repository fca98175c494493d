/*
 * Exercises the byte format of the saved processing state by encoding states, decoding them and
 * damaging the bytes in between. Fixtures build a state with preparedState or usedState, poke
 * overwrites a field at a fixed offset, and decode must then return either a complete state or
 * null. The offsets rest on the record sizes checked in the first test and hold only while the
 * voice records before them carry no valid snapshot. Round trips are judged twice, by equal bytes
 * and by equal audio, since a field left out of the format would not show in the bytes.
 */
#include "state/ProcessingStateCodec.h"
#include "state/ProcessingStateSections.h"
#include "tests/state/StateFixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace ps = velsa::processing_state;
using velsa::ProcessingState;
using velsa::testing::preparedState;
using velsa::testing::runAudio;
using velsa::testing::TestSignal;

namespace
{
// Byte offsets derived from the published layout: a 20-byte header (version, rate, channels, block size),
// then 42 bytes of runtime fields before the channel objects.
constexpr size_t headerBytes = 4 + 8 + 4 + 4;
// The fields are packed without padding: the flag is at 32, the fade position at 33 and the active
// mode at 41. Numbers are therefore unaligned, and poke and peek copy bytes instead of casting
// pointers.
constexpr size_t sfeArmedOffset = headerBytes + 4 + 8;
constexpr size_t fadePositionOffset = sfeArmedOffset + 1;
constexpr size_t activeModeOffset = fadePositionOffset + 8;
constexpr size_t firstChannelOffset = headerBytes + 42;
constexpr size_t voiceBytes = 34665, singBytes = 18169;
// Inside a sing record: 2 x 42 resonator doubles, then seven arrays of 40 before trackerMinimum.
constexpr size_t trackerMinimumInSing = 2 * 42 * 8 + 7 * 40 * 8;
// ... and three arrays of 40 (envelopes, linear and quadratic gain terms) before noiseShape.
constexpr size_t noiseShapeInSing = 2 * 42 * 8 + 3 * 40 * 8;
// From noiseShape on: fifteen arrays of 40 (seven per-band arrays, eight tracker history slots), five
// 32-bit counters and trackerFresh precede mappingDirty.
constexpr size_t mappingDirtyInSing = noiseShapeInSing + 15 * 40 * 8 + 5 * 4 + 1;
// Two voice records come before the first sing record, so it starts at 62 + 2 x 34665 = 69392.
// Both channel slots are written even for a mono state, so the offset is the same there.
constexpr size_t sing0Offset = firstChannelOffset + 2 * voiceBytes;
// Inside a voice record: resonators (2 x 64), levelState and gainState (2 x 60) precede the bands; a band
// starts with its two ten-value model records.
constexpr size_t firstBandInVoice = 2 * 64 * 8 + 2 * 60 * 8;

template <class Section> size_t recordSize(Section&& write)
{
    ps::Bytes bytes;
    ps::Writer out(bytes);
    write(out);
    return bytes.size();
}

// There is no bounds check: the caller keeps offset + sizeof(T) within the block. Callers name T
// explicitly, because it decides how many bytes are overwritten. The value goes in with the
// machine's byte order, which matches the format on little-endian hosts.
template <class T> void poke(ps::Bytes& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

template <class T> T peek(const ps::Bytes& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

/** A state that has processed audio in every mode, with snapshots saved and the limiter set. */
std::unique_ptr<ProcessingState> usedState(double rate = 48000.0, int channels = 2)
{
    auto state = preparedState(rate, channels);
    TestSignal signal;
    // One signal object runs through all three calls, 0.7 s in mode 0 and then 0.1 s each in modes
    // 1 and 2, so every kind of channel has something to store.
    runAudio(*state, signal, (int)(0.7 * rate), 0);
    runAudio(*state, signal, (int)(0.1 * rate), 1);
    runAudio(*state, signal, (int)(0.1 * rate), 2);
    return state;
}

void setAllSnapshotsValid(ProcessingState& state, bool valid)
{
    // Covers two channels, two voice kinds and three snapshots each, twelve in all. Sing channels
    // have none of these.
    for (int c = 0; c < 2; ++c)
        for (velsa::VoiceChannel* v : {state.talk(c), state.balance(c)})
            for (velsa::VoiceSnapshot* s : {&v->history.latest(), &v->history.previous(), &v->history.replay})
            {
                s->valid = valid;
                s->maxPower = 8.0;
            }
}
} // namespace

TEST(LearnedStateBytes, RecordsHaveThePublishedSizes)
{
    auto state = preparedState(48000.0, 2);
    velsa::VoiceChannel& talk = *state->talk(0);
    EXPECT_EQ(recordSize([&](ps::Writer& w) { ps::detector(w, talk.activity); }), 2142u);
    EXPECT_EQ(recordSize([&](ps::Writer& w) { ps::voice(w, talk); }), voiceBytes);
    talk.history.previous().valid = true;
    // The valid flag decides whether a snapshot's contents are written at all. Each valid one adds
    // 28575 bytes, so three give 34665 + 3 x 28575 = 120390.
    EXPECT_EQ(recordSize([&](ps::Writer& w) { ps::voice(w, talk); }), voiceBytes + 28575);
    talk.history.latest().valid = talk.history.replay.valid = true;
    EXPECT_EQ(recordSize([&](ps::Writer& w) { ps::voice(w, talk); }), 120390u);
    EXPECT_EQ(recordSize([&](ps::Writer& w) { ps::singing(w, *state->sing(1)); }), singBytes);

    auto fresh = preparedState(96000.0, 1);
    EXPECT_EQ(ps::encode(*fresh).size(), 175347u);
    fresh->maximumReduction.setLimit(10.0f, 240);
    setAllSnapshotsValid(*fresh, true);
    // The sum is 175347 for the plain block, 576 for the limiter and 12 x 28575 = 342900 for the
    // snapshots.
    EXPECT_EQ(ps::encode(*fresh).size(), 518823u);
}

TEST(LearnedStateBytes, HeaderCarriesVersionRateChannelsAndBlockSize)
{
    auto state = preparedState(44100.0, 1, 1024);
    auto bytes = ps::encode(*state);
    EXPECT_EQ(peek<uint32_t>(bytes, 0), 2u);
    EXPECT_EQ(peek<double>(bytes, 4), 44100.0);
    EXPECT_EQ(peek<uint32_t>(bytes, 12), 1u);
    EXPECT_EQ(peek<uint32_t>(bytes, 16), 1024u);
    // Setting a limit is what turns version 2 into version 3: the limiter's 576 bytes are appended
    // and nothing before them changes its size.
    state->maximumReduction.setLimit(6.0f, 240);
    bytes = ps::encode(*state);
    EXPECT_EQ(peek<uint32_t>(bytes, 0), 3u);
    EXPECT_EQ(bytes.size(), 175347u + 576u);
}

TEST(LearnedStateBytes, RoundTripGivesIdenticalBytesAndAStateThatProcessesTheSame)
{
    for (const int channels : {1, 2})
    {
        auto state = usedState(48000.0, channels);
        const auto bytes = ps::encode(*state);
        ASSERT_EQ(peek<uint32_t>(bytes, 0), 3u);
        auto decoded = ps::decode(bytes);
        ASSERT_NE(decoded, nullptr);
        EXPECT_TRUE(decoded->prepared);
        EXPECT_EQ(decoded->generation, 0);
        EXPECT_EQ(decoded->channelCount, channels);
        EXPECT_TRUE(decoded->maximumReduction.initialised);
        EXPECT_EQ(decoded->maximumReduction.smoothing, state->maximumReduction.smoothing);
        // Encoding the decoded state again compares all stored fields at once, without listing
        // them.
        EXPECT_EQ(ps::encode(*decoded), bytes);

        TestSignal a, b;
        // Each state gets its own signal so that both hear the same samples from the start. The
        // outputs must be equal exactly, not approximately.
        EXPECT_EQ(runAudio(*state, a, 4800, 0), runAudio(*decoded, b, 4800, 0)) << channels;
    }
}

TEST(LearnedStateBytes, RoundTripKeepsValidSnapshotsWithTheChannelsModelConstants)
{
    auto state = usedState();
    setAllSnapshotsValid(*state, true);
    const auto bytes = ps::encode(*state);
    EXPECT_EQ(bytes.size(), 518823u);
    auto decoded = ps::decode(bytes);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(ps::encode(*decoded), bytes);
    const auto& snap = decoded->balance(1)->history.previous();
    EXPECT_TRUE(snap.valid);
    EXPECT_EQ(snap.steadyModels[7].shape, decoded->balance(1)->bands[7].steadyModel.shape);
    EXPECT_EQ(snap.activity.sampleRate, 48000.0);
}

TEST(LearnedStateBytes, MalformedBlocksAreRefused)
{
    auto state = usedState();
    setAllSnapshotsValid(*state, false); // fixes the offsets of the later records
    const auto good = ps::encode(*state);
    // The undamaged block has to decode, otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_NE(ps::decode(good), nullptr);

    struct Case
    {
        const char* what;
        std::function<void(ps::Bytes&)> damage;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const size_t firstModel = firstChannelOffset + firstBandInVoice;
    // Offsets counted from the end rely on the limiter block being there: its 576 bytes are last,
    // so the byte before them is the final completion flag, and the limit lies 24 bytes before the
    // end. The two size limits are each exceeded by one, 1048576 being 2^20.
    const Case cases[] = {
        {"empty", [](ps::Bytes& b) { b.clear(); }},
        {"too long", [](ps::Bytes& b) { b.resize(1048577); }},
        {"version 0", [](ps::Bytes& b) { poke<uint32_t>(b, 0, 0); }},
        {"version 4", [](ps::Bytes& b) { poke<uint32_t>(b, 0, 4); }},
        {"rate 37999", [](ps::Bytes& b) { poke<double>(b, 4, 37999.0); }},
        {"rate 192001", [](ps::Bytes& b) { poke<double>(b, 4, 192001.0); }},
        {"rate NaN", [&](ps::Bytes& b) { poke<double>(b, 4, nan); }},
        {"channels 0", [](ps::Bytes& b) { poke<uint32_t>(b, 12, 0); }},
        {"channels 3", [](ps::Bytes& b) { poke<uint32_t>(b, 12, 3); }},
        {"block size 0", [](ps::Bytes& b) { poke<uint32_t>(b, 16, 0); }},
        {"block size 1048577", [](ps::Bytes& b) { poke<uint32_t>(b, 16, 1048577); }},
        {"header cut", [](ps::Bytes& b) { b.resize(10); }},
        {"one byte more", [](ps::Bytes& b) { b.push_back(0); }},
        {"one byte less", [](ps::Bytes& b) { b.pop_back(); }},
        {"flag of 2 (sfeArmed)", [](ps::Bytes& b) { b[sfeArmedOffset] = 2; }},
        {"flag of 2 (last completion flag)", [](ps::Bytes& b) { b[b.size() - 576 - 1] = 2; }},
        {"NaN fade position", [&](ps::Bytes& b) { poke<double>(b, fadePositionOffset, nan); }},
        {"active mode 3", [](ps::Bytes& b) { poke<uint32_t>(b, activeModeOffset, 3); }},
        {"NaN noise log-mean", [&](ps::Bytes& b) { poke<double>(b, firstModel, nan); }},
        {"infinite noise log-sum",
         [&](ps::Bytes& b) { poke<double>(b, firstModel + 16, std::numeric_limits<double>::infinity()); }},
        {"NaN tracker minimum",
         [&](ps::Bytes& b) { poke<double>(b, sing0Offset + trackerMinimumInSing, nan); }},
        {"negative tracker minimum",
         [&](ps::Bytes& b) { poke<double>(b, sing0Offset + trackerMinimumInSing + 8, -1.0); }},
        {"limiter limit above 1", [](ps::Bytes& b) { poke<double>(b, b.size() - 24, 1.5); }},
        {"negative noise shape",
         [](ps::Bytes& b) { poke<double>(b, sing0Offset + noiseShapeInSing + 5 * 8, -1.0); }},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a fresh copy, so exactly one damage is present at a time.
        auto bytes = good;
        c.damage(bytes);
        EXPECT_EQ(ps::decode(bytes), nullptr) << c.what;
    }
}

TEST(LearnedStateBytes, InfiniteTrackerValuesAreAcceptedWhereTheyAreTheRestValue)
{
    auto state = preparedState(48000.0, 2);
    // A tracker that has seen no audio holds infinity. The check for finite numbers therefore has
    // to differ by field; an infinite noise log-sum is refused above.
    ASSERT_TRUE(std::isinf(state->sing(0)->trackerMinimum[0]));
    ASSERT_TRUE(std::isinf(state->sing(0)->trackerHistory[7][39]));
    auto bytes = ps::encode(*state);
    EXPECT_TRUE(std::isinf(peek<double>(bytes, sing0Offset + trackerMinimumInSing)));
    auto decoded = ps::decode(bytes);
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(std::isinf(decoded->sing(1)->trackerHistory[3][5]));
}

TEST(LearnedStateBytes, VersionOneRestoresCompletionFromLearnedSecondsAndClearsTheLimiter)
{
    auto state = usedState();
    state->talk(0)->learnedSeconds = 4.0;
    state->talk(0)->blend.blendCountdown = 0;
    state->sing(1)->learnedSeconds = 3.2;
    state->sing(1)->blend.blendCountdown = 0;
    state->balance(1)->learnedSeconds = 5.0;
    state->balance(1)->blend.blendLength = 2400;
    state->balance(1)->blend.blendCountdown = 10; // a blend still running: not complete
    // Without an initialised limiter the block is written as version 2 and ends with the six
    // completion flags, so cutting six bytes leaves the layout of version 1.
    state->maximumReduction.initialised = false;
    auto bytes = ps::encode(*state);
    ASSERT_EQ(peek<uint32_t>(bytes, 0), 2u);
    bytes.resize(bytes.size() - 6); // version 1 has no completion flags
    poke<uint32_t>(bytes, 0, 1);

    auto decoded = ps::decode(bytes);
    ASSERT_NE(decoded, nullptr);
    // Learned time alone is not enough: balance 1 has the longest time, 5 s, but its blend
    // countdown has not reached zero. Talk 0 is bit 0 and sing 1 is bit 3.
    EXPECT_EQ(decoded->frozenMask(), 0b001001); // talk 0 and sing 1
    EXPECT_FALSE(decoded->balance(1)->learningComplete);
    EXPECT_FALSE(decoded->maximumReduction.initialised);
    EXPECT_EQ(decoded->maximumReduction.dryEnergy, 0.0);
    EXPECT_EQ(decoded->maximumReduction.dryHistory[0][5], 0.0f);
    // The next limit then applies at once, with no ramp.
    decoded->maximumReduction.setLimit(12.0f, 240);
    EXPECT_EQ(decoded->maximumReduction.rampLeft, 0);
    // A limit of 12 dB is the gain 10^(-12/20) = 10^-0.6, about 0.25. With a ramp the current
    // value would still be on its way there.
    EXPECT_NEAR(decoded->maximumReduction.limitCurrent, std::pow(10.0, -0.6), 1e-15);
}

TEST(LearnedStateBytes, AnotherValidRateDecodesWithThatRatesDesignWhenCountersFit)
{
    auto state = usedState(48000.0, 2);
    auto bytes = ps::encode(*state);
    // Only the header is changed. Whatever depends on the rate has to be derived anew from it,
    // while stored counters are taken over as they are.
    poke<double>(bytes, 4, 96000.0);
    auto decoded = ps::decode(bytes);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->sampleRate, 96000.0);
    EXPECT_EQ(decoded->talk(0)->filterBank.frameLength, 480);
    EXPECT_EQ(decoded->sing(1)->filterBank.frameLength, 480);
    EXPECT_EQ(decoded->expander.sampleRate, 96000.0);
    // The limiter's smoothing has a time constant of 15 ms, which is 1440 samples at 96 kHz.
    EXPECT_NEAR(decoded->maximumReduction.smoothing, 1.0 - std::exp(-1.0 / (0.015 * 96000.0)), 1e-15);
    EXPECT_EQ(decoded->talk(0)->clock.samplesToFrame, state->talk(0)->clock.samplesToFrame);

    // Down to 38 kHz a frame is 190 samples: a stored position beyond that no longer fits.
    state->talk(0)->clock.samplesToFrame = 235;
    // The state is encoded again because the earlier bytes hold the old counter and the changed
    // rate. Position 235 is valid in a 240-sample frame at 48 kHz and too large for 38000 x 0.005
    // = 190.
    bytes = ps::encode(*state);
    poke<double>(bytes, 4, 38000.0);
    EXPECT_EQ(ps::decode(bytes), nullptr);
}

TEST(LearnedStateBytes, KeptDesignsServeTheirRateAndAreDesignedAnewForAnother)
{
    auto state = usedState(48000.0, 2);
    const auto bytes = ps::encode(*state);
    velsa::FilterBanks designs;
    // The designs start at the wrong rate on purpose, so the first decode has to replace them and
    // the second can use them as they are.
    ASSERT_TRUE(designs.design(96000.0));
    auto viaOtherRate = ps::decode(bytes, designs);
    ASSERT_NE(viaOtherRate, nullptr);
    EXPECT_TRUE(designs.designedFor(48000.0));
    EXPECT_EQ(viaOtherRate->talk(0)->filterBank.frameLength, 240);
    auto viaKept = ps::decode(bytes, designs);
    auto alone = ps::decode(bytes);
    ASSERT_NE(viaKept, nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(ps::encode(*viaKept), bytes);

    TestSignal a, b, c;
    // The three states run on from mode to mode, each with its own signal, so a difference in one
    // mode's filters or in carried-over history would appear as unequal output. `alone` is the
    // reference, decoded without kept designs.
    for (const int mode : {1, 2, 0})
    {
        const auto expected = runAudio(*alone, a, 6000, mode);
        ASSERT_EQ(runAudio(*viaOtherRate, b, 6000, mode), expected) << "mode " << mode;
        ASSERT_EQ(runAudio(*viaKept, c, 6000, mode), expected) << "mode " << mode;
    }

    // A block the codec refuses leaves designs usable for the next.
    ps::Bytes refused = bytes;
    poke<double>(refused, 4, 192001.0);
    // The rate must be refused before the designs are touched, or the next block at 48 kHz would
    // find them spoilt.
    EXPECT_EQ(ps::decode(refused, designs), nullptr);
    EXPECT_TRUE(designs.designedFor(48000.0));
}

TEST(LearnedStateBytes, ReaderStopsAtTheFirstFailureAndLeavesLaterTargetsUnchanged)
{
    const ps::Bytes bytes = {1, 2, 7, 0, 0, 0, 9};
    ps::Reader in(bytes.data(), bytes.size());
    bool first = false, second = true;
    in.flag(first);
    EXPECT_TRUE(first);
    EXPECT_TRUE(in.ok);
    in.flag(second); // 2 is not a flag
    EXPECT_FALSE(second);
    EXPECT_FALSE(in.ok);
    int value = 5;
    in.integer(value, 0, 100); // would be 7 if the read still happened
    EXPECT_EQ(value, 5);
    // The bad flag's own byte has been consumed, but nothing after it: once `ok` is false, reads
    // change neither the target nor the position. Callers can thus read a whole record and test
    // `ok` once at the end.
    EXPECT_EQ(in.position, 2u);

    ps::Reader shortInput(bytes.data(), 3);
    double d = 0.5;
    shortInput.number(d, 0.0, 1.0); // three bytes cannot hold an f64
    EXPECT_FALSE(shortInput.ok);
    EXPECT_EQ(d, 0.5);
    // Unlike a bad value, a number that does not fit in the remaining bytes consumes none of them.
    EXPECT_EQ(shortInput.position, 0u);
}

TEST(LearnedStateBytes, ANoiseShapeOfZeroIsAcceptedAndTheLearnedSingChannelStaysFinite)
{
    // A negative shape is refused (see the malformed blocks); zero is the edge that still decodes, and
    // the gain curve it gives is finite.
    auto state = usedState(48000.0, 1);
    // The channel is marked as learned so that the noise shape matters for the output, and the
    // dirty flag is cleared so that the byte poked below is what sets it.
    state->sing(0)->learningComplete = true;
    state->sing(0)->mappingDirty = false;
    auto bytes = ps::encode(*state);
    // The stored shape must be above zero to begin with, otherwise writing zero would change
    // nothing. The checks after decoding confirm that both pokes hit the intended fields.
    ASSERT_GT(peek<double>(bytes, sing0Offset + noiseShapeInSing + 5 * 8), 0.0);
    poke<double>(bytes, sing0Offset + noiseShapeInSing + 5 * 8, 0.0);
    bytes[sing0Offset + mappingDirtyInSing] = 1; // the next sample rebuilds the curve from the shape
    auto decoded = ps::decode(bytes);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->sing(0)->noiseShape[5], 0.0);
    EXPECT_TRUE(decoded->sing(0)->mappingDirty);
    TestSignal signal;
    for (const float v : runAudio(*decoded, signal, 4800, 1))
        ASSERT_TRUE(std::isfinite(v));
}
