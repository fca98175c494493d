#pragma once

#include "engine/StateFields.h"
#include "engine/learning/AdaptiveNoiseModel.h"
#include "engine/learning/EstimateBlend.h"
#include "engine/learning/VoiceActivity.h"
#include "engine/maths/ExpLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velsa
{

/** One saved learning state of a voice channel: both noise models of every band, the estimates, the
    history's levels and level ring, and the activity detector. Plain data, stored field by field. */
struct VoiceSnapshot
{
    static constexpr int bands = 60;    ///< bands of a voice channel
    static constexpr int ringRows = 32; ///< rows of band levels kept, one per 5 ms

    AdaptiveNoiseModel steadyModels[bands] = {}; ///< the bands' steady models at save time
    AdaptiveNoiseModel quickModels[bands] = {};  ///< the bands' quick models at save time
    double noiseEstimates[bands] = {};           ///< the bands' noise estimates
    double levels[bands] = {};                   ///< the history's smoothed band levels
    double levelRing[ringRows][bands] = {};      ///< the history's level ring at save time
    VoiceActivity activity;                      ///< the channel's detector at save time
    double learnedSeconds = 0.0;                 ///< the channel's learned seconds at save time, 0..60
    double maxPower = 0.0; ///< largest retention power of replay training (8 when saved)
    std::uint64_t id = 0;  ///< history's snapshot counter when last written
    bool valid = false;    ///< holds a saved state
    bool young = false;    ///< saved before 8 s of learning

    /** The start state of an unused snapshot: all zero, model shapes 0.5, detector at 48 kHz, maxPower 1. */
    void clear() noexcept;

    /** Every field (engine/StateFields.h), in the order of the stored snapshot record: an unused snapshot is
        stored as its flag alone, and the record keeps two spare places. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        v(gate, valid);
        v(running, young);
        v(running, learnedSeconds, 0.0, 60.0);
        v(running, maxPower, 1.0, 32.0);
        v.spare(1, 0.0, 1e12);
        v(running, id);
        for (int b = 0; b < bands; ++b)
        {
            v.record(running, steadyModels[b]);
            v.record(running, quickModels[b]);
        }
        v(running, noiseEstimates, -bound, bound);
        v(running, levels, -bound, bound);
        v.spare(bands, -bound, bound);
        for (auto& row : levelRing)
            v(running, row, -bound, bound);
        v.record(running, activity);
    }
};

/** The learning history of a voice channel: saves snapshots while the band levels are stable, notices a
    sudden drop of many bands below the saved state, keeps training a copy of the saved snapshot, and restores
    the channel's models from it once the dropped bands are back. Runs only while the channel learns.

    The channel type must provide `bands[60]` (each with `steadyModel`, `quickModel`, `noiseEstimate`,
    `pieceLevel`, `blendOrigin`), `learnedSeconds`, `activity`, `sampleRate` and its estimate `blend`.
    Owned and used by the audio thread only. */
struct VoiceHistory
{
    static constexpr int bands = VoiceSnapshot::bands;
    static constexpr int ringRows = VoiceSnapshot::ringRows;

    // Save only a settled floor: nine bands in ten (54 of 60) between half and eight times their estimate.
    static constexpr int stableBandsForSave = 54;
    // A band has dropped when it lies under half its saved noise estimate and under 0.35 of its saved level
    // (-4.6 dB in power): deeper than the levels of a steady noise wander between two saves.
    static constexpr double droppedLevelRatio = 0.35;
    // A drop arms a capture only when it is broad, as when a noise source stops: more than half of the 20 top
    // bands, the widest and so the least scattered, or nearly half of all 60.
    static constexpr int topBands = 20;
    static constexpr int droppedTopBandsLimit = 11;
    static constexpr int droppedBandsLimit = 29;

    /// The most recent save and the one before it, in turn: a save writes over the older one and makes it
    /// the latest, so the former latest turns previous without a copy (the save is one block's burst).
    VoiceSnapshot saves[2];
    VoiceSnapshot replay;                   ///< a copy that keeps training while a capture is armed
    double levelRing[ringRows][bands] = {}; ///< the bands' piece levels, one row per 5 ms
    double levels[bands] = {};              ///< band levels smoothed with a 20 ms time constant
    bool marks[bands] = {};                 ///< bands found low while a capture is armed
    double sinceReset = 0.0;                ///< seconds of learning steps since the last reset
    double sinceSave = 0.0;                 ///< seconds since the last save, restore or reset
    double lowTime = 0.0;                   ///< seconds during which many bands have been low
    double recoverTime = 0.0;               ///< seconds during which the marked bands have been back
    double stableTime = 0.0;                ///< seconds with stableBandsForSave bands near their estimate
    double quietTime = 0.0;                 ///< seconds of near-silent input
    double ringAccum = 0.0;                 ///< time towards the next ring row, 0..0.005 s
    double replayAccum = 0.0;               ///< time towards the next replay step, 0..0.005 s
    int ringIndex = 0;                      ///< next ring row, 0..31
    int replayIndex = 0;                    ///< replay step counter, 0 or more
    bool levelsValid = false;               ///< `levels` has been initialised
    bool captureArmed = false;              ///< a drop was seen; waiting for the marked bands to recover
    bool replayActive = false;              ///< `replay` is being trained
    int restoreCount = 0;                   ///< restores performed
    std::uint64_t snapshotCounter = 0;      ///< source of snapshot ids
    int latestSave = 0;                     ///< which of `saves` is the latest

    VoiceSnapshot& latest() noexcept { return saves[latestSave]; }
    const VoiceSnapshot& latest() const noexcept { return saves[latestSave]; }
    /** The save before latest(). */
    VoiceSnapshot& previous() noexcept { return saves[1 - latestSave]; }
    const VoiceSnapshot& previous() const noexcept { return saves[1 - latestSave]; }

    /** The start state after preparation or a reset of learning. */
    void reset() noexcept;

    /** Every field (engine/StateFields.h), in the order of the stored history record: the latest save, the
        one before it, the replay, then the history's own. */
    template <class Visitor> void fields(Visitor& v)
    {
        using namespace carry;
        v.record(running, latest());
        v.record(running, previous());
        v.record(running, replay);
        for (auto& row : levelRing)
            v(running, row, -bound, bound);
        v(running, levels, -bound, bound);
        v(running, marks);
        for (double* time : {&sinceReset, &sinceSave, &lowTime, &recoverTime, &stableTime, &quietTime})
            v(running, *time, 0.0, 1e12);
        v(running, ringAccum, 0.0, 1.0);
        v(running, replayAccum, 0.0, 1.0);
        v(running, ringIndex, 0, ringRows - 1);
        v(running, replayIndex, 0, int32Max);
        v(running, levelsValid);
        v(running, captureArmed);
        v(running, replayActive);
        v(running, restoreCount, int32Min, int32Max);
        v(running, snapshotCounter);
        v(kept, latestSave);
    }

    /** Replay training: while a capture is armed on a young snapshot, trains `replay` on its stored level
        rows, one row per 5 ms of input, its models side by side on vector path `level`. Called once per
        analysed piece of `count` samples while learning; does nothing for a rate that is not positive and
        finite. */
    void advanceSaved(int count, double sampleRate, cpu::Level level = cpu::Level::scalar) noexcept;

    /** One history step for a non-silent learning piece: `pieceLevels` are the piece's 60 normalised band
        powers, `dt` its duration in seconds, `meanEnergy` its mean high-passed energy. May save a snapshot,
        arm a capture, or restore the channel's models; returns true when it restored. */
    template <class Channel>
    bool step(Channel& channel, const double* pieceLevels, double dt, double meanEnergy) noexcept;

    /** Saves the channel's learned state as latest(), the former latest becoming previous(). */
    template <class Channel> void save(const Channel& channel) noexcept;

    /** Puts the models of `source` back into the channel and blends its estimates over 50 ms. */
    template <class Channel> void restore(Channel& channel, const VoiceSnapshot& source) noexcept;
};

template <class Channel>
bool VoiceHistory::step(Channel& channel, const double* pieceLevels, double dt, double meanEnergy) noexcept
{
    const double c = maths::exp(-dt / 0.02);
    sinceReset += dt;
    sinceSave += dt;

    for (int b = 0; b < bands; ++b)
        levels[b] = levelsValid ? levels[b] + (pieceLevels[b] - levels[b]) * (1.0 - c) : pieceLevels[b];
    levelsValid = true;

    if (!previous().valid || previous().young)
    {
        ringAccum += dt;
        if (ringAccum >= 0.005)
        {
            ringAccum = std::fmod(ringAccum, 0.005);
            for (int b = 0; b < bands; ++b)
                levelRing[ringIndex][b] = channel.bands[b].pieceLevel;
            ringIndex = (ringIndex + 1) % ringRows;
        }
    }

    int stable = 0;
    for (int b = 0; b < bands; ++b)
    {
        const double estimate = channel.bands[b].noiseEstimate;
        stable += (0.5 * estimate <= levels[b] && levels[b] <= 8.0 * estimate) ? 1 : 0;
    }
    stableTime = stable >= stableBandsForSave ? stableTime + dt : 0.0;
    quietTime = (meanEnergy > 1e-14 && meanEnergy < 3e-6) ? quietTime + dt : 0.0;

    if (!previous().valid)
    {
        if (!captureArmed && lowTime == 0.0 && sinceReset >= 0.25 && sinceSave >= 0.25 &&
            (stableTime >= 0.25 || quietTime >= 0.25))
            save(channel);
        return false;
    }

    const VoiceSnapshot& source = replayActive ? replay : previous();
    bool low[bands];
    int lowAll = 0, lowTop = 0;
    for (int b = 0; b < bands; ++b)
    {
        low[b] =
            levels[b] < 0.5 * source.noiseEstimates[b] && levels[b] < droppedLevelRatio * source.levels[b];
        lowAll += low[b] ? 1 : 0;
        lowTop += (low[b] && b < topBands) ? 1 : 0;
        if (captureArmed && low[b])
            marks[b] = true;
    }

    if (captureArmed)
    {
        int marked = 0, back = 0;
        for (int b = 0; b < bands; ++b)
        {
            if (!marks[b])
                continue;
            ++marked;
            back += (0.5 * source.levels[b] <= levels[b] && levels[b] <= 4.0 * source.levels[b]) ? 1 : 0;
        }
        if (marked == 0 || 10 * back < 7 * marked)
        {
            recoverTime = 0.0;
            return false;
        }
        recoverTime += dt;
        if (recoverTime < 0.03)
            return false;
        restore(channel, source);
        return true;
    }

    if (lowTop > droppedTopBandsLimit || lowAll > droppedBandsLimit)
    {
        lowTime += dt;
        if (lowTime >= 0.001)
        {
            captureArmed = true;
            recoverTime = 0.0;
            std::copy(low, low + bands, marks);
            if (source.young)
            {
                replay = source;
                replayActive = true;
                replayAccum = 0.0;
                replayIndex = 0;
                snapshotCounter += 1;
                replay.id = snapshotCounter;
            }
        }
        return false;
    }

    lowTime = 0.0;
    if (sinceReset >= 0.25 && sinceSave >= 1.0 && stableTime >= 0.25)
        save(channel);
    return false;
}

template <class Channel> void VoiceHistory::save(const Channel& channel) noexcept
{
    latestSave = 1 - latestSave;
    previous().id = snapshotCounter + 1;
    // Every field of the new latest is written below.
    VoiceSnapshot& latest = this->latest();
    for (int b = 0; b < bands; ++b)
    {
        latest.steadyModels[b] = channel.bands[b].steadyModel;
        latest.quickModels[b] = channel.bands[b].quickModel;
        latest.noiseEstimates[b] = channel.bands[b].noiseEstimate;
        latest.levels[b] = levels[b];
    }
    std::copy(&levelRing[0][0], &levelRing[0][0] + ringRows * bands, &latest.levelRing[0][0]);
    latest.activity = channel.activity;
    latest.valid = true;
    sinceSave = 0.0;
    latest.maxPower = 8.0;
    latest.learnedSeconds = channel.learnedSeconds;
    latest.young = channel.learnedSeconds < 8.0;
    snapshotCounter += 2;
    latest.id = snapshotCounter;
}

template <class Channel> void VoiceHistory::restore(Channel& channel, const VoiceSnapshot& source) noexcept
{
    // Any count is valid: past the largest it wraps rather than overflow.
    restoreCount = static_cast<int>(static_cast<unsigned>(restoreCount) + 1u);
    captureArmed = false;
    replayActive = false;
    recoverTime = 0.0;
    sinceSave = 0.0;
    lowTime = 0.0;
    // A restore ends the capture, and with it the marks it collected.
    std::fill(marks, marks + bands, false);
    for (int b = 0; b < bands; ++b)
    {
        auto& band = channel.bands[b];
        band.blendOrigin = band.noiseEstimate;
        band.steadyModel = source.steadyModels[b];
        band.quickModel = source.quickModels[b];
    }
    channel.blend.start(channel.sampleRate);
    if (source.young)
    {
        channel.learnedSeconds = std::max(source.learnedSeconds, channel.learnedSeconds);
        // The detector keeps the periodicity path its channel chose when it was reset.
        const cpu::Level level = channel.activity.vectorLevel;
        channel.activity = source.activity;
        channel.activity.vectorLevel = level;
    }
}

} // namespace velsa
