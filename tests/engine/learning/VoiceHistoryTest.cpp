#include "engine/learning/VoiceHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using velsa::AdaptiveNoiseModel;
using velsa::VoiceHistory;
using velsa::VoiceSnapshot;

namespace
{
constexpr int kBands = 60;
constexpr double kDt = 1.0 / 256.0; // a piece length whose sums are exact: 64 pieces make 0.25 s
constexpr double kEstimate = 1e-3;

// The part of a voice channel the history reads and writes.
struct Band
{
    AdaptiveNoiseModel steadyModel, quickModel;
    double noiseEstimate = kEstimate;
    double pieceLevel = 0.0;
    double blendOrigin = 0.0;
};

struct Channel
{
    Band bands[kBands];
    double learnedSeconds = 0.0;
    double sampleRate = 48000.0;
    velsa::VoiceActivity activity;
    velsa::EstimateBlend blend;
};

class History : public ::testing::Test
{
protected:
    void SetUp() override
    {
        history->reset();
        // Models that have learned the noise at the bands' estimate: fresh ones, far below what they are
        // then shown, would start over at their first replayed level.
        for (Band& band : channel->bands)
        {
            band.steadyModel.prepare(3.0);
            band.steadyModel.restartAt(kEstimate);
            for (int i = 0; i < 400; ++i)
                band.steadyModel.update(kEstimate, false, AdaptiveNoiseModel::steadyRetention, false);
            band.quickModel = band.steadyModel;
        }
        channel->activity.reset(48000.0);
        channel->activity.noiseLike = true;
    }

    /** One learning piece with every band at factor[b] times its noise estimate; true when it restored. */
    bool piece(const std::vector<double>& factor, double meanEnergy = 1e-4)
    {
        double levels[kBands];
        for (int b = 0; b < kBands; ++b)
        {
            levels[b] = factor[b] * channel->bands[b].noiseEstimate;
            channel->bands[b].pieceLevel = levels[b];
        }
        channel->learnedSeconds += kDt;
        return history->step(*channel, levels, kDt, meanEnergy);
    }

    std::vector<double> uniform(double factor) const { return std::vector<double>(kBands, factor); }

    /** Steps until both saves of the start are made (0.25 s each) with steady levels. */
    void makeTwoSaves()
    {
        for (int i = 0; i < 128; ++i)
            piece(uniform(1.0));
        ASSERT_TRUE(history->previous().valid);
    }

    /** The step (1-based) at which a band's 20 ms smoothed level, moving from `from` to `to` in steps of
        kDt, first satisfies `done`. */
    template <class Done> static int stepsUntil(double from, double to, Done done)
    {
        const double c = std::exp(-kDt / 0.02);
        double level = from;
        for (int n = 1; n < 1000; ++n)
        {
            level = to + (level - to) * c;
            if (done(level))
                return n;
        }
        return -1;
    }

    std::unique_ptr<VoiceHistory> history = std::make_unique<VoiceHistory>();
    std::unique_ptr<Channel> channel = std::make_unique<Channel>();
};
} // namespace

TEST_F(History, ResetLeavesEmptySnapshotsWithNeutralModels)
{
    for (const VoiceSnapshot* s : {&history->latest(), &history->previous(), &history->replay})
    {
        EXPECT_FALSE(s->valid);
        EXPECT_EQ(s->maxPower, 1.0);
        EXPECT_EQ(s->activity.sampleRate, 48000.0);
        EXPECT_EQ(s->steadyModels[59].shape, 0.5);
        EXPECT_EQ(s->quickModels[0].shape, 0.5);
        EXPECT_EQ(s->quickModels[0].noiseLogMean, 0.0);
    }
    EXPECT_EQ(history->snapshotCounter, 0u);
    EXPECT_FALSE(history->levelsValid);
}

