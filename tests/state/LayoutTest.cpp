// The learned-state bytes against their published layout: the expected block is built here, record by
// record and field by field as the format's tables list them, from a state in which every stored field
// holds a value of its own, so a field stored out of its place (or not at all) shows as a mismatch.
#include "engine/StateFields.h"
#include "state/ProcessingStateCodec.h"
#include "state/ProcessingStateSections.h"
#include "tests/state/StateFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
namespace ps = velsa::processing_state;
using namespace velsa;

/** Gives every stored field of a state a value of its own: numbers count up, flags alternate. The gates,
    which decide how long a record is, keep their values. */
class Distinct
{
public:
    // The role tag alone decides whether a field is filled; under any role outside `stored` it
    // keeps its prepared value. The trailing Range arguments are ignored, so a value given here
    // may lie outside them. That does no harm to the layout test, which encodes the filled state
    // and does not decode it.
    template <class Role, class F, class... Range> void operator()(Role, F& field, Range...)
    {
        if constexpr (stored<Role>)
            give(field);
    }
    // A changed gate would alter the length of the record, not just a byte in it: `valid` alone
    // makes a snapshot 28575 bytes longer. The test sets the gates it needs by hand before the
    // fields are visited.
    void operator()(carry::Gate, bool&) {}
    // A nested record is entered when its own role is a stored one, and its fields are then judged
    // by theirs. The same visitor is passed on, so that the numbering runs across records instead
    // of starting again at 1.
    template <class Role, class R> void record(Role, R& member)
    {
        if constexpr (stored<Role>)
            member.fields(*this);
    }
    // The pointer is dereferenced unchecked, so the state must already own its channel objects. A
    // default-constructed state has none and cannot be visited.
    template <class Role, class R> void owned(Role role, std::unique_ptr<R>& pointer)
    {
        record(role, *pointer);
    }
    template <class F, class Rule> void derived(F&, Rule) {}
    // A spare value has no member behind it, so there is nothing to fill. The expected block
    // writes zeros in such places, as for `reservedValue` and `reservedLevels`.
    void spare(int, double, double) {}

private:
    // A new stored role has to be added here too. Otherwise its fields keep their prepared values,
    // and two equal neighbours could change places unnoticed.
    template <class Role>
    static constexpr bool stored =
        std::is_same_v<Role, carry::Learned> || std::is_same_v<Role, carry::Running> ||
        std::is_same_v<Role, carry::Completion> || std::is_same_v<Role, carry::Trailing>;

    // Quarters and halves are exact in binary, so no rounding makes two values equal; a float
    // keeps its half up to 2^23, far beyond the number of fields here.
    void give(double& v) { v = (double)next++ + 0.25; }
    void give(float& v) { v = (float)next++ + 0.5f; }
    void give(int& v) { v = (int)next++; }
    // The flag follows the parity of the shared counter: 7 gives true, 8 gives false. Two flags
    // therefore differ when an even number of values was given out between them.
    void give(bool& v) { v = next++ % 2 == 1; }
    // The factor spreads small counts over more bytes: 1 becomes 1000003, which fills three of
    // them, and from 4295 on the product passes 2^32 and reaches the upper half as well.
    void give(std::int64_t& v) { v = next++ * 1000003; }
    void give(std::uint64_t& v) { v = (std::uint64_t)next++ * 1000003u; }
    // T may itself be an array, so a two-dimensional table is filled row by row through the same
    // template.
    template <class T, std::size_t N> void give(T (&values)[N])
    {
        for (T& v : values)
            give(v);
    }
    std::int64_t next = 1;
};

/** The expected bytes, little-endian with no padding, and the name of the field at every offset. */
class Layout
{
public:
    /** Names the fields appended until it ends as parts of `name`. */
    class Scope
    {
    public:
        // The length of the path is noted before the name is added, so the destructor can cut the
        // path back to it. Scopes must therefore end in the reverse order of their opening, which
        // nested blocks ensure.
        Scope(Layout& layout, const std::string& name) : layout(layout), outer(layout.path.size())
        {
            layout.path += name + "/";
        }
        ~Scope() { layout.path.resize(outer); }

    private:
        Layout& layout;
        std::size_t outer;
    };

