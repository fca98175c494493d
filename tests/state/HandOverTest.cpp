/*
 * Checks how one audio thread and one control thread share a pair of state slots through a lock in
 * each slot and an atomic index of the active one. A tiny counting state makes copies, lost blocks
 * and torn data visible, first in single-threaded steps and then under real contention. The last
 * test repeats the contention with full processing states that are encoded while blocks run.
 * Whoever acquires a slot gets its index back and must release that same index.
 */
#include "state/ProcessingStateAccess.h"
#include "state/ProcessingStateCodec.h"
#include "tests/state/StateFixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace
{
/** A small stand-in for a processing state: a counter and a pattern that a torn copy would break. */
struct CountingState
{
    static constexpr int size = 256;
    long long blocks = 0;
    long long pattern[size] = {};
    // Counts copies made into this object; copyFrom never takes the source's value, so it tells
    // how often a slot was the destination.
    int copies = 0;

    void copyFrom(const CountingState& source)
    {
        blocks = source.blocks;
        for (int k = 0; k < size; ++k)
            pattern[k] = source.pattern[k];
        ++copies;
    }
    // Leaves every pattern entry equal to the new count: a state at 2 blocks becomes 3 with 256
    // entries of 3. Another thread reading or copying midway would find a mixture.
    void runBlock()
    {
        ++blocks;
        for (auto& p : pattern)
            p = blocks;
    }
    bool consistent() const
    {
        for (const auto p : pattern)
            if (p != blocks)
                return false;
        return true;
    }
};

using Access = velsa::BasicStateAccess<CountingState>;

struct HandOver : ::testing::Test
{
    Access::Slot slots[2];
    std::atomic<int> activeSlot{0};
};
} // namespace

TEST_F(HandOver, AudioTakesAFreeActiveSlotAndFreesItAfterwards)
{
    const int held = Access::acquireAudio(slots, activeSlot);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(slots[0].lock.load(), Access::lockAudio);
    slots[0].state.runBlock();
    Access::releaseAudio(slots, held);
    EXPECT_EQ(slots[0].lock.load(), Access::lockFree);
    EXPECT_EQ(slots[1].state.copies, 0);
}

TEST_F(HandOver, HeldActiveSlotMakesTheAudioThreadContinueOnACopy)
{
    slots[0].state.runBlock();
    slots[0].state.runBlock();
    // Control takes the slot first, so the audio call below finds the active slot held.
    const int control = Access::acquireControl(slots, activeSlot);
    ASSERT_EQ(control, 0);
    EXPECT_EQ(slots[0].lock.load(), Access::lockControl);

    // This must return at once: control is released further down on this same thread, so waiting
    // here would hang the test.
    const int audio = Access::acquireAudio(slots, activeSlot);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(activeSlot.load(), 1);
    EXPECT_EQ(slots[1].state.blocks, 2);
    slots[1].state.runBlock();
    Access::releaseAudio(slots, audio);
    // What the control call holds did not change under it.
    EXPECT_EQ(slots[0].state.blocks, 2);
    Access::releaseControl(slots, control);

    // The copy is now the active slot; the next block stays there without copying again.
    const int next = Access::acquireAudio(slots, activeSlot);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(slots[1].state.copies, 1);
    // Two blocks came over with the copy and one ran on it, hence 3.
    EXPECT_EQ(slots[1].state.blocks, 3);
    Access::releaseAudio(slots, next);
    EXPECT_EQ(slots[0].lock.load(), Access::lockFree);
    EXPECT_EQ(slots[1].lock.load(), Access::lockFree);
}

