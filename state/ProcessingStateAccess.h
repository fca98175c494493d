#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace velsa
{

class ProcessingState;

/** The two-slot hand-over of a processing state between the audio thread and control calls
    (set-up, saving, loading). The audio thread never waits: when a control call holds the active
    slot, it copies that state into the other slot and continues there. A control call waits at most
    until the audio thread ends its current block. Control calls must be serialised by the caller.

    State must provide copyFrom(const State&). The plug-in uses ProcessingStateAccess below; the
    template lets the protocol be exercised with a small state. */
template <class State> struct BasicStateAccess
{
    /** Lock word values. */
    enum : std::uint32_t
    {
        lockFree = 0,         ///< nobody holds the slot
        lockAudio = 1,        ///< held by the audio thread
        lockControl = 2,      ///< held by a control call
        lockAudioAwaited = 3, ///< held by the audio thread while a control call waits for it
    };

    struct Slot
    {
        State state;                               ///< written only by the holder of lock
        std::atomic<std::uint32_t> lock{lockFree}; ///< changed by both threads, atomically only
    };

    /** Audio thread, at the start of a block: returns the index of the slot it now holds. Never
        waits; may switch activeSlot to a fresh copy in the standby slot. */
    static int acquireAudio(Slot (&slots)[2], std::atomic<int>& activeSlot) noexcept
    {
        const int i = activeSlot.load() & 1;
        std::uint32_t expected = lockFree;
        if (slots[i].lock.compare_exchange_strong(expected, lockAudio))
            return i;
        // A control call holds slot i and only reads it, so reading it for the copy is safe.
        const int j = 1 - i;
        slots[j].lock.store(lockAudio);
        slots[j].state.copyFrom(slots[i].state);
        activeSlot.store(j);
        return j;
    }

    /** Audio thread, at the end of a block: frees the slot or hands it to a waiting control call. */
    static void releaseAudio(Slot (&slots)[2], int held) noexcept
    {
        std::uint32_t expected = lockAudio;
        if (!slots[held].lock.compare_exchange_strong(expected, lockFree))
            slots[held].lock.store(lockControl);
    }

    /** Control thread, serialised by the caller: returns the index of the active slot, once held. */
    static int acquireControl(Slot (&slots)[2], const std::atomic<int>& activeSlot) noexcept
    {
        for (;;)
        {
            const int i = activeSlot.load() & 1;
            std::uint32_t seen = lockFree;
            if (slots[i].lock.compare_exchange_strong(seen, lockControl))
                return i;
            if (seen == lockAudio && slots[i].lock.compare_exchange_strong(seen, lockAudioAwaited))
            {
                while (slots[i].lock.load() != lockControl)
                    std::this_thread::yield();
                return i;
            }
            std::this_thread::yield();
        }
    }

    /** Control thread: frees the slot it holds. */
    static void releaseControl(Slot (&slots)[2], int held) noexcept { slots[held].lock.store(lockFree); }
};

using ProcessingStateAccess = BasicStateAccess<ProcessingState>;

} // namespace velsa