    void flag(const std::string& name, bool v) { put(name, (std::uint8_t)(v ? 1 : 0)); }
    void i32(const std::string& name, int v) { put(name, (std::int32_t)v); } ///< the i32 and u32 kinds
    void u64(const std::string& name, std::uint64_t v) { put(name, v); }
    void f32(const std::string& name, float v) { put(name, v); }
    void f64(const std::string& name, double v) { put(name, v); }
    // Each element gets a name of its own, such as `levels[3]`, so a mismatch inside a long table
    // is reported with its index.
    template <std::size_t N> void f64(const std::string& name, const double (&v)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            f64(name + "[" + std::to_string(i) + "]", v[i]);
    }
    template <std::size_t N> void f32(const std::string& name, const float (&v)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            f32(name + "[" + std::to_string(i) + "]", v[i]);
    }

    // An unknown name throws instead of giving offset 0, so a misspelt path stops the test before
    // it overwrites the wrong bytes.
    std::size_t offset(const std::string& name) const { return names.at(name); }
    /** The field that holds the byte at `offset`. */
    std::string fieldAt(std::size_t offset) const
    {
        // The first start beyond the offset is found and the one before it taken. With `version`
        // at 0, `sampleRate` at 4 and `channelCount` at 12, byte 6 leads to 12 and back to
        // `sampleRate`. An offset past the end gives the last field, and an empty layout gives
        // "?".
        auto it = starts.upper_bound(offset);
        return it == starts.begin() ? "?" : std::prev(it)->second;
    }