TEST_F(HandOver, ControlCallDuringABlockWaitsAndReceivesTheSlotAtItsEnd)
{
    const int audio = Access::acquireAudio(slots, activeSlot);
    std::atomic<int> controlHeld{-1};
    std::thread controlThread([&] { controlHeld = Access::acquireControl(slots, activeSlot); });
    // Wait until the control thread has registered its request. Releasing earlier could let it
    // find a free slot, and the hand-over at the end of a block would go untested.
    while (slots[audio].lock.load() != Access::lockAudioAwaited)
        std::this_thread::yield();
    EXPECT_EQ(controlHeld.load(), -1); // still waiting while the block runs
    slots[audio].state.runBlock();
    Access::releaseAudio(slots, audio);
    controlThread.join();
    EXPECT_EQ(controlHeld.load(), audio);
    // The lock went straight from the audio side to the waiting control call, without anyone
    // acquiring it again.
    EXPECT_EQ(slots[audio].lock.load(), Access::lockControl);
    EXPECT_EQ(slots[audio].state.blocks, 1);
    Access::releaseControl(slots, controlHeld);
    EXPECT_EQ(slots[audio].lock.load(), Access::lockFree);
}

TEST_F(HandOver, ConcurrentBlocksAndControlCallsNeverShareASlotOrLoseABlock)
{
    constexpr int blocks = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> inconsistent{0}, controlCalls{0};
    std::thread control(
        [&]
        {
            while (!done.load())
            {
                const int held = Access::acquireControl(slots, activeSlot);
                if (!slots[held].state.consistent())
                    ++inconsistent;
                ++controlCalls;
                Access::releaseControl(slots, held);
            }
        });
    // Run until both sides have done plenty, whatever the scheduling.
    long long runBlocks = 0;
    while (runBlocks < blocks || controlCalls.load() < 1000)
    {
        const int held = Access::acquireAudio(slots, activeSlot);
        slots[held].state.runBlock();
        Access::releaseAudio(slots, held);
        ++runBlocks;
    }
    // Must come before the join, because the control loop ends on nothing else.
    done = true;
    control.join();
    EXPECT_EQ(inconsistent.load(), 0);
    // Each block adds one to a count that travels with every copy, so a block left behind in the
    // other slot would make this total too small.
    EXPECT_EQ(slots[activeSlot.load()].state.blocks, runBlocks);
    EXPECT_TRUE(slots[activeSlot.load()].state.consistent());
}

TEST(HandOverOfProcessingStates, SavingWhileBlocksRunSeesWholeBlocksAndLosesNone)
{
    using Access = velsa::ProcessingStateAccess;
    constexpr int block = 64, blocks = 300;
    Access::Slot slots[2];
    std::atomic<int> activeSlot{0};
    for (auto& slot : slots)
        ASSERT_TRUE(slot.state.prepare(48000.0, 2, 512));

    std::atomic<bool> done{false};
    std::atomic<int> saves{0}, badSaves{0};
    std::thread control(
        [&]
        {
            long long last = 0;
            // Keeps going until three saves are made, even if the audio loop has already finished.
            while (!done.load() || saves.load() < 3)
            {
                const int held = Access::acquireControl(slots, activeSlot);
                const auto bytes = velsa::processing_state::encode(slots[held].state);
                // Read under the same hold as the encoding, so both must describe the same moment.
                const long long seen = slots[held].state.samplesProcessed;
                Access::releaseControl(slots, held);
                // The bytes carry samplesProcessed right after the header and maxBlockSeen.
                long long stored = -1;
                // The eight bytes at offset 24 end at 32. A shorter encoding leaves -1, which
                // can't match the sample count and is counted as bad.
                if (bytes.size() > 32)
                    std::memcpy(&stored, bytes.data() + 24, sizeof stored);
                // A count that is no multiple of 64 means a half-finished block was seen; one
                // below the previous save means an outdated slot was handed out.
                if (stored != seen || seen % block != 0 || seen < last)
                    ++badSaves;
                last = seen;
                ++saves;
            }
        });
    velsa::testing::TestSignal signal;
    for (int k = 0; k < blocks; ++k)
    {
        const int held = Access::acquireAudio(slots, activeSlot);
        // Frames and block size are both 64, so each hold covers exactly one block and 300 of them
        // give 19200 samples.
        velsa::testing::runAudio(slots[held].state, signal, block, 0, 80.0f, block);
        Access::releaseAudio(slots, held);
    }
    done = true;
    control.join();
    EXPECT_EQ(badSaves.load(), 0);
    EXPECT_EQ(slots[activeSlot.load()].state.samplesProcessed, (long long)block * blocks);
}
