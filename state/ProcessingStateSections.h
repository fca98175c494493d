#pragma once

// The sections of the learned-state bytes: one template per section, instantiated for Writer and
// Reader, so that writing and reading follow one field list. The Reader instance checks every range.

#include "engine/BandChannel.h"
#include "engine/synthesis/StrengthRamp.h"
#include "state/ProcessingState.h"
#include "state/ProcessingStateCodec.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace velsa::processing_state
{

constexpr double bound = 1e150; ///< the usual magnitude limit of a stored double
constexpr double unbounded = std::numeric_limits<double>::infinity();
constexpr std::int64_t int32Max = 2147483647;
constexpr std::int64_t int32Min = -2147483647 - 1;

/** An array of doubles, each in [min, max]. */
template <class IO, std::size_t N> void numbers(IO& io, double (&values)[N], double min, double max)
{
    for (auto& v : values)
        io.number(v, min, max);
}

template <class IO> void bounded(IO& io, double& value)
{
    io.number(value, -bound, bound);
}
template <class IO, std::size_t N> void bounded(IO& io, double (&values)[N])
{
    numbers(io, values, -bound, bound);
}

/** The learned values of one noise model; its constants come from preparation. */
template <class IO> void model(IO& io, AdaptiveNoiseModel& m)
{
    io.number(m.noiseLogMean, -1000.0, 1000.0);
    io.number(m.signalLogMean, -1000.0, 1000.0);
    bounded(io, m.noiseLogSum);
    bounded(io, m.noiseLogSumSmooth);
    bounded(io, m.signalLogSum);
    bounded(io, m.signalLogSumSmooth);
    io.number(m.noiseWeight, 0.0, 1.0001);
    io.number(m.noiseWeightSmooth, 0.0, 1.0001);
    io.number(m.signalWeight, 0.0, 1.0001);
    io.number(m.signalWeightSmooth, 0.0, 1.0001);
}

/** A voice activity detector; its sample rate is not stored. */
template <class IO> void detector(IO& io, VoiceActivity& d)
{
    bounded(io, d.history);
    io.integer(d.writeIndex, 0, 255);
    io.integer(d.filled, 0, 256);
    io.integer(d.hopCount, 0, 39);
    io.integer(d.decimationCount, 0, 64);
    io.integer(d.periodicRun, 0, 1000000);
    io.number(d.decimationPhase, 0.0, 1.0);
    bounded(io, d.decimationSum);
    io.number(d.activeSeconds, 0.0, 60.0);
    io.number(d.noiseSeconds, 0.0, 60.0);
    io.number(d.hold, 0.0, 1.0);
    bounded(io, d.stage1Input);
    bounded(io, d.stage1Output);
    bounded(io, d.stage2Input);
    bounded(io, d.stage2Output);
    io.flag(d.noiseLike);
    io.flag(d.active);
}

/** The band fields shared by both channel kinds. */
template <class IO, class Band> void band(IO& io, Band& b)
{
    model(io, b.steadyModel);
    model(io, b.quickModel);
    io.number(b.observation, 0.0, bound);
    bounded(io, b.synthState1);
    bounded(io, b.synthState2);
    io.number(b.noiseEstimate, 1e-300, bound);
    io.number(b.pieceLevel, 0.0, bound);
    io.number(b.lastGain, 0.0, 1000000.0);
    io.number(b.blendOrigin, 1e-300, bound);
    if constexpr (requires { b.gainScale; })
        io.number(b.gainScale, 1e-300, bound);
}

/** One learning snapshot; an invalid one is its flag alone. Reading a valid one first gives its models
    the constants of the channel's (just restored) band models and its detector the channel's rate. */
template <class IO> void snapshot(IO& io, VoiceSnapshot& s, const VoiceChannel& channel)
{
    io.flag(s.valid);
    if (!s.valid)
        return;
    io.flag(s.young);
    io.number(s.learnedSeconds, 0.0, 60.0);
    io.number(s.maxPower, 1.0, 32.0);
    io.number(s.reservedValue, 0.0, 1e12);
    io.wide(s.id);
    for (int b = 0; b < VoiceSnapshot::bands; ++b)
    {
        if constexpr (IO::reading)
        {
            s.steadyModels[b] = channel.bands[b].steadyModel;
            s.quickModels[b] = channel.bands[b].quickModel;
        }
        model(io, s.steadyModels[b]);
        model(io, s.quickModels[b]);
    }
    bounded(io, s.noiseEstimates);
    bounded(io, s.levels);
    bounded(io, s.reservedLevels);
    for (auto& row : s.levelRing)
        bounded(io, row);
    if constexpr (IO::reading)
        s.activity.sampleRate = channel.sampleRate;
    detector(io, s.activity);
}

template <class IO> void history(IO& io, VoiceHistory& h, const VoiceChannel& channel)
{
    snapshot(io, h.latest(), channel);
    snapshot(io, h.previous(), channel);
    snapshot(io, h.replay, channel);
    for (auto& row : h.levelRing)
        bounded(io, row);
    bounded(io, h.levels);
    for (auto& mark : h.marks)
        io.flag(mark);
    for (double* t : {&h.sinceReset, &h.sinceSave, &h.lowTime, &h.recoverTime, &h.stableTime, &h.quietTime})
        io.number(*t, 0.0, 1e12);
    io.number(h.ringAccum, 0.0, 1.0);
    io.number(h.replayAccum, 0.0, 1.0);
    io.integer(h.ringIndex, 0, 31);
    io.integer(h.replayIndex, 0, int32Max);
    io.flag(h.levelsValid);
    io.flag(h.captureArmed);
    io.flag(h.replayActive);
    io.integer(h.restoreCount, int32Min, int32Max);
    io.wide(h.snapshotCounter);
}

/** Frame position, strength ramp, blend, detector and input filter states of either channel kind. The
    limits follow the decoding state's own frame length and sample rate. */
template <class IO, class Bank, class Band, int Slots, class Gains>
void timing(IO& io, BandChannel<Bank, Band, Slots, Gains>& c)
{
    constexpr int bandCount = Bank::bandCount;
    const double fs = c.sampleRate;
    io.integer(c.clock.samplesToFrame, 1, c.filterBank.frameLength);
    io.integer(c.clock.bandCursor, 0, bandCount - 1);
    io.integer(c.ramp.rampCount, 0, StrengthRamp::length(fs));
    io.integer(c.blend.blendLength, 1, EstimateBlend::length(fs));
    io.integer(c.blend.blendCountdown, 0, c.blend.blendLength);
    io.flag(c.ramp.started);
    // Not stored: only a channel that never ran is known to be opening.
    if constexpr (IO::reading)
        c.clock.openingFrames = c.ramp.started ? 0 : openingFrameCount;
    detector(io, c.activity);
    io.number(c.learnedSeconds, 0.0, 60.0);
    io.number(c.clock.frameFraction, 0.0, 1.0);
    io.number(c.ramp.strength, 0.0, 0.999999);
    io.number(c.ramp.strengthTarget, 0.0, 0.999999);
    io.number(c.ramp.strengthStep, -1.0, 1.0);
    bounded(io, c.conditioning.inputPrev2);
    bounded(io, c.conditioning.inputPrev1);
    bounded(io, c.conditioning.energyState1);
    bounded(io, c.conditioning.energyState2);
}

/** One talk or balance channel. */
template <class IO> void voice(IO& io, VoiceChannel& c)
{
    bounded(io, c.analysis.resonatorRe);
    bounded(io, c.analysis.resonatorIm);
    bounded(io, c.levelState);
    bounded(io, c.gainState);
    for (auto& b : c.bands)
        band(io, b);
    history(io, c.history, c);
    bounded(io, c.lookaheadHistory);
    timing(io, c);
    io.number(c.depth, 0.0, 1000.0);
    io.number(c.depthFactor, 0.0, 1.0);
    io.number(c.strengthFactor, 0.0, 1.0);
    bounded(io, c.analysis.gainLinear);
    bounded(io, c.analysis.gainQuadratic);
}

/** One sing channel. */
template <class IO> void singing(IO& io, SingingChannel& c)
{
    bounded(io, c.analysis.resonatorRe);
    bounded(io, c.analysis.resonatorIm);
    bounded(io, c.gainEnvelope);
    bounded(io, c.analysis.gainLinear);
    bounded(io, c.analysis.gainQuadratic);
    // Non-negative by construction; a negative shape takes the 16th root of a negative number in the
    // gain curve and turns a frozen channel's output into NaN.
    numbers(io, c.noiseShape, 0.0, bound);
    bounded(io, c.weightedFloor);
    bounded(io, c.trackerShape);
    bounded(io, c.trackerLevel);
    numbers(io, c.trackerMinimum, 0.0, unbounded);
    bounded(io, c.trackerFloor);
    bounded(io, c.trackerGate);
    for (auto& slot : c.trackerHistory)
        numbers(io, slot, 0.0, unbounded);
    io.integer(c.trackerCounter, 0, c.trackerPeriod);
    io.integer(c.trackerSlot, 0, 7);
    io.integer(c.trackerFill, 0, 8);
    const auto rate = (std::int64_t)c.sampleRate;
    io.integer(c.trackerQuietCount, 0, rate);
    io.integer(c.trackerHold, 0, rate);
    io.flag(c.trackerFresh);
    io.flag(c.mappingDirty);
    for (auto& b : c.bands)
        band(io, b);
    bounded(io, c.lookaheadHistory);
    timing(io, c);
    io.number(c.depth, 0.0, 1000.0);
}

/** The expander's signal state and cached threshold terms; its design comes from preparation. */
template <class IO> void sfe(IO& io, SfeExpander& e)
{
    for (SidechainFilter* f : {&e.highPass, &e.lowPass})
        for (float* v : {&f->x1, &f->x2, &f->y1, &f->y2})
            io.number(*v, -FLT_MAX, FLT_MAX);
    io.number(e.envelope, 0.0f, FLT_MAX);
    io.number(e.thresholdDb, -60.0f, 0.0f);
    io.number(e.gain, 0.0f, 1.0001f);
    io.number(e.thresholdPower, 0.0f, 1.0f);
    io.number(e.floorBase, 0.0f, 1.0f);
    io.number(e.lastThresholdDb, -60.0f, 1000.0f);
    io.number(e.lastDepthDb, 0.0f, 1000.0f);
    io.flag(e.firstSample);
}

/** The reduction limiter (version 3 only); reading it marks the stage initialised. */
template <class IO> void maximumState(IO& io, MaximumReduction& m)
{
    for (auto& channel : m.dryHistory)
        for (auto& v : channel)
            io.number(v, -FLT_MAX, FLT_MAX);
    io.integer(m.writeIndex, 0, MaximumReduction::historyLength - 1);
    io.integer(m.rampLeft, 0, 960);
    io.number(m.dryEnergy, 0.0, bound);
    io.number(m.wetEnergy, 0.0, bound);
    bounded(io, m.crossEnergy);
    io.number(m.outputEnergy, 0.0, bound);
    io.number(m.limitCurrent, 0.0, 1.0);
    io.number(m.limitTarget, 0.0, 1.0);
    io.number(m.limitStep, -1.0, 1.0);
    if constexpr (IO::reading)
        m.initialised = true;
}

/** Bookkeeping, engine mode switch, the six channel objects, the equalizer's signal state, the expander. */
template <class IO> void runtime(IO& io, ProcessingState& state)
{
    MainDenoiser& engine = state.denoiser;
    io.integer(state.maxBlockSeen, 0, (std::int64_t)maxBlockBytes);
    io.wide(state.samplesProcessed);
    io.flag(state.sfeArmed);
    ModeSwitch& modes = engine.modeSwitch;
    io.number(modes.fadePosition, 0.0, 1.0);
    io.integer(modes.activeMode, 0, 2);
    io.integer(modes.targetMode, 0, 2);
    io.integer(modes.fadingMode, -1, 2);
    io.flag(modes.started);
    io.integer(engine.singPeriod, 1, (std::int64_t)maxBlockBytes);
    io.integer(engine.singPhase, 0, (std::int64_t)engine.singPeriod - 1);
    for (int c = 0; c < 2; ++c)
    {
        voice(io, *state.talk(c));
        voice(io, *state.balance(c));
        singing(io, *state.sing(c));
    }
    BalancedEqualizer& eq = engine.equalizer;
    for (EqualizerSection* s : {&eq.lowSections[0], &eq.lowSections[1], &eq.shelfSections[0],
                                &eq.shelfSections[1], &eq.shelfSections[2], &eq.shelfSections[3]})
    {
        bounded(io, s->state1);
        bounded(io, s->state2);
    }
    io.number(eq.mixCurrent, 0.0, 1.0001);
    io.number(eq.mixTarget, 0.0, 1.0);
    io.number(eq.mixStep, -1.0, 1.0);
    io.integer(eq.rampLeft, 0, eq.rampLength);
    sfe(io, state.expander);
}

/** For c = 0, 1: talk, balance and sing completion (versions 2 and 3). */
template <class IO> void completion(IO& io, ProcessingState& state)
{
    for (int c = 0; c < 2; ++c)
    {
        io.flag(state.talk(c)->learningComplete);
        io.flag(state.balance(c)->learningComplete);
        io.flag(state.sing(c)->learningComplete);
    }
}

} // namespace velsa::processing_state