    ps::Bytes bytes;

private:
    template <class T> void put(const std::string& name, T value)
    {
        // The position must be read before the bytes are appended, as it is the field's first
        // byte. A full path used twice would keep the later offset in `names`, so names must be
        // unique within their scope.
        names[path + name] = bytes.size();
        starts[bytes.size()] = path + name;
        std::uint8_t raw[sizeof(T)];
        // The value is copied as the machine holds it, so the expected bytes are little-endian on
        // a little-endian processor.
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    std::string path;
    std::map<std::string, std::size_t> names;
    std::map<std::size_t, std::string> starts;
};

// The records, transcribed from the format's tables.

void model(Layout& l, const AdaptiveNoiseModel& m)
{
    // Ten doubles, 80 bytes. This record appears twice in a band and twice per band in a snapshot,
    // so a change here moves nearly everything behind it.
    l.f64("noiseLogMean", m.noiseLogMean);
    l.f64("signalLogMean", m.signalLogMean);
    l.f64("noiseLogSum", m.noiseLogSum);
    l.f64("noiseLogSumSmooth", m.noiseLogSumSmooth);
    l.f64("signalLogSum", m.signalLogSum);
    l.f64("signalLogSumSmooth", m.signalLogSumSmooth);
    l.f64("noiseWeight", m.noiseWeight);
    l.f64("noiseWeightSmooth", m.noiseWeightSmooth);
    l.f64("signalWeight", m.signalWeight);
    l.f64("signalWeightSmooth", m.signalWeightSmooth);
}

// Used both for a channel's running detector, inside `timing`, and for the copy kept in a
// snapshot; the two have the same form.
void detector(Layout& l, const VoiceActivity& d)
{
    l.f64("history", d.history);
    l.i32("writeIndex", d.writeIndex);
    l.i32("filled", d.filled);
    l.i32("hopCount", d.hopCount);
    l.i32("decimationCount", d.decimationCount);
    l.i32("periodicRun", d.periodicRun);
    l.f64("decimationPhase", d.decimationPhase);
    l.f64("decimationSum", d.decimationSum);
    l.f64("activeSeconds", d.activeSeconds);
    l.f64("noiseSeconds", d.noiseSeconds);
    l.f64("hold", d.hold);
    l.f64("stage1Input", d.stage1Input);
    l.f64("stage1Output", d.stage1Output);
    l.f64("stage2Input", d.stage2Input);
    l.f64("stage2Output", d.stage2Output);
    l.flag("noiseLike", d.noiseLike);
    l.flag("active", d.active);
}

template <class Band> void band(Layout& l, const Band& b)
{
    {
        Layout::Scope scope(l, "steadyModel");
        model(l, b.steadyModel);
    }
    {
        Layout::Scope scope(l, "quickModel");
        model(l, b.quickModel);
    }
    l.f64("observation", b.observation);
    l.f64("synthState1", b.synthState1);
    l.f64("synthState2", b.synthState2);
    l.f64("noiseEstimate", b.noiseEstimate);
    l.f64("pieceLevel", b.pieceLevel);
    l.f64("lastGain", b.lastGain);
    l.f64("blendOrigin", b.blendOrigin);
    // Singing bands alone carry this value, at the end of the record. The branch is dropped at
    // compile time for other band types, which therefore need no such member.
    if constexpr (std::is_same_v<Band, SingingBandState>)
        l.f64("gainScale", b.gainScale);
}

template <class Band, std::size_t N> void bands(Layout& l, const Band (&all)[N])
{
    for (std::size_t b = 0; b < N; ++b)
    {
        Layout::Scope scope(l, "bands[" + std::to_string(b) + "]");
        band(l, all[b]);
    }
}

// Rows follow one another whole, so the last index runs fastest, and an element is named like
// `levelRing[2][5]`.
template <std::size_t Rows, std::size_t N>
void rows(Layout& l, const std::string& name, const double (&v)[Rows][N])
{
    for (std::size_t r = 0; r < Rows; ++r)
        l.f64(name + "[" + std::to_string(r) + "]", v[r]);
}

void snapshot(Layout& l, const VoiceSnapshot& s)
{
    l.flag("valid", s.valid);
    // An unused snapshot is a single zero byte; whatever its other members hold is left out.
    if (!s.valid)
        return;
    l.flag("young", s.young);
    l.f64("learnedSeconds", s.learnedSeconds);
    l.f64("maxPower", s.maxPower);
    // The state has no member for this value, but its eight bytes must be written, or `id` and all
    // that follows would move forward.
    l.f64("reservedValue", 0.0);
    l.u64("id", s.id);
    // The two models of a band lie side by side: steady 0, quick 0, steady 1, quick 1. The inner
    // block closes the first scope before the second opens, otherwise the quick model would be
    // named as a part of the steady one.
    for (int b = 0; b < VoiceSnapshot::bands; ++b)
    {
        {
            Layout::Scope scope(l, "steadyModels[" + std::to_string(b) + "]");
            model(l, s.steadyModels[b]);
        }
        Layout::Scope scope(l, "quickModels[" + std::to_string(b) + "]");
        model(l, s.quickModels[b]);
    }
    l.f64("noiseEstimates", s.noiseEstimates);
    l.f64("levels", s.levels);
    const double reservedLevels[VoiceSnapshot::bands] = {};
    l.f64("reservedLevels", reservedLevels);
    rows(l, "levelRing", s.levelRing);
    Layout::Scope scope(l, "activity");
    detector(l, s.activity);
}

// The saves are written by age, not by their place in memory, and `latestSave` has no field of its
// own. Writing the two places in memory order would match this only while the latest save is in
// the first.
void history(Layout& l, const VoiceHistory& h)
{
    {
        Layout::Scope scope(l, "latest");
        snapshot(l, h.latest());
    }
    {
        Layout::Scope scope(l, "previous");
        snapshot(l, h.previous());
    }
    {
        Layout::Scope scope(l, "replay");
        snapshot(l, h.replay);
    }
    rows(l, "levelRing", h.levelRing);
    l.f64("levels", h.levels);
    for (int b = 0; b < VoiceHistory::bands; ++b)
        l.flag("marks[" + std::to_string(b) + "]", h.marks[b]);
    l.f64("sinceReset", h.sinceReset);
    l.f64("sinceSave", h.sinceSave);
    l.f64("lowTime", h.lowTime);
    l.f64("recoverTime", h.recoverTime);
    l.f64("stableTime", h.stableTime);
    l.f64("quietTime", h.quietTime);
    l.f64("ringAccum", h.ringAccum);
    l.f64("replayAccum", h.replayAccum);
    l.i32("ringIndex", h.ringIndex);
    l.i32("replayIndex", h.replayIndex);
    l.flag("levelsValid", h.levelsValid);
    l.flag("captureArmed", h.captureArmed);
    l.flag("replayActive", h.replayActive);
    l.i32("restoreCount", h.restoreCount);
    l.u64("snapshotCounter", h.snapshotCounter);
}

// The order is that of the tables, not of the members: values of the clock, the ramp and the blend
// are mixed, and `frameFraction` comes long after the other two clock fields.
template <class Channel> void timing(Layout& l, const Channel& c)
{
    Layout::Scope scope(l, "timing");
    l.i32("samplesToFrame", c.clock.samplesToFrame);
    l.i32("bandCursor", c.clock.bandCursor);
    l.i32("rampCount", c.ramp.rampCount);
    l.i32("blendLength", c.blend.blendLength);
    l.i32("blendCountdown", c.blend.blendCountdown);
    l.flag("started", c.ramp.started);
    {
        Layout::Scope inner(l, "activity");
        detector(l, c.activity);
    }
    l.f64("learnedSeconds", c.learnedSeconds);
    l.f64("frameFraction", c.clock.frameFraction);
    l.f64("strength", c.ramp.strength);
    l.f64("strengthTarget", c.ramp.strengthTarget);
    l.f64("strengthStep", c.ramp.strengthStep);
    l.f64("inputPrev2", c.conditioning.inputPrev2);
    l.f64("inputPrev1", c.conditioning.inputPrev1);
    l.f64("energyState1", c.conditioning.energyState1);
    l.f64("energyState2", c.conditioning.energyState2);
}

// The voice record ends with the two analysis gains, while the singing record has them straight
// after `gainEnvelope`. The two records share `bands` and `timing` but not their order, so neither
// can be derived from the other.
void voice(Layout& l, const VoiceChannel& c)
{
    l.f64("resonatorRe", c.analysis.resonatorRe);
    l.f64("resonatorIm", c.analysis.resonatorIm);
    l.f64("levelState", c.levelState);
    l.f64("gainState", c.gainState);
    bands(l, c.bands);
    {
        Layout::Scope scope(l, "history");
        history(l, c.history);
    }
    l.f64("lookaheadHistory", c.lookaheadHistory);
    timing(l, c);
    l.f64("depth", c.depth);
    l.f64("depthFactor", c.depthFactor);
    l.f64("strengthFactor", c.strengthFactor);
    l.f64("gainLinear", c.analysis.gainLinear);
    l.f64("gainQuadratic", c.analysis.gainQuadratic);
}

void singing(Layout& l, const SingingChannel& c)
{
    l.f64("resonatorRe", c.analysis.resonatorRe);
    l.f64("resonatorIm", c.analysis.resonatorIm);
    l.f64("gainEnvelope", c.gainEnvelope);
    l.f64("gainLinear", c.analysis.gainLinear);
    l.f64("gainQuadratic", c.analysis.gainQuadratic);
    l.f64("noiseShape", c.noiseShape);
    l.f64("weightedFloor", c.weightedFloor);
    l.f64("trackerShape", c.trackerShape);
    l.f64("trackerLevel", c.trackerLevel);
    l.f64("trackerMinimum", c.trackerMinimum);
    l.f64("trackerFloor", c.trackerFloor);
    l.f64("trackerGate", c.trackerGate);
    rows(l, "trackerHistory", c.trackerHistory);
    l.i32("trackerCounter", c.trackerCounter);
    l.i32("trackerSlot", c.trackerSlot);
    l.i32("trackerFill", c.trackerFill);
    l.i32("trackerQuietCount", c.trackerQuietCount);
    l.i32("trackerHold", c.trackerHold);
    l.flag("trackerFresh", c.trackerFresh);
    l.flag("mappingDirty", c.mappingDirty);
    bands(l, c.bands);
    l.f64("lookaheadHistory", c.lookaheadHistory);
    timing(l, c);
    l.f64("depth", c.depth);
}

void sfe(Layout& l, const SfeExpander& e)
{
    // Both filters are written in full, one after the other, with their values as floats, unlike
    // the equalizer sections, which hold doubles.
    for (const auto& [name, f] : {std::pair{"highPass", &e.highPass}, std::pair{"lowPass", &e.lowPass}})
    {
        Layout::Scope scope(l, name);
        l.f32("x1", f->x1);
        l.f32("x2", f->x2);
        l.f32("y1", f->y1);
        l.f32("y2", f->y2);
    }
    l.f32("envelope", e.envelope);
    l.f32("thresholdDb", e.thresholdDb);
    l.f32("gain", e.gain);
    l.f32("thresholdPower", e.thresholdPower);
    l.f32("floorBase", e.floorBase);
    l.f32("lastThresholdDb", e.lastThresholdDb);
    l.f32("lastDepthDb", e.lastDepthDb);
    l.flag("firstSample", e.firstSample);
}

// `initialised` is not among the fields; the version number in the header tells whether this
// section is there.
void maximumState(Layout& l, const MaximumReduction& m)
{
    l.f32("dryHistory[0]", m.dryHistory[0]);
    l.f32("dryHistory[1]", m.dryHistory[1]);
    l.i32("writeIndex", m.writeIndex);
    l.i32("rampLeft", m.rampLeft);
    l.f64("dryEnergy", m.dryEnergy);
    l.f64("wetEnergy", m.wetEnergy);
    l.f64("crossEnergy", m.crossEnergy);
    l.f64("outputEnergy", m.outputEnergy);
    l.f64("limitCurrent", m.limitCurrent);
    l.f64("limitTarget", m.limitTarget);
    l.f64("limitStep", m.limitStep);
}

/** A whole block of `version`: header, runtime section, completion flags, maximum-reduction section. */
void block(Layout& l, ProcessingState& s, int version)
{
    // The version comes first because it decides which sections follow. The header up to
    // `sfeArmed` takes 4 + 8 + 4 + 4 + 4 + 8 + 1 = 33 bytes, so `fadePosition` starts at 33, with
    // no padding to a multiple of eight.
    l.i32("version", version);
    l.f64("sampleRate", s.sampleRate);
    l.i32("channelCount", s.channelCount);
    l.i32("blockSize", s.blockSize);
    l.i32("maxBlockSeen", s.maxBlockSeen);
    l.u64("samplesProcessed", (std::uint64_t)s.samplesProcessed);
    l.flag("sfeArmed", s.sfeArmed);
    const ModeSwitch& modes = s.denoiser.modeSwitch;
    l.f64("fadePosition", modes.fadePosition);
    l.i32("activeMode", modes.activeMode);
    l.i32("targetMode", modes.targetMode);
    l.i32("fadingMode", modes.fadingMode);
    l.flag("started", modes.started);
    l.i32("singPeriod", s.denoiser.singPeriod);
    l.i32("singPhase", s.denoiser.singPhase);
    // Both channels are written even for a mono state, so the length does not depend on the
    // channel count. Within a channel the order is talk, balance, sing, unlike the bits of
    // `frozenMask`, where sing comes before balance.
    for (int c = 0; c < 2; ++c)
    {
        {
            Layout::Scope scope(l, "talk " + std::to_string(c));
            voice(l, *s.talk(c));
        }
        {
            Layout::Scope scope(l, "balance " + std::to_string(c));
            voice(l, *s.balance(c));
        }
        Layout::Scope scope(l, "sing " + std::to_string(c));
        singing(l, *s.sing(c));
    }
    const BalancedEqualizer& eq = s.denoiser.equalizer;
    const EqualizerSection* sections[] = {&eq.lowSections[0],   &eq.lowSections[1],   &eq.shelfSections[0],
                                          &eq.shelfSections[1], &eq.shelfSections[2], &eq.shelfSections[3]};
    for (int k = 0; k < 6; ++k)
    {
        Layout::Scope scope(l, "section " + std::to_string(k));
        l.f64("state1", sections[k]->state1);
        l.f64("state2", sections[k]->state2);
    }
    l.f64("mixCurrent", eq.mixCurrent);
    l.f64("mixTarget", eq.mixTarget);
    l.f64("mixStep", eq.mixStep);
    l.i32("rampLeft", eq.rampLeft);
    {
        Layout::Scope scope(l, "expander");
        sfe(l, s.expander);
    }
    // Later versions append and do not insert, so the fields of version 1 keep their offsets.
    // Version 2 adds six flags of one byte, and version 3 puts its section behind them.
    if (version >= 2)
        for (int c = 0; c < 2; ++c)
        {
            l.flag("talk " + std::to_string(c) + " learningComplete", s.talk(c)->learningComplete);
            l.flag("balance " + std::to_string(c) + " learningComplete", s.balance(c)->learningComplete);
            l.flag("sing " + std::to_string(c) + " learningComplete", s.sing(c)->learningComplete);
        }
    if (version >= 3)
    {
        Layout::Scope scope(l, "maximumState");
        maximumState(l, s.maximumReduction);
    }
}

/** Where `bytes` first differ from the layout's, named, or "" when they agree. */
std::string firstDifference(const ps::Bytes& bytes, const Layout& layout)
{
    // The common part is compared before the lengths, so a field left out is reported near the
    // place where it is missing, not merely as a shorter block.
    const std::size_t n = std::min(bytes.size(), layout.bytes.size());
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] != layout.bytes[i])
            return "byte " + std::to_string(i) + " in " + layout.fieldAt(i);
    if (bytes.size() != layout.bytes.size())
        return "length " + std::to_string(bytes.size()) + " instead of " +
               std::to_string(layout.bytes.size());
    return "";
}
} // namespace