TEST_F(History, FirstSavesComeAQuarterSecondApartThenOncePerSecond)
{
    std::vector<int> saves;
    auto third = std::make_unique<VoiceSnapshot>();
    for (int step = 1; step <= 700; ++step)
    {
        const auto counter = history->snapshotCounter;
        piece(uniform(1.0));
        if (history->snapshotCounter == counter + 2)
            saves.push_back(step);
        if (step == 384)
            *third = history->latest();
    }
    EXPECT_EQ(saves, (std::vector<int>{64, 128, 384, 640}));
    // The third save became the previous one whole.
    EXPECT_TRUE(history->previous().valid);
    EXPECT_EQ(history->previous().learnedSeconds, third->learnedSeconds);
    EXPECT_EQ(history->previous().learnedSeconds, 384 * kDt);
    EXPECT_TRUE(history->previous().steadyModels[17].sameBits(third->steadyModels[17]));
    EXPECT_TRUE(history->previous().quickModels[40].sameBits(third->quickModels[40]));
    EXPECT_EQ(history->previous().levelRing[5][9], third->levelRing[5][9]);
    EXPECT_EQ(history->previous().activity.activeSeconds, third->activity.activeSeconds);
    EXPECT_EQ(history->latest().id, 8u);
    EXPECT_EQ(history->previous().id, 7u);
    EXPECT_TRUE(history->latest().young);
    EXPECT_EQ(history->latest().maxPower, 8.0);
    EXPECT_EQ(history->latest().learnedSeconds, 640 * kDt);
    EXPECT_TRUE(history->latest().steadyModels[17].sameBits(channel->bands[17].steadyModel));
    EXPECT_EQ(history->latest().noiseEstimates[3], kEstimate);
}

TEST_F(History, NearSilentInputAlsoAllowsTheFirstSaveButLoudUnsteadyInputDoesNot)
{
    for (int step = 1; step <= 64; ++step)
        piece(uniform(100.0), 1e-7);
    EXPECT_TRUE(history->latest().valid);

    history->reset();
    for (int step = 1; step <= 512; ++step)
        piece(uniform(100.0), 1e-3);
    EXPECT_FALSE(history->latest().valid);
}

TEST_F(History, LevelRingStopsOnceTheSavedStateIsNoLongerYoung)
{
    channel->learnedSeconds = 9.0;
    makeTwoSaves();
    EXPECT_FALSE(history->previous().young);
    const int ringIndex = history->ringIndex;
    for (int i = 0; i < 50; ++i)
        piece(uniform(1.0));
    EXPECT_EQ(history->ringIndex, ringIndex);
    EXPECT_NE(history->levelRing[0][0], 0.0);
}

TEST_F(History, DropOfManyBandsArmsTheCapture)
{
    struct Case
    {
        int first, last; // bands dropped to a tenth
        bool arms;
    } cases[] = {{30, 59, true}, {31, 59, false}, {0, 11, true}, {0, 10, false}, {10, 39, true}};
    // Low means under half the saved estimate and under 0.35 of the saved level (both at the estimate).
    const int expectedStep = stepsUntil(1.0, 0.1, [](double l) { return l < 0.35; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.first);
        SetUp();
        makeTwoSaves();
        std::vector<double> factor = uniform(1.0);
        for (int b = c.first; b <= c.last; ++b)
            factor[b] = 0.1;
        int armedAt = -1;
        for (int step = 1; step <= 60 && armedAt < 0; ++step)
        {
            piece(factor);
            if (history->captureArmed)
                armedAt = step;
        }
        if (!c.arms)
        {
            EXPECT_EQ(armedAt, -1);
            continue;
        }
        EXPECT_EQ(armedAt, expectedStep);
        for (int b = 0; b < kBands; ++b)
            EXPECT_EQ(history->marks[b], b >= c.first && b <= c.last) << "band " << b;
        EXPECT_TRUE(history->replayActive); // the saved state was young
        EXPECT_EQ(history->replay.id, history->snapshotCounter);
    }
}

