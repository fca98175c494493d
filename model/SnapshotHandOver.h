// The display snapshot and its hand-over from the audio thread to the editor, which neither side waits for.
#pragma once

#include <atomic>
#include <cstdint>

namespace velsa
{

inline constexpr int snapshotLength = 4096;

/** Aligned input and output audio for the editor's spectrum, published by the audio thread. */
struct AudioSnapshot
{
    float input[2][snapshotLength];  ///< input channel 0, 1; aligned with the output beside it
    float output[2][snapshotLength]; ///< output channel 0, 1
    double sampleRate;               ///< Hz
    std::int32_t channelCount;       ///< 0 for the blank snapshot of a reset
    std::int32_t validSamples;       ///< audio is present only when this is snapshotLength
    float amount;                    ///< Noise Reduction amount of the block, 0 when bypassed
    std::uint64_t sequence;          ///< grows by one with every publication, so a reader sees what is new
};

/** Three snapshot slots, each with a lock word, and the index of the newest. One writer (the audio thread,
    or a set-up call while processing is stopped) fills a free slot other than the newest, so one reader
    (the editor's user-interface thread) can always copy the newest one meanwhile. Neither waits: a writer
    that finds no free slot publishes nothing, a reader that finds the newest slot taken keeps what it has. */
class SnapshotHandOver
{
public:
    SnapshotHandOver() noexcept;
    SnapshotHandOver(const SnapshotHandOver&) = delete;
    SnapshotHandOver& operator=(const SnapshotHandOver&) = delete;

    /** Writer: `fill(AudioSnapshot&)` writes a free slot, which then becomes the newest, numbered one above
        the previous publication (`fill` leaves `sequence` alone). False, with `fill` not called and nothing
        published, when no slot is free. */
    template <typename Fill> bool publish(Fill&& fill) noexcept
    {
        const int slot = lockFreeSlot();
        if (slot < 0)
            return false;
        AudioSnapshot& s = slots[slot].snapshot;
        fill(s);
        s.sequence = ++snapshotSequence;
        slots[slot].lock.store(unlocked);
        latestSnapshot.store(slot);
        return true;
    }

    /** Reader: copies the newest snapshot into `copy` when its sequence is above `copy.sequence`. False,
        leaving `copy` as it was, when nothing newer has been published or the writer holds the newest
        slot. */
    bool tryRead(AudioSnapshot& copy) noexcept;

private:
    static constexpr int slotCount = 3;
    // A slot's lock word.
    static constexpr std::int32_t unlocked = 0;
    static constexpr std::int32_t writing = 1;
    static constexpr std::int32_t reading = 2;

    struct Slot
    {
        std::atomic<std::int32_t> lock{unlocked};
        AudioSnapshot snapshot{};
    };

    /** Locks the first free slot other than the newest for writing; -1 when every candidate is taken. */
    int lockFreeSlot() noexcept;

    Slot slots[slotCount];                        ///< each slot's owner is the side holding its lock
    std::atomic<std::int32_t> latestSnapshot{-1}; ///< writer stores, reader loads: newest published slot
    std::uint64_t snapshotSequence = 0;           ///< writer: number of publications
};

/** The reading end of a hand-over: all of it that the editor is given. */
class SnapshotReader
{
public:
    explicit SnapshotReader(SnapshotHandOver& handOver) noexcept : handOver(&handOver) {}

    /** SnapshotHandOver::tryRead; user-interface thread. */
    bool tryRead(AudioSnapshot& copy) noexcept { return handOver->tryRead(copy); }

private:
    SnapshotHandOver* handOver;
};

} // namespace velsa