TEST(LearnedStateLayout, EveryStoredFieldLiesWhereThePublishedTablesPutIt)
{
    for (const int channels : {1, 2})
    {
        auto state = velsa::testing::preparedState(48000.0, channels);
        // Snapshots in use and unused, so that both forms of the record appear; the latest save in the second
        // of its two places, so that `latest` and `previous` cannot be mistaken for each other.
        VoiceHistory& talk = state->talk(0)->history;
        talk.latestSave = 1;
        talk.latest().valid = true;
        talk.replay.valid = true;
        state->balance(1)->history.previous().valid = true;
        // `singing` writes the tracker fields whatever this flag says, so the encoder must not
        // shorten the record when it is off.
        state->sing(1)->trackFloor = false;
        Distinct values;
        state->fields(values);
        for (const bool limited : {false, true})
        {
            // The encoder is not told a version. This flag alone is expected to turn a version 2
            // block into version 3, and it is set after the visit so that the same values serve
            // both.
            state->maximumReduction.initialised = limited;
            const int version = limited ? 3 : 2;
            Layout expected;
            // Three snapshots are in use: the latest and the replay of talk 0 and the previous one
            // of balance 1. That makes 175347 + 85725 = 261072 bytes as version 2 and 261648 as
            // version 3.
            block(expected, *state, version);
            // The published sizes: 175347 bytes with no snapshot in use, 28575 more for each one used, 576
            // for the maximum-reduction section.
            EXPECT_EQ(expected.bytes.size(), 175347u + 3 * 28575u + (limited ? 576u : 0u));
            EXPECT_EQ(firstDifference(ps::encode(*state), expected), "")
                << channels << " channels, v" << version;
        }
    }
}