TEST_F(History, RecoveredBandsRestoreTheSavedModelsAfterThirtyMilliseconds)
{
    makeTwoSaves();
    const VoiceSnapshot saved = history->previous();
    int dropSteps = 0;
    while (!history->captureArmed && dropSteps < 100)
    {
        piece(uniform(0.1));
        ++dropSteps;
    }
    ASSERT_TRUE(history->captureArmed);

    // Meanwhile the channel learned something else.
    for (Band& band : channel->bands)
    {
        band.steadyModel.update(1.0, false, 0.5, false);
        band.quickModel.update(1.0, false, 0.5, false);
        band.noiseEstimate = 2 * kEstimate;
    }
    const double learned = channel->learnedSeconds;
    channel->activity.reset(48000.0);
    const velsa::cpu::Level chosenPath = channel->activity.vectorLevel;
    const velsa::cpu::Level otherPath =
        chosenPath == velsa::cpu::Level::scalar ? velsa::cpu::Level::avx : velsa::cpu::Level::scalar;
    history->previous().activity.vectorLevel = history->replay.activity.vectorLevel =
        otherPath; // as decoded ones may

    // Back means within 0.5 to 4 times the saved level; the models come back once that has held 30 ms.
    const double c = std::exp(-kDt / 0.02);
    const double droppedLevel = 0.1 + 0.9 * std::pow(c, dropSteps);
    const int backStep = stepsUntil(droppedLevel, 1.0, [](double l) { return l >= 0.5; });
    const int expectedStep = backStep + (int)std::ceil(0.03 / kDt) - 1;
    int restoredAt = -1;
    for (int step = 1; step <= 100 && restoredAt < 0; ++step)
    {
        std::vector<double> factor(kBands, 0.5); // 0.5 x (2 x estimate): the saved level
        if (piece(factor))
            restoredAt = step;
    }
    EXPECT_EQ(restoredAt, expectedStep);
    EXPECT_EQ(history->restoreCount, 1);
    EXPECT_FALSE(history->captureArmed);
    EXPECT_FALSE(history->replayActive);
    for (int b = 0; b < kBands; ++b)
    {
        EXPECT_TRUE(channel->bands[b].steadyModel.sameBits(saved.steadyModels[b]));
        EXPECT_TRUE(channel->bands[b].quickModel.sameBits(saved.quickModels[b]));
        EXPECT_EQ(channel->bands[b].blendOrigin, 2 * kEstimate);
        EXPECT_FALSE(history->marks[b]);
    }
    EXPECT_EQ(channel->blend.blendLength, 2400);
    EXPECT_EQ(channel->blend.blendCountdown, 2400);
    EXPECT_EQ(channel->learnedSeconds, learned + restoredAt * kDt);
    EXPECT_EQ(channel->activity.vectorLevel, chosenPath); // the restore keeps the channel's own path
    channel->activity.vectorLevel = saved.activity.vectorLevel;
    EXPECT_EQ(std::memcmp(&channel->activity, &saved.activity, sizeof(saved.activity)), 0);
}

TEST_F(History, RestoreNeedsSeventyPercentOfTheMarkedBandsBack)
{
    for (const auto& [back, restores] : {std::pair{41, false}, std::pair{42, true}})
    {
        SCOPED_TRACE(back);
        SetUp();
        makeTwoSaves();
        for (int i = 0; i < 100 && !history->captureArmed; ++i)
            piece(uniform(0.1));
        ASSERT_TRUE(history->captureArmed);
        std::vector<double> factor = uniform(0.1);
        for (int b = 0; b < back; ++b)
            factor[b] = 1.0;
        bool restored = false;
        for (int i = 0; i < 128; ++i)
            restored = restored || piece(factor);
        EXPECT_EQ(restored, restores);
    }
}