TEST(LearnedStateLayout, SpareValuesAreReadWithinTheirRangesAndComeBackAsZero)
{
    auto state = velsa::testing::preparedState(48000.0, 2);
    velsa::testing::TestSignal signal;
    velsa::testing::runAudio(*state, signal, 9600, 0);
    VoiceSnapshot& latest = state->balance(0)->history.latest();
    // The snapshot must be in use, or its spare fields would not be in the block and `offset`
    // would throw.
    latest.valid = true;
    latest.maxPower = 8.0;
    const auto good = ps::encode(*state);
    Layout layout;
    block(layout, *state, 3);
    // The offsets below come from the expected layout, so they can be used on the encoded bytes
    // only once the two agree.
    ASSERT_EQ(firstDifference(good, layout), "");
    const std::size_t value = layout.offset("balance 0/history/latest/reservedValue");
    const std::size_t level = layout.offset("balance 0/history/latest/reservedLevels[17]");

    // Every call starts from a fresh copy of `good`, so one changed value does not carry over into
    // the next case.
    const auto poked = [&](std::size_t offset, double v)
    {
        ps::Bytes bytes = good;
        std::memcpy(bytes.data() + offset, &v, sizeof v);
        return bytes;
    };
    // Encoding again must give the original block, which has zero at this place: the spare value
    // is checked and then dropped. The table entry, unlike the single value, may be negative.
    auto decoded = ps::decode(poked(value, 3.5));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(ps::encode(*decoded), good);
    decoded = ps::decode(poked(level, -1e149));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(ps::encode(*decoded), good);

    // One value out of range refuses the whole block. The single value is bounded below between -1
    // and 3.5 and above between 3.5 and 2e12; the table entry's upper bound is below 2e150.
    EXPECT_EQ(ps::decode(poked(value, -1.0)), nullptr);
    EXPECT_EQ(ps::decode(poked(value, 2e12)), nullptr);
    EXPECT_EQ(ps::decode(poked(level, 2e150)), nullptr);
}