TEST_F(History, ArmedReplayTrainsTheYoungSnapshotOnItsStoredLevels)
{
    makeTwoSaves();
    // Nothing to replay before a capture is armed.
    const auto idle = std::make_unique<VoiceHistory>(*history);
    history->advanceSaved(240, 48000.0);
    EXPECT_EQ(std::memcmp(idle.get(), history.get(), sizeof(VoiceHistory)), 0);

    for (int i = 0; i < 100 && !history->captureArmed; ++i)
        piece(uniform(0.1));
    ASSERT_TRUE(history->replayActive);
    const VoiceSnapshot start = history->replay;
    const Channel before = *channel;
    for (int i = 0; i < 200; ++i) // 1 s of 5 ms pieces
        history->advanceSaved(240, 48000.0);

    EXPECT_NEAR(history->replayIndex, 200, 1);
    EXPECT_NEAR(history->replay.learnedSeconds, start.learnedSeconds + 1.0, 0.006);
    EXPECT_NEAR(history->replay.activity.noiseSeconds, start.activity.noiseSeconds + 1.0, 0.006);
    EXPECT_EQ(history->replay.id, history->snapshotCounter);
    // Both models take one update per 5 ms step. Each stage sums posterior weights that add up to 1, so
    // from first- and second-stage totals w1 and w2, after n steps the second stage holds
    // 1 - rho^n ((1 - w2) + n (1 - rho) (1 - w1)).
    // The saved detector hears noise, so the quick model learns with eight times the steady rate.
    auto totalWeight = [](const AdaptiveNoiseModel& m, double rho, int n)
    {
        const double w1 = m.noiseWeight + m.signalWeight, w2 = m.noiseWeightSmooth + m.signalWeightSmooth;
        return 1.0 - std::pow(rho, n) * ((1.0 - w2) + n * (1.0 - rho) * (1.0 - w1));
    };
    const AdaptiveNoiseModel& quick = history->replay.quickModels[30];
    const AdaptiveNoiseModel& steady = history->replay.steadyModels[30];
    EXPECT_NEAR(quick.noiseWeightSmooth + quick.signalWeightSmooth,
                totalWeight(start.quickModels[30], std::exp(-0.016), 200), 1e-9);
    EXPECT_NEAR(steady.noiseWeightSmooth + steady.signalWeightSmooth,
                totalWeight(start.steadyModels[30], std::exp(-0.002), 200), 1e-9);
    // Before 10 s of learning the replay's estimates follow the quick models.
    EXPECT_DOUBLE_EQ(history->replay.noiseEstimates[30], std::exp(quick.logNoiseEstimate()));
    EXPECT_TRUE(channel->bands[30].quickModel.sameBits(before.bands[30].quickModel));

    // A rate of 0 (an unprepared channel) would need infinitely many steps: nothing happens.
    const auto armed = std::make_unique<VoiceHistory>(*history);
    history->advanceSaved(240, 0.0);
    EXPECT_EQ(std::memcmp(armed.get(), history.get(), sizeof(VoiceHistory)), 0);
}

TEST_F(History, ReplayCounterAtItsLargestValueWrapsAndKeepsTheRowsInTurn)
{
    makeTwoSaves();
    for (int i = 0; i < 100 && !history->captureArmed; ++i)
        piece(uniform(0.1));
    ASSERT_TRUE(history->replayActive);
    for (int row = 0; row < VoiceHistory::ringRows; ++row)
        for (int b = 0; b < kBands; ++b)
            history->replay.levelRing[row][b] = (row + 1) * kEstimate;

    // 2^31 is a multiple of 32: counting on from the largest counter visits rows 31, 0, 1 as from 31.
    const auto reference = std::make_unique<VoiceHistory>(*history);
    reference->replayIndex = 31;
    history->replayIndex = 2147483647;
    for (int step = 0; step < 3; ++step)
    {
        reference->advanceSaved(240, 48000.0);
        history->advanceSaved(240, 48000.0);
    }
    EXPECT_EQ(reference->replayIndex, 34);
    EXPECT_EQ(history->replayIndex, 2); // still a storable count, 0 or more
    for (int b = 0; b < kBands; ++b)
    {
        EXPECT_TRUE(history->replay.steadyModels[b].sameBits(reference->replay.steadyModels[b])) << b;
        EXPECT_TRUE(history->replay.quickModels[b].sameBits(reference->replay.quickModels[b])) << b;
    }
}
